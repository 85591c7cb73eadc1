#pragma once

// The fence of the tests around the telling path: every box, dialog and modal window a test shows
// is checked as it shows, whatever code showed it and whatever its class.
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace QtExtTesting {

// What a shown dialog is: its class (the most derived, as the program names it), its title and
// its text, and whether it passed the fence.
struct ShownDialog {
    std::string className;
    QString title;
    QString text;
    bool passed = false;
};

// Why the fence refuses a dialog or a modal window as it shows, or an empty text when it lets it
// show. A box is the telling or asking path's only when the path made it: a message box or an
// error message that tell, openNotice, ask or openQuestion did not make is refused, so is a file
// or text dialog that QtExt::makeQuestion did not make a question, and so is any other window,
// whatever its class, that reads as a notice (it shows nothing but texts and buttons, and its
// title is a gravity's or a text it shows tells an error, a failure or a warning). Any other window passes by its class
// when a list is given: its full name (namespaces included, template arguments aside) must be
// among the listed classes (the program's list of dialogs).
QString refusalOf(const QWidget& window, const std::vector<std::string>* listedClasses);

// The classes of the dialogs a program may show besides the paths' own, read when first needed.
using DialogClasses = std::vector<std::string> (*)();

// Watches every dialog the test program shows, and every window that is modal or a dialog to the
// window system, from the first call on: a window refusalOf refuses fails the running test with
// its class, title and text and the reason, and is rejected (closed) once the event loop runs
// again. The classes are checked against the list the first call that gives one names (the
// editor's test kits give the program's list of dialogs; the libraries' tests, below the editor,
// give none). The test programs' makers of their QApplication call it.
void watchShownDialogs(DialogClasses listedClasses = nullptr);

// Hands every dialog shown while it lives, passed or refused, to the recorder; one at a time.
class ShownDialogs {
public:
    ShownDialogs();
    ~ShownDialogs();
    ShownDialogs(const ShownDialogs&) = delete;
    ShownDialogs& operator=(const ShownDialogs&) = delete;

    const std::vector<ShownDialog>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    friend class BoxFence;
    std::vector<ShownDialog> shown_;
};

} // namespace QtExtTesting
