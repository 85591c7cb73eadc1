#pragma once

#include "preview/render/particle_materials.h"
#include "preview/render/render_params.h"

#include <glm/mat4x4.hpp>

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QOpenGLFramebufferObject;

namespace QtExt {
class OffscreenContext;
}

namespace PreviewTesting {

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
    QString save(const QString& name);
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
