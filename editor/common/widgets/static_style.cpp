/*
 * Builds a parentless widget that deletes itself on aboutToQuit, while the application object
 * still exists.
 */
#include "common/widgets/static_style.h"

#include <QCoreApplication>

namespace Ple {

StaticStyle::StaticStyle()
    : QWidget(nullptr, Qt::WindowFlags())
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { delete this; });
}

} // namespace Ple

#include "moc_static_style.cpp"
