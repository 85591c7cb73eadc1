#pragma once

#include <QObject>

class QOffscreenSurface;
class QOpenGLContext;

namespace QtExt {

// An OpenGL context with an off-screen surface, both in the default surface format; for GL
// work outside any window. Creation failures show only as makeCurrent returning false.
class OffscreenContext : public QObject {
    Q_OBJECT

public:
    OffscreenContext(QObject* parent, QOpenGLContext* shareContext);

    // Makes the context current on the surface; false when that fails.
    bool makeCurrent();

    QOpenGLContext* context() const { return context_; }
    QOffscreenSurface* surface() const { return surface_; }

private:
    QOffscreenSurface* surface_;
    QOpenGLContext* context_;
};

} // namespace QtExt
