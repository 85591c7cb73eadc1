#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QDialog;
class QMessageBox;
class QObject;
class QWidget;

namespace QtExt {

// The one way the program tells the user something, and the one way it asks: every notice,
// refusal and error is shown by a widget that announce() is called on, or in a box that tell()
// or openNotice() shows; every question with choices is asked by ask() or openQuestion(), and
// every question for a path or a text in a dialog of Qt's made a question by makeQuestion(). Their
// boxes are named by their titles and described by their texts, and a screen reader reads them
// out as they appear. GUI thread only.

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

// An answer to a question: a button of its box (each the value of QMessageBox's button of that
// name). None: the box went without an answer.
enum class Answer : unsigned {
    None = 0,
    Ok = 0x00000400,
    Save = 0x00000800,
    Yes = 0x00004000,
    YesToAll = 0x00008000,
    No = 0x00010000,
    NoToAll = 0x00020000,
    Ignore = 0x00100000,
    Close = 0x00200000,
    Cancel = 0x00400000,
    Discard = 0x00800000,
};

// One answer a question offers, under a text of its own when it has one (else the button's).
struct Choice {
    Choice(Answer answer, QString text = {})
        : answer(answer)
        , text(std::move(text))
    {
    }

    Answer answer;
    QString text;
};

// How a question's box is run to its answer when not by exec() (a window's seam for its tests):
// the answer's value, or 0.
using RunQuestion = int (*)(QDialog& box);

// A question: the title names its box (every question has one), the text asks, the informative
// text below it and the details behind a button say more. Return presses the default answer and
// Escape the escape answer; without one, Escape presses the one answer that declines (Cancel, or
// a lone No), and with none such only an answer closes the box. Without a gravity the box shows
// the question's own icon.
struct Question {
    QString title;
    QString text;
    QString informative = {};
    QString details = {};
    std::vector<Choice> choices = {};
    Answer defaultAnswer = Answer::None;
    Answer escapeAnswer = Answer::None;
    std::optional<Gravity> gravity = std::nullopt;
    RunQuestion run = nullptr;
};

// Asks the question in an application-modal message box over the parent (which may be null) and
// returns the answer once it is closed. The box is named by its title and described by its
// texts as a notice's is, and its alert is raised when it shows.
Answer ask(QWidget* parent, const Question& question);
// The same without waiting: the box, application-modal, shows at once; once it is closed it goes,
// and `answered` is called with the answer unless the receiver has gone meanwhile.
QMessageBox* openQuestion(QWidget* parent, const Question& question, QObject* receiver,
                          std::function<void(Answer)> answered);

// Makes a dialog of Qt's that asks for a value (a QFileDialog a path, a QInputDialog a text) a
// question of the asking path: it is named by its title and described by the question (by its
// label's text when no question is given). The caller runs it (exec, open, or a window's runner).
// A dialog of another class is named and described alike but stays no question of the path: a
// box asks through ask(), tells through tell().
void makeQuestion(QDialog& dialog, const QString& question = {});

// Whether the box or dialog is the telling or asking path's: made by tell, openNotice, ask or
// openQuestion, or a file or text dialog made a question by makeQuestion.
bool cameThroughThePath(const QWidget* box);

// A notice's text as a screen reader says it: rich text (as QLabel tells it) without its markup,
// line breaks kept; plain text as it is.
QString plainTextOf(const QString& text);

} // namespace QtExt
