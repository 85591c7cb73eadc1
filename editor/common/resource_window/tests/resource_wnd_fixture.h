#pragma once

#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/testing/resource_window_testing.h"
#include "common/resource_window/tree.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace RwTest {

using Uuid = boost::uuids::uuid;

// The main window with the "Emitters" window over a real project, made afresh for each test.
class ResourceWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        env = std::make_unique<ResourceWindowFixture>();
    }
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
    std::vector<Uuid> rowIds() const
    {
        std::vector<Uuid> ids;
        for (const Ple::Sw::Tree::Row& row : tree().rows()) {
            ids.push_back(row.id);
        }
        return ids;
    }
    // The scene the scheme view shows; null when none.
    Ple::Emitter* shownScene() const
    {
        const Ple::EditableEmitter* editable = env->schemeView().editableEmitter();
        return editable ? editable->scene().get() : nullptr;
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
