/*
 * Prepares the one QApplication that renderer tests need; repeated calls change nothing. An
 * application that already exists is kept and only given the style sheet.
 */
#include "common/block_renderers/testing/renderer_test_app.h"

#include "common/widgets/testing/dialog_list.h"

#include <QApplication>
#include <QFile>

namespace BrTest {

void ensureRendererApp()
{
    static bool styled = false;
    if (!QApplication::instance()) {
        // Must come before the application is made, which reads the variable in its constructor.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Static because QApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "block_renderers";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, held where the leak check at exit finds it.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        WidgetTesting::watchProgramDialogs();
    }
    if (!styled) {
        QFile sheet(QStringLiteral(CORVANE_STYLE_SHEET));
        if (sheet.open(QIODevice::ReadOnly)) {
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        }
        styled = true;
    }
}

} // namespace BrTest
