/*
 * Creates, fills and deletes the GL objects behind a mesh. Construction runs in two halves: the
 * base constructor leaves the vertex array and vertex buffer bound, the subclass adds attributes
 * with setAttribute, and finishLayout closes the recording. Later uploads read the source mesh
 * through the stored pointer, so that mesh must outlive them.
 */
#include "preview/render/gpu_mesh.h"

#include "particle_system/mesh.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>

namespace Ple::Preview {

GpuMesh::GpuMesh(const Ps::Mesh* mesh, bool staticIndices)
    : meshBuffer_(mesh)
    , vertexCapacity_(mesh->vertexCapacity())
    , indexCapacity_(mesh->indexCapacity())
    , stride_(mesh->stride())
{
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl) {
        return;
    }
    // The index buffer's binding belongs to the vertex array: a core context has none to hold it
    // while no vertex array is bound.
    gl->glGenVertexArrays(1, &vao_);
    gl->glBindVertexArray(vao_);
    gl->glGenBuffers(1, &vbo_);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Widened before multiplying: 2^28 vertices of 16 bytes would wrap to 0 in 32 bits. The null
    // data reserves storage without filling it.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uint64_t{vertexCapacity_} * stride_), nullptr,
                     GL_STREAM_DRAW);
    gl->glGenBuffers(1, &ibo_);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uint64_t{indexCapacity_} * sizeof(uint32_t)),
                     staticIndices ? mesh->indices() : nullptr, staticIndices ? GL_STATIC_DRAW : GL_STREAM_DRAW);
}

GpuMesh::~GpuMesh()
{
    // Names are numbers that an unrelated context may use for its own objects, so nothing is
    // deleted there.
    if (!group_.isCurrent()) {
        return;
    }
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl) {
        return;
    }
    if (vao_) {
        gl->glDeleteVertexArrays(1, &vao_);
    }
    if (vbo_) {
        gl->glDeleteBuffers(1, &vbo_);
    }
    if (ibo_) {
        gl->glDeleteBuffers(1, &ibo_);
    }
}

void GpuMesh::finishLayout(QOpenGLFunctions_3_3_Core* gl)
{
    // The vertex array goes first and the element binding is not cleared, since clearing it while
    // the array is bound would detach the index buffer.
    gl->glBindVertexArray(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GpuMesh::setAttribute(QOpenGLFunctions_3_3_Core* gl, uint32_t index, uint32_t components, uint32_t type,
                           bool normalised, uint32_t offset)
{
    if (components < 1 || components > 4) {
        return;
    }
    // The attribute captures whichever buffer is bound to GL_ARRAY_BUFFER at this moment, so this
    // belongs between the constructor and finishLayout.
    gl->glVertexAttribPointer(index, static_cast<GLint>(components), type, normalised ? GL_TRUE : GL_FALSE,
                              static_cast<GLsizei>(stride_), reinterpret_cast<const void*>(uintptr_t{offset}));
    gl->glEnableVertexAttribArray(index);
}

uint32_t GpuMesh::uploadVertices(QOpenGLFunctions_3_3_Core* gl)
{
    const uint32_t count = std::min(meshBuffer_->vertexCount(), vertexCapacity_);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (count > 0) {
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(uint64_t{count} * stride_),
                            meshBuffer_->vertices());
    }
    return count;
}

} // namespace Ple::Preview
