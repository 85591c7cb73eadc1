/*
 * Plays a seeded random user on a main window: each act() waits until the program is idle, draws
 * one weighted kind of action, picks a visible and enabled control for it and sends it key and
 * mouse events through QTest. Dialogs and menus are answered step by step from a timer, which also
 * fires inside the event loops they run, and act() returns when none is left or the wait is over.
 * The draws come from one generator, so a seed repeats a run only while the program shows the same
 * widgets at the same moments. What is done is logged first, to a journal in memory, to fixed
 * buffers that a signal handler can print and, if one is named, to a file. Those buffers and the
 * link handlers belong to the process, not to one user.
 */
#include "main/testing/random_user.h"

#include "common/resource_window/emitter_clipboard.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/drag_data.h"
#include "common/widgets/path_list.h"
#include "curve_editor/plot_clipboard.h"
#include "curve_editor/plot_ed_widget.h"
#include "preview/editors/path_clipboard.h"

#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDrag>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <unistd.h>

namespace EditorTesting {

namespace {

// ---- The journal a fatal signal prints ----
// The last actions in fixed buffers, written out by a handler that only calls write(); the
// handler then hands the signal on to the one it replaced (a sanitizer's, or the default action).

constexpr int RingLines = 40;
// Bytes of a line with its closing zero, so a line keeps at most 199 bytes of UTF-8.
constexpr int RingWidth = 200;
char ringLines[RingLines][RingWidth];
std::atomic<int> ringCount{0};
// Formatted ahead of time by installRing, because snprintf may not be called in a signal handler.
char ringHeader[128];
// The actions in force before this file's handler was installed, indexed by signal number.
struct sigaction replaced[NSIG];
bool ringInstalled = false;

// write() may take only a part of the text, so the loop goes on where it stopped. An error or a
// count of zero ends it, since a handler has nobody to report to and must not spin.
void writeText(const char* text)
{
    size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0) {
            return;
        }
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// Prints the header and the ring from the oldest line to the newest, then passes the signal on. It
// uses only the fixed buffers and allocates nothing, because the heap may be broken or locked at
// the moment of the signal.
void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    writeText("\n");
    writeText(ringHeader);
    const int count = ringCount.load();
    for (int i = std::max(0, count - RingLines); i < count; ++i) {
        writeText(ringLines[i % RingLines]);
        writeText("\n");
    }
    struct sigaction& previous = replaced[sig];
    // The replaced action is put back before it is called. A second fault inside it, or the same
    // fault coming again after the return, then goes to it and does not print the journal once
    // more.
    sigaction(sig, &previous, nullptr);
    // The two handler members may share storage, and SA_SIGINFO tells which one is meant. SIG_DFL
    // and SIG_IGN are markers and no functions, so they must not be called.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(sig);
    }
    // Otherwise the default action: a fault comes again on return, a raised signal is raised
    // again by whoever raised it.
}

// The header and the count are set anew for each user, the handlers only once per process. A
// second installation would save onFatalSignal itself as the replaced action, and the handler
// would then call itself without end.
void installRing(uint64_t seed)
{
    std::snprintf(ringHeader, sizeof ringHeader,
                  "The random user's last actions (CORVANE_RANDOM_USER_SEED=%llu):\n",
                  static_cast<unsigned long long>(seed));
    ringCount = 0;
    if (ringInstalled) {
        return;
    }
    ringInstalled = true;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        // SA_SIGINFO selects the form with three arguments. SA_NODEFER leaves the signal unblocked
        // while the handler runs, so a chained handler that raises it again takes effect at once.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(sig, &action, &replaced[sig]);
    }
}

// The count goes up only after the slot holds its closing zero, so a signal that comes during the
// copy does not print the half-written slot as the newest line.
void ringAppend(const QString& line)
{
    const QByteArray bytes = line.toUtf8().left(RingWidth - 1);
    const int slot = ringCount.load() % RingLines;
    std::memcpy(ringLines[slot], bytes.constData(), static_cast<size_t>(bytes.size()));
    ringLines[slot][bytes.size()] = 0;
    ++ringCount;
}

// ---- What the user presses ----

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Keys pressed on a control that has the focus: the editors' keys, the clipboard's, undo and redo,
// the docks' keys. The program's own crash keys (Ctrl+Alt+Shift+1 to 3) are not among them.
const Key PressedKeys[] = {
    {Qt::Key_Return},
    {Qt::Key_Enter},
    {Qt::Key_Escape},
    {Qt::Key_Space},
    {Qt::Key_Tab},
    {Qt::Key_Backtab, Qt::ShiftModifier},
    {Qt::Key_Left},
    {Qt::Key_Right},
    {Qt::Key_Up},
    {Qt::Key_Down},
    {Qt::Key_Home},
    {Qt::Key_End},
    {Qt::Key_PageUp},
    {Qt::Key_PageDown},
    {Qt::Key_Insert},
    {Qt::Key_Delete},
    {Qt::Key_Backspace},
    {Qt::Key_F1},
    {Qt::Key_F2},
    {Qt::Key_F6},
    {Qt::Key_F6, Qt::ShiftModifier},
    {Qt::Key_F10, Qt::ShiftModifier},
    {Qt::Key_Menu},
    {Qt::Key_G},
    {Qt::Key_W},
    {Qt::Key_A},
    {Qt::Key_X},
    {Qt::Key_1},
    {Qt::Key_0},
    {Qt::Key_Minus},
    {Qt::Key_Plus},
    {Qt::Key_Period},
    {Qt::Key_A, Qt::ControlModifier},
    {Qt::Key_C, Qt::ControlModifier},
    {Qt::Key_X, Qt::ControlModifier},
    {Qt::Key_V, Qt::ControlModifier},
    {Qt::Key_Z, Qt::ControlModifier},
    {Qt::Key_Y, Qt::ControlModifier},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_S, Qt::ControlModifier},
    {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_N, Qt::ControlModifier},
    {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_L, Qt::ControlModifier},
    {Qt::Key_B, Qt::ControlModifier},
    {Qt::Key_I, Qt::ControlModifier},
    {Qt::Key_U, Qt::ControlModifier},
    {Qt::Key_E, Qt::ControlModifier},
    {Qt::Key_R, Qt::ControlModifier},
    {Qt::Key_J, Qt::ControlModifier},
    {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_Tab, Qt::ControlModifier},
    {Qt::Key_Up, Qt::ControlModifier},
    {Qt::Key_Down, Qt::ControlModifier},
    {Qt::Key_Left, Qt::ControlModifier},
    {Qt::Key_Right, Qt::ControlModifier},
    {Qt::Key_Left, Qt::ShiftModifier},
    {Qt::Key_Right, Qt::ShiftModifier},
    {Qt::Key_Up, Qt::ShiftModifier},
    {Qt::Key_Down, Qt::ShiftModifier},
    {Qt::Key_Return, Qt::ShiftModifier},
    {Qt::Key_1, Qt::AltModifier},
    {Qt::Key_2, Qt::AltModifier},
    {Qt::Key_3, Qt::AltModifier},
    {Qt::Key_4, Qt::AltModifier},
    {Qt::Key_5, Qt::AltModifier},
    {Qt::Key_6, Qt::AltModifier},
    {Qt::Key_7, Qt::AltModifier},
    {Qt::Key_8, Qt::AltModifier},
    {Qt::Key_9, Qt::AltModifier},
    {Qt::Key_0, Qt::AltModifier},
};

// Keys that move through a popup list or a small dialog before it is answered.
const Key PopupKeys[] = {{Qt::Key_Down}, {Qt::Key_Up}, {Qt::Key_A}, {Qt::Key_F}, {Qt::Key_Backspace}, {Qt::Key_Tab}};

// How many actions a modal dialog takes at most before it is rejected.
constexpr int ModalBudget = 10;
// How often the user looks for a modal dialog or menu to answer.
constexpr int ModalPollMs = 20;
// How many contents of the program's copies the clipboard list keeps of each kind.
constexpr size_t CopiesPerKind = 2;

// The portable form does not depend on the interface language: undo is "Ctrl+Z" in every journal,
// so the journals of two runs can be compared.
QString keyText(const Key& key)
{
    return QKeySequence(QKeyCombination(key.modifiers, key.key)).toString(QKeySequence::PortableText);
}

// Removes the mnemonic marks, so "&Save" reads "Save". untouched() compares this form, and
// therefore the setup's list has to name its actions without ampersands.
QString shown(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// A widget without an accessible interface gives an empty name, on which describe() falls back to
// the object name.
QString accessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The control's class and name, and the dock or window it sits in.
QString describe(QWidget* w)
{
    // Callers pass guarded pointers that may have been cleared and the result of currentModal(),
    // which may be null; such a line still has to be logged.
    if (!w) {
        return QStringLiteral("(gone)");
    }
    QString name = accessibleName(w);
    if (name.isEmpty()) {
        name = w->objectName();
    }
    QString where;
    // The nearest dock up the parent chain names the place. Without a dock, or when its title is
    // empty, the title of the window does.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(p)) {
            where = dock->windowTitle();
            break;
        }
    }
    if (where.isEmpty()) {
        where = w->window()->windowTitle();
    }
    // The form of arg() with three strings fills the places in one pass, so a "%2" inside a
    // control's name stays as it is and is not taken for a place.
    return QStringLiteral("%1 \"%2\" in \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), name.left(40), where.left(40));
}

// Line breaks become blanks, because one entry of the journal is one line. A content without text
// is named by its formats.
QString describe(const QMimeData& data)
{
    if (data.hasText()) {
        return data.text().left(30).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return data.formats().join(QLatin1Char(','));
}

// The patterns of a file dialog's name filter: "Projects (*.cvproj *.x)" gives *.cvproj and *.x.
QStringList filterPatterns(const QString& filter)
{
    // Only the first pair of parentheses counts. A filter without them is taken as a plain list of
    // patterns: "*.png *.jpg" gives both.
    const QRegularExpressionMatch inParentheses = QRegularExpression(QStringLiteral("\\(([^)]*)\\)")).match(filter);
    return (inParentheses.hasMatch() ? inParentheses.captured(1) : filter).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The dialog itself counts as inside, too. usableWidgets() leaves such widgets out, so that a file
// dialog is answered only as a whole, by answerFileDialog().
bool inFileDialog(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QFileDialog*>(p)) {
            return true;
        }
    }
    return false;
}

bool isField(QWidget* w)
{
    // A combo box that only offers its list takes no text, so it is a field only when editable.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->isEditable();
    }
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w)
           || qobject_cast<QPlainTextEdit*>(w);
}

// The clipboard owns its data and replaces it at the next copy, so a content that is to be kept,
// or given away more than once, has to be copied format by format. The caller owns the result.
QMimeData* copyOf(const QMimeData& data)
{
    auto* copy = new QMimeData();
    for (const QString& format : data.formats()) {
        copy->setData(format, data.data(format));
    }
    return copy;
}

// What a content of the clipboard is, by the program's own markers and formats.
QString kindOf(const QMimeData& data)
{
    // The first match wins. The program's own formats and markers are tried before the general
    // kinds, because such a content can carry plain or rich text as well. What fits nothing, an
    // image for one, is called "text" too.
    if (data.hasFormat(QString::fromLatin1(Ple::PathListMimeType))) {
        return QStringLiteral("files");
    }
    if (data.hasFormat(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime))) {
        return QStringLiteral("block");
    }
    const QString text = data.text();
    if (text.contains(QString::fromLatin1(Ple::Sw::EmitterClipboard::BeginMarker))) {
        return QStringLiteral("emitters");
    }
    if (text.contains(QString::fromLatin1(::PlotKeysBeginMarker))) {
        return QStringLiteral("curve keys");
    }
    if (text.contains(QString::fromLatin1(Ple::Preview::PathClipboard::BeginLine))) {
        return QStringLiteral("path keys");
    }
    if (data.hasHtml()) {
        return QStringLiteral("rich text");
    }
    return QStringLiteral("text");
}

// Takes the links the program opens, so that no browser or file manager starts.
class LinkTaker : public QObject {
    Q_OBJECT

public:
    // While this is empty, a link is taken and dropped without a line in the journal.
    std::function<void(const QString&)> onOpen;

public Q_SLOTS:
    // QDesktopServices calls this slot by the name "open" given in the constructor of Impl, so the
    // two names have to change together.
    void open(const QUrl& url)
    {
        if (onOpen) {
            onOpen(url.toString());
        }
    }
};

// A link of a scheme that is not listed here still goes to the desktop's own handler.
const char* const LinkSchemes[] = {"http", "https", "file", "mailto", "ftp"};

} // namespace

// A variable that is missing or is no number leaves its default. A seed of 0 is accepted, a number
// of actions of 0 or less is not.
RandomRun randomRunFromEnvironment(RandomRun defaults)
{
    bool ok = false;
    const qulonglong seed = qEnvironmentVariable("CORVANE_RANDOM_USER_SEED").toULongLong(&ok);
    if (ok) {
        defaults.seed = seed;
    }
    const int actions = qEnvironmentVariableIntValue("CORVANE_RANDOM_USER_ACTIONS", &ok);
    if (ok && actions > 0) {
        defaults.actions = actions;
    }
    return defaults;
}

// The zero timer fires only once exec() runs, so quit() meets a running loop; called before exec()
// it would have no effect. The lambda may hold its captures by reference, because exec() does not
// return before the lambda has run.
void runInEventLoop(const std::function<void()>& work)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        work();
        loop.quit();
    });
    loop.exec();
}

// Holds the state of one user. Actions run in the caller's call and answers to dialogs come from
// the event loop, both in the same thread. An answer can therefore run in the middle of an action,
// whenever that action waits in a dialog's or a drag's loop; the flags below keep the two apart.
class RandomUser::Impl {
public:
    Impl(QMainWindow& window, RandomUserSetup setup);
    ~Impl();

    bool act();
    void settle();
    void note(const QString& line);
    void offer(const QString& kind, QMimeData* data, bool fromProgram);

    struct Content {
        QString kind;
        std::unique_ptr<QMimeData> data;
        // Only contents captured from the program are limited by CopiesPerKind; the setup's texts
        // and the contents offered from outside stay for the whole run.
        bool fromProgram = false;
    };

    // Clears itself when the window is destroyed, hence the tests before it is used.
    QPointer<QMainWindow> window_;
    RandomUserSetup setup_;
    std::mt19937_64 random_;
    // Receives the clipboard's and the timer's signals and the queued calls, and is the timer's
    // parent. Once it is destroyed, none of them can reach this object.
    QObject context_;
    LinkTaker links_;
    QTimer* modalTimer_ = nullptr;
    // An answer waits in the event queue. Without this flag, each tick until then would queue
    // another answer to the same dialog.
    bool modalQueued_ = false;
    // When false, the timer leaves dialogs and menus alone. It still ends drags, and an act() that
    // finds a modal open still takes a step on it.
    bool answering_ = true;
    // Set while paste() fills the clipboard, so that this change is not recorded as a copy made by
    // the program.
    bool settingClipboard_ = false;
    std::vector<Content> clipboard_;
    std::deque<QString> journal_;
    // Steps taken so far on each modal. The addresses serve as keys only and are not followed.
    // act() clears the map when no modal is open, because a new dialog can get the address of a
    // deleted one and would inherit its spent budget.
    std::map<QWidget*, int> modalSteps_;
    int actions_ = 0;
    // Where the drag in flight ends: a drag the program runs in an event loop of its own (a QDrag)
    // is ended there, from the timer, by the pointer's move and release on the target.
    struct DragEnd {
        QPointer<QWidget> source;
        QPointer<QWidget> target;
        QPoint at;
        // The timer has taken over the end of the drag; dragPointer() then sends no further move
        // and no release of its own.
        bool ended = false;
    };
    std::optional<DragEnd> dragEnd_;
    // The QDrag objects that were there before the press. One that is not among them was started
    // by the drag in flight.
    std::vector<QDrag*> knownDrags_;
    // A release is queued or being sent, so further ticks do not queue another one.
    bool endingDrag_ = false;

private:
    // Draws evenly from 0 to count - 1. For a count of 0 it returns 0 without a draw, which is no
    // valid index, so lists are tested for being empty before it is used on them.
    size_t pick(size_t count) { return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
    // The draw lies below 1, so a p of 1 or more is a certain yes; the growing chances in
    // actOnModal() rely on that.
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    template <class T>
    T* pickOf(const std::vector<T*>& items)
    {
        return items.empty() ? nullptr : items[pick(items.size())];
    }
    // A widget of a place (a dock, else a window) chosen first, so that a place of many widgets
    // (the palette's entries) is chosen as often as one of a few.
    QWidget* pickWidget(const std::vector<QWidget*>& widgets);

    // The modal dialog or menu to answer first: the open menu, else the active modal widget.
    static QWidget* currentModal();
    void pollModals();
    void actOnModal();
    void answerMessageBox(QMessageBox& box);
    void answerFileDialog(QFileDialog& dialog);
    void answerMenu(QMenu& menu);
    void closeModal(QWidget* modal);

    // Widgets of the roots a user can act on now, in a fixed order.
    std::vector<QWidget*> usableWidgets(const std::vector<QWidget*>& roots) const;
    std::vector<QWidget*> mainRoots() const;
    bool untouched(const QString& text) const;

    // A control that takes the focus, chosen as pickWidget chooses.
    QWidget* pickFocusTarget(const std::vector<QWidget*>& widgets);
    // Gives the control the focus and presses the keys on it, one after another, while it lives.
    void pressOn(QWidget* target, std::initializer_list<Key> keys);

    // The actions on a set of widgets (the main window's, or a dialog's).
    void pressKey(const std::vector<QWidget*>& widgets);
    void copy(const std::vector<QWidget*>& widgets);
    void undoOrRedo(const std::vector<QWidget*>& widgets);
    void typeText(const std::vector<QWidget*>& widgets);
    void clickWidget(const std::vector<QWidget*>& widgets);
    void clickRowOrItem(const std::vector<QWidget*>& widgets);
    void clickToolButton(const std::vector<QWidget*>& widgets);
    void paste(const std::vector<QWidget*>& widgets);
    void openMenuBar();
    void floatOrDock();
    void closeWindow();
    void drag(const std::vector<QWidget*>& widgets);
    void rename(const std::vector<QWidget*>& widgets);

    // The pointer pressed on the source, moved in steps to the target's point and released there;
    // a drag the program runs in a loop of its own is ended from the timer.
    void dragPointer(QWidget* source, const QPoint& from, QWidget* target, const QPoint& to);
    // Ends the drag in flight when the program runs one (a QDrag of the source's window).
    void endDragInFlight();

    void focus(QWidget* w);
    void key(QWidget* w, const Key& k);
    void type(QWidget* w, const QString& text);
    void click(QWidget* w, const QPoint& at, Qt::MouseButton button, bool twice);
    void log(const QString& line);
    void captureClipboard();
};

RandomUser::Impl::Impl(QMainWindow& window, RandomUserSetup setup)
    : window_(&window)
    , setup_(std::move(setup))
    , random_(setup_.seed)
{
    // Comes before the first log line, because it sets the ring's count back to 0.
    installRing(setup_.seed);
    if (!setup_.journalFile.isEmpty()) {
        // Empties what an earlier run left, as log() only appends.
        TestFiles::writeFile(setup_.journalFile.toStdString(), "");
    }
    links_.onOpen = [this](const QString& link) { log(QStringLiteral("   the program opened the link %1").arg(link)); };
    for (const char* scheme : LinkSchemes) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &links_, "open");
    }
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &context_, [this] { captureClipboard(); });
    for (const QString& text : setup_.texts) {
        auto* data = new QMimeData();
        data->setText(text);
        offer(QStringLiteral("text"), data, false);
    }
    modalTimer_ = new QTimer(&context_);
    modalTimer_->setInterval(ModalPollMs);
    QObject::connect(modalTimer_, &QTimer::timeout, &context_, [this] { pollModals(); });
    // From here on dialogs are answered whenever an event loop runs, also before the first act()
    // and between two of them.
    modalTimer_->start();
    log(QStringLiteral("seed %1").arg(setup_.seed));
}

// The link handlers are global and point at links_, so they have to go before that member is
// destroyed. The signal handlers stay installed and go on using the static buffers.
RandomUser::Impl::~Impl()
{
    for (const char* scheme : LinkSchemes) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

// The journal keeps 400 lines for lastActions(), the ring 40 for a crash. The actions log their
// line before they act, so the line is already there when the action brings the program down. The
// file gets each line at once for the same reason.
void RandomUser::Impl::log(const QString& line)
{
    journal_.push_back(line);
    while (journal_.size() > 400) {
        journal_.pop_front();
    }
    ringAppend(line);
    if (!setup_.journalFile.isEmpty()) {
        TestFiles::appendFile(setup_.journalFile.toStdString(), (line + QLatin1Char('\n')).toStdString());
    }
}

void RandomUser::Impl::note(const QString& line)
{
    log(QStringLiteral("-- ") + line);
}

// Takes ownership of the data. With two "block" contents from the program in the list, a third one
// removes the older of the two, while "block" contents offered from outside are neither counted
// nor removed. The search cannot fail, because the count has just shown that a match exists.
void RandomUser::Impl::offer(const QString& kind, QMimeData* data, bool fromProgram)
{
    if (fromProgram) {
        size_t same = 0;
        for (const Content& c : clipboard_) {
            same += c.fromProgram && c.kind == kind;
        }
        if (same >= CopiesPerKind) {
            const auto oldest = std::find_if(clipboard_.begin(), clipboard_.end(),
                                             [&kind](const Content& c) { return c.fromProgram && c.kind == kind; });
            clipboard_.erase(oldest);
        }
    }
    clipboard_.push_back({kind, std::unique_ptr<QMimeData>(data), fromProgram});
}

void RandomUser::Impl::captureClipboard()
{
    if (settingClipboard_) {
        return;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Clearing the clipboard is a change too, but leaves nothing to paste later.
    if (!data || data->formats().isEmpty()) {
        return;
    }
    QMimeData* copy = copyOf(*data);
    const QString kind = kindOf(*copy);
    log(QStringLiteral("   the program copied %1: %2").arg(kind, describe(*copy)));
    offer(kind, copy, true);
}

// A popup comes first, as it lies over the dialog that opened it and takes the input. A modal
// widget that is not visible counts as none, since nobody could answer it.
QWidget* RandomUser::Impl::currentModal()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup;
    }
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

void RandomUser::Impl::pollModals()
{
    // Stands before the tests, because a drag has to be ended also when no dialog is open and when
    // answering is off; until its loop ends, dragPointer() does not get on.
    endDragInFlight();
    if (!answering_ || modalQueued_ || !currentModal()) {
        return;
    }
    // Answered from the event loop, not from the timer's own call: an answer that opens another
    // modal dialog runs its loop, in which the timer has to go on.
    modalQueued_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            // Cleared before the answer and not after it. The answer may stay inside the loop of a
            // dialog it opened, and with the flag still set that dialog would get no answer.
            modalQueued_ = false;
            actOnModal();
        },
        Qt::QueuedConnection);
}

// Compares the whole text without regard to case: "Exit" in the list holds back "E&xit" and
// "EXIT", but not "Exit now". An entry without text is not held back.
bool RandomUser::Impl::untouched(const QString& text) const
{
    const QString s = shown(text);
    return !s.isEmpty() && setup_.untouchedActions.contains(s, Qt::CaseInsensitive);
}

// Takes one step on the modal and returns; the timer comes again until the modal is gone. The
// order of the tests matters: a menu is a popup, and message boxes and file dialogs are dialogs,
// so each would otherwise fall into a more general case below.
void RandomUser::Impl::actOnModal()
{
    // Looked up anew, because the modal seen when this call was queued may have closed since.
    QPointer<QWidget> modal = currentModal();
    if (!modal) {
        return;
    }
    int& steps = modalSteps_[modal.data()];
    ++steps;
    // Steps 1 to 10 act on the modal, the eleventh closes it. This bounds a dialog that refuses
    // each answer.
    if (steps > ModalBudget) {
        log(QStringLiteral("   budget spent: closing %1").arg(describe(modal)));
        closeModal(modal);
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(modal.data())) {
        answerMenu(*menu);
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal.data())) {
        answerMessageBox(*box);
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(modal.data())) {
        answerFileDialog(*files);
        return;
    }
    if (modal->windowType() == Qt::Popup) {
        // A list that pops up (a combo box's, a completer's, the block picker): keys, then an answer.
        const double answer = 0.3 + 0.15 * steps;
        // The chance of an answer grows with the steps: 0.45 at the first, 0.9 at the fourth, and
        // from the fifth, at 1.05, it is certain.
        if (chance(answer)) {
            key(modal, chance(0.6) ? Key{Qt::Key_Return} : Key{Qt::Key_Escape});
        } else {
            // The keys go to the widget inside the popup that has the focus, such as its list, and
            // to the popup itself when none has.
            key(modal->focusWidget() ? modal->focusWidget() : modal.data(), PopupKeys[pick(std::size(PopupKeys))]);
        }
        return;
    }
    // A dialog: a few actions on its controls, then an answer by a button, Return or Escape.
    const std::vector<QWidget*> controls = usableWidgets({modal.data()});
    // The chance rises from 0.28 at the first step to 1.0 at the tenth, the last one the budget
    // allows. A dialog without a usable control is answered at once, as there is nothing else to
    // do on it.
    if (chance(0.2 + 0.08 * steps) || controls.empty()) {
        std::vector<QWidget*> buttons;
        if (auto* box = modal->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* b : box->buttons()) {
                if (b->isVisible() && b->isEnabled() && !untouched(b->text())) {
                    buttons.push_back(b);
                }
            }
        }
        // Reached by a dialog without a button box, and also when each button of its box is
        // hidden, disabled or held back.
        if (buttons.empty()) {
            for (QPushButton* b : modal->findChildren<QPushButton*>()) {
                if (b->isVisible() && b->isEnabled() && !untouched(b->text())) {
                    buttons.push_back(b);
                }
            }
        }
        const double how = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        // With buttons, half of the answers are a click and a quarter each are Return and Escape.
        // Without any, the clicks' half falls to Return, which then has three quarters.
        if (how < 0.5 && !buttons.empty()) {
            QWidget* b = pickOf(buttons);
            log(QStringLiteral("   answer %1 with its button \"%2\"").arg(describe(modal), shown(static_cast<QAbstractButton*>(b)->text())));
            click(b, b->rect().center(), Qt::LeftButton, false);
        } else {
            const Key k = how < 0.75 ? Key{Qt::Key_Return} : Key{Qt::Key_Escape};
            // Keys go to the control that has the focus, as a user's would, so a field may take
            // the Return for itself and leave the dialog open; the next step tries again.
            QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal.data();
            log(QStringLiteral("   answer %1 with %2").arg(describe(modal), keyText(k)));
            key(target, k);
        }
        return;
    }
    // Each of these four may find no fitting control and do nothing. The step has been counted all
    // the same, so the budget still runs out.
    const double what = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    if (what < 0.35) {
        pressKey(controls);
    } else if (what < 0.6) {
        typeText(controls);
    } else if (what < 0.85) {
        clickWidget(controls);
    } else {
        clickRowOrItem(controls);
    }
}

void RandomUser::Impl::answerMessageBox(QMessageBox& box)
{
    QPointer<QMessageBox> guard(&box);
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : box.buttons()) {
        if (b->isVisible() && b->isEnabled()) {
            buttons.push_back(b);
        }
    }
    QAbstractButton* chosen = nullptr;
    // A box whose title is listed is answered with the first of No, Cancel and Close that it has,
    // or with Escape if it has none of them. The title has to match exactly, and no draw is made,
    // so such a box gets the same answer each time.
    if (setup_.refusedBoxes.contains(box.windowTitle())) {
        for (QMessageBox::StandardButton refusal : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Close}) {
            if (!chosen) {
                chosen = box.button(refusal);
            }
        }
        log(QStringLiteral("   refuse the box \"%1\"").arg(box.windowTitle()));
        if (!chosen) {
            key(&box, {Qt::Key_Escape});
            return;
        }
    } else if (chance(0.15) || buttons.empty()) {
        log(QStringLiteral("   answer the box \"%1\" (%2) with Escape").arg(box.windowTitle(), box.text().left(60)));
        key(&box, {Qt::Key_Escape});
        return;
    } else {
        chosen = pickOf(buttons);
        log(QStringLiteral("   answer the box \"%1\" (%2) with \"%3\"").arg(box.windowTitle(), box.text().left(60), shown(chosen->text())));
    }
    click(chosen, chosen->rect().center(), Qt::LeftButton, false);
}

// Answers through the dialog's own functions and not by clicks, in one step: a file of the setup
// is chosen, or the dialog is cancelled.
void RandomUser::Impl::answerFileDialog(QFileDialog& dialog)
{
    // Mostly a file the dialog's filters show; now and then any other.
    std::vector<QString> shownFiles;
    for (const QString& file : setup_.files) {
        for (const QString& filter : dialog.nameFilters()) {
            for (const QString& pattern : filterPatterns(filter)) {
                // Only the file's name is matched, not its folder. A file that fits several
                // patterns is listed once, so it is not drawn more often than the others.
                if (QDir::match(pattern, QFileInfo(file).fileName()) && std::find(shownFiles.begin(), shownFiles.end(), file) == shownFiles.end()) {
                    shownFiles.push_back(file);
                }
            }
        }
    }
    // When no file fits, and otherwise in 15 of 100 cases, the choice is made from the whole list,
    // so the program also meets files its filters would hide.
    const std::vector<QString>& offered = shownFiles.empty() || chance(0.15) ? setup_.files : shownFiles;
    if (offered.empty() || chance(0.3)) {
        log(QStringLiteral("   cancel the file dialog \"%1\"").arg(dialog.windowTitle()));
        dialog.reject();
        return;
    }
    QString answer = offered[pick(offered.size())];
    // A dialog that asks for a folder gets the folder of the file drawn.
    if (dialog.fileMode() == QFileDialog::Directory) {
        answer = QFileInfo(answer).absolutePath();
    }
    log(QStringLiteral("   answer the file dialog \"%1\" with %2").arg(dialog.windowTitle(), answer));
    // The dialog shows the folder that holds the answer. For the file /a/b/x.txt that is /a/b; a
    // folder dialog answers /a/b itself and so is set to /a.
    dialog.setDirectory(QFileInfo(answer).absolutePath());
    dialog.selectFile(answer);
    // As its Open button does.
    static_cast<QDialog&>(dialog).accept();
}

void RandomUser::Impl::answerMenu(QMenu& menu)
{
    std::vector<QAction*> entries;
    for (QAction* a : menu.actions()) {
        // An action with an empty rectangle is not laid out in the menu, so there is no point at
        // which it could be clicked.
        if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !untouched(a->text())
            && !menu.actionGeometry(a).isEmpty()) {
            entries.push_back(a);
        }
    }
    if (entries.empty() || chance(0.15)) {
        log(QStringLiteral("   leave the menu \"%1\" with Escape").arg(shown(menu.title())));
        key(&menu, {Qt::Key_Escape});
        return;
    }
    QAction* entry = pickOf(entries);
    log(QStringLiteral("   menu entry \"%1\"").arg(shown(entry->text())));
    const QPoint at = menu.actionGeometry(entry).center();
    // Once the submenu is open it is the active popup, and the next step chooses among its
    // entries.
    if (entry->menu()) {
        // A submenu opens where the pointer rests on its entry.
        QTest::mouseMove(&menu, at);
    }
    click(&menu, at, Qt::LeftButton, false);
}

// Ends a modal without choosing any answer in it. The guard is needed because closing or rejecting
// may delete the widget at once.
void RandomUser::Impl::closeModal(QWidget* modal)
{
    QPointer<QWidget> guard(modal);
    if (auto* menu = qobject_cast<QMenu*>(modal)) {
        menu->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        key(modal, {Qt::Key_Escape});
    }
    // The widget is still shown although it was told to end, so it is closed as a plain window as
    // a last means.
    if (guard && guard->isVisible()) {
        guard->close();
    }
}

// The main window and the other visible windows that are not modal. A floating dock is left out
// because it stays a child of the main window: its widgets are found through that one and would
// come twice with the dock as a root.
std::vector<QWidget*> RandomUser::Impl::mainRoots() const
{
    std::vector<QWidget*> roots;
    if (window_) {
        roots.push_back(window_);
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w != window_ && w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && !w->isModal()
            && !qobject_cast<QDockWidget*>(w) && !qobject_cast<QFileDialog*>(w)) {
            roots.push_back(w);
        }
    }
    return roots;
}

// Collects the descendants of the roots, not the roots themselves. Popups, menus, the menu bar and
// file dialogs are left out, because they have ways of their own to be opened and answered.
std::vector<QWidget*> RandomUser::Impl::usableWidgets(const std::vector<QWidget*>& roots) const
{
    std::vector<QWidget*> found;
    for (QWidget* root : roots) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // A size above one pixel keeps collapsed widgets out and guarantees the callers a
            // width and height to draw a point from.
            if (w->isVisible() && w->isEnabled() && w->width() > 1 && w->height() > 1 && w->windowType() != Qt::Popup
                && w->windowType() != Qt::ToolTip && !qobject_cast<QMenu*>(w) && !qobject_cast<QMenuBar*>(w)
                && !inFileDialog(w)) {
                auto* button = qobject_cast<QAbstractButton*>(w);
                if (!button || !untouched(button->text())) {
                    found.push_back(w);
                }
            }
        }
    }
    return found;
}

// With 40 entries in one dock and 2 fields in another, each dock is drawn with 1/2, so a single
// field comes with 1/4 and a single entry with 1/80. No widgets give null.
QWidget* RandomUser::Impl::pickWidget(const std::vector<QWidget*>& widgets)
{
    std::vector<QWidget*> places;
    std::map<QWidget*, std::vector<QWidget*>> byPlace;
    for (QWidget* w : widgets) {
        QWidget* place = w->window();
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if (qobject_cast<QDockWidget*>(p)) {
                place = p;
                break;
            }
        }
        std::vector<QWidget*>& in = byPlace[place];
        if (in.empty()) {
            // The places are kept in the order in which they are first met, and the draw is made
            // from this list. The map is ordered by address, which changes from run to run, so a
            // draw from it would not repeat with the seed.
            places.push_back(place);
        }
        in.push_back(w);
    }
    QWidget* place = pickOf(places);
    return place ? pickOf(byPlace[place]) : nullptr;
}

void RandomUser::Impl::focus(QWidget* w)
{
    QWidget* window = w->window();
    // activateWindow() only asks the window system, which may answer late or not at all;
    // setActiveWindow() makes Qt treat the window as active now, so that the focus takes effect.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    w->setFocus(Qt::OtherFocusReason);
    // Lets the focus change be handled before the first key. The program's handlers run in here
    // and may delete the widget, so callers that go on with it hold a guarded pointer.
    QApplication::processEvents();
}

// The press may delete the widget, as Return in an editor can, so the release is sent only while
// it lives. A press that opens a modal dialog returns only after the timer has got that dialog
// answered.
void RandomUser::Impl::key(QWidget* w, const Key& k)
{
    QPointer<QWidget> guard(w);
    QTest::keyPress(w, k.key, k.modifiers);
    if (guard) {
        QTest::keyRelease(guard, k.key, k.modifiers);
    }
}

// Types character by character and stops when one of them has removed the widget. "a\nb" becomes
// the keys A, Return, B, so a line break can end the edit in a field of one line.
void RandomUser::Impl::type(QWidget* w, const QString& text)
{
    QPointer<QWidget> guard(w);
    for (const QChar c : text) {
        if (!guard) {
            return;
        }
        if (c == QLatin1Char('\n')) {
            key(guard, {Qt::Key_Return});
        } else if (c.unicode() < 0x80) {
            const char ascii = static_cast<char>(c.unicode());
            QTest::keyPress(guard, ascii);
            if (guard) {
                QTest::keyRelease(guard, ascii);
            }
        } else {
            // Beyond ASCII: the text alone, as an input method gives it.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(guard, &press);
        }
    }
}

// Each event may delete the widget, hence the test before the next one. A double click is sent
// after a complete single click, so the program sees both.
void RandomUser::Impl::click(QWidget* w, const QPoint& at, Qt::MouseButton button, bool twice)
{
    QPointer<QWidget> guard(w);
    QTest::mousePress(w, button, {}, at);
    if (guard) {
        QTest::mouseRelease(guard, button, {}, at);
    }
    if (twice && guard) {
        QTest::mouseDClick(guard, button, {}, at);
    }
    if (button == Qt::RightButton && guard) {
        // A press of the right button sent to a widget makes no context menu event by itself.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, guard->mapToGlobal(at));
        QApplication::sendEvent(guard, &event);
    }
}

// Widgets that refuse the focus are passed over, because the keys are meant for a control a user
// could have brought the focus to. The result is null when none is left.
QWidget* RandomUser::Impl::pickFocusTarget(const std::vector<QWidget*>& widgets)
{
    std::vector<QWidget*> targets;
    for (QWidget* w : widgets) {
        if (w->focusPolicy() != Qt::NoFocus) {
            targets.push_back(w);
        }
    }
    return pickWidget(targets);
}

void RandomUser::Impl::pressOn(QWidget* target, std::initializer_list<Key> keys)
{
    QPointer<QWidget> guard(target);
    focus(target);
    // Once a key has removed the control, the remaining keys are dropped and do not go to whatever
    // has the focus then.
    for (const Key& k : keys) {
        if (guard) {
            key(guard, k);
        }
    }
}

void RandomUser::Impl::pressKey(const std::vector<QWidget*>& widgets)
{
    if (QWidget* target = pickFocusTarget(widgets)) {
        const Key k = PressedKeys[pick(std::size(PressedKeys))];
        log(QStringLiteral("key %1 on %2").arg(keyText(k), describe(target)));
        pressOn(target, {k});
    }
}

// Stores nothing itself: if the program puts something on the clipboard, the clipboard's signal
// brings it to captureClipboard(), and paste() can draw it later.
void RandomUser::Impl::copy(const std::vector<QWidget*>& widgets)
{
    // What the control shows selected, or all of it.
    if (QWidget* target = pickFocusTarget(widgets)) {
        const bool all = chance(0.5);
        log(QStringLiteral("copy%1 in %2").arg(all ? QStringLiteral(" all") : QString(), describe(target)));
        if (all) {
            pressOn(target, {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_C, Qt::ControlModifier}});
        } else {
            pressOn(target, {{Qt::Key_C, Qt::ControlModifier}});
        }
    }
}

void RandomUser::Impl::undoOrRedo(const std::vector<QWidget*>& widgets)
{
    if (QWidget* target = pickFocusTarget(widgets)) {
        // Redo finds something to do only after an undo, and undo is drawn more often, in 6 of 10
        // cases.
        const bool undo = chance(0.6);
        log(QStringLiteral("%1 in %2").arg(undo ? QStringLiteral("undo") : QStringLiteral("redo"), describe(target)));
        pressOn(target, {{undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier}});
    }
}

void RandomUser::Impl::typeText(const std::vector<QWidget*>& widgets)
{
    std::vector<QWidget*> fields;
    for (QWidget* w : widgets) {
        if (isField(w)) {
            fields.push_back(w);
        }
    }
    QPointer<QWidget> field = pickWidget(fields);
    if (!field || setup_.texts.empty()) {
        return;
    }
    const QString text = setup_.texts[pick(setup_.texts.size())];
    const bool selectAll = chance(0.5);
    // 0 to 2 pick the key that ends the input. 3 means no key: the last element of the array only
    // fills the place and is not pressed.
    const int end = static_cast<int>(pick(4));
    const Key ends[] = {{Qt::Key_Return}, {Qt::Key_Tab}, {Qt::Key_Escape}, {Qt::Key_unknown}};
    log(QStringLiteral("type \"%1\"%2 into %3, then %4")
            .arg(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")).left(40),
                 selectAll ? QStringLiteral(" over everything") : QString(), describe(field),
                 end == 3 ? QStringLiteral("nothing") : keyText(ends[end])));
    focus(field);
    // Giving the focus and each key run the program's handlers, so the field is tested again
    // before each stage.
    if (field && selectAll) {
        key(field, {Qt::Key_A, Qt::ControlModifier});
    }
    if (field) {
        type(field, text);
    }
    if (field && end != 3) {
        key(field, ends[end]);
    }
}

void RandomUser::Impl::clickWidget(const std::vector<QWidget*>& widgets)
{
    QPointer<QWidget> w = pickWidget(widgets);
    if (!w) {
        return;
    }
    // The point lies inside the widget: x from 0 to the width less one, y likewise.
    const QPoint at(static_cast<int>(pick(static_cast<size_t>(w->width()))), static_cast<int>(pick(static_cast<size_t>(w->height()))));
    const double how = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    const Qt::MouseButton button = how < 0.15 ? Qt::RightButton : Qt::LeftButton;
    // The ranges do not overlap: 15 in 100 are right clicks, 15 double clicks and the rest single
    // left clicks, so a double click is a left one.
    const bool twice = how > 0.85;
    log(QStringLiteral("%1 at (%2, %3) of %4")
            .arg(button == Qt::RightButton ? QStringLiteral("right click") : twice ? QStringLiteral("double click") : QStringLiteral("click"))
            .arg(at.x())
            .arg(at.y())
            .arg(describe(w)));
    click(w, at, button, twice);
}

// Aims at something the view shows, where clickWidget() takes any point and often meets empty
// space. Both kinds of view are reduced to a viewport and a point on it before the click.
void RandomUser::Impl::clickRowOrItem(const std::vector<QWidget*>& widgets)
{
    std::vector<QWidget*> views;
    for (QWidget* w : widgets) {
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QGraphicsView*>(w)) {
            views.push_back(w);
        }
    }
    QWidget* chosen = pickWidget(views);
    if (!chosen) {
        return;
    }
    QPoint at;
    QPointer<QWidget> viewport;
    QString what;
    if (auto* view = qobject_cast<QAbstractItemView*>(chosen)) {
        // The rows shown: every row under an expanded one, a few hundred at most.
        std::vector<QModelIndex> rows;
        QAbstractItemModel* model = view->model();
        std::vector<QModelIndex> parents{view->rootIndex()};
        // Walks the model with a stack of parents. Only a tree can have expanded rows; a list or a
        // table gives the rows of its root alone. The limit of 300 is tested in both loops, so one
        // parent with thousands of rows stops there too.
        while (model && !parents.empty() && rows.size() < 300) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int r = 0; r < model->rowCount(parent) && rows.size() < 300; ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                rows.push_back(index);
                auto* tree = qobject_cast<QTreeView*>(view);
                if (tree && tree->isExpanded(index)) {
                    parents.push_back(index);
                }
            }
        }
        if (rows.empty()) {
            return;
        }
        const QModelIndex index = rows[pick(rows.size())];
        // The rectangle is given in the viewport's coordinates, so the row is scrolled into view
        // before it is asked for. A row that is not shown even then has an empty one and is passed
        // over.
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        if (rect.isEmpty()) {
            return;
        }
        at = rect.center();
        // The views take mouse events on their viewport, not on the widget around it, so the point
        // and the click both belong to the viewport.
        viewport = view->viewport();
        what = QStringLiteral("row \"%1\" of %2").arg(index.data().toString().left(30), describe(view));
    } else {
        auto* scheme = static_cast<QGraphicsView*>(chosen);
        std::vector<QGraphicsItem*> items;
        if (scheme->scene()) {
            // Ascending order sorts by stacking, so an unchanged scene gives the same item for the
            // same draw. Items whose centre is scrolled out of sight are skipped. Another item may
            // lie over the centre and take the click.
            for (QGraphicsItem* item : scheme->scene()->items(Qt::AscendingOrder)) {
                const QPoint p = scheme->mapFromScene(item->sceneBoundingRect().center());
                if (item->isVisible() && scheme->viewport()->rect().contains(p)) {
                    items.push_back(item);
                }
            }
        }
        if (items.empty()) {
            return;
        }
        QGraphicsItem* item = items[pick(items.size())];
        at = scheme->mapFromScene(item->sceneBoundingRect().center());
        viewport = scheme->viewport();
        what = QStringLiteral("item at (%1, %2) of %3").arg(at.x()).arg(at.y()).arg(describe(scheme));
    }
    const double how = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    const Qt::MouseButton button = how < 0.2 ? Qt::RightButton : Qt::LeftButton;
    // Rows and items are double clicked more often than other widgets: 30 in 100, beside 20 right
    // clicks and 50 single ones.
    const bool twice = how > 0.7;
    log(QStringLiteral("%1 %2")
            .arg(button == Qt::RightButton ? QStringLiteral("right click") : twice ? QStringLiteral("double click") : QStringLiteral("click"),
                 what));
    if (viewport) {
        click(viewport, at, button, twice);
    }
}

void RandomUser::Impl::clickToolButton(const std::vector<QWidget*>& widgets)
{
    std::vector<QWidget*> buttons;
    for (QWidget* w : widgets) {
        auto* b = qobject_cast<QToolButton*>(w);
        // usableWidgets() has judged the button's own text; the text of its default action can
        // differ and is judged here, so an action held back in menus is held back on the tool bar
        // too.
        if (b && (!b->defaultAction() || !untouched(b->defaultAction()->text()))) {
            buttons.push_back(w);
        }
    }
    QPointer<QWidget> b = pickWidget(buttons);
    if (!b) {
        return;
    }
    auto* tool = static_cast<QToolButton*>(b.data());
    log(QStringLiteral("tool button \"%1\" of %2")
            .arg(shown(tool->defaultAction() ? tool->defaultAction()->text() : tool->text()), describe(b)));
    click(b, b->rect().center(), Qt::LeftButton, false);
}

void RandomUser::Impl::paste(const std::vector<QWidget*>& widgets)
{
    if (clipboard_.empty()) {
        return;
    }
    // Refers into the list, which changes as soon as the program copies something. Its last use is
    // therefore before the keys are pressed.
    const Content& content = clipboard_[pick(clipboard_.size())];
    QWidget* target = pickFocusTarget(widgets);
    if (!target) {
        return;
    }
    log(QStringLiteral("paste %1 (%2) into %3").arg(content.kind, describe(*content.data), describe(target)));
    settingClipboard_ = true;
    // The clipboard takes ownership of what it is given, so it gets a copy, and the content in the
    // list can be pasted again.
    QGuiApplication::clipboard()->setMimeData(copyOf(*content.data), QClipboard::Clipboard);
    settingClipboard_ = false;
    pressOn(target, {{Qt::Key_V, Qt::ControlModifier}});
}

void RandomUser::Impl::openMenuBar()
{
    // menuBar() makes an empty bar for a window that has none, so null here means that the window
    // is gone. An empty bar ends at the missing menu below.
    QMenuBar* bar = window_ ? window_->menuBar() : nullptr;
    if (!bar) {
        return;
    }
    std::vector<QAction*> menus;
    for (QAction* a : bar->actions()) {
        if (a->menu() && a->isVisible() && a->isEnabled() && !bar->actionGeometry(a).isEmpty()) {
            menus.push_back(a);
        }
    }
    QAction* menu = pickOf(menus);
    if (!menu) {
        return;
    }
    log(QStringLiteral("menu \"%1\"").arg(shown(menu->text())));
    // The menu pops up; its entry is chosen as every menu on screen is.
    click(bar, bar->actionGeometry(menu).center(), Qt::LeftButton, false);
}

void RandomUser::Impl::floatOrDock()
{
    std::vector<QDockWidget*> docks;
    if (window_) {
        for (QDockWidget* d : window_->findChildren<QDockWidget*>()) {
            if (d->isVisible() && (d->features() & QDockWidget::DockWidgetFloatable)) {
                docks.push_back(d);
            }
        }
    }
    QPointer<QDockWidget> dock = pickOf(docks);
    if (!dock) {
        return;
    }
    log(QStringLiteral("%1 the dock \"%2\"").arg(dock->isFloating() ? QStringLiteral("dock again") : QStringLiteral("float"), dock->windowTitle()));
    // This is the name Qt gives the float button of its own title bar. A dock with another title
    // bar, or with the button hidden, is floated or docked by a direct call.
    auto* button = dock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"));
    if (button && button->isVisible()) {
        click(button, button->rect().center(), Qt::LeftButton, false);
    } else {
        dock->setFloating(!dock->isFloating());
    }
}

// Closes a floating dock or a further window, but not the main window, on which the later actions
// depend. The docks are gathered here because mainRoots() leaves them out.
void RandomUser::Impl::closeWindow()
{
    std::vector<QWidget*> windows;
    if (window_) {
        for (QDockWidget* d : window_->findChildren<QDockWidget*>()) {
            if (d->isVisible() && d->isFloating()) {
                windows.push_back(d);
            }
        }
    }
    for (QWidget* w : mainRoots()) {
        if (w != window_) {
            windows.push_back(w);
        }
    }
    QPointer<QWidget> w = pickOf(windows);
    if (!w) {
        return;
    }
    log(QStringLiteral("close the window %1").arg(describe(w)));
    w->close();
}

// A drag can take two courses. If the program follows the pointer itself, the moves and the
// release below carry it through. If a move starts a QDrag, that call stays inside the drag's loop
// until endDragInFlight() ends it from the timer, and the rest of the way is skipped.
void RandomUser::Impl::dragPointer(QWidget* source, const QPoint& from, QWidget* target, const QPoint& to)
{
    QPointer<QWidget> guard(source);
    // The end is given in the source's coordinates, since the widget that took the press gets the
    // moves up to the release. Over another widget it can be negative or beyond the source's size.
    const QPoint end = source->mapFromGlobal(target->mapToGlobal(to));
    // A finished QDrag can stay a child of its source until it is deleted, so the ones already
    // there are noted to tell a new drag from an old one.
    knownDrags_.clear();
    for (QDrag* d : source->window()->findChildren<QDrag*>()) {
        knownDrags_.push_back(d);
    }
    dragEnd_ = DragEnd{source, target, to, false};
    QTest::mousePress(source, Qt::LeftButton, {}, from);
    constexpr int Steps = 8;
    for (int i = 1; i <= Steps && guard && !dragEnd_->ended; ++i) {
        // From (4, 4) to (84, 44) the first move goes to (14, 9) and the eighth exactly to the
        // end, because the product is formed before the division. Several moves let the program
        // see the distance grow past its threshold for a drag.
        QTest::mouseMove(guard, from + (end - from) * i / Steps);
    }
    if (guard && !dragEnd_->ended) {
        QTest::mouseRelease(guard, Qt::LeftButton, {}, end);
    }
    // A release that is still queued finds nothing here and does nothing, so it cannot fall into a
    // later action.
    dragEnd_.reset();
    knownDrags_.clear();
}

// Runs at each tick of the timer and does nothing unless dragPointer() is under way and a new
// QDrag exists in the source's window.
void RandomUser::Impl::endDragInFlight()
{
    if (!dragEnd_ || !dragEnd_->source || endingDrag_) {
        return;
    }
    bool running = false;
    for (QDrag* d : dragEnd_->source->window()->findChildren<QDrag*>()) {
        running = running || std::find(knownDrags_.begin(), knownDrags_.end(), d) == knownDrags_.end();
    }
    if (!running) {
        return;
    }
    // The end is logged only the first time, although the release may be sent at several ticks.
    if (!dragEnd_->ended) {
        log(QStringLiteral("   the program's drag ends on %1").arg(describe(dragEnd_->target ? dragEnd_->target.data() : dragEnd_->source.data())));
    }
    dragEnd_->ended = true;
    // The program's drag loop takes the pointer's events wherever they are sent. The release comes
    // from the event loop, not from the timer: what the drop opens (a box) is answered by the timer,
    // which does not fire while its own call runs. The drag may be made a moment before its loop
    // runs: the release comes again at each look until the loop has ended.
    endingDrag_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this, source = dragEnd_->source, target = dragEnd_->target, at = dragEnd_->at] {
            // Resets the flag on the early return as well. If it stayed set, no later tick would
            // end a drag, and dragPointer() would hang in the program's loop.
            const auto done = qScopeGuard([this] { endingDrag_ = false; });
            if (!dragEnd_) {
                return; // over meanwhile
            }
            // If the target was deleted during the drag, the release goes to a corner of the
            // source, so that the loop ends all the same. The move may delete the widget too,
            // hence the second test.
            QPointer<QWidget> onto = target ? target : source;
            const QPoint point = target ? at : QPoint(1, 1);
            if (onto) {
                QTest::mouseMove(onto, point);
            }
            if (onto) {
                QTest::mouseRelease(onto, Qt::LeftButton, {}, point);
            }
        },
        Qt::QueuedConnection);
}

void RandomUser::Impl::drag(const std::vector<QWidget*>& widgets)
{
    // What can be dragged now: a palette's block onto the scheme, a connector onto another (a
    // link), a block of the scheme to another place, a key of the curve shown, a row of a tree onto
    // a row of a tree (an effect onto another project), any point of a control to another.
    std::vector<QWidget*> entries;
    std::vector<QGraphicsView*> schemes;
    std::vector<PlotEdWidget*> curves;
    std::vector<QTreeWidget*> trees;
    // Each widget goes into the first list it fits. A view without a scene, a curve without a
    // visible canvas and an empty tree go into none, so the cases below can rely on these parts.
    for (QWidget* w : widgets) {
        if (w->property("blockEntryIndex").isValid()) {
            entries.push_back(w);
        } else if (auto* view = qobject_cast<QGraphicsView*>(w); view && view->scene() && view->viewport()->isVisible()) {
            schemes.push_back(view);
        } else if (auto* curve = qobject_cast<PlotEdWidget*>(w); curve && curve->canvas() && curve->canvas()->isVisible()) {
            curves.push_back(curve);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w); tree && tree->topLevelItemCount() > 0) {
            trees.push_back(tree);
        }
    }
    // The items of a scheme that show on its viewport.
    const auto shownItems = [](QGraphicsView& view, bool connectors) {
        std::vector<QGraphicsItem*> items;
        for (QGraphicsItem* item : view.scene()->items(Qt::AscendingOrder)) {
            const bool connector = dynamic_cast<Ple::Connector*>(item) != nullptr;
            const QPoint p = view.mapFromScene(item->sceneBoundingRect().center());
            // The flag chooses connectors or blocks; scene items of neither type, such as lines or
            // labels, are not offered. An item counts as shown when its centre lies on the
            // viewport.
            if (connector == connectors && item->isVisible() && view.viewport()->rect().contains(p)
                && (connector || dynamic_cast<Ple::Es::Block*>(item))) {
                items.push_back(item);
            }
        }
        return items;
    };
    const auto randomPoint = [this](const QWidget& w) {
        return QPoint(static_cast<int>(pick(static_cast<size_t>(w.width()))), static_cast<int>(pick(static_cast<size_t>(w.height()))));
    };
    // Within this function the name Key means this enumerator and hides the struct of the same
    // name.
    enum Kind { Palette, Link, Move, Key, Row, Any };
    // A kind stands in the list as often as its weight. With all of them possible there are 12
    // entries, 3 of them Palette and 1 Any; without curves and trees 8 are left, and Palette rises
    // to 3 in 8.
    std::vector<Kind> kinds;
    if (!entries.empty() && !schemes.empty()) {
        kinds.insert(kinds.end(), {Palette, Palette, Palette});
    }
    if (!schemes.empty()) {
        kinds.insert(kinds.end(), {Link, Link, Link, Move});
    }
    if (!curves.empty()) {
        kinds.insert(kinds.end(), {Key, Key});
    }
    if (!trees.empty()) {
        kinds.insert(kinds.end(), {Row, Row});
    }
    if (!widgets.empty()) {
        kinds.push_back(Any);
    }
    if (kinds.empty()) {
        return;
    }
    switch (kinds[pick(kinds.size())]) {
    case Palette: {
        QWidget* entry = pickOf(entries);
        QGraphicsView* scheme = pickOf(schemes);
        const QPoint to = randomPoint(*scheme->viewport());
        log(QStringLiteral("drag the palette's %1 to (%2, %3) of %4").arg(describe(entry)).arg(to.x()).arg(to.y()).arg(describe(scheme)));
        dragPointer(entry, QPoint(4, 4), scheme->viewport(), to);
        break;
    }
    case Link: {
        QGraphicsView* scheme = pickOf(schemes);
        const std::vector<QGraphicsItem*> connectors = shownItems(*scheme, true);
        if (connectors.size() < 2) {
            return;
        }
        QGraphicsItem* from = connectors[pick(connectors.size())];
        // Both ends come from the same list and can be the same connector, which gives a drag that
        // ends where it began.
        QGraphicsItem* to = connectors[pick(connectors.size())];
        const QPoint a = scheme->mapFromScene(from->sceneBoundingRect().center());
        const QPoint b = scheme->mapFromScene(to->sceneBoundingRect().center());
        log(QStringLiteral("drag a link from (%1, %2) to (%3, %4) of %5").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()).arg(describe(scheme)));
        dragPointer(scheme->viewport(), a, scheme->viewport(), b);
        break;
    }
    case Move: {
        QGraphicsView* scheme = pickOf(schemes);
        const std::vector<QGraphicsItem*> blocks = shownItems(*scheme, false);
        if (blocks.empty()) {
            return;
        }
        const QPoint a = scheme->mapFromScene(blocks[pick(blocks.size())]->sceneBoundingRect().center());
        const QPoint b = randomPoint(*scheme->viewport());
        log(QStringLiteral("drag a block from (%1, %2) to (%3, %4) of %5").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()).arg(describe(scheme)));
        dragPointer(scheme->viewport(), a, scheme->viewport(), b);
        break;
    }
    case Key: {
        PlotEdWidget* curve = pickOf(curves);
        QWidget* canvas = curve->canvas();
        const Plot* plot = curve->activePlot();
        QPoint a = randomPoint(*canvas);
        // In 8 of 10 cases the press is on a key of the curve, if it has any. Otherwise it is at a
        // random point, where a drag may mean something else to the editor.
        if (plot && plot->numKeys() > 0 && chance(0.8)) {
            const PlotKey& k = plot->key(pick(plot->numKeys()));
            a = curve->unitsToPixelsInt({k.time(), k.inValue()});
        }
        // Moves by -60 to 60 pixels on each axis. The end may lie outside the canvas, as a user's
        // drag may.
        const QPoint b = a + QPoint(static_cast<int>(pick(121)) - 60, static_cast<int>(pick(121)) - 60);
        log(QStringLiteral("drag in the curve from (%1, %2) to (%3, %4) of %5").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()).arg(describe(canvas)));
        dragPointer(canvas, a, canvas, b);
        break;
    }
    case Row: {
        QTreeWidget* from = pickOf(trees);
        // The target is drawn on its own, so it may be the same tree, and the row may be dropped
        // on itself.
        QTreeWidget* to = pickOf(trees);
        QTreeWidgetItem* row = from->topLevelItem(static_cast<int>(pick(static_cast<size_t>(from->topLevelItemCount()))));
        // Goes down at most three levels, only under expanded rows and each time with a chance of
        // 0.7, so the third level is reached in at most 0.343 of the draws.
        for (int depth = 0; depth < 3 && row && row->childCount() > 0 && row->isExpanded() && chance(0.7); ++depth) {
            row = row->child(static_cast<int>(pick(static_cast<size_t>(row->childCount()))));
        }
        QTreeWidgetItem* onto = to->topLevelItem(static_cast<int>(pick(static_cast<size_t>(to->topLevelItemCount()))));
        const QRect a = row ? from->visualItemRect(row) : QRect();
        const QRect b = onto ? to->visualItemRect(onto) : QRect();
        // A row that is not laid out has an empty rectangle and so no point for the press or the
        // drop.
        if (a.isEmpty() || b.isEmpty()) {
            return;
        }
        log(QStringLiteral("drag the row \"%1\" of %2 onto the row \"%3\" of %4")
                .arg(row->text(0).left(30), describe(from), onto->text(0).left(30), describe(to)));
        dragPointer(from->viewport(), a.center(), to->viewport(), b.center());
        break;
    }
    case Any: {
        QWidget* from = pickWidget(widgets);
        // In 7 of 10 cases the drag stays within one control, as when text is selected; otherwise
        // its end is drawn anew and may lie in another dock or window.
        QWidget* to = chance(0.7) ? from : pickWidget(widgets);
        if (!from || !to) {
            return;
        }
        const QPoint a = randomPoint(*from);
        const QPoint b = randomPoint(*to);
        log(QStringLiteral("drag from (%1, %2) of %3 to (%4, %5) of %6").arg(a.x()).arg(a.y()).arg(describe(from)).arg(b.x()).arg(b.y()).arg(describe(to)));
        dragPointer(from, a, to, b);
        break;
    }
    }
}

void RandomUser::Impl::rename(const std::vector<QWidget*>& widgets)
{
    // A row of a tree (an effect, a folder, an emitter) chosen, F2, a name typed over the old one.
    std::vector<QWidget*> trees;
    for (QWidget* w : widgets) {
        if (auto* tree = qobject_cast<QTreeWidget*>(w); tree && tree->topLevelItemCount() > 0) {
            trees.push_back(w);
        }
    }
    auto* tree = static_cast<QTreeWidget*>(pickWidget(trees));
    if (!tree || setup_.texts.empty()) {
        return;
    }
    QTreeWidgetItem* row = tree->topLevelItem(static_cast<int>(pick(static_cast<size_t>(tree->topLevelItemCount()))));
    for (int depth = 0; depth < 3 && row->childCount() > 0 && row->isExpanded() && chance(0.7); ++depth) {
        row = row->child(static_cast<int>(pick(static_cast<size_t>(row->childCount()))));
    }
    tree->scrollToItem(row);
    const QRect rect = tree->visualItemRect(row);
    if (rect.isEmpty()) {
        return;
    }
    const QString name = setup_.texts[pick(setup_.texts.size())];
    const bool keep = chance(0.8);
    log(QStringLiteral("rename the row \"%1\" of %2 to \"%3\", then %4")
            .arg(row->text(0).left(30), describe(tree), QString(name).replace(QLatin1Char('\n'), QStringLiteral("\\n")).left(40),
                 keep ? QStringLiteral("Return") : QStringLiteral("Escape")));
    QPointer<QWidget> viewport = tree->viewport();
    // Makes the row the current one, which F2 then edits. The click can also set off whatever the
    // program does on a selection, hence the test that the viewport is still there.
    click(viewport, rect.center(), Qt::LeftButton, false);
    if (!viewport) {
        return;
    }
    focus(viewport->parentWidget());
    QPointer<QWidget> editor = QApplication::focusWidget();
    if (!editor) {
        return;
    }
    key(editor, {Qt::Key_F2});
    // The editor that F2 opens takes the focus. If the widget in focus is no line edit, the row
    // cannot be renamed, and the name would be typed into the tree as single keys.
    editor = QApplication::focusWidget();
    if (!qobject_cast<QLineEdit*>(editor.data())) {
        return;
    }
    // Selects the old name, so that the typed text replaces it and is not added to it.
    key(editor, {Qt::Key_A, Qt::ControlModifier});
    if (editor) {
        type(editor, name);
    }
    if (editor) {
        key(editor, keep ? Key{Qt::Key_Return} : Key{Qt::Key_Escape});
    }
}

// One action from start to end: wait for the program, act, wait until no dialog or menu is open,
// and clear up. False means that a modal outlasted the wait; the next call would then take its
// step on that modal.
bool RandomUser::Impl::act()
{
    ++actions_;
    // A program that stays busy past the limit is only noted, and the action follows all the same.
    // Without an idle function there is no wait.
    if (setup_.idle && !QTest::qWaitFor(setup_.idle, utils::testing::HangGuardMs)) {
        log(QStringLiteral("   the program stays busy"));
    }
    if (currentModal()) {
        log(QStringLiteral("#%1 on the modal %2").arg(actions_).arg(describe(currentModal())));
        actOnModal();
    } else {
        modalSteps_.clear();
        log(QStringLiteral("#%1").arg(actions_));
        const std::vector<QWidget*> widgets = usableWidgets(mainRoots());
        // Weights of the kinds of action, in the order of the cases below.
        static const std::discrete_distribution<int>::param_type weights{30, 10, 12, 10, 10, 8, 8, 4, 4, 3, 1, 8, 3};
        // The weights add up to 111: a key press comes in 30 of 111 actions, about 27 in 100, the
        // closing of a window in 1 of 111. An action that finds no fitting control does nothing
        // and still counts.
        std::discrete_distribution<int> kind(weights);
        switch (kind(random_)) {
        case 0: pressKey(widgets); break;
        case 1: typeText(widgets); break;
        case 2: clickWidget(widgets); break;
        case 3: clickRowOrItem(widgets); break;
        case 4: openMenuBar(); break;
        case 5: clickToolButton(widgets); break;
        case 6: paste(widgets); break;
        case 7: copy(widgets); break;
        case 8: undoOrRedo(widgets); break;
        case 9: floatOrDock(); break;
        case 10: closeWindow(); break;
        case 11: drag(widgets); break;
        default: rename(widgets); break;
        }
    }
    // What the action opened without waiting (a menu, a box) is answered before the next one.
    const bool answered = QTest::qWaitFor([] { return !currentModal(); }, utils::testing::HangGuardMs);
    // The wait runs the event loop, and in it the timer that gives the answers. With answering
    // switched off, it lasts to its limit unless something else closes the modal.
    if (!answered) {
        log(QStringLiteral("   a modal dialog or menu stays: %1").arg(describe(currentModal())));
    }
    // processEvents() alone can leave deferred deletions waiting when no event loop runs around
    // this call. They are carried out here, so that the next action does not pick a widget that is
    // about to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return answered;
}

// Leaves the program without an open dialog or menu. The condition is called again and again and
// closes the front modal each time, so dialogs stacked on one another go one by one. It does so
// even when answering is switched off.
void RandomUser::Impl::settle()
{
    log(QStringLiteral("settle"));
    const bool answered = QTest::qWaitFor(
        [this] {
            QWidget* modal = currentModal();
            if (modal) {
                closeModal(modal);
            }
            return !currentModal();
        },
        utils::testing::HangGuardMs);
    if (!answered) {
        log(QStringLiteral("   a modal dialog or menu stays: %1").arg(describe(currentModal())));
    }
    QApplication::processEvents();
}

RandomUser::RandomUser(QMainWindow& window, RandomUserSetup setup)
    : d_(std::make_unique<Impl>(window, std::move(setup)))
{
}

RandomUser::~RandomUser() = default;

// Only the window changes: the generator, the journal, the clipboard list and the count of actions
// go on, so one seed can cover several windows in turn.
void RandomUser::setWindow(QMainWindow& window)
{
    d_->window_ = &window;
}

void RandomUser::setAnswering(bool answering)
{
    d_->answering_ = answering;
}

bool RandomUser::act()
{
    return d_->act();
}

void RandomUser::settle()
{
    d_->settle();
}

// Takes ownership of the data, which stays in the list for the whole run.
void RandomUser::offerClipboard(const QString& kind, QMimeData* data)
{
    d_->offer(kind, data, false);
}

QStringList RandomUser::clipboardKinds() const
{
    QStringList kinds;
    for (const Impl::Content& c : d_->clipboard_) {
        kinds.append(c.kind);
    }
    return kinds;
}

void RandomUser::note(const QString& line)
{
    d_->note(line);
}

QString RandomUser::lastActions(int count) const
{
    QStringList lines{QStringLiteral("CORVANE_RANDOM_USER_SEED=%1, %2 actions; the last:").arg(d_->setup_.seed).arg(d_->actions_)};
    const int first = std::max(0, static_cast<int>(d_->journal_.size()) - count);
    for (int i = first; i < static_cast<int>(d_->journal_.size()); ++i) {
        lines.append(d_->journal_[static_cast<size_t>(i)]);
    }
    return lines.join(QLatin1Char('\n'));
}

// Counts the calls of act(), also those that found nothing to do or only took a step on a modal;
// answers given from the timer are not counted.
int RandomUser::actionCount() const
{
    return d_->actions_;
}

uint64_t RandomUser::seed() const
{
    return d_->setup_.seed;
}

} // namespace EditorTesting

#include "random_user.moc"
