#pragma once

#include <cstdint>

namespace GPU33 {

// Blend functions of a draw, by (source factor, destination factor).
enum class BlendMode : int32_t {
    Add = 0,           // (ONE, ONE)
    Normal = 1,        // (SRC_ALPHA, ONE_MINUS_SRC_ALPHA)
    Premultiplied = 2, // (ONE, ONE_MINUS_SRC_ALPHA)
    AddAlpha = 3,      // (SRC_ALPHA, ONE)
    Multiply = 4,      // (ZERO, SRC_COLOR)
};

// Kinds of texture handed to `beforeBindTexture`.
constexpr int TextureKind2D = 0;
constexpr int TextureKind3D = 1;

// The OpenGL state that materials and render strategies change, behind an interface so that a host
// engine can track or redirect the changes.
class RenderStateChanger {
public:
    virtual ~RenderStateChanger() = default;

    virtual void setDepthTest(bool enabled) = 0;
    virtual void setBlend(bool enabled) = 0;
    virtual void setProgramPointSize(bool enabled) = 0;
    virtual void setBlendMode(BlendMode mode) = 0;
    // 0 culls front and back faces, 1 back faces; other values change nothing.
    virtual void setCullFace(int mode) = 0;
    // 0 passes nearer fragments, 1 farther ones; other values change nothing.
    virtual void setDepthFunc(int func) = 0;
    virtual void setActiveTexture(unsigned unit) = 0;
    // Called immediately before every texture bind (also of texture 0), with the texture's kind.
    virtual void beforeBindTexture(int kind, uint32_t texture) = 0;
    // Called immediately before every draw.
    virtual void beforeDraw() = 0;
};

} // namespace GPU33
