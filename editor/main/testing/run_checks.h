#pragma once

// What a run of the program is checked for beyond its actions: the messages Qt prints for a fault,
// the memory the process holds, a close of the main window that ends, and the effects it saved.
#include <boost/filesystem/path.hpp>

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;
class QWidget;

namespace EditorTesting {

// ---- Qt's fault messages ----

// The warnings, criticals and fatal messages Qt and the program print through Qt's message handler
// while it lives, as Qt prints them for a fault (a connection to a signal that is not there, a
// painter on a device it cannot paint, a tab order across windows, a timer of another thread), but
// for the few allowed by allowedMessages. Each message still goes on to the handler before it.
class QtFaultMessages {
public:
    QtFaultMessages();
    ~QtFaultMessages();
    QtFaultMessages(const QtFaultMessages&) = delete;
    QtFaultMessages& operator=(const QtFaultMessages&) = delete;

    // The faults heard, each "<kind>: <message>", oldest first.
    QStringList faults() const;
    // The first few different faults, each with the stack that printed it.
    QStringList faultStacks() const;
    // How many messages each allowance let pass.
    std::map<QString, int> allowedCounts() const;

    // An allowed message: the start of its text, and why it is no fault of the program's.
    struct Allowance {
        QString start;
        const char* reason;
    };
    static const std::vector<Allowance>& allowedMessages();
};

// ---- Resident memory ----

// The process's resident set now and at its highest (VmRSS and VmHWM), in MiB; 0 when unknown.
double residentMiB();
double peakResidentMiB();

// ---- A close that ends ----

// The bound within which a main window closed by the user ends the program: its event loop ends and
// the window is deleted, with everything it waits for. The user's limit, not a guess at the time.
constexpr int CloseEndsWithinMs = 10000;

// Watches a close of the program from start() to end(): when it has not ended within the limit,
// the program is told to end its event loop and failed() says what was still open (the windows
// shown, the modal dialog); when even that event is not handled within the limit again (within
// CloseEndsWithinMs at least, however short the limit), the main thread is stuck: its stack and the
// journal are printed and the process ends.
class CloseWatch {
public:
    // journal: the random user's last actions, printed when the process has to end.
    explicit CloseWatch(std::function<QString()> journal, int limitMs = CloseEndsWithinMs);
    ~CloseWatch();
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    // The close has begun (the main window is hidden); a second start while one runs is nothing.
    void start(const QString& what);
    // The close has ended; whether it ended within the limit.
    bool end();
    bool running() const;
    // What was open when a close did not end in time; empty when every close ended.
    QString failure() const;

private:
    void watch();

    std::function<QString()> journal_;
    const int limitMs_;
    // Where the late close is told, in the main thread.
    QObject* context_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool running_ = false;
    bool late_ = false;
    uint64_t round_ = 0;
    QString what_;
    QString failure_;
    std::thread thread_;
};

// The main thread's own id, for the watch that may have to stop it.
void rememberMainThread();

// Every window shown now, with its class and title, one a line: what holds the program open.
QString shownWindows();

// Closes the window as its close button does: the window system's request to close it (on X, the
// WM_DELETE_WINDOW message a window manager sends), handled when the event loop gets it.
void closeByItsButton(QWidget& window);

// ---- Saved effects ----

// The effect files under the folders and their contents' hashes.
std::map<boost::filesystem::path, std::string> effectFiles(const std::vector<boost::filesystem::path>& folders);
// Those of now that are new since before or changed: the effects the run saved.
std::vector<boost::filesystem::path> savedSince(const std::map<boost::filesystem::path, std::string>& before,
                                                const std::map<boost::filesystem::path, std::string>& now);
// The effects a run saved, followed as the run goes, from the effect files under the folders as
// they were when it was made. Each scan (after each action of the user, and at the moments no
// action explains a change) takes the files that are new or changed as saved by the run. A saved
// effect that is gone is followed where its bytes turned up at a new path (moved or renamed by the
// run), dropped when the action let go of it (the program no longer holds it: a deletion the user
// asked for), and otherwise missing: gone from disk while the program held it, or at a moment no
// action explains.
class SavedEffects {
public:
    explicit SavedEffects(std::vector<boost::filesystem::path> folders);

    // After an action named by `when`; held says whether the program still holds the effect at a
    // path (an open project lists it).
    void afterAction(const std::string& when, const std::function<bool(const boost::filesystem::path&)>& held);
    // At a moment no action explains a change (the program closed, the run's end).
    void check(const std::string& when);

    // The effects the run saved that are on disk, by path.
    std::vector<boost::filesystem::path> saved() const;
    // A saved effect gone from disk: where it was, when it was saved, when it was found gone.
    struct Missing {
        boost::filesystem::path path;
        std::string saved;
        std::string gone;
    };
    const std::vector<Missing>& missing() const { return missing_; }
    // "<path>: saved <when>, gone from disk <when>", as a failure says it.
    static std::string describe(const Missing& missing);

private:
    struct Entry {
        std::string bytes;
        std::string saved; // when the run first saved it
    };

    std::vector<boost::filesystem::path> folders_;
    std::map<boost::filesystem::path, std::string> before_;
    std::map<boost::filesystem::path, std::string> last_;
    std::map<boost::filesystem::path, Entry> saved_;
    std::vector<Missing> missing_;
};

// Reads the effect with the model's loader; the reason when it does not load as an effect.
std::string loadFailure(const boost::filesystem::path& effect);
// Copies a saved effect that failed a check beside the journal, into <journal>.effects, to be looked
// into once the test's folder has gone; where the copy is.
boost::filesystem::path keepForReplay(const boost::filesystem::path& journal, const boost::filesystem::path& effect);

} // namespace EditorTesting
