/*
 * Draws into an offscreen framebuffer and reads the pixels back, so that tests can check what was
 * rendered. The constructor makes the application, context, framebuffer and materials in that
 * order; the first step that fails leaves its reason in error_ and valid_ false. Clearing, reading
 * back and the error query all go through makeCurrent(), which dereferences the context and the
 * framebuffer, so check isValid() before using them. pixelAt() and saveShot() both work on the
 * picture that image() returns.
 */
#include "preview/testing/gl_frame.h"

#include "preview/testing/test_app.h"

#include "qt_ext/offscreen_context.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <QDir>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

namespace PreviewTesting {

GlFrame::GlFrame(int width, int height)
    : width_(width)
    , height_(height)
{
    ensureApp();
    context_ = std::make_unique<QtExt::OffscreenContext>(nullptr, nullptr);
    if (!context_->makeCurrent()) {
        error_ = "no OpenGL context";
        return;
    }
    const QSurfaceFormat format = context_->context()->format();
    // Major and minor become one number, so 3.3 gives 33 and passes, while 3.2 gives 32 and is
    // turned down.
    if (format.majorVersion() * 10 + format.minorVersion() < 33 || format.profile() != QSurfaceFormat::CoreProfile) {
        error_ = "no OpenGL 3.3 core context";
        return;
    }
    fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::NoAttachment,
                                                      GL_TEXTURE_2D, GL_RGBA8);
    if (!fbo_->isValid()) {
        error_ = "no framebuffer";
        return;
    }
    try {
        materials_ = Ple::Preview::initParticleMaterials();
    } catch (const Ple::Preview::MaterialException& e) {
        error_ = QString::fromStdString(e.message);
        return;
    }
    projection_ = glm::ortho(-width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, -1000.0f, 1000.0f);
    params_.materials = materials_.get();
    // params_ points into this object's own matrices, so a copied frame would still draw with the
    // first one's.
    params_.projection = &projection_;
    params_.view = &view_;
    params_.scale = 1.0f;
    params_.viewportWidth = static_cast<float>(width);
    params_.viewportHeight = static_cast<float>(height);
    makeCurrent();
    valid_ = true;
}

GlFrame::~GlFrame()
{
    // The framebuffer can release its GL objects only while its context is current, so both resets
    // run here, before context_ itself is destroyed.
    if (context_) {
        context_->makeCurrent();
    }
    materials_.reset();
    fbo_.reset();
}

void GlFrame::makeCurrent()
{
    context_->makeCurrent();
    fbo_->bind();
    QOpenGLFunctions* gl = context_->context()->functions();
    gl->glViewport(0, 0, width_, height_);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GlFrame::clear(const QColor& colour)
{
    makeCurrent();
    QOpenGLFunctions* gl = context_->context()->functions();
    gl->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

QImage GlFrame::image()
{
    makeCurrent();
    // The colour channels as they are: blending leaves the frame's alpha below 1 in places, and a
    // premultiplied read would divide the colours by it.
    QImage frame(width_, height_, QImage::Format_RGBA8888);
    QOpenGLFunctions* gl = context_->context()->functions();
    // A row of RGBA pixels is a multiple of 4 bytes long, so with this alignment GL writes rows
    // without padding, just as QImage lays them out.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    for (int y = 0; y < height_; ++y) {
        uchar* row = frame.scanLine(y);
        for (int x = 0; x < width_; ++x) {
            row[4 * x + 3] = 255;
        }
    }
    // GL hands over the bottom row first, hence the vertical flip.
    return frame.mirrored(false, true);
}

QColor GlFrame::pixelAt(int x, int y)
{
    const QImage frame = image();
    // In a 100 x 100 frame the scene point (0, 0) is column 50, row 49, the pixel just right of
    // and above the centre. Rows grow downwards while y grows upwards, so y is subtracted. Each
    // call reads back the whole frame; for many points take image() once.
    return frame.pixelColor(width_ / 2 + x, height_ / 2 - 1 - y);
}

QString GlFrame::saveShot(const QString& name)
{
    QtTestFiles::makeFolders(CORVANE_FRAME_DIR);
    const QString path = QString(CORVANE_FRAME_DIR) + "/" + name + ".png";
    QtTestFiles::savePicture(image(), path);
    return path;
}

unsigned GlFrame::glError()
{
    makeCurrent();
    return context_->context()->functions()->glGetError();
}

void expectColour(const QColor& actual, const QColor& expected, const std::string& what, int tolerance)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

} // namespace PreviewTesting
