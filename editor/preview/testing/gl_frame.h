#pragma once

#include "preview/render/particle_materials.h"
#include "preview/render/render_params.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <string>

class QOpenGLFramebufferObject;

namespace QtExt {
class OffscreenContext;
}

namespace PreviewTesting {

inline const glm::quat NoRotation(1.0f, 0.0f, 0.0f, 0.0f);
// The colour the renderers' tests clear their frames to.
inline const QColor Background(51, 102, 153);

// Expects each channel of the colour within the tolerance of the expected one.
void expectColour(const QColor& actual, const QColor& expected, const std::string& what, int tolerance);

// A frame of width x height pixels drawn in a 3.3 core context of its own, with the preview's
// materials and an orthographic camera that shows one scene unit per pixel, centred on the
// origin, Y up. Pixels are read back in scene coordinates.
class GlFrame {
public:
    GlFrame(int width, int height);
    ~GlFrame();

    GlFrame(const GlFrame&) = delete;
    GlFrame& operator=(const GlFrame&) = delete;

    // Whether the context, the framebuffer and the materials could be made.
    bool isValid() const { return valid_; }
    QString error() const { return error_; }

    // Makes the frame's context current with its framebuffer bound, blending on as the view has it.
    void makeCurrent();
    void clear(const QColor& colour);
    const Ple::Preview::RenderParams& params() const { return params_; }
    Ple::Preview::RenderParams& params() { return params_; }
    QtExt::OffscreenContext* context() const { return context_.get(); }

    // The frame as drawn, top row first.
    QImage image();
    // The colour at the scene point (x to the right, y up from the centre).
    QColor pixelAt(int x, int y);
    // Saves the frame as <build>/screenshots/preview/<name>.png; the file's path.
    QString saveShot(const QString& name);
    // The GL error flag, cleared by reading it.
    unsigned glError();

private:
    std::unique_ptr<QtExt::OffscreenContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<Ple::Preview::ParticleMaterials> materials_;
    glm::mat4 projection_{1.0f};
    glm::mat4 view_{1.0f};
    Ple::Preview::RenderParams params_;
    int width_;
    int height_;
    bool valid_ = false;
    QString error_;
};

} // namespace PreviewTesting
