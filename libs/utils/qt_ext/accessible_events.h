#pragma once

class QAccessibleEvent;

namespace QtExt {

// Hands an event to the accessibility bus. The bus takes events only while a reader listens
// (QAccessible::isActive()); a watcher set below is handed each event sent here first, whether
// a reader listens or not. GUI thread only.
void sendAccessibleEvent(QAccessibleEvent& event);
// Hands an event that Qt has sent to the bus itself (a message box's alert) to the watcher only.
void noteAccessibleEvent(QAccessibleEvent& event);

// Sets the watcher of sendAccessibleEvent; null removes it. Returns the watcher it replaces.
using AccessibleEventWatcher = void (*)(QAccessibleEvent* event);
AccessibleEventWatcher setAccessibleEventWatcher(AccessibleEventWatcher watcher);

} // namespace QtExt
