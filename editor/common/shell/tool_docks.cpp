/*
 * Looks up a dock's row in the ToolDocks table by its id and derives the dock's saved-layout name,
 * title, menu text and shortcut from that row.
 */
#include "common/shell/tool_docks.h"

#include "qt_ext/mnemonic.h"

#include <QCoreApplication>

#include <iterator>

namespace Ple {

namespace {

constexpr bool inKeyOrder()
{
    for (size_t i = 0; i < std::size(ToolDocks); ++i) {
        if (ToolDocks[i].id != static_cast<DockId>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(inKeyOrder(), "the table holds each dock at its id's place");

} // namespace

const ToolDock& toolDock(DockId id)
{
    // The id serves as the row index, so moving a row out of enum order fails the build above.
    return ToolDocks[static_cast<size_t>(id)];
}

QString dockObjectName(DockId id)
{
    const char* name = toolDock(id).objectName;
    return name ? QString::fromLatin1(name) : QString();
}

QString dockTitle(DockId id)
{
    return QtExt::shownText(dockMenuText(id));
}

QString dockMenuText(DockId id)
{
    return QCoreApplication::translate("Ple::ToolDocks", toolDock(id).text);
}

QKeySequence dockShortcut(DockId id)
{
    // Project's Key_1 gives Alt+1, GraphEditor's Key_0 gives Alt+0.
    return QKeySequence(Qt::ALT | toolDock(id).key);
}

} // namespace Ple
