#pragma once

class QDialog;
class QString;
class QWidget;

namespace QtExt {

// Shows the rich text in a help window of the anchor: a window beside the program's whose text is
// a read-only browser holding the focus, so that a screen reader reads it, Tab reaches its links
// and Return opens them outside the program; Escape or Close shuts it. The anchor keeps one window
// per title: asked again, the window shows the new text and comes to the front. Returns it.
QDialog* showHelpWindow(QWidget& anchor, const QString& title, const QString& html);

} // namespace QtExt
