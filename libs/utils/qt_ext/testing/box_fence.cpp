#include "qt_ext/testing/box_fence.h"

#include "qt_ext/notice.h"
#include "qt_ext/testing/dialog_classes.h"

#include <QApplication>
#include <QDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace QtExtTesting {

namespace {

std::string classOf(const QDialog& dialog)
{
    const char* mangled = typeid(dialog).name();
    if (*mangled == '*') {
        ++mangled; // a class of internal linkage
    }
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

QString textOf(const QDialog& dialog)
{
    if (const auto* box = qobject_cast<const QMessageBox*>(&dialog)) {
        return box->text();
    }
    if (const auto* input = qobject_cast<const QInputDialog*>(&dialog)) {
        return input->labelText();
    }
    return dialog.accessibleDescription();
}

ShownDialogs*& currentRecorder()
{
    static ShownDialogs* current = nullptr;
    return current;
}

} // namespace

QString refusalOf(const QDialog& dialog, const std::vector<std::string>* listedClasses)
{
    const bool throughThePath = QtExt::cameThroughThePath(&dialog);
    if (qobject_cast<const QMessageBox*>(&dialog) || qobject_cast<const QErrorMessage*>(&dialog)) {
        // Qt's file dialog warns by a box of its own (a folder typed that is not there): within a
        // question of the path, the box is the question's.
        const bool fileQuestionsOwn = qobject_cast<const QMessageBox*>(&dialog)
                                      && QtExt::cameThroughThePath(qobject_cast<const QFileDialog*>(dialog.parentWidget()));
        return throughThePath || fileQuestionsOwn ? QString()
                                                  : QStringLiteral("a message box shown around the telling path (QtExt::tell, ask)");
    }
    if (qobject_cast<const QFileDialog*>(&dialog) || qobject_cast<const QInputDialog*>(&dialog)) {
        return throughThePath ? QString() : QStringLiteral("a question asked around the asking path (QtExt::makeQuestion)");
    }
    const std::string shown = lastPartOf(classOf(dialog));
    if (!listedClasses || std::find(listedClasses->begin(), listedClasses->end(), shown) != listedClasses->end()) {
        return {};
    }
    return QStringLiteral("a dialog of a class the program's list of dialogs does not name");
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
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow()) {
            return false;
        }
        // Message boxes and pickers are checked without the list.
        const bool byClass = !qobject_cast<QMessageBox*>(dialog) && !qobject_cast<QErrorMessage*>(dialog)
                             && !qobject_cast<QFileDialog*>(dialog) && !qobject_cast<QInputDialog*>(dialog);
        const QString refusal = refusalOf(*dialog, byClass ? listed() : nullptr);
        ShownDialog shown{classOf(*dialog), dialog->windowTitle(), textOf(*dialog), refusal.isEmpty()};
        if (!refusal.isEmpty()) {
            ADD_FAILURE() << refusal.toStdString() << ": " << shown.className << " \"" << shown.title.toStdString()
                          << "\" \"" << shown.text.toStdString() << "\"";
            // Once its own event loop runs: a modal dialog rejected while it shows would leave exec() waiting.
            QTimer::singleShot(0, dialog, &QDialog::reject);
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
