/*
 * Types a value into one block's editor panel and checks that it reaches the block and what the
 * window logs.
 */
#include "common/block_editors/testing/editor_panel.h"
#include "common/block_editors/testing/editor_window.h"

#include "particle_layout_model/blocks/func/block_func_random.h"

#include <gtest/gtest.h>

namespace {

TEST(RowsSmoke, Random)
{
    BeTest::EditorWindow window;
    BeTest::EditorPanel panel(window);
    auto& block = window.add(std::make_unique<Plm::BlockFuncRandom>());
    ASSERT_NE(panel.show(block), nullptr);
    for (const auto& line : panel.rowTable()) {
        std::cout << line << "\n";
    }
    panel.type("Start", "2.5");
    EXPECT_EQ(block.start(), 2.5f);
    // The whole log is compared, so a repeated commit or a swapped order fails.
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
}

} // namespace
