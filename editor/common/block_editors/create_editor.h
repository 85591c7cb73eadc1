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

// One row of the editor table: the block class it takes (that class and those derived from it)
// and how it makes the editor of such a block. make is null while the kind's editor is not built.
struct EditorRow {
    // The saved factory name of the row's block class.
    const utils::HashedString& (*factoryName)();
    bool (*matches)(const Plm::Block& block);
    BlockPropsEditor* (*make)(QObject* parent, MainWnd* mainWnd);
};

// The rows, tried in order: a class comes before the classes it derives from.
std::span<const EditorRow> editorRows();

// Gives the row of the kind saved as factoryName its editor maker in rows, a copy of a table: the
// editors built above this library (over the preview) fill their rows of the program's table.
// False when no row has that name.
bool setEditorMaker(std::span<EditorRow> rows, const utils::HashedString& factoryName,
                    BlockPropsEditor* (*make)(QObject* parent, MainWnd* mainWnd));

// The first row of the table that takes the block; null when none does.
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
