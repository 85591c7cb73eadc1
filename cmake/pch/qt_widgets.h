// Precompiled for the targets that name it (PRECOMPILE qt_gui qt_widgets): Qt Widgets' base class.
// Links: Qt6::Widgets
#include <QtWidgets/QWidget>
