/*
 * Shows accessibility events to one process-wide watcher, a function pointer that starts out null,
 * before sendAccessibleEvent passes them on to Qt.
 */
#include "qt_ext/accessible_events.h"

#include <QAccessible>

#include <utility>

namespace QtExt {
namespace {

AccessibleEventWatcher& watcher()
{
    static AccessibleEventWatcher current = nullptr;
    return current;
}

} // namespace

void sendAccessibleEvent(QAccessibleEvent& event)
{
    noteAccessibleEvent(event);
    QAccessible::updateAccessibility(&event);
}

void noteAccessibleEvent(QAccessibleEvent& event)
{
    if (const AccessibleEventWatcher current = watcher()) {
        current(&event);
    }
}

AccessibleEventWatcher setAccessibleEventWatcher(AccessibleEventWatcher replacement)
{
    // Works because watcher() returns a reference: the exchange writes the static itself.
    return std::exchange(watcher(), replacement);
}

} // namespace QtExt
