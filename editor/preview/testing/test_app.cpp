#include "preview/testing/test_app.h"

#include "common/widgets/testing/dialog_list.h"

#include <QApplication>
#include <QSurfaceFormat>

namespace PreviewTesting {

void ensureApp()
{
    if (QCoreApplication::instance()) {
        return;
    }
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    // As the program: every context shares with the global one.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    static int argc = 1;
    static char name[] = "preview_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    WidgetTesting::watchProgramDialogs();
}

} // namespace PreviewTesting
