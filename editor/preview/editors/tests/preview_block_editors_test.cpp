// The program's block editor table: the library's table with the makers of the editors that work
// over the preview filled in, the library's own table left as it is.
#include "preview/editors/preview_block_editors.h"

#include "common/block_editors/create_editor.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "utils/hash/hashed_string.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace {

bool overThePreview(const utils::HashedString& name)
{
    return name == Plm::BlockFuncArea::staticFactoryName() || name == Plm::BlockFuncPath::staticFactoryName()
           || name == Plm::BlockTermPath::staticFactoryName();
}

TEST(PreviewBlockEditors, TheTableGivesThePreviewKindsTheirMakersAndKeepsEveryOtherRow)
{
    const std::vector<Ple::Be::EditorRow> rows = Ple::Preview::blockEditorRows();
    const std::span<const Ple::Be::EditorRow> library = Ple::Be::editorRows();
    ASSERT_EQ(rows.size(), library.size());
    size_t filled = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const utils::HashedString& name = rows[i].factoryName();
        SCOPED_TRACE(name.text());
        EXPECT_TRUE(name == library[i].factoryName());
        EXPECT_EQ(rows[i].matches, library[i].matches);
        if (overThePreview(name)) {
            EXPECT_NE(rows[i].make, nullptr);
            EXPECT_EQ(library[i].make, nullptr);
            ++filled;
        } else {
            EXPECT_EQ(rows[i].make, library[i].make);
        }
    }
    EXPECT_EQ(filled, 3u);
}

} // namespace
