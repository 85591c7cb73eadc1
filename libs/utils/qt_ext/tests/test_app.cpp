#include "test_app.h"

#include "qt_ext/testing/box_fence.h"

#include <QApplication>

void ensureTestApp()
{
    static int argc = 1;
    static char name[] = "qt_ext_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; destroying it among the static objects gains nothing.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QtExtTesting::watchShownDialogs();
}
