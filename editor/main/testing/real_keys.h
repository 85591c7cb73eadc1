#pragma once

// Keys pressed as a keyboard sends them: through the X server (its XTEST extension), so that the
// program reads them as it reads a person's, from the window that has the X input focus, with a
// press and a release of each modifier of their own. Each press waits for the program to read the
// key's last release, never for a time: a key the program never reads fails within the hang guard.
#include <QString>
#include <Qt>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QKeyEvent;

namespace EditorTesting {

class RealKeys {
public:
    // Connects to the X server of DISPLAY, where the program's windows are.
    RealKeys();
    ~RealKeys();
    RealKeys(const RealKeys&) = delete;
    RealKeys& operator=(const RealKeys&) = delete;

    // Empty when keys can be pressed, else why not (no X server, no XTEST, a key not on the map).
    QString fault() const { return fault_; }

    // The modifiers down in order, the key down and up, the modifiers up in the opposite order;
    // true once the program has read the last release. Qt::Key_Backtab is Shift and Tab.
    bool tap(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Taps the keys, each with its modifiers, as one burst (a fast typist's): every event is sent
    // before the program reads any; true once the program has read the last release.
    bool tapAll(const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys);
    // A modifier key down, or up, alone (held over several taps, or Alt pressed and released
    // alone); true once read.
    bool hold(Qt::Key modifier);
    bool letGo(Qt::Key modifier);
    // Taps each character of the text (letters, digits, space and the few signs on the map).
    bool type(const QString& text);

    // The X key code of the key, 0 when the map has none.
    uint8_t codeOf(Qt::Key key) const;

    // Whether a client of the X server holds the keyboard (a grab of it of this connection's own
    // is refused): while one does, the desktop's keys and a screen reader's reach only it.
    bool keyboardHeld();

private:
    struct Connection;
    // Sends one event and, when asked, waits until one of the program's windows has read it.
    bool send(bool down, Qt::Key key, bool wait);

    std::unique_ptr<Connection> x_;
    QString fault_;
};

} // namespace EditorTesting
