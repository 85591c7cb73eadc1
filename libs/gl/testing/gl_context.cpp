/*
 * Brings up an off-screen OpenGL context in stages: the application, a current context, its
 * version check, then GLEW's entry points. Each stage relies on the one before it, so the first
 * failure stores its reason in error_ and ends construction; an empty error_ is what marks the
 * context as valid.
 */
#include "gl/testing/gl_context.h"

#include "qt_ext/offscreen_context.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace gl::testing {

namespace {

void ensureApplication()
{
    if (QCoreApplication::instance()) {
        return;
    }
    // Static because QGuiApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "gl_tests";
    static char* argv[] = {name, nullptr};
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    // Lives until the process ends.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

} // namespace

GlContext::GlContext()
{
    ensureApplication();
    context_ = std::make_unique<QtExt::OffscreenContext>(nullptr, nullptr);
    if (!context_->makeCurrent()) {
        error_ = "no OpenGL context";
        return;
    }
    const QSurfaceFormat format = context_->context()->format();
    // The driver may grant another format than the one requested: 3.2 gives 32 and is refused, 4.1
    // gives 41 and passes if core.
    if (format.majorVersion() * 10 + format.minorVersion() < 33 || format.profile() != QSurfaceFormat::CoreProfile) {
        error_ = "no OpenGL 3.3 core context";
        return;
    }
    if (!loadGlew()) {
        error_ = "GLEW could not load the OpenGL entry points";
    }
}

GlContext::~GlContext()
{
    if (context_) {
        context_->context()->doneCurrent();
    }
}

bool GlContext::makeCurrent()
{
    return context_->makeCurrent();
}

} // namespace gl::testing
