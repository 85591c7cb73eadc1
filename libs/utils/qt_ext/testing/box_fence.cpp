#include "qt_ext/testing/box_fence.h"

#include "qt_ext/notice.h"
#include "qt_ext/testing/dialog_classes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace QtExtTesting {

namespace {

std::string classOf(const QWidget& window)
{
    const char* mangled = typeid(window).name();
    if (*mangled == '*') {
        ++mangled; // a class of internal linkage
    }
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

QString textOf(const QWidget& window)
{
    if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
        return box->text();
    }
    if (const auto* input = qobject_cast<const QInputDialog*>(&window)) {
        return input->labelText();
    }
    return window.accessibleDescription();
}

ShownDialogs*& currentRecorder()
{
    static ShownDialogs* current = nullptr;
    return current;
}

// Whether the title is one the telling path gives a box by its gravity, or a question's.
bool isAGravitysTitle(const QString& title)
{
    for (const char* name : {"Information", "Warning", "Error", "Question"}) {
        if (title == QCoreApplication::translate("QtExt::Notice", name)) {
            return true;
        }
    }
    return false;
}

// Words that tell an error, a failure, a refusal or a warning.
const QRegularExpression& noticeWords()
{
    static const QRegularExpression words(
        QStringLiteral("\\b(errors?|fail(s|ed|ure)?|cannot|can't|could(n't| not)|unable|warnings?|refused)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

// Whether the window shows nothing but texts and buttons to press, as a box does: labels, buttons
// that only press (alone or in a button box) and the plain widgets and frames that hold them.
bool showsOnlyTextsAndButtons(const QWidget& window)
{
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || qobject_cast<const QLabel*>(w) || qobject_cast<const QDialogButtonBox*>(w)) {
            continue;
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->isCheckable()) {
                return false;
            }
            continue;
        }
        const QMetaObject* kind = w->metaObject();
        if (kind != &QWidget::staticMetaObject && kind != &QFrame::staticMetaObject) {
            return false;
        }
    }
    return true;
}

// Whether the window is a notice, whatever its class: it shows nothing but texts and buttons, and
// it says what a notice says: its title is a gravity's, as the telling path titles a box, or a
// text it shows (its title, its description, a label) tells an error, a failure or a warning.
bool readsAsANotice(const QWidget& window)
{
    if (!showsOnlyTextsAndButtons(window)) {
        return false;
    }
    if (isAGravitysTitle(window.windowTitle())) {
        return true;
    }
    QStringList texts{window.windowTitle(), window.accessibleDescription()};
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window)) {
            texts << QtExt::plainTextOf(label->text());
        }
    }
    return std::any_of(texts.begin(), texts.end(), [](const QString& text) { return noticeWords().match(text).hasMatch(); });
}

bool isABoxOrAPicker(const QWidget& window)
{
    return qobject_cast<const QMessageBox*>(&window) || qobject_cast<const QErrorMessage*>(&window)
           || qobject_cast<const QFileDialog*>(&window) || qobject_cast<const QInputDialog*>(&window);
}

// Whether the fence watches the window: a dialog, or a window that is modal or a dialog to the
// window system, whatever its class.
bool isWatched(const QWidget& widget)
{
    return widget.isWindow()
           && (qobject_cast<const QDialog*>(&widget) || widget.isModal() || widget.windowType() == Qt::Dialog
               || widget.windowType() == Qt::Sheet);
}

} // namespace

QString refusalOf(const QWidget& window, const std::vector<std::string>* listedClasses)
{
    const bool throughThePath = QtExt::cameThroughThePath(&window);
    if (qobject_cast<const QMessageBox*>(&window) || qobject_cast<const QErrorMessage*>(&window)) {
        // Qt's file dialog warns by a box of its own (a folder typed that is not there): within a
        // question of the path, the box is the question's.
        const bool fileQuestionsOwn = qobject_cast<const QMessageBox*>(&window)
                                      && QtExt::cameThroughThePath(qobject_cast<const QFileDialog*>(window.parentWidget()));
        return throughThePath || fileQuestionsOwn ? QString()
                                                  : QStringLiteral("a message box shown around the telling path (QtExt::tell, ask)");
    }
    if (qobject_cast<const QFileDialog*>(&window) || qobject_cast<const QInputDialog*>(&window)) {
        return throughThePath ? QString() : QStringLiteral("a question asked around the asking path (QtExt::makeQuestion)");
    }
    if (throughThePath) {
        return {};
    }
    if (readsAsANotice(window)) {
        return QStringLiteral("a notice shown around the telling path (QtExt::tell)");
    }
    const std::string shown = withoutArguments(classOf(window));
    if (!listedClasses || std::find(listedClasses->begin(), listedClasses->end(), shown) != listedClasses->end()) {
        return {};
    }
    return qobject_cast<const QDialog*>(&window) ? QStringLiteral("a dialog of a class the program's list of dialogs does not name")
                                                 : QStringLiteral("a modal window of a class the program's list of dialogs does not name");
}

// The application's filter that checks each dialog as it shows.
class BoxFence : public QObject {
public:
    explicit BoxFence(QObject* parent)
        : QObject(parent)
    {
    }

    void setList(DialogClasses classes)
    {
        if (classes && !classes_) {
            classes_ = classes;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        if (!isWatched(*window)) {
            return false;
        }
        // Message boxes, pickers and the path's own are checked without the list.
        const bool byClass = !isABoxOrAPicker(*window) && !QtExt::cameThroughThePath(window);
        const QString refusal = refusalOf(*window, byClass ? listed() : nullptr);
        ShownDialog shown{classOf(*window), window->windowTitle(), textOf(*window), refusal.isEmpty()};
        if (!refusal.isEmpty()) {
            ADD_FAILURE() << refusal.toStdString() << ": " << shown.className << " \"" << shown.title.toStdString()
                          << "\" \"" << shown.text.toStdString() << "\"";
            // Once its own event loop runs: a modal dialog rejected while it shows would leave exec() waiting.
            if (auto* dialog = qobject_cast<QDialog*>(window)) {
                QTimer::singleShot(0, dialog, &QDialog::reject);
            } else {
                QTimer::singleShot(0, window, &QWidget::close);
            }
        }
        if (ShownDialogs* recorder = currentRecorder()) {
            recorder->shown_.push_back(std::move(shown));
        }
        return false;
    }

private:
    // Read when a dialog that needs them first shows; none without a list.
    const std::vector<std::string>* listed()
    {
        if (!listed_ && classes_) {
            listed_ = std::make_unique<std::vector<std::string>>(classes_());
        }
        return listed_.get();
    }

    DialogClasses classes_ = nullptr;
    std::unique_ptr<std::vector<std::string>> listed_;
};

void watchShownDialogs(DialogClasses listedClasses)
{
    static QPointer<BoxFence> fence;
    if (!fence && QCoreApplication::instance()) {
        fence = new BoxFence(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(fence);
    }
    if (fence) {
        fence->setList(listedClasses);
    }
}

ShownDialogs::ShownDialogs()
{
    currentRecorder() = this;
}

ShownDialogs::~ShownDialogs()
{
    currentRecorder() = nullptr;
}

} // namespace QtExtTesting
