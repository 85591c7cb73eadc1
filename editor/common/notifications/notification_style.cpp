/*
 * Maps a numeric message level to its colour, label style sheet and spoken name, with every
 * unlisted level treated as information.
 */
#include "common/notifications/notification_style.h"

#include <QColor>
#include <QCoreApplication>
#include <QString>

namespace Ple {

QColor notificationBaseColor(int level)
{
    switch (level) {
    case 2:
        return QColor(0x2d, 0x5a, 0x27);
    case 3:
        return QColor(0x6b, 0x2a, 0x2a);
    default:
        return QColor(0x27, 0x40, 0x5a);
    }
}

QString notificationStyleSheet(int level)
{
    const QColor base = notificationBaseColor(level);
    // The border is derived from the base colour, its brightness divided by 1.3, so a new level
    // needs only a base colour.
    return QStringLiteral("QLabel { margin: 1px; border-radius: 2px; border-width: 1px; border-style: solid; "
                          "border-color: %1; padding: 5px; background-color: %2; color: #cccccc; }")
        .arg(base.darker(130).name(), base.name());
}

QString notificationLevelName(int level)
{
    // The context and the source text together form the translation key; changing either loses the
    // existing translation.
    switch (level) {
    case 2:
        return QCoreApplication::translate("Ple::Notifier", "Success");
    case 3:
        return QCoreApplication::translate("Ple::Notifier", "Error");
    default:
        return QCoreApplication::translate("Ple::Notifier", "Information");
    }
}

} // namespace Ple
