#pragma once

#include <memory>
#include <string>

namespace GPU33 {
class Context;
}

namespace Ple::Preview {

// The preview's one holder of the GPU33 runtime context, made when the first GPU-rendered effect
// asks for it. A failed start is remembered with its text and never tried again.
class RendererContext {
public:
    // The failure of a start without a current OpenGL context.
    static const char* const NoCurrentContext;

    RendererContext();
    ~RendererContext();

    RendererContext(const RendererContext&) = delete;
    RendererContext& operator=(const RendererContext&) = delete;

    // The started context (API 0, option 0), made at the first call; empty with the failure's text
    // in error. A failed start, also one that threw, is final. Needs the view's context current.
    std::shared_ptr<GPU33::Context> gpu33Context(std::string& error);
    // Lets go of the context's GL objects and of the context (renderers that hold it keep it).
    void releaseGL();

private:
    std::shared_ptr<GPU33::Context> gpu33Context_;
    std::string gpu33Error_;
};

} // namespace Ple::Preview
