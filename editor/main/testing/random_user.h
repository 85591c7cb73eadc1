#pragma once

// A seeded random user of the program's own windows: it chooses by its seed among what is on
// screen (menu entries, tool-bar buttons, fields, rows, items of a scheme, docks, windows) and acts
// on it with QTest's keys and clicks: typing, copying, pasting what the clipboard was given,
// undoing and redoing, floating and docking, closing. Modal dialogs, message boxes and menus that
// show meanwhile are answered by the seed too, from a timer of the event loop they run in. Each
// action is written to a journal, so that a failure or a crash names the seed and the last actions.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMainWindow;
class QMimeData;

namespace EditorTesting {

// A run: a seed and a number of actions. CORVANE_RANDOM_USER_SEED and CORVANE_RANDOM_USER_ACTIONS,
// when set, name another, so that any run is replayed as it was.
struct RandomRun {
    uint64_t seed = 1;
    int actions = 0;
};
RandomRun randomRunFromEnvironment(RandomRun defaults);

// Runs the work from a running event loop, as the program runs whatever a user does: a deferred
// deletion then waits for the loop it was posted in, as in the program (from outside every loop,
// any processing of events would delete it).
void runInEventLoop(const std::function<void()>& work);

// What the random user may do beyond what the window shows, and what it leaves alone.
struct RandomUserSetup {
    uint64_t seed = 1;
    // The answers of a file dialog: each takes one of these (a folder dialog the folder of one),
    // or is cancelled. Nothing else is ever typed into a file dialog.
    std::vector<QString> files;
    // Texts typed into fields and put on the clipboard as plain text.
    std::vector<QString> texts;
    // Menu and tool-bar entries never triggered, by their shown text (mnemonics aside).
    QStringList untouchedActions;
    // Message boxes always answered No (or Cancel, or Escape), by their title.
    QStringList refusedBoxes;
    // Whether the program has done what it does by itself after an action (listings, trees built in
    // the background): each action waits for it, within the hang guard, so that a seed chooses
    // among the same widgets in every run.
    std::function<bool()> idle;
    // Where each action is written as it is done, flushed, to be read after a crash; none: the
    // journal is kept in memory only.
    QString journalFile;
};

class RandomUser {
public:
    // Acts on the window's widgets and the application's other windows. The links the program
    // opens go to the journal while it lives, never to a browser or a file manager.
    RandomUser(QMainWindow& window, RandomUserSetup setup);
    ~RandomUser();
    RandomUser(const RandomUser&) = delete;
    RandomUser& operator=(const RandomUser&) = delete;

    // Acts on another window from here on (the program's window made again after it closed).
    void setWindow(QMainWindow& window);
    // Whether modal dialogs and menus are answered from the timer; off while the test takes steps
    // of its own (a start of the program, whose welcome dialog the test puts away itself).
    void setAnswering(bool answering);

    // One action chosen by the seed; returns once the event loop has handled it and every modal
    // dialog or menu it opened is answered: false when one stays within the hang guard.
    bool act();
    // Answers every modal dialog and menu on screen (the docks stay where the user left them).
    void settle();

    // Puts a content on the list the clipboard is filled from before a paste (the user takes
    // ownership); whatever the program copies joins the list by itself.
    void offerClipboard(const QString& kind, QMimeData* data);
    // The kinds on the list, in order.
    QStringList clipboardKinds() const;

    // Writes a line of the test's own into the journal.
    void note(const QString& line);
    // The seed, then the last actions, oldest first, one a line.
    QString lastActions(int count = 40) const;
    int actionCount() const;
    uint64_t seed() const;

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace EditorTesting
