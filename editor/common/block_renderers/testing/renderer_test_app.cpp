#include "common/block_renderers/testing/renderer_test_app.h"

#include <QApplication>
#include <QFile>

namespace BrTest {

void ensureRendererApp()
{
    static bool styled = false;
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "block_renderers";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends.
        new QApplication(argc, argv);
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
