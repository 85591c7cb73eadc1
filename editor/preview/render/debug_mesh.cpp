/*
 * Copies a position-and-colour mesh to the GPU and draws it by index. The constructor records the
 * attribute layout, upload() refreshes both buffers and remembers how many indices went in, and
 * draw() relies on that count, so it must follow an upload of the same frame to show current data.
 */
#include "preview/render/debug_mesh.h"

#include "particle_system/mesh.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>

namespace Ple::Preview {

DebugMesh::DebugMesh(const Ps::Mesh* mesh)
    : GpuMesh(mesh, false)
{
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !vao()) {
        return;
    }
    const uint32_t position = mesh->positionComponents();
    setAttribute(gl, 0, position, GL_FLOAT, false, 0);
    // The colour is four bytes scaled to 0..1, right behind the position floats: with 3 position
    // components it starts at byte 12.
    setAttribute(gl, 1, 4, GL_UNSIGNED_BYTE, true, position * sizeof(float));
    finishLayout(gl);
}

void DebugMesh::upload()
{
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !vbo()) {
        return;
    }
    uploadVertices(gl);
    uploadedIndices_ = std::min(meshBuffer_->indexCount(), indexCapacity_);
    // Written through a binding of its own: the element binding belongs to the vertex array.
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, ibo());
    if (uploadedIndices_ > 0) {
        gl->glBufferSubData(GL_COPY_WRITE_BUFFER, 0,
                            static_cast<GLsizeiptr>(uint64_t{uploadedIndices_} * sizeof(uint32_t)),
                            meshBuffer_->indices());
    }
    // uploadVertices leaves the vertex buffer bound, so it is released here.
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void DebugMesh::draw(uint32_t mode)
{
    if (uploadedIndices_ == 0) {
        return;
    }
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl || !vao()) {
        return;
    }
    gl->glBindVertexArray(vao());
    gl->glDrawElements(mode, static_cast<GLsizei>(uploadedIndices_), GL_UNSIGNED_INT, nullptr);
    gl->glBindVertexArray(0);
}

} // namespace Ple::Preview
