#include "preview/render/renderer_context.h"

#include "gpu33/v1.0/runtime/renderer/context.h"

#include "gl/helpers/gl_check.h"

#include <QOpenGLContext>

#include <exception>
#include <optional>

namespace Ple::Preview {

const char* const RendererContext::NoCurrentContext = "no OpenGL context is current";

RendererContext::RendererContext() = default;

RendererContext::~RendererContext() = default;

std::shared_ptr<GPU33::Context> RendererContext::gpu33Context(std::string& error)
{
    if (gpu33Context_) {
        return gpu33Context_;
    }
    if (!gpu33Error_.empty()) {
        error = gpu33Error_;
        return nullptr;
    }
    if (!QOpenGLContext::currentContext()) {
        // The runtime would call into OpenGL without a context.
        gpu33Error_ = NoCurrentContext;
        error = gpu33Error_;
        return nullptr;
    }
    auto context = std::make_shared<GPU33::Context>(nullptr);
    std::optional<std::string> failure;
    try {
        failure = context->init(GPU33::Context::OpenGL33Core, false);
    } catch (const std::exception& e) {
        // A GL error during the start is as final as a failed build: every later effect would
        // meet it again.
        failure = e.what();
    }
    if (failure) {
        gpu33Error_ = failure->empty() ? std::string("unknown error") : *failure;
        error = gpu33Error_;
        return nullptr;
    }
    gpu33Context_ = std::move(context);
    return gpu33Context_;
}

void RendererContext::releaseGL()
{
    if (gpu33Context_) {
        // Called while the view goes away: a GL error is logged, never thrown.
        gl::helpers::runDroppingErrors("RendererContext", [this] { gpu33Context_->releaseGL(); });
        gpu33Context_.reset();
    }
}

} // namespace Ple::Preview
