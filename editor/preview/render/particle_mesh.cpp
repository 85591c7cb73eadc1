/*
 * Describes the mesh's interleaved vertices to OpenGL once, in the constructor, then refreshes the
 * vertex data and draws ranges of whole triangles. New vertices show only when upload comes before
 * draw. Without OpenGL 3.3 functions or the GL objects it needs, a call returns early.
 */
#include "preview/render/particle_mesh.h"

#include "particle_system/mesh.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>

namespace Ple::Preview {

namespace {

constexpr uint32_t NormalBytes = 12;
constexpr uint32_t ColourBytes = 4;
constexpr uint32_t TriangleIndexBytes = 3 * sizeof(uint32_t);

} // namespace

ParticleMesh::ParticleMesh(const Ps::Mesh* mesh)
    : GpuMesh(mesh, true)
{
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !vao()) {
        return;
    }
    const uint32_t position = mesh->positionComponents();
    setAttribute(gl, 0, position, GL_FLOAT, false, 0);
    // The normal gets no attribute, but its bytes still count: with 3 position components, a
    // normal and a colour, the colour starts at 24 and the texture coordinate at 28.
    uint32_t offset = position * sizeof(float) + (mesh->hasExtra() ? NormalBytes : 0);
    if (mesh->hasColour()) {
        setAttribute(gl, 1, 4, GL_UNSIGNED_BYTE, true, offset);
        offset += ColourBytes;
    }
    if (mesh->attributeCount() > 0) {
        setAttribute(gl, 2, mesh->attributeSizes()[0], GL_FLOAT, false, offset);
    }
    finishLayout(gl);
}

void ParticleMesh::upload()
{
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !vbo()) {
        return;
    }
    uploadVertices(gl);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleMesh::draw(uint32_t firstTriangle, uint32_t triangleCount)
{
    const uint32_t triangles = indexCapacity_ / 3;
    if (triangleCount == 0 || firstTriangle >= triangles) {
        return;
    }
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !vao()) {
        return;
    }
    // The check above keeps this subtraction from wrapping. Of 10 triangles, a request for 5 from
    // the eighth index on draws 2.
    const uint32_t count = std::min(triangleCount, triangles - firstTriangle);
    gl->glBindVertexArray(vao());
    gl->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 3), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t{firstTriangle} * TriangleIndexBytes));
    gl->glBindVertexArray(0);
}

} // namespace Ple::Preview
