#pragma once

class QMessageBox;
class QString;
class QWidget;

namespace QtExt {

// The one way the program tells the user something: every notice, refusal and error is shown by
// a widget that announce() is called on, or in a box that tell() or openNotice() shows, so that a
// screen reader reads it out as it appears. Questions, which ask, are not notices. GUI thread only.

// How grave a notice is: its box's icon.
enum class Gravity { Information, Warning, Critical };

// Raises the accessibility alert of a notice that the widget shows: the notice's plain text
// becomes the widget's accessible description and an Alert event names the widget.
void announce(QWidget* shownIn, const QString& text);

// Shows a notice that only informs in an application-modal message box over the parent (which
// may be null) and returns once it is closed: the title, the text and an informative text below
// it, one OK button that Return, Escape and Space press. The box is named by its title (by its
// gravity when it has none) and described by its texts, and its alert is raised when it shows.
void tell(QWidget* parent, Gravity gravity, const QString& title, const QString& text, const QString& informative = {});
// The same without waiting: the box, application-modal, goes once it is closed.
QMessageBox* openNotice(QWidget* parent, Gravity gravity, const QString& title, const QString& text,
                        const QString& informative = {});

// A notice's text as a screen reader says it: rich text (as QLabel tells it) without its markup,
// line breaks kept; plain text as it is.
QString plainTextOf(const QString& text);

} // namespace QtExt
