#include "preview/render/renderer_context.h"

namespace Ple::Preview {

namespace {

// Until the GPU33 renderer is part of the editor, starting its context fails with this text.
constexpr const char* Gpu33Unavailable = "the GPU33 renderer is not part of this build";

} // namespace

RendererContext::RendererContext() = default;

RendererContext::~RendererContext() = default;

std::shared_ptr<GPU33::Context> RendererContext::gpu33Context(std::string& error)
{
    if (gpu33Context_) {
        return gpu33Context_;
    }
    if (gpu33Error_.empty()) {
        gpu33Error_ = Gpu33Unavailable;
    }
    error = gpu33Error_;
    return nullptr;
}

void RendererContext::releaseGL()
{
    gpu33Context_.reset();
}

} // namespace Ple::Preview
