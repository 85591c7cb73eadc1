#pragma once

#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/testing/resource_window_testing.h"
#include "common/resource_window/tree.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/widgets/testing/widget_testing.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMetaType>
#include <QStringList>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Readable ids in test failures (an id is a range of bytes to the test's printer).
namespace boost::uuids {
inline void PrintTo(const uuid& id, std::ostream* out)
{
    *out << to_string(id);
}
} // namespace boost::uuids

namespace RwTest {

using Uuid = boost::uuids::uuid;

// The main window with the "Emitters" window over a real project, made afresh for each test.
class ResourceWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        // Signal spies read the announced scenes.
        qRegisterMetaType<Ple::Emitter*>();
        env = std::make_unique<ResourceWindowFixture>(withProjectWindow());
    }
    // Whether the project has its project window, as in the program.
    virtual bool withProjectWindow() const { return false; }
    void TearDown() override { env.reset(); }

    Ple::ResourceWnd& wnd() const { return env->resourceWnd(); }
    Ple::System& system() const
    {
        Ple::System* opened = wnd().openedSystem();
        if (!opened) {
            throw std::runtime_error("no effect is open");
        }
        return *opened;
    }
    Ple::Sw::Tree& tree() const { return *system().tree(); }
    // The emitters of the rows as the tree shows them, top down; the footer row is the last.
    std::vector<Uuid> rowIds() const
    {
        std::vector<Uuid> ids;
        for (int i = 0; i < tree().topLevelItemCount(); ++i) {
            if (const boost::optional<Uuid> id = tree().emitterOf(tree().topLevelItem(i))) {
                ids.push_back(*id);
            } else {
                EXPECT_EQ(tree().topLevelItem(i), tree().footerItem());
                EXPECT_EQ(i + 1, tree().topLevelItemCount()) << "the footer row is the last";
            }
        }
        EXPECT_EQ(ids.size(), tree().rows().size());
        return ids;
    }
    // The scene the scheme view shows; null when none.
    Ple::Emitter* shownScene() const
    {
        const Ple::EditableEmitter* editable = env->schemeView().editableEmitter();
        return editable ? editable->scene().get() : nullptr;
    }
    // The enabled entries of the "Effect" menu joined by "|"; "disabled" while the menu is.
    std::string enabledMenuEntries() const
    {
        if (!wnd().menu()->isEnabled()) {
            return "disabled";
        }
        QStringList texts;
        for (const QAction* action : wnd().menu()->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                texts << action->text();
            }
        }
        return texts.join(QLatin1Char('|')).toStdString();
    }
    void select(const Uuid& id) const
    {
        tree().clearSelection();
        tree().itemOf(id)->setSelected(true);
        processEvents();
    }

    std::unique_ptr<ResourceWindowFixture> env;
};

} // namespace RwTest
