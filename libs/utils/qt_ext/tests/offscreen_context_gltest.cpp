/*
 * Checks that an offscreen context takes up the default surface format, shares with a second one
 * and takes its context and surface along when deleted. The default format is set first because a
 * QOpenGLContext reads it when it is constructed.
 */
#include "qt_ext/offscreen_context.h"

#include "test_app.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

TEST(OffscreenContext, RendersWithTheDefaultFormat)
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    ensureTestApp();

    auto* first = new QtExt::OffscreenContext(nullptr, nullptr);
    EXPECT_TRUE(first->inherits("QtExt::OffscreenContext"));
    ASSERT_TRUE(first->makeCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), first->context());
    const QSurfaceFormat actual = first->context()->format();
    // The driver may give a newer version than asked for: 3.3 counts as 33, 4.6 as 46.
    EXPECT_GE(actual.majorVersion() * 10 + actual.minorVersion(), 33);
    EXPECT_EQ(actual.profile(), QSurfaceFormat::CoreProfile);

    QOpenGLFunctions* gl = first->context()->functions();
    EXPECT_NE(gl->glGetString(GL_VERSION), nullptr);

    QtExt::OffscreenContext second(nullptr, first->context());
    EXPECT_TRUE(QOpenGLContext::areSharing(first->context(), second.context()));
    EXPECT_TRUE(second.makeCurrent());

    // The surface and the context belong to the object.
    QPointer<QOpenGLContext> context = first->context();
    QPointer<QOffscreenSurface> surface = first->surface();
    // The second context is the current one here, and it shares with the first, so it is released
    // before the first goes.
    second.context()->doneCurrent();
    delete first;
    EXPECT_TRUE(context.isNull());
    EXPECT_TRUE(surface.isNull());
}
