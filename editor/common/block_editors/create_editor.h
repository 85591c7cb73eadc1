#pragma once

#include <memory>
#include <span>

class QObject;

namespace Plm {
class Block;
}

namespace utils {
class HashedString;
}

namespace Ple {

class BlockAccessor;
class BlockPropsEditor;
class MainWnd;
class Project;

namespace Be {

// One row of the editor table: the kind it serves, by its saved name, and how it makes the editor of
// a block of the kind. make is null for a kind without settings, and for one whose editor is built
// above this library until the program's copy of the table gives it one (setEditorMaker).
struct EditorRow {
    const utils::HashedString& (*factoryName)();
    BlockPropsEditor* (*make)(QObject* parent, MainWnd* mainWnd);
    // The kind's editor is built above this library.
    bool editedAbove = false;
};

// One row per kind of the list, in its order.
std::span<const EditorRow> editorRows();

// Gives the row of the kind saved as factoryName its editor maker in rows, a copy of a table: the
// editors built above this library (over the preview) fill their rows of the program's table.
// False when no row has that name.
bool setEditorMaker(std::span<EditorRow> rows, const utils::HashedString& factoryName,
                    BlockPropsEditor* (*make)(QObject* parent, MainWnd* mainWnd));

// The row of the block's kind, found by its saved name; null when the table has none.
const EditorRow* findEditorRow(const Plm::Block& block, std::span<const EditorRow> rows = editorRows());

// The property editor of the accessor's block, a QObject child of parent, with a copy of the
// accessor and the project; null when the accessor yields no block or its kind has no editor.
BlockPropsEditor* createEditor(QObject* parent, MainWnd* mainWnd, Project* project,
                               const std::shared_ptr<BlockAccessor>& accessor);
// The same over another table.
BlockPropsEditor* createEditor(std::span<const EditorRow> rows, QObject* parent, MainWnd* mainWnd, Project* project,
                               const std::shared_ptr<BlockAccessor>& accessor);

} // namespace Be
} // namespace Ple
