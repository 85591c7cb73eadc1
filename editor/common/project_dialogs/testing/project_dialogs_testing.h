#pragma once

#include <boost/filesystem/path.hpp>

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QTimer;

namespace Ple {
class QDoubleSpinBoxExt;
}

namespace DialogsTesting {

// Answers the message boxes and folder dialogs that show up modally, in the order given, from a
// timer of the event loop, and keeps what they showed. A box or dialog that nobody answers is
// left with Escape after a while and fails the test.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    // The next message box: clicks the button.
    void answer(QMessageBox::StandardButton button);
    // The next file dialog: accepts it in the folder, or rejects it when the folder is empty.
    void chooseFolder(const boost::filesystem::path& folder);
    // Whether every answer has been given.
    bool done() const { return steps_.empty(); }

    struct Box {
        QString title;
        QString text;
        bool hasDefaultButton = false;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    struct Dialog {
        QString title;
        QString directory;
        bool directoriesOnly = false;
    };
    std::vector<Box> boxes;
    std::vector<Dialog> dialogs;

private:
    struct Step {
        bool box;
        QMessageBox::StandardButton button;
        boost::filesystem::path folder;
    };
    void poll();

    QTimer* timer_;
    std::deque<Step> steps_;
    int unanswered_ = 0;
};

// The form's child of that object name and class; fails the test when there is none.
template <class T>
T* child(const QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        throw std::runtime_error(std::string("no child ") + name);
    }
    return found;
}

// Clicks a check box or radio button on its indicator.
void clickButton(QAbstractButton* button);
// Clicks the check box in the title of a checkable group box.
void clickGroupCheckBox(QGroupBox* group);
// How typed text is committed: Enter, or leaving the field (where Enter would press a dialog's
// default button).
enum class Commit { Enter, LeaveField };
// Clicks into the spin box, types the text over its value and commits it. Needs no active
// window, so that tests sharing an X server do not take the focus from each other.
void typeIntoSpinBox(Ple::QDoubleSpinBoxExt* spin, const QString& text, Commit commit = Commit::Enter);
// Every group box directly in the tab is at least as high as it needs, and the word-wrapped label
// of that name has the height of its lines at its width.
void expectRoomForEveryRow(QWidget* tab, const char* wrappedLabel);
// Shows the window and runs the event loop until it is on the screen.
bool showAndWait(QWidget* window);
// The label of each combo box of the window, as a screen reader hears it: the name given to it,
// else the label whose buddy it is (each box has one), as shown.
QString comboLabelOf(const QComboBox& combo);
// Every combo box of the window is heard as this platform's readers hear one: labelled through the
// Label relation by comboLabelOf, named by its choice, which is its value and the one item of its
// list selected; whether it found any.
bool expectCombosHeardByLabelAndValue(const QWidget& window);

} // namespace DialogsTesting
