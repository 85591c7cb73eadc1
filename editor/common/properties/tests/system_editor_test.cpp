/*
 * Exercises the editor of an effect's system settings inside a main window: rows are changed
 * through the browser's managers, and the effect, the rows shown and the posted notices are
 * compared. The fixture adds an effect and creates its editor, but the rows exist only after
 * show() has made it the current one. Undo, redo and the removal of the effect replace or take
 * away the model under the open rows, so system() is looked up again at every use.
 */
#include "editors_fixture.h"

#include "common/documents/project.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/properties/editors/system_editor.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <limits>

namespace {

using EditorsTesting::EditorsTest;
using Plm::SystemBlending;
using Plm::SystemSorting;

// Compared with the posted text as a whole, so a change of wording in the editor has to be
// repeated here.
const QString BlendingNotice = QStringLiteral("Per-emitter blending will use per-emitter draw calls with sorted rendering.");

class SystemEditorTest : public EditorsTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the lines below already use its environment and
        // owner.
        EditorsTest::SetUp();
        effect = env->addEffect("fx", 1);
        editor = new Ple::SystemEditor(owner.get(), &env->mainWnd(), &env->project(), env->handler(effect).get());
    }

    // Asks the environment on every call. A reference kept across an undo or redo would still mean
    // the object from before it.
    Plm::System& system() const { return env->system(effect); }
    // As a click on the effect's item does it.
    void show()
    {
        // Starts the editor, which builds its rows; the update pass after it lets the windows
        // catch up.
        env->mainWnd().setCurrentObjectPropsEditor(editor);
        env->mainWnd().updateAllWindows();
    }
    // The user's edits, as the value editors hand them to the managers.
    void setBool(const QString& path, bool value) { browser().boolManager()->setValue(row(path), value); }
    void setDouble(const QString& path, double value) { browser().doubleManager()->setValue(row(path), value); }
    void setInt(const QString& path, int value) { browser().intManager()->setValue(row(path), value); }
    // Takes the position in the list of names, so 3 in "Blending" stands for "Per emitter".
    void choose(const QString& path, int index) { browser().enumManager()->setValue(row(path), index); }
    int shownIndex(const QString& path) const { return browser().enumManager()->value(row(path)); }
    double shownDouble(const QString& path) const { return browser().doubleManager()->value(row(path)); }

    // The notices posted so far, newest first.
    QStringList notices() const
    {
        // The cast gives null if the window has another kind of notifier; the loop condition then
        // ends at once and the list stays empty.
        auto* notifier = dynamic_cast<Ple::Notifier*>(env->mainWnd().notifier());
        QStringList texts;
        for (int i = 0; notifier && i < notifier->history()->count(); ++i) {
            texts.append(notifier->history()->entry(i).text);
        }
        return texts;
    }

    boost::filesystem::path effect;
    Ple::SystemEditor* editor = nullptr;
};

TEST_F(SystemEditorTest, ShowsSixRowsInOrderWithTheirDescriptions)
{
    show();
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), editor);
    EXPECT_EQ(browser().object(), editor);
    // Compares the order as well as the names. The conditional rows are children, so they do not
    // appear in this list.
    EXPECT_EQ(topNames(), QStringList({"Fixed update FPS", "Seed type", "Presim. time", "Presim. FPS", "Sorting", "Blending"}));
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty()) << "the fixed rate is off";
    EXPECT_TRUE(childNames("Seed type").isEmpty()) << "the seed is random";
    EXPECT_EQ(row("Seed type")->descriptionToolTip(),
              "<p>Type of the random generator used for the effect. \t\t\t<p>'Fixed' produces the same effect every "
              "time it started (or reset). \t\t\t<p>'Random' makes random effects every time.");
    EXPECT_EQ(row("Fixed update FPS")->descriptionToolTip(), "Whether frame time is fixed or not for updating the effect.");
    EXPECT_EQ(row("Blending")->descriptionToolTip(),
              "<p>Blending mode for all emitters in the effect.<p>'Per emitter' - each emitter controls its own "
              "blending. When using sorted rendering, 'Per emitter' enables per-emitter draw calls.");
    EXPECT_EQ(browser().enumManager()->enumNames(row("Sorting")), QStringList({"None", "Depth correct", "Per emitter"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Blending")),
              QStringList({"Normal", "Add", "Multiply", "Per emitter"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Seed type")), QStringList({"Fixed", "Random"}));
    // The limit is a float widened to double, about 0.10000000149, so comparing it with the double
    // 0.1 would fail.
    EXPECT_EQ(browser().doubleManager()->minimum(row("Presim. FPS")), 0.1f);
    EXPECT_EQ(browser().doubleManager()->maximum(row("Presim. time")), std::numeric_limits<float>::max());
}

TEST_F(SystemEditorTest, ConditionalRowsFollowTheirModes)
{
    // The seed is stored while the type is still random. It has no row yet and must turn up as 77
    // once the type is switched to fixed.
    system().setFixedSeedOverride(77u);
    show();

    setBool("Fixed update FPS", true);
    EXPECT_TRUE(system().isFixedFps());
    EXPECT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."}));
    // Looked up only after the mode was switched on and used before it is switched off again, as
    // the child exists only in between.
    QtProperty* fps = row("Fixed update FPS/Frames per sec.");
    EXPECT_EQ(browser().doubleManager()->minimum(fps), 0.01f);
    EXPECT_EQ(browser().doubleManager()->maximum(fps), 1000.0);
    EXPECT_EQ(browser().doubleManager()->decimals(fps), 6);
    setBool("Fixed update FPS", false);
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty());
    // Switching off and on again must leave one child, so the handler has to remove the old row
    // before it can add another.
    setBool("Fixed update FPS", true);
    EXPECT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."})) << "one child, not two";

    choose("Seed type", 0);
    EXPECT_EQ(system().seedType(), Ps::EnumSystemSeedType::Fixed);
    EXPECT_EQ(childNames("Seed type"), QStringList({"Seed"}));
    EXPECT_EQ(browser().intManager()->value(row("Seed type/Seed")), 77);
    // The seed is unsigned in the effect but edited through the int manager, so the row ends at
    // the largest int.
    EXPECT_EQ(browser().intManager()->maximum(row("Seed type/Seed")), 2147483647);
    setInt("Seed type/Seed", 2147483647);
    EXPECT_EQ(system().fixedSeed(), 2147483647u);
    choose("Seed type", 1);
    EXPECT_TRUE(childNames("Seed type").isEmpty());

    EXPECT_EQ(topNames(), QStringList({"Fixed update FPS", "Seed type", "Presim. time", "Presim. FPS", "Sorting", "Blending"}));
}

// Sorting steps with the blending at the start, and whether each step posts the notice.
struct NoticeCase {
    const char* name;
    SystemSorting initialSorting;
    SystemBlending blending;
    std::vector<std::pair<int, bool>> sortingSteps;
};

TEST_F(SystemEditorTest, SortedRenderingMeetingPerEmitterBlendingIsNoticedOnce)
{
    // In the first case sorting goes from 0 to 1 and posts, from 1 to 2 is sorted already and
    // stays silent, returns to 0 silently, and posts again on the next step to 1. The last case
    // starts sorted, so its first step posts nothing.
    const NoticeCase cases[] = {
        {"per-emitter blending", SystemSorting::None, SystemBlending::PerEmitter,
         {{1, true}, {2, false}, {0, false}, {1, true}}},
        {"normal blending", SystemSorting::None, SystemBlending::Normal, {{1, false}, {2, false}}},
        {"already sorted when shown", SystemSorting::DepthCorrect, SystemBlending::PerEmitter, {{2, false}}},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are put into the effect directly, past the rows, so this setup does not run
        // the sorting handler.
        system().setSortingOverride(c.initialSorting);
        system().setBlendingOverride(c.blending);
        // Taking the editor out first makes show() start it again, so that it picks up the case's
        // sorting as its starting point.
        env->mainWnd().setCurrentObjectPropsEditor(nullptr);
        show();
        for (const auto& [index, posts] : c.sortingSteps) {
            // The history keeps growing over all the cases, so only the difference made by one
            // step is compared.
            const int before = notices().size();
            choose("Sorting", index);
            EXPECT_EQ(static_cast<int>(system().sorting()), index);
            EXPECT_EQ(notices().size(), before + (posts ? 1 : 0)) << "to " << index;
            if (posts) {
                EXPECT_EQ(notices().front(), BlendingNotice);
            }
        }
    }
    // Blending turned to "Per emitter" while sorted: nothing.
    const int before = notices().size();
    choose("Blending", 3);
    EXPECT_EQ(system().blending(), SystemBlending::PerEmitter);
    EXPECT_EQ(notices().size(), before);
}

TEST_F(SystemEditorTest, RefusesToStartWithoutALoadedEffect)
{
    // A working editor is shown first, so that the empty panel at the end can only come from the
    // refused start.
    env->mainWnd().setCurrentObjectPropsEditor(editor);
    ASSERT_EQ(browser().object(), editor);

    const boost::filesystem::path other = env->addEffect("unloaded");
    // Releasing the resource unloads the effect, although its handler can still be obtained; the
    // check after it makes sure of this precondition.
    env->project().releaseResource(other);
    ASSERT_FALSE(env->handler(other)->isLoaded());
    auto* unloaded = new Ple::SystemEditor(owner.get(), &env->mainWnd(), &env->project(), env->handler(other).get());
    env->mainWnd().setCurrentObjectPropsEditor(unloaded);
    // The refused editor does not become current, and the earlier one is not put back: the panel
    // ends up empty.
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), nullptr);
    EXPECT_EQ(browser().object(), nullptr);
    EXPECT_TRUE(browser().properties().isEmpty());
}

TEST_F(SystemEditorTest, RevertClearsTheOverrideAndRunsTheRowsHandler)
{
    // Both overrides are set before the rows are built, so they start out marked, with the child
    // row in place.
    system().setPresimTimeOverride(2.5f);
    system().setFixedFpsOverride(true);
    show();
    ASSERT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."}));
    EXPECT_TRUE(row("Presim. time")->isModified());

    // Calls the editor's slot directly instead of clicking the icon. The default presimulation
    // time of 0 takes the place of 2.5.
    editor->onPropertyIconClicked(row("Presim. time"));
    EXPECT_FALSE(system().presimTimeProp().hasOverride());
    EXPECT_EQ(shownDouble("Presim. time"), 0.0);
    EXPECT_FALSE(row("Presim. time")->isModified());

    // Without the override the mode falls back to off. The child row disappears only if the revert
    // also runs the handler of the row.
    editor->onPropertyIconClicked(row("Fixed update FPS"));
    EXPECT_FALSE(system().isFixedFps());
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty());
}

// Undo and redo read the effect into new objects: the rows follow them and write into them.
TEST_F(SystemEditorTest, UndoAndRedoReplaceTheEffectUnderTheRows)
{
    show();
    Ple::Project& project = env->project();
    setDouble("Presim. time", 3.0);
    setBool("Fixed update FPS", true);
    choose("Sorting", 1);
    // Records the three edits as one history state, so a single undo takes all of them back.
    project.pushHistoryState(effect);
    // Kept only to compare addresses; it must not be dereferenced after the undo.
    const Plm::System* edited = &system();

    project.undo(effect);
    ASSERT_NE(&system(), edited) << "the effect was read anew";
    EXPECT_EQ(system().presimTime(), 0.0f);
    EXPECT_EQ(shownDouble("Presim. time"), 0.0) << "re-read through the update pass";
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty()) << "the child follows the mode";
    EXPECT_EQ(shownIndex("Sorting"), 0);

    project.redo(effect);
    EXPECT_EQ(shownDouble("Presim. time"), 3.0);
    EXPECT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."}));
    EXPECT_EQ(shownIndex("Sorting"), 1);

    // An edit after the undo reaches the effect that is there now.
    project.undo(effect);
    // The rows were built for an effect object that has since been replaced, so the edit must find
    // the present one and not a remembered pointer. The time of 0 shows that nothing undone came
    // back with it.
    setDouble("Presim. FPS", 25.0);
    EXPECT_EQ(system().presimFps(), 25.0f);
    EXPECT_EQ(system().presimTime(), 0.0f);
}

TEST_F(SystemEditorTest, UndoToUnsortedLetsTheNextSortingNotice)
{
    system().setBlendingOverride(SystemBlending::PerEmitter);
    // The blending gets a state of its own, so the undo below takes back only the sorting.
    env->project().pushHistoryState(effect);
    show();
    choose("Sorting", 1);
    env->project().pushHistoryState(effect);
    // Counted after the first notice was posted, so the check at the end sees only the second one.
    const int before = notices().size();
    // The undo sets sorting back to none without going through the row. If the editor still
    // remembered the effect as sorted, the next step to 1 would post nothing.
    env->project().undo(effect);
    ASSERT_EQ(system().sorting(), SystemSorting::None);
    choose("Sorting", 1);
    EXPECT_EQ(notices().size(), before + 1);
}

TEST_F(SystemEditorTest, AGoneEffectLeavesThePanel)
{
    system().setPresimTimeOverride(1.5f);
    show();
    // Removes the effect from the project model while its editor is open, without telling the
    // editor.
    env->project().projectModel()->remove(effect);
    EXPECT_FALSE(editor->isValid());
    EXPECT_EQ(editor->objectRevision(), boost::none);
    // The rows keep the values last read.
    editor->updateProperties();
    EXPECT_EQ(shownDouble("Presim. time"), 1.5);

    // The update pass is what finds the editor no longer valid and takes it out of the browser
    // along with its rows.
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(browser().object(), nullptr);
    EXPECT_TRUE(browser().properties().isEmpty());
}

} // namespace
