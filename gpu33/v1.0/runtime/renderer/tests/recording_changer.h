/*
 * Logs the calls made on a render state changer as strings, in order, so that tests can compare
 * the whole sequence. The setters log first and then forward to GLRenderStateChanger, so the GL
 * state still changes; the bind and draw notices are logged and not forwarded.
 */
#pragma once

#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"

#include <functional>
#include <string>
#include <vector>

namespace GPU33::Testing {

// A GL render state changer that also records each call ("setActiveTexture 4", "beforeBindTexture
// 1 7", ...), and may run extra work before a texture bind.
class RecordingChanger : public GLRenderStateChanger {
public:
    explicit RecordingChanger(bool* destroyed = nullptr)
        : destroyed_(destroyed)
    {
    }
    ~RecordingChanger() override
    {
        // The flag is optional and not owned: it must outlive the changer, and the caller sets it
        // to false beforehand.
        if (destroyed_) {
            *destroyed_ = true;
        }
    }

    void setDepthTest(bool enabled) override
    {
        record("setDepthTest", enabled);
        GLRenderStateChanger::setDepthTest(enabled);
    }
    void setBlend(bool enabled) override
    {
        record("setBlend", enabled);
        GLRenderStateChanger::setBlend(enabled);
    }
    void setProgramPointSize(bool enabled) override
    {
        record("setProgramPointSize", enabled);
        GLRenderStateChanger::setProgramPointSize(enabled);
    }
    void setBlendMode(BlendMode mode) override
    {
        record("setBlendMode", static_cast<int>(mode));
        GLRenderStateChanger::setBlendMode(mode);
    }
    void setCullFace(int mode) override
    {
        record("setCullFace", mode);
        GLRenderStateChanger::setCullFace(mode);
    }
    void setDepthFunc(int func) override
    {
        record("setDepthFunc", func);
        GLRenderStateChanger::setDepthFunc(func);
    }
    void setActiveTexture(unsigned unit) override
    {
        record("setActiveTexture", static_cast<int>(unit));
        GLRenderStateChanger::setActiveTexture(unit);
    }
    void beforeBindTexture(int kind, uint32_t texture) override
    {
        calls.push_back("beforeBindTexture " + std::to_string(kind) + " " + std::to_string(texture));
        // Runs after the log entry, so calls the hook makes on this changer appear behind the
        // bind. The test is needed because calling an empty std::function throws.
        if (onBindTexture) {
            onBindTexture();
        }
    }
    void beforeDraw() override { calls.push_back("beforeDraw"); }

    // The class only appends; a test that wants a fresh start clears it.
    std::vector<std::string> calls;
    // Runs before every texture bind.
    std::function<void()> onBindTexture;

private:
    // Flags arrive as int, so enabling the depth test logs "setDepthTest 1".
    void record(const char* name, int value) { calls.push_back(std::string(name) + " " + std::to_string(value)); }

    bool* destroyed_;
};

} // namespace GPU33::Testing
