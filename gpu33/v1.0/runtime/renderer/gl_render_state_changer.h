#pragma once

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

namespace GPU33 {

// The render state changer that issues every change to OpenGL at once; it keeps no state.
class GLRenderStateChanger : public RenderStateChanger {
public:
    void setDepthTest(bool enabled) override;
    void setBlend(bool enabled) override;
    void setProgramPointSize(bool enabled) override;
    void setBlendMode(BlendMode mode) override;
    void setCullFace(int mode) override;
    void setDepthFunc(int func) override;
    void setActiveTexture(unsigned unit) override;
    void beforeBindTexture(int kind, uint32_t texture) override;
    void beforeDraw() override;
};

} // namespace GPU33
