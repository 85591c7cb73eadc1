#pragma once

#include "preview/render/gl_functions.h"

#include <cstdint>

class QOpenGLFunctions_3_3_Core;

namespace Ps {
class Mesh;
}

namespace Ple::Preview {

// The vertex buffer, index buffer and vertex array that mirror one mesh of a running effect on
// the GPU. Both buffers are allocated once at the mesh's capacities; uploads and draws never go
// past what was allocated. Without OpenGL 3.3 core functions current nothing is made, and
// uploads and draws do nothing.
class GpuMesh {
public:
    virtual ~GpuMesh();

    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;

    uint32_t vbo() const { return vbo_; }
    uint32_t ibo() const { return ibo_; }
    uint32_t vao() const { return vao_; }

protected:
    // Makes the vertex array and leaves it bound for the subclass's attributes, with the vertex
    // buffer (stream usage) and the index buffer in it: the index buffer filled from the mesh with
    // static usage when staticIndices, else empty with stream usage.
    GpuMesh(const Ps::Mesh* mesh, bool staticIndices);
    // Unbinds the vertex array, then the vertex buffer.
    void finishLayout(QOpenGLFunctions_3_3_Core* gl);
    // Describes and enables an attribute of `components` (1 to 4; others leave it off) at the byte
    // offset in every vertex.
    void setAttribute(QOpenGLFunctions_3_3_Core* gl, uint32_t index, uint32_t components, uint32_t type,
                      bool normalised, uint32_t offset);
    // Copies the filled vertices, at most the allocated ones; their count.
    uint32_t uploadVertices(QOpenGLFunctions_3_3_Core* gl);

    const Ps::Mesh* meshBuffer_;
    uint32_t vertexCapacity_ = 0;
    uint32_t indexCapacity_ = 0;
    uint32_t stride_ = 0;

private:
    GlShareGroup group_;
    uint32_t vbo_ = 0;
    uint32_t ibo_ = 0;
    uint32_t vao_ = 0;
};

} // namespace Ple::Preview
