#pragma once

#include "preview/render/gpu_mesh.h"

namespace Ple::Preview {

// One particle mesh of a running effect on the GPU: position (attribute 0), colour (1, when the
// mesh has one) and the first texture coordinate (2); the normal is not bound. Its triangle
// indices are uploaded once, when it is made.
class ParticleMesh : public GpuMesh {
public:
    // Needs a 3.3 core context current; the mesh's indices must be complete.
    explicit ParticleMesh(const Ps::Mesh* mesh);

    // Copies the filled vertices into the vertex buffer.
    void upload();
    // Draws the triangles from firstTriangle on; those past the index buffer are left out.
    void draw(uint32_t firstTriangle, uint32_t triangleCount);
};

} // namespace Ple::Preview
