#pragma once

#include "preview/render/gpu_mesh.h"

namespace Ple::Preview {

// A debug mesh of a running effect (lines or points) on the GPU: position (attribute 0) and the
// colour that follows it (1). Its vertices and indices are uploaded together every frame.
class DebugMesh : public GpuMesh {
public:
    // Needs a 3.3 core context current.
    explicit DebugMesh(const Ps::Mesh* mesh);

    // Copies the filled vertices and indices, at most what the buffers hold.
    void upload();
    // Draws the uploaded indices as the primitive (GL_LINES, GL_POINTS).
    void draw(uint32_t mode);

private:
    uint32_t uploadedIndices_ = 0;
};

} // namespace Ple::Preview
