#pragma once

// The fence of the tests around the telling path: every box and dialog a test shows is checked
// as it shows, whatever code showed it.
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDialog;

namespace QtExtTesting {

// What a shown dialog is: its class (the most derived, as the program names it), its title and
// its text, and whether it passed the fence.
struct ShownDialog {
    std::string className;
    QString title;
    QString text;
    bool passed = false;
};

// Why the fence refuses a dialog as it shows, or an empty text when it lets it show: a message
// box or an error message that did not come through the telling path (QtExt::tell, openNotice,
// ask, openQuestion), a file or text dialog not made a question by QtExt::makeQuestion, any other
// dialog whose class is none of the listed classes (the program's list of dialogs), when a list
// is given.
QString refusalOf(const QDialog& dialog, const std::vector<std::string>* listedClasses);

// The classes of the dialogs a program may show besides the paths' own, read when first needed.
using DialogClasses = std::vector<std::string> (*)();

// Watches every dialog the test program shows, from the first call on: a dialog refusalOf refuses
// fails the running test with the dialog's class, title and text and the reason, and is rejected
// once the event loop runs again. The classes are checked against the list the first call that
// gives one names (the editor's test kits give the program's list of dialogs; the libraries'
// tests, below the editor, give none). The test programs' makers of their QApplication call it.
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
