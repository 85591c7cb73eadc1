#pragma once

#include <QKeySequence>
#include <QString>

namespace Ple {

// The docks of the main window that a key reaches, in the order of their keys.
enum class DockId {
    Project,
    Emitters,
    EmitterScheme,
    Preview,
    PreviewScene,
    BlocksPalette,
    Comments,
    EmitterGuide,
    Properties,
    GraphEditor,
};

struct ToolDock {
    DockId id;
    // The name a saved layout keeps the dock's place under: a renamed dock loses its place in every
    // stored layout. Null for the project docks, each named after its project's path.
    const char* objectName;
    // The title, with the mnemonic of its Windows menu entry marked by '&'.
    const char* text;
    // With Alt, shows the dock and puts the focus in it.
    Qt::Key key;
};

// The one place the docks' names, titles and keys are spelled: the dock builders, the Windows menu,
// the keys and the tests read them here. The Windows menu lists them in this order.
inline constexpr ToolDock ToolDocks[] = {
    {DockId::Project, nullptr, QT_TRANSLATE_NOOP("Ple::ToolDocks", "Pro&ject"), Qt::Key_1},
    {DockId::Emitters, "system_wnd", QT_TRANSLATE_NOOP("Ple::ToolDocks", "&Emitters"), Qt::Key_2},
    {DockId::EmitterScheme, "emitter_scheme", QT_TRANSLATE_NOOP("Ple::ToolDocks", "Emitter &Scheme"), Qt::Key_3},
    {DockId::Preview, "preview_wnd", QT_TRANSLATE_NOOP("Ple::ToolDocks", "&Preview"), Qt::Key_4},
    {DockId::PreviewScene, "preview_wnd_layout2_scene", QT_TRANSLATE_NOOP("Ple::ToolDocks", "Preview S&cene"), Qt::Key_5},
    {DockId::BlocksPalette, "palette_wnd", QT_TRANSLATE_NOOP("Ple::ToolDocks", "&Blocks Palette"), Qt::Key_6},
    {DockId::Comments, "comments", QT_TRANSLATE_NOOP("Ple::ToolDocks", "C&omments"), Qt::Key_7},
    {DockId::EmitterGuide, "emitter_guide", QT_TRANSLATE_NOOP("Ple::ToolDocks", "Emitter &Guide"), Qt::Key_8},
    {DockId::Properties, "properties_wnd", QT_TRANSLATE_NOOP("Ple::ToolDocks", "Proper&ties"), Qt::Key_9},
    {DockId::GraphEditor, "editor_wnd", QT_TRANSLATE_NOOP("Ple::ToolDocks", "Graph E&ditor"), Qt::Key_0},
};

const ToolDock& toolDock(DockId id);
// The dock's object name; empty for the project docks.
QString dockObjectName(DockId id);
// The title its title bar and tab show.
QString dockTitle(DockId id);
// The title with its mnemonic, as the Windows menu shows it.
QString dockMenuText(DockId id);
// Alt and the dock's key.
QKeySequence dockShortcut(DockId id);

} // namespace Ple
