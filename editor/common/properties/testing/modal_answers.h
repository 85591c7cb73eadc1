#pragma once

#include <boost/filesystem/path.hpp>

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace PropertiesTesting {

// Answers the modal dialogs and boxes that show up, in order, from a timer of the event loop
// acting on the application's active modal widget, and keeps what each answered one showed.
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget* modal)>;

    ModalAnswers();
    ~ModalAnswers();

    // The answer for the next modal widget that shows up.
    void push(Answer answer) { answers_.push_back(std::move(answer)); }
    size_t pending() const { return answers_.size(); }

    // Chooses the file in a file dialog.
    static Answer chooseFile(const boost::filesystem::path& file);
    // Rejects a dialog (Cancel, Escape).
    static Answer reject();
    // Clicks the button of a message box.
    static Answer press(QMessageBox::StandardButton button);

    struct Seen {
        // "QFileDialog", "QMessageBox", ...
        QString kind;
        QString title;
        // A box's text.
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // A file dialog's folder and name filters.
        QString directory;
        QStringList filters;
        QWidget* parent = nullptr;
    };
    std::vector<Seen> seen;
    // Modal widgets that found no answer in time; each was rejected so that the test goes on.
    QStringList unanswered;

private:
    void poll();

    QTimer* timer_;
    std::deque<Answer> answers_;
    int idlePolls_ = 0;
};

} // namespace PropertiesTesting
