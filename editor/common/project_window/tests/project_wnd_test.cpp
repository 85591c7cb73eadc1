// The project window: the model attached on first use, the progress bar, the active resource.
#include "common/project_window/project_wnd.h"

#include "common/documents/testing/documents_fixture.h"
#include "common/project_window/testing/project_window_testing.h"
#include "common/project_window/tree.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/thin_progress_bar.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>


namespace fs = boost::filesystem;
using namespace DocumentsTesting;
using ProjectWindowTesting::WndFixture;

namespace {

TEST(ProjectWnd, ATreeIsBuiltOnlyWhenTheWindowIsShownOrAskedForIt)
{
    WndFixture f;
    f.fixture.addEffect("fx");
    // Reading or closing the active resource needs no tree.
    EXPECT_FALSE(f.wnd->activeResource());
    // With nothing active there is nothing to close, so this call must leave the model unattached
    // and the tree at zero items.
    f.wnd->closeAllResources();
    EXPECT_FALSE(f.wnd->isModelAttached());
    EXPECT_EQ(f.wnd->tree()->topLevelItemCount(), 0);

    StartupTimer::instance().start();
    f.wnd->show();
    EXPECT_TRUE(f.wnd->isModelAttached());
    std::vector<std::string> marks;
    for (const auto& mark : StartupTimer::instance().marks()) {
        marks.push_back(mark.name);
    }
    // The names are compared whole, so the four leading spaces count as part of each mark.
    EXPECT_NE(std::find(marks.begin(), marks.end(), "    ProjectWnd::showEvent start"), marks.end());
    EXPECT_NE(std::find(marks.begin(), marks.end(), "    ProjectWnd::showEvent done"), marks.end());
    // The model is attached as soon as show() returns, but rows may still be loading. The event
    // loop has to run until isLoading() turns false before the rows can be counted.
    EXPECT_TRUE(processEventsUntil([&f] { return !f.wnd->tree()->isLoading(); }));
    EXPECT_EQ(f.wnd->tree()->resourceRows().size(), 1u);

    // Detached, the next operation builds the tree anew.
    f.wnd->detachModel();
    EXPECT_FALSE(f.wnd->isModelAttached());
    EXPECT_EQ(f.wnd->tree()->topLevelItemCount(), 0);
    f.wnd->scrollToResource(f.fixture.root);
    EXPECT_TRUE(f.wnd->isModelAttached());
    EXPECT_EQ(f.wnd->tree()->topLevelItemCount(), 1);
}

TEST(ProjectWnd, TheActiveResourceIsAnnouncedOnceAndOnlyForEffectsAndEmitters)
{
    WndFixture f;
    const fs::path fx = f.fixture.addEffect("fx");
    const fs::path other = f.fixture.addEffect("other");

    f.wnd->activateResource(fx);
    EXPECT_EQ(f.activated, std::vector<fs::path>{fx});
    EXPECT_TRUE(f.wnd->isActiveResource(fx));
    EXPECT_TRUE(f.wnd->isModelAttached());
    // The active path again, and a path without a handler: nothing.
    f.wnd->activateResource(fx);
    // The unknown path must leave fx active as well as stay unannounced, hence the check of
    // activeResource() below.
    f.wnd->activateResource(f.fixture.root / "nowhere.cved");
    EXPECT_EQ(f.activated.size(), 1u);
    EXPECT_EQ(f.wnd->activeResource(), fx);

    f.wnd->activateResource(other);
    EXPECT_EQ(f.activated, (std::vector<fs::path>{fx, other}));
    f.wnd->closeAllResources();
    // A count of 1 here also covers the switch from fx to other: had that been announced as a
    // closing, the count would be 2.
    EXPECT_EQ(f.closed, 1);
    EXPECT_FALSE(f.wnd->activeResource());
    f.wnd->closeAllResources();
    EXPECT_EQ(f.closed, 1);

    // Detaching never announces.
    f.wnd->activateResource(fx);
    f.wnd->detachModel();
    EXPECT_FALSE(f.wnd->activeResource());
    EXPECT_EQ(f.closed, 1);
}

TEST(ProjectWnd, AStandAloneBlockBecomesActiveSilentlyAndAVanishedOneIsDropped)
{
    WndFixture f;
    Plm::Project& model = *f.fixture.project->projectModel();
    std::unique_ptr<Plm::ProjectResource> resource =
        std::make_unique<Plm::ProjectResourceBlock>(std::make_unique<PlmTest::TestFunc>());
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource("blk", resource);
    // The handler is dereferenced below, so a null one has to end the test here.
    ASSERT_TRUE(handler);
    model.afterTreeChange();
    const fs::path block = handler->path();

    f.wnd->activateResource(block);
    EXPECT_TRUE(f.activated.empty());
    EXPECT_EQ(f.wnd->activeResource(), block);
    f.wnd->closeAllResources();
    // Only the activation of a block is silent; closing it is counted like any other.
    EXPECT_EQ(f.closed, 1);

    const fs::path fx = f.fixture.addEffect("fx");
    f.wnd->activateResource(fx);
    fs::remove(fx);
    // The file is removed behind the model's back, so the model rescans first and the window then
    // refreshes from the updated model. The count staying at 1 shows that dropping a vanished
    // resource isn't announced as a closing.
    model.rescan();
    f.wnd->refresh();
    EXPECT_FALSE(f.wnd->activeResource());
    EXPECT_EQ(f.closed, 1);
    EXPECT_FALSE(f.wnd->tree()->rowWidget(fx));
}

TEST(ProjectWnd, TheProgressBarShowsWhileTheTreeIsBuiltAndIgnoresAnEmptyTotal)
{
    WndFixture f;
    for (int i = 0; i < 6; ++i) {
        f.fixture.addEffect("fx" + std::to_string(i));
    }
    std::vector<float> shown;
    // Qt runs directly connected slots in the order of connection. The lambda reads the bar, so
    // the bar's own update has to come first for the last entry to be 1.0.
    QObject::connect(f.wnd->tree(), &Ple::Pw::Tree::progressiveLoadingProgress, [&f, &shown](size_t, size_t) {
        shown.push_back(f.wnd->progressBar()->progress());
    });
    f.wnd->show();
    EXPECT_TRUE(f.wnd->progressBar()->isVisible());
    // Part of the load is done inside show() itself: the bar stands at 2 of 7 before the event
    // loop runs. The total is one more than the six effects.
    EXPECT_FLOAT_EQ(f.wnd->progressBar()->progress(), 2.0f / 7.0f);
    EXPECT_TRUE(processEventsUntil([&f] { return !f.wnd->tree()->isLoading(); }));
    EXPECT_FALSE(f.wnd->progressBar()->isVisible());
    // The size is asserted because back() on an empty vector is undefined.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_FLOAT_EQ(shown.back(), 1.0f);

    // Dividing 0 by 0 would give NaN, so the bar must keep its last value, 1.0. This signal also
    // reaches the lambda and adds a fifth entry, so the count of four is checked beforehand.
    Q_EMIT f.wnd->tree()->progressiveLoadingProgress(0, 0);
    EXPECT_FLOAT_EQ(f.wnd->progressBar()->progress(), 1.0f);
}

} // namespace
