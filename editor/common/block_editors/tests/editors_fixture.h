#pragma once

#include "common/block_editors/testing/editor_panel.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/shell/main_wnd.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace BeTest {

using Lines = std::vector<std::string>;
// An edit of one row is one commit followed by one update pass.
inline const Lines OneCommit{"commit", "update"};

// The main window on the screen with its panel over a real project; blocks join the fixture's
// emitter and their editors come from the editor factory.
class EditorsTest : public ::testing::Test {
protected:
    template <typename T>
    T& add(std::unique_ptr<T> block)
    {
        return window.add(std::move(block));
    }
    // Adds the block and shows its editor.
    template <typename T>
    T& show(std::unique_ptr<T> block)
    {
        T& added = window.add(std::move(block));
        EXPECT_NE(panel.show(added), nullptr);
        return added;
    }
    // Brings every window in step with a model change made elsewhere, as the editing window that
    // made it does.
    void updateAllWindows() { window.mainWnd().updateAllWindows(); }

    EditorWindow window;
    EditorPanel panel{window};
};

} // namespace BeTest
