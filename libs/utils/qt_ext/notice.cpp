/*
 * Shows notices and questions in message boxes and tells assistive technology about them. Each box
 * is a TellingBox, built by noticeBox or questionBox, which sets its accessible name and
 * description and enters itself in a shared set that cameThroughThePath looks up. The blocking
 * calls run the box and delete it themselves, while the opening calls show it and let it delete
 * itself on closing. For questions, the box's integer result is turned back into an Answer through
 * the list of choices.
 */
#include "qt_ext/notice.h"

#include "qt_ext/accessible_events.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <memory>
#include <unordered_set>

namespace QtExt {

namespace {

// buttonOf casts and answerOf compares numerically, so both hold only while the two enums share
// their values.
static_assert(unsigned(Answer::Ok) == QMessageBox::Ok && unsigned(Answer::Save) == QMessageBox::Save
              && unsigned(Answer::Yes) == QMessageBox::Yes && unsigned(Answer::YesToAll) == QMessageBox::YesToAll
              && unsigned(Answer::No) == QMessageBox::No && unsigned(Answer::NoToAll) == QMessageBox::NoToAll
              && unsigned(Answer::Ignore) == QMessageBox::Ignore && unsigned(Answer::Close) == QMessageBox::Close
              && unsigned(Answer::Cancel) == QMessageBox::Cancel && unsigned(Answer::Discard) == QMessageBox::Discard);

QMessageBox::Icon iconOf(Gravity gravity)
{
    switch (gravity) {
    case Gravity::Warning:
        return QMessageBox::Warning;
    case Gravity::Critical:
        return QMessageBox::Critical;
    case Gravity::Information:
        break;
    }
    return QMessageBox::Information;
}

QString nameOf(Gravity gravity)
{
    switch (gravity) {
    case Gravity::Warning:
        return QCoreApplication::translate("QtExt::Notice", "Warning");
    case Gravity::Critical:
        return QCoreApplication::translate("QtExt::Notice", "Error");
    case Gravity::Information:
        break;
    }
    return QCoreApplication::translate("QtExt::Notice", "Information");
}

QMessageBox::StandardButton buttonOf(Answer answer)
{
    return static_cast<QMessageBox::StandardButton>(answer);
}

// The answer among the question's choices that the box's result names; None for any other.
Answer answerOf(const std::vector<Choice>& choices, int result)
{
    for (const Choice& choice : choices) {
        // A result of 0 is no answer, even if a choice carried None. A value that no choice
        // offers, such as one from a custom runner, also ends as None.
        if (result != 0 && static_cast<unsigned>(result) == static_cast<unsigned>(choice.answer)) {
            return choice.answer;
        }
    }
    return Answer::None;
}

// The boxes the path made and the dialogs makeQuestion made questions of, while they live.
std::unordered_set<const QWidget*>& pathsOwn()
{
    // The pointers serve only as keys and are not dereferenced through the set.
    static std::unordered_set<const QWidget*> own;
    return own;
}

void markAsThePaths(QWidget* box)
{
    if (pathsOwn().insert(box).second) {
        // The entry must go with the widget, or a later widget at the same address would pass for
        // one of the path's. Connecting only on a first insertion keeps a dialog that is marked
        // twice to one connection.
        QObject::connect(box, &QObject::destroyed, [box] { pathsOwn().erase(box); });
    }
}

// A message box that is named by its title (by `unnamed` without one) and described by its texts,
// and hands the watcher the alert Qt raises on the bus when the box shows.
class TellingBox final : public QMessageBox {
public:
    TellingBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& unnamed,
               const QString& text, const QString& informative, QMessageBox::StandardButtons buttons)
        : QMessageBox(icon, title, text, buttons, parent)
    {
        markAsThePaths(this);
        setInformativeText(informative);
        setAccessibleName(title.isEmpty() ? unnamed : title);
        QString description = plainTextOf(text);
        if (!informative.isEmpty()) {
            // The two texts are joined by a line break, each stripped of markup on its own.
            description += QLatin1Char('\n') + plainTextOf(informative);
        }
        setAccessibleDescription(description);
        // Links (a help's "Read more...") are Tab stops that Return follows, as a click does.
        keyboardLinks_ = Qt::mightBeRichText(text) && text.contains(QLatin1String("href"), Qt::CaseInsensitive);
        reachLinksByKeys();
    }

protected:
    // A change of style gives the text the style's flags again.
    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::StyleChange) {
            reachLinksByKeys();
        }
    }
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QAccessibleEvent alert(this, QAccessible::Alert);
        noteAccessibleEvent(alert);
    }

private:
    void reachLinksByKeys()
    {
        if (keyboardLinks_) {
            setTextInteractionFlags(Qt::TextBrowserInteraction);
        }
    }

    // Decided once in the constructor from the main text; links in the informative text alone do
    // not set it.
    bool keyboardLinks_ = false;
};

TellingBox* noticeBox(QWidget* parent, Gravity gravity, const QString& title, const QString& text,
                      const QString& informative)
{
    auto* box = new TellingBox(parent, iconOf(gravity), title, nameOf(gravity), text, informative, QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // OK is both the default and the escape button, so Return and Escape close the notice alike.
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

TellingBox* questionBox(QWidget* parent, const Question& question)
{
    QMessageBox::StandardButtons buttons;
    for (const Choice& choice : question.choices) {
        // The buttons form a set of flags, so the order of the choices does not set their order on
        // screen, and two choices with the same answer share one button.
        buttons |= buttonOf(choice.answer);
    }
    auto* box = new TellingBox(parent, question.gravity ? iconOf(*question.gravity) : QMessageBox::Question,
                               question.title, QCoreApplication::translate("QtExt::Notice", "Question"),
                               question.text, question.informative, buttons);
    for (const Choice& choice : question.choices) {
        // A choice without a text keeps the label Qt gives the standard button.
        if (!choice.text.isEmpty()) {
            box->button(buttonOf(choice.answer))->setText(choice.text);
        }
    }
    if (!question.details.isEmpty()) {
        box->setDetailedText(question.details);
    }
    if (question.defaultAnswer != Answer::None) {
        box->setDefaultButton(buttonOf(question.defaultAnswer));
    }
    // With None, no escape button is set and QMessageBox's own rule for Escape applies.
    if (question.escapeAnswer != Answer::None) {
        box->setEscapeButton(buttonOf(question.escapeAnswer));
    }
    return box;
}

} // namespace

void announce(QWidget* shownIn, const QString& text)
{
    // The description is set before the event goes out, so a screen reader that queries the widget
    // on the alert finds the new text.
    shownIn->setAccessibleDescription(plainTextOf(text));
    QAccessibleEvent alert(shownIn, QAccessible::Alert);
    sendAccessibleEvent(alert);
}

void tell(QWidget* parent, Gravity gravity, const QString& title, const QString& text, const QString& informative)
{
    // The parent may take the box with it while it is open.
    const QPointer<QMessageBox> box = noticeBox(parent, gravity, title, text, informative);
    box->exec();
    // The box has no delete-on-close attribute, so it is freed here; if the parent has already
    // destroyed it, the pointer is null and the delete does nothing.
    delete box.data();
}

QMessageBox* openNotice(QWidget* parent, Gravity gravity, const QString& title, const QString& text,
                        const QString& informative)
{
    QMessageBox* box = noticeBox(parent, gravity, title, text, informative);
    // The box deletes itself once closed, so a caller that keeps the returned pointer longer needs
    // a guarded one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

Answer ask(QWidget* parent, const Question& question)
{
    // The parent may take the box with it while it is open: the question then has no answer.
    const QPointer<QMessageBox> box = questionBox(parent, question);
    // A custom runner replaces exec entirely, and its return value is read as a button value in
    // the same way.
    const int result = question.run ? question.run(*box) : box->exec();
    // The box is tested after the run, since its event loop may have seen the parent destroyed.
    // The choices come from the question, not from the box.
    const Answer answer = box ? answerOf(question.choices, result) : Answer::None;
    delete box.data();
    return answer;
}

QMessageBox* openQuestion(QWidget* parent, const Question& question, QObject* receiver,
                          std::function<void(Answer)> answered)
{
    QMessageBox* box = questionBox(parent, question);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // The choices are copied because the caller's question may be gone when the box closes.
    // Passing the receiver as context drops the connection when the receiver is destroyed, so
    // `answered` is then not called.
    QObject::connect(box, &QDialog::finished, receiver,
                     [choices = question.choices, answered = std::move(answered)](int result) {
                         answered(answerOf(choices, result));
                     });
    box->show();
    return box;
}

void makeQuestion(QDialog& dialog, const QString& question)
{
    // Only a dialog that asks for a value becomes a question: a box or a dialog of another kind
    // handed here stays what it was, around the path.
    if (qobject_cast<const QFileDialog*>(&dialog) || qobject_cast<const QInputDialog*>(&dialog)) {
        markAsThePaths(&dialog);
    }
    // A name the caller has already given is kept.
    if (dialog.accessibleName().isEmpty()) {
        dialog.setAccessibleName(dialog.windowTitle());
    }
    const auto* input = qobject_cast<const QInputDialog*>(&dialog);
    // An explicit question wins over an input dialog's label. A file dialog without one has
    // nothing to fall back on and keeps its description as it was.
    const QString asked = question.isEmpty() && input ? input->labelText() : question;
    if (!asked.isEmpty()) {
        dialog.setAccessibleDescription(plainTextOf(asked));
    }
}

bool cameThroughThePath(const QWidget* box)
{
    return box && pathsOwn().count(box) > 0;
}

QString plainTextOf(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // For example, "<b>Saved</b><br>twice" becomes "Saved", a line break and "twice"; surrounding
    // white space is trimmed here, but not from plain text above.
    return QTextDocumentFragment::fromHtml(text).toPlainText().trimmed();
}

} // namespace QtExt
