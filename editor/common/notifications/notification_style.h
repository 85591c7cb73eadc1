#pragma once

class QColor;
class QString;

namespace Ple {

// The base colour of a pop-up level: 2 green, 3 red, any other level blue.
QColor notificationBaseColor(int level);
// The label style sheet of a level, shared by the pop-ups and the history dialog.
QString notificationStyleSheet(int level);
// What screen readers call a notice of the level: 2 "Success", 3 "Error", any other "Information".
QString notificationLevelName(int level);

} // namespace Ple
