/*
 * Presses keys through the X server's XTEST extension instead of posting Qt events, so a key takes
 * the same way into the program as one from a keyboard. The constructor opens an X connection of
 * its own and maps key symbols to key codes; every press and release then goes through send, which
 * looks up the code, fakes the input and can wait until a window of the program has received it.
 * Taps, chords and typed text are sequences of such sends. A failed setup or a key without a code
 * leaves its reason in fault_, and from then on send returns false without sending. Waiting runs
 * the event loop, so a QCoreApplication must exist.
 */
#include "main/testing/real_keys.h"

#include "utils/testing/hang_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace EditorTesting {

namespace {

// The X key symbols of the keys the tests press (X11/keysymdef.h).
uint32_t symbolOf(Qt::Key key)
{
    // Letters map to their lower-case symbols, the ones found without Shift: Qt::Key_C gives 'a' +
    // 2, which is 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<uint32_t>('a' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<uint32_t>('0' + (key - Qt::Key_0));
    }
    // The function keys are consecutive in both numberings, so F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return 0xffbe + static_cast<uint32_t>(key - Qt::Key_F1);
    }
    static const std::map<Qt::Key, uint32_t> symbols = {
        {Qt::Key_Space, 0x20},      {Qt::Key_Minus, 0x2d},     {Qt::Key_Equal, 0x3d},    {Qt::Key_Period, 0x2e},
        {Qt::Key_Comma, 0x2c},      {Qt::Key_Slash, 0x2f},     {Qt::Key_Tab, 0xff09},    {Qt::Key_Backspace, 0xff08},
        {Qt::Key_Return, 0xff0d},   {Qt::Key_Escape, 0xff1b},  {Qt::Key_Home, 0xff50},   {Qt::Key_Left, 0xff51},
        {Qt::Key_Up, 0xff52},       {Qt::Key_Right, 0xff53},   {Qt::Key_Down, 0xff54},   {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56}, {Qt::Key_End, 0xff57},     {Qt::Key_Insert, 0xff63}, {Qt::Key_Menu, 0xff67},
        {Qt::Key_Enter, 0xff8d},    {Qt::Key_Delete, 0xffff},  {Qt::Key_Shift, 0xffe1},  {Qt::Key_Control, 0xffe3},
        {Qt::Key_Alt, 0xffe9},
    };
    // Zero means no symbol is known; the code map never holds symbol 0, so codeOf then finds
    // nothing.
    const auto found = symbols.find(key);
    return found == symbols.end() ? 0 : found->second;
}

// The modifier keys in the order they go down.
const std::pair<Qt::KeyboardModifier, Qt::Key> ModifierKeys[] = {
    {Qt::ControlModifier, Qt::Key_Control},
    {Qt::AltModifier, Qt::Key_Alt},
    {Qt::ShiftModifier, Qt::Key_Shift},
};

// Sees the key event the X server made of a fake one reach one of the program's windows.
class ReadWatch : public QObject {
public:
    // Filters on the application object, so it sees events for whichever window has the focus; it
    // stays installed only as long as this object lives.
    ReadWatch(bool down, uint8_t code)
        : down_(down)
        , code_(code)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ReadWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    bool read = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt hands a key to the QWindow first and to a widget afterwards; only the window's event
        // counts. The type is tested before the cast, which is valid for key events alone.
        if (event->type() == (down_ ? QEvent::KeyPress : QEvent::KeyRelease) && watched->isWindowType()
            && static_cast<QKeyEvent*>(event)->nativeScanCode() == code_) {
            read = true;
        }
        // The event is only observed: the base class returns false, so it goes on to its receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    bool down_;
    uint8_t code_;
};

} // namespace

struct RealKeys::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::map<uint32_t, uint8_t> codes; // the first key code of each symbol, unshifted first
};

RealKeys::RealKeys()
    : x_(std::make_unique<Connection>())
{
    int screen = 0;
    x_->connection = xcb_connect(nullptr, &screen);
    if (!x_->connection || xcb_connection_has_error(x_->connection)) {
        fault_ = QStringLiteral("no X server on DISPLAY");
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(x_->connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // The display name chooses the screen: for screen 1 the iterator moves one step, and the root
    // window is taken from there.
    for (int i = 0; i < screen && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    x_->root = screens.data ? screens.data->root : 0;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x_->connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        fault_ = QStringLiteral("the X server has no XTEST");
        return;
    }
    const uint8_t first = setup->min_keycode;
    // The sum fits a byte because X key codes start at 8 or above: 8 to 255 gives 248.
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        x_->connection, xcb_get_keyboard_mapping(x_->connection, first, count), nullptr);
    if (!map) {
        fault_ = QStringLiteral("the X server gave no key map");
        return;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    // Unshifted symbols first: a key reached without Shift wins.
    for (int column = 0; column < std::min(perCode, 2); ++column) {
        for (int code = 0; code < count; ++code) {
            // The table holds perCode symbols for each key code in a row: with 4 per code, index 2
            // in column 1 is entry 9.
            const xcb_keysym_t symbol = symbols[code * perCode + column];
            // Symbol 0 marks an empty place. The first code found for a symbol is kept, so later
            // duplicates change nothing.
            if (symbol != 0 && x_->codes.count(symbol) == 0) {
                x_->codes[symbol] = static_cast<uint8_t>(first + code);
            }
        }
    }
    std::free(map);
}

RealKeys::~RealKeys()
{
    if (x_->connection) {
        xcb_disconnect(x_->connection);
    }
}

uint8_t RealKeys::codeOf(Qt::Key key) const
{
    const auto found = x_->codes.find(symbolOf(key));
    return found == x_->codes.end() ? 0 : found->second;
}

// Finds out by trying to grab the keyboard itself. This connection is a separate X client, so a
// grab held by the program, as for an open popup, also answers "already grabbed". After a fault
// the answer is false without asking.
bool RealKeys::keyboardHeld()
{
    if (!fault_.isEmpty()) {
        return false;
    }
    // The program's own requests reach the server first.
    QCoreApplication::processEvents();
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        x_->connection,
        xcb_grab_keyboard(x_->connection, 0, x_->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    // A grab that succeeded is given back at once, or this connection would keep the keys from the
    // program.
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(x_->connection, XCB_CURRENT_TIME);
        xcb_flush(x_->connection);
    }
    std::free(reply);
    return held;
}

bool RealKeys::send(bool down, Qt::Key key, bool wait)
{
    const uint8_t code = codeOf(key);
    if (!fault_.isEmpty() || code == 0) {
        // An earlier fault is kept, so the text names the first cause.
        if (fault_.isEmpty()) {
            fault_ = QStringLiteral("no key code for key 0x%1").arg(static_cast<int>(key), 0, 16);
        }
        return false;
    }
    // The watch must stand before the event is sent, or a quick delivery could be missed.
    ReadWatch watch(down, code);
    xcb_test_fake_input(x_->connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, x_->root,
                        0, 0, 0);
    // xcb buffers requests; without the flush the server might not see the key while the wait
    // below runs.
    xcb_flush(x_->connection);
    return !wait || QTest::qWaitFor([&watch] { return watch.read; }, utils::testing::HangGuardMs);
}

bool RealKeys::hold(Qt::Key modifier)
{
    return send(true, modifier, true);
}

bool RealKeys::letGo(Qt::Key modifier)
{
    return send(false, modifier, true);
}

bool RealKeys::tap(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The symbol table has no Backtab, so it is pressed as Shift+Tab.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    std::vector<Qt::Key> held;
    bool read = true;
    for (const auto& [modifier, modifierKey] : ModifierKeys) {
        if (modifiers.testFlag(modifier)) {
            held.push_back(modifierKey);
            // The call stands before "&& read" so that it is made even after an earlier failure;
            // the same order is kept below.
            read = hold(modifierKey) && read;
        }
    }
    // A press a shortcut takes never reaches a window: its release, after it, tells it was read.
    read = send(true, key, false) && read;
    read = send(false, key, true) && read;
    // Modifiers come up in reverse: Ctrl+Shift+Z goes Ctrl, Shift, Z down, then Z, Shift, Ctrl up.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        read = letGo(*it) && read;
    }
    return read;
}

// Flattens all the chords into one list before sending, so that no event loop runs between the
// keys and they queue up for the program. An empty list sends nothing and returns true.
bool RealKeys::tapAll(const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys)
{
    // Every event but the last goes without waiting; the last release tells that all were read.
    std::vector<std::pair<bool, Qt::Key>> events;
    for (const auto& [key, modifiers] : keys) {
        std::vector<Qt::Key> held;
        for (const auto& [modifier, modifierKey] : ModifierKeys) {
            if (modifiers.testFlag(modifier)) {
                held.push_back(modifierKey);
                events.emplace_back(true, modifierKey);
            }
        }
        events.emplace_back(true, key);
        events.emplace_back(false, key);
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            events.emplace_back(false, *it);
        }
    }
    bool sent = true;
    for (size_t i = 0; i < events.size(); ++i) {
        // Ctrl+C followed by V makes six events, and only the one at index 5 waits.
        sent = send(events[i].first, events[i].second, i + 1 == events.size()) && sent;
    }
    return sent;
}

bool RealKeys::type(const QString& text)
{
    bool read = true;
    for (const QChar c : text) {
        const QChar lower = c.toLower();
        Qt::Key key = Qt::Key_unknown;
        if (lower >= QLatin1Char('a') && lower <= QLatin1Char('z')) {
            // 'D' is lowered to 'd', giving Key_A + 3 = Key_D; the capital is made by the Shift
            // added at the tap.
            key = static_cast<Qt::Key>(Qt::Key_A + (lower.unicode() - 'a'));
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            key = static_cast<Qt::Key>(Qt::Key_0 + (c.unicode() - '0'));
        } else {
            key = static_cast<Qt::Key>(c.unicode()); // the signs whose Qt key is their code
        }
        read = tap(key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier) && read;
    }
    return read;
}

} // namespace EditorTesting
