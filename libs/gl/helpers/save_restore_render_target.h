#pragma once

#include <array>
#include <cstdint>

namespace gl::helpers {

// Remembers the bound framebuffer and the viewport and puts them back when the scope ends,
// however it ends; a GL error while putting them back is logged, never thrown.
class SaveRestoreRenderTarget {
public:
    SaveRestoreRenderTarget();
    ~SaveRestoreRenderTarget();

    SaveRestoreRenderTarget(const SaveRestoreRenderTarget&) = delete;
    SaveRestoreRenderTarget& operator=(const SaveRestoreRenderTarget&) = delete;

    // Reads the framebuffer binding and the viewport (GL check after each).
    void save();
    // Binds the saved framebuffer and sets the saved viewport (GL check after each).
    void restore();

private:
    void restoreFramebuffer();
    void restoreViewport();

    int32_t framebuffer_ = 0;
    std::array<int32_t, 4> viewport_{};
};

} // namespace gl::helpers
