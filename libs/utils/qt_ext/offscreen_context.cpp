/*
 * Creates an OpenGL context and an off-screen surface as children of one object, so that both are
 * freed with it.
 */
#include "qt_ext/offscreen_context.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace QtExt {

OffscreenContext::OffscreenContext(QObject* parent, QOpenGLContext* shareContext)
    : QObject(parent)
    , surface_(new QOffscreenSurface(nullptr, this))
    , context_(new QOpenGLContext(this))
{
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    surface_->setFormat(format);
    context_->setFormat(format);
    surface_->create();
    // Sharing and format are taken up by create(), so both must be set before it.
    context_->setShareContext(shareContext);
    context_->create();
}

bool OffscreenContext::makeCurrent()
{
    return context_->makeCurrent(surface_);
}

} // namespace QtExt

#include "moc_offscreen_context.cpp"
