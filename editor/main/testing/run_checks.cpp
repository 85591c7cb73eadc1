/*
 * Watches a run of the program from the side while a test drives it, and gathers what went wrong
 * in a form the test can read. Qt's messages pass through a handler that keeps faults and some
 * stacks in file-level state under one mutex, then hands them on. A second thread times a close:
 * it first asks the event loop to end, and aborts the process with a stack if the main thread
 * stays silent. Saved effects are followed by comparing scans of whole file contents, so each scan
 * must come right after the action it is to be explained by.
 */
#include "main/testing/run_checks.h"

#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "serializer/exceptions.h"

#include "utils/io/file_io.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <boost/stacktrace.hpp>

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <sstream>
#include <unistd.h>

namespace EditorTesting {

namespace fs = boost::filesystem;

namespace {

// Goes straight to the descriptor, with no stream buffer to lose when the process aborts. A short
// write goes on from where it stopped; an error gives up silently.
void writeText(const std::string& text)
{
    const char* at = text.data();
    size_t size = text.size();
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, at, size);
        if (n <= 0) {
            return;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
}

// ---- Qt's fault messages ----

std::mutex messagesMutex;
// Qt's handler is a plain function that carries no object, so what it hears lives here at file
// level, under messagesMutex. QtFaultMessages objects therefore must not overlap in time: a second
// would clear what the first heard.
QtMessageHandler previousHandler = nullptr;
bool listening = false;
QStringList heardFaults;
QStringList heardStacks;
constexpr qsizetype MaxFaultStacks = 5;
std::map<QString, int> heardAllowed;

const char* kindOf(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    default: return "message";
    }
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const std::lock_guard<std::mutex> lock(messagesMutex);
        if (listening) {
            const QtFaultMessages::Allowance* allowed = nullptr;
            // With several matching allowances the last one gets the count.
            for (const QtFaultMessages::Allowance& a : QtFaultMessages::allowedMessages()) {
                if (text.startsWith(a.start)) {
                    allowed = &a;
                }
            }
            if (allowed) {
                ++heardAllowed[allowed->start];
            } else {
                // The category is shown unless it is Qt's "default": a warning "text" of category
                // "a.b" becomes "warning (a.b): text", and without one "warning: text".
                const QString category = context.category && std::strcmp(context.category, "default") != 0
                                             ? QStringLiteral(" (%1)").arg(QString::fromLatin1(context.category))
                                             : QString();
                // All three values go into one arg call, so a "%1" inside the message itself is
                // left as it is.
                const QString fault = QStringLiteral("%1%2: %3").arg(QString::fromLatin1(kindOf(type)), category, text);
                // Must come before the fault is appended, or it would always look known. A
                // repeated fault is listed again but gets no second stack, and a sixth different
                // one gets none.
                if (!heardFaults.contains(fault) && heardStacks.size() < MaxFaultStacks) {
                    // Where the program printed it, for a fault seen once in a long run.
                    heardStacks.append(fault + QStringLiteral("\n")
                                       + QString::fromStdString(boost::stacktrace::to_string(boost::stacktrace::stacktrace())));
                }
                heardFaults.append(fault);
            }
        }
    }
    // The lock has ended by now, so other threads' messages do not wait while the earlier handler
    // prints.
    if (previousHandler) {
        previousHandler(type, context, text);
    } else {
        writeText(qFormatLogMessage(type, context, text).toStdString() + "\n");
    }
}

// ---- Resident memory ----

double statusMiB(const char* field)
{
    const boost::optional<std::string> status = utils::readFileStart("/proc/self/status", 16384);
    if (!status) {
        return 0.0;
    }
    const size_t at = status->find(field);
    if (at == std::string::npos) {
        return 0.0;
    }
    // "VmRSS:	  123456 kB"
    return std::strtod(status->c_str() + at + std::strlen(field), nullptr) / 1024.0;
}

// ---- A close that ends ----

pthread_t mainThread{};
bool mainThreadKnown = false;
// Set on the main thread inside the signal handler and polled by the watch thread, hence atomic.
std::atomic<bool> stackPrinted{false};

// On the stuck thread, sent by the watch: where it waits (not safe in a signal handler, but the
// process ends next).
void printStack(int)
{
    writeText("The main thread's stack:\n" + boost::stacktrace::to_string(boost::stacktrace::stacktrace()));
    stackPrinted = true;
}

// The 0 asks the server to create the atom if it does not exist yet. The reply call blocks for a
// round trip, and its result belongs to the caller, who frees it.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// The handler is installed with the lock held: a fault printed by another thread meanwhile waits
// in onMessage until previousHandler is set, and so is still passed on.
QtFaultMessages::QtFaultMessages()
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    heardFaults.clear();
    heardStacks.clear();
    heardAllowed.clear();
    listening = true;
    previousHandler = qInstallMessageHandler(onMessage);
}

QtFaultMessages::~QtFaultMessages()
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    qInstallMessageHandler(previousHandler);
    listening = false;
    previousHandler = nullptr;
}

QStringList QtFaultMessages::faults() const
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    return heardFaults;
}

QStringList QtFaultMessages::faultStacks() const
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    return heardStacks;
}

std::map<QString, int> QtFaultMessages::allowedCounts() const
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    return heardAllowed;
}

const std::vector<QtFaultMessages::Allowance>& QtFaultMessages::allowedMessages()
{
    // The list is empty, so each warning, critical and fatal message heard counts as a fault.
    static const std::vector<Allowance> allowed{};
    return allowed;
}

double residentMiB()
{
    return statusMiB("VmRSS:");
}

double peakResidentMiB()
{
    return statusMiB("VmHWM:");
}

// To be called on the main thread, and before a CloseWatch is made, since its thread reads these
// without a lock. Without this call a stuck process still aborts, but prints no stack.
void rememberMainThread()
{
    mainThread = pthread_self();
    mainThreadKnown = true;
}

// Asks widgets and windows directly, so it belongs on the main thread. A line reads like: QDialog
// "Open", modal, of a window.
QString shownWindows()
{
    QStringList lines;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            lines.append(QStringLiteral("%1 \"%2\"%3%4")
                             .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                                  w->isModal() ? QStringLiteral(", modal") : QString(),
                                  w->parentWidget() ? QStringLiteral(", of a window") : QStringLiteral(", of no window")));
        }
    }
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // A QWidgetWindow is the native window behind a widget, which the loop above has already
        // dealt with.
        if (w->isVisible() && !w->inherits("QWidgetWindow")) {
            lines.append(QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->title()));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void closeByItsButton(QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without X11 or a native window the close happens at once, inside this call; the X message
    // below is handled later, by the event loop.
    if (!x11 || !window.windowHandle()) {
        window.close();
        return;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Data is read as 32-bit words: the first names the protocol, the second is the time.
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atomNamed(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atomNamed(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is this program.
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // xcb only queues requests; without the flush the message could stay in the buffer.
    xcb_flush(connection);
}

// Must be made on the main thread: context_ belongs to the thread that creates it, and the late
// close is told there. The watch thread starts last, when the members it reads are ready.
CloseWatch::CloseWatch(std::function<QString()> journal, int limitMs)
    : journal_(std::move(journal))
    , limitMs_(limitMs)
{
    context_ = new QObject();
    thread_ = std::thread([this] { watch(); });
}

// The thread is joined before context_ is deleted, because it may still post a call to it.
// Deleting context_ also drops a call that is still queued.
CloseWatch::~CloseWatch()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    delete context_;
}

void CloseWatch::start(const QString& what)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (running_) {
            return;
        }
        running_ = true;
        what_ = what;
        // Lets the watch tell this close from an earlier one that ended and was followed by this
        // one before the watch woke.
        ++round_;
    }
    changed_.notify_all();
}

// Clears the late mark for the next close. The text in failure_ stays, so it gathers over several
// closes. With no close running it returns true.
bool CloseWatch::end()
{
    bool late = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        late = late_;
        running_ = false;
        late_ = false;
    }
    changed_.notify_all();
    return !late;
}

bool CloseWatch::running() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

QString CloseWatch::failure() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

// Runs on its own thread and holds mutex_ except while waiting. With a limit of 2000 ms, stuckMs
// is 10000: the event loop is told to end after 2 s, and the process is stopped after 12 s if the
// close has still not ended.
void CloseWatch::watch()
{
    const int stuckMs = std::max(limitMs_, CloseEndsWithinMs);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || running_; });
        if (stopping_) {
            return;
        }
        const uint64_t round = round_;
        const auto ended = [this, round] { return stopping_ || !running_ || round_ != round; };
        // True means the close ended, a new one began or the watch is stopping; the loop then
        // starts over and decides afresh.
        if (changed_.wait_for(lock, std::chrono::milliseconds(limitMs_), ended)) {
            continue;
        }
        // Late: the program is told to end its event loop, as a user would end it by other means,
        // and the test hears what was still open.
        late_ = true;
        // Copied under the lock, as the queued call runs later on another thread, when what_ may
        // name another close.
        const QString what = what_;
        QMetaObject::invokeMethod(
            context_,
            [this, what] {
                const QString open = shownWindows();
                {
                    // The main thread can take the mutex here because the watch releases it in its
                    // second wait.
                    const std::lock_guard<std::mutex> held(mutex_);
                    failure_ += QStringLiteral("%1 did not end within %2 s; shown then:\n%3\n")
                                    .arg(what)
                                    .arg(limitMs_ / 1000.0)
                                    .arg(open.isEmpty() ? QStringLiteral("(no window)") : open);
                }
                QCoreApplication::exit(1);
            },
            Qt::QueuedConnection);
        // Stuck only when it handles no event for the program's own limit at least: a loaded
        // machine may keep a main thread that is merely slow from the short limits of a test.
        if (changed_.wait_for(lock, std::chrono::milliseconds(stuckMs), ended)) {
            continue;
        }
        // The main thread handles no event: it is stuck. The journal and its stack, then the end.
        std::ostringstream said;
        said << "\n" << what.toStdString() << " did not end within " << (limitMs_ + stuckMs) / 1000.0
             << " s and the main thread handles no event: it is stopped where it waits.\n";
        // The journal is called on the watch thread with mutex_ held, so it must not call back
        // into this object.
        if (journal_) {
            said << journal_().toStdString() << "\n";
        }
        writeText(said.str());
        if (mainThreadKnown) {
            struct sigaction action {};
            action.sa_handler = printStack;
            sigemptyset(&action.sa_mask);
            sigaction(SIGUSR2, &action, nullptr);
            // The signal goes to the main thread itself, so the handler runs on top of the stack
            // that is to be shown.
            pthread_kill(mainThread, SIGUSR2);
            // Reading the program's debugging information for the names takes a while.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stuckMs * 3);
            // The handler notifies nobody, so the flag is polled every 50 ms, for at least 30 s in
            // all. The abort follows whether or not the stack came out.
            while (!stackPrinted && std::chrono::steady_clock::now() < until) {
                changed_.wait_for(lock, std::chrono::milliseconds(50));
            }
        }
        std::abort();
    }
}

// Maps each path to the file's whole content, so two scans can be compared byte for byte. A folder
// that cannot be opened adds nothing.
std::map<fs::path, std::string> effectFiles(const std::vector<fs::path>& folders)
{
    std::map<fs::path, std::string> files;
    for (const fs::path& folder : folders) {
        boost::system::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == Plm::ProjectResourceHandler::fileExtension() && fs::is_regular_file(it->path(), error)) {
                const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(it->path());
                // An unreadable file keeps its entry with empty content, so it still counts as
                // being on disk.
                files[it->path()] = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
            }
        }
    }
    return files;
}

// Files that are in before but no longer in now are not reported.
std::vector<fs::path> savedSince(const std::map<fs::path, std::string>& before, const std::map<fs::path, std::string>& now)
{
    std::vector<fs::path> saved;
    for (const auto& [path, bytes] : now) {
        const auto was = before.find(path);
        if (was == before.end() || was->second != bytes) {
            saved.push_back(path);
        }
    }
    return saved;
}

// before_ stays as the starting point for the whole run, while last_ moves on with each scan.
SavedEffects::SavedEffects(std::vector<fs::path> folders)
    : folders_(std::move(folders))
    , before_(effectFiles(folders_))
    , last_(before_)
{
}

// Gone files are settled before new ones are recorded, so that a move is recognised first. If a
// was saved at "step 1" and its bytes turn up at b after "step 2", b takes over the entry, still
// marked "step 1", and nothing is missing.
void SavedEffects::afterAction(const std::string& when, const std::function<bool(const fs::path&)>& held)
{
    const std::map<fs::path, std::string> now = effectFiles(folders_);
    std::vector<fs::path> appeared; // new or changed since the last scan
    for (const auto& [path, bytes] : now) {
        const auto was = last_.find(path);
        if (was == last_.end() || was->second != bytes) {
            appeared.push_back(path);
        }
    }
    // Adding to a std::map leaves iterators valid, so a moved entry may be inserted during the
    // loop; if the loop reaches it, it is found in now and kept.
    for (auto it = saved_.begin(); it != saved_.end();) {
        if (now.count(it->first)) {
            ++it;
            continue;
        }
        const auto movedTo = std::find_if(appeared.begin(), appeared.end(), [&](const fs::path& path) {
            // A path already followed is not taken again, so two gone effects with equal bytes
            // need two new paths.
            return now.at(path) == it->second.bytes && !saved_.count(path);
        });
        if (movedTo != appeared.end()) {
            saved_[*movedTo] = it->second;
        } else if (held(it->first)) {
            missing_.push_back({it->first, it->second.saved, when});
        }
        // Erased in each of the three cases, so a missing effect is reported once.
        it = saved_.erase(it);
    }
    for (const fs::path& path : appeared) {
        const std::string& bytes = now.at(path);
        const auto was = before_.find(path);
        if (const auto known = saved_.find(path); known != saved_.end()) {
            // A later save updates the bytes that a move is matched by, but keeps the time of the
            // first save.
            known->second.bytes = bytes;
        } else if (was == before_.end() || was->second != bytes) {
            saved_[path] = {bytes, when};
        }
    }
    last_ = now;
}

void SavedEffects::check(const std::string& when)
{
    // Treats each effect as still held, so one that is gone and has not moved is missing.
    afterAction(when, [](const fs::path&) { return true; });
}

std::vector<fs::path> SavedEffects::saved() const
{
    std::vector<fs::path> paths;
    for (const auto& [path, entry] : saved_) {
        paths.push_back(path);
    }
    return paths;
}

std::string SavedEffects::describe(const Missing& missing)
{
    return missing.path.string() + ": saved " + missing.saved + ", gone from disk " + missing.gone;
}

// An empty result means the effect loads.
std::string loadFailure(const fs::path& effect)
{
    std::string error;
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(effect, &error);
    if (!bytes) {
        return "unreadable: " + error;
    }
    try {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = Plm::ProjectResourceHandler::readBytes(*bytes);
        if (!handler->resource() || !handler->resource()->asSystemResource()) {
            return "it holds no effect";
        }
    } catch (const Sl::OldLoaderVersionException&) {
        // Caught ahead of the general serializer exception, so a version mismatch is not reported
        // as corruption.
        return "saved by a newer version";
    } catch (const Sl::Exception&) {
        return "corrupted";
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
    return {};
}

fs::path keepForReplay(const fs::path& journal, const fs::path& effect)
{
    // For a journal "run/a.log" and an effect "x/fire" the copy is "run/a.log.effects/fire".
    const fs::path kept = journal.parent_path() / (journal.filename().string() + ".effects") / effect.filename();
    TestFiles::makeFolders(kept.parent_path());
    TestFiles::copyFile(effect, kept);
    return kept;
}

} // namespace EditorTesting
