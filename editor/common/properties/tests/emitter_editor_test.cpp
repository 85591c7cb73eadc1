/*
 * Checks how the emitter rows of the properties panel follow the emitter, the effect's overriding
 * modes and the renderer setting. Each test changes the model directly or edits a row through its
 * property manager, then compares the panel with the model. Direct model changes need an update
 * pass or a reshow before the rows are read, while row edits, undo and redo are expected to
 * refresh the panel by themselves. Emitters and systems are fetched anew for each check, because
 * undo puts new objects in their place.
 */
#include "editors_fixture.h"

#include "common/accessors/emitter_accessor.h"
#include "common/documents/project.h"
#include "common/properties/editors/emitter_editor.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"

#include <limits>

namespace {

using EditorsTesting::EditorsTest;
using Plm::ParticlesSorting;
using Plm::SystemBlending;
using Plm::SystemSorting;

constexpr int Gpu33Renderer = 1;

// Works on an effect "fx" with two emitters: the first is behind editor and emitter(), the second
// serves the tests that remove an emitter or switch between two.
class EmitterEditorTest : public EditorsTest {
protected:
    void SetUp() override
    {
        // The base makes the project window and the owner, which the next two lines use.
        EditorsTest::SetUp();
        effect = env->addEffect("fx", 2);
        editor = makeEditor(0);
    }

    Ple::Es::Editor* makeEditor(int index)
    {
        // The editor gets an accessor made from the handler and the emitter's id, not a pointer to
        // the emitter, so it can still find the emitter after undo has replaced it. The owner
        // deletes the editor.
        return new Ple::Es::Editor(
            owner.get(), &env->mainWnd(), &env->project(),
            Ple::EmitterAccessor::create(env->handler(effect), env->emitterIds(effect).at(static_cast<size_t>(index))));
    }
    // Looks the emitter up at each call; a reference kept across an undo or redo would point to
    // the replaced object.
    Plm::Emitter& emitter() const { return env->emitter(effect, 0); }
    Plm::System& system() const { return env->system(effect); }
    // As a click on the emitter's row does it.
    void show(Ple::Es::Editor* e = nullptr)
    {
        env->mainWnd().setCurrentObjectPropsEditor(e ? e : editor);
        env->mainWnd().updateAllWindows();
    }
    void reshow()
    {
        // Clearing the current editor first makes the panel take the same editor as a new object,
        // rather than be handed the one it already has.
        env->mainWnd().setCurrentObjectPropsEditor(nullptr);
        show();
    }
    // Sets the value through the manager, so the change runs the editor's handlers as an edit in
    // the row would. The index is a position in the row's list of names, and the row must exist.
    void choose(const QString& path, int index) { browser().enumManager()->setValue(row(path), index); }
    int shownIndex(const QString& path) const { return browser().enumManager()->value(row(path)); }
    bool shownBool(const QString& path) const { return browser().boolManager()->value(row(path)); }

    boost::filesystem::path effect;
    Ple::Es::Editor* editor = nullptr;
};

TEST_F(EmitterEditorTest, ShowsFiveRowsWithMaxAgeOnlyUnderAgeSorting)
{
    // With per-emitter sorting the effect leaves the choice to the emitter, so the row can be
    // edited.
    system().setSortingOverride(SystemSorting::PerEmitter);
    show();
    EXPECT_EQ(topNames(), QStringList({"Standalone", "Max. num. particles", "Sorting", "Blending", "Propagate blending"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Sorting")),
              QStringList({"None", "Older first", "Younger first", "Depth correct"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Blending")), QStringList({"Normal", "Add", "Multiply"}));
    EXPECT_EQ(browser().intManager()->maximum(row("Max. num. particles")), 1000000);
    EXPECT_EQ(row("Max. num. particles")->descriptionToolTip(), "<p>Maximum number of particles in one instance of emitter.");
    EXPECT_EQ(row("Standalone")->descriptionToolTip(),
              "<p>If standalone, in addition to attached \t\t\tinstances (if any), one instance of the emitter will "
              "work in the zero \t\t\tpoint of the effect. It is default behaviour. \t\t\t<p>Otherwise, only attached "
              "instances of emitter will work.");

    // The emitter's own sorting decides, one row at most.
    const std::pair<int, bool> steps[] = {{1, true}, {2, true}, {3, false}, {0, false}, {2, true}};
    // Indexes 1 and 2 are the two age orders and bring the child row; 3 and 0 remove it. The last
    // step goes back to 2 because the checks after the loop need the child row.
    for (const auto& [index, withMaxAge] : steps) {
        choose("Sorting", index);
        EXPECT_EQ(static_cast<int>(emitter().sorting()), index);
        EXPECT_EQ(childNames("Sorting"), withMaxAge ? QStringList({"Max age (sec)"}) : QStringList()) << index;
    }
    // Compared with the float 0.01f, since widening it to double doesn't give the same number as
    // the literal 0.01.
    EXPECT_EQ(browser().doubleManager()->minimum(row("Sorting/Max age (sec)")), 0.01f);
    // 3.5 is exact in both float and double, so the equality check below can't fail on rounding.
    browser().doubleManager()->setValue(row("Sorting/Max age (sec)"), 3.5);
    EXPECT_EQ(emitter().maxAgeSorting(), 3.5f);

    // Present also while the effect's sorting greys the row out.
    system().setSortingOverride(SystemSorting::None);
    reshow();
    EXPECT_FALSE(row("Sorting")->isEnabled());
    EXPECT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
}

// One effect mode and what the row must then show: effectMode is cast to the effect's enumeration,
// while shown is an index in the row's own list. The two number their entries differently.
struct ModeCase {
    const char* name;
    int effectMode;
    bool enabled;
    int shown;
};

TEST_F(EmitterEditorTest, SortingAndBlendingShowWhatTheEffectDecidesWithoutWriting)
{
    // OlderFirst is index 1 in the row, unlike the 0 and 3 that the effect forces, so a row
    // showing the wrong source is noticed.
    emitter().setSorting(ParticlesSorting::OlderFirst);
    emitter().setMaterial(Ps::EnumMaterial::Multiply);
    const ModeCase sortings[] = {
        {"none", 0, false, 0}, {"depth correct", 1, false, 3}, {"per emitter", 2, true, 1}};
    for (const ModeCase& c : sortings) {
        SCOPED_TRACE(c.name);
        // For example, effect mode 1 (depth correct) must grey the row out and show index 3, while
        // mode 2 leaves it enabled with the emitter's own index 1.
        system().setSortingOverride(static_cast<SystemSorting>(c.effectMode));
        reshow();
        EXPECT_EQ(row("Sorting")->isEnabled(), c.enabled);
        EXPECT_EQ(shownIndex("Sorting"), c.shown);
        EXPECT_EQ(emitter().sorting(), ParticlesSorting::OlderFirst) << "nothing written";
    }
    // Multiply is index 2 in the row, so again the forced modes (0 and 1) differ from the
    // emitter's own value, which shows only under per-emitter blending.
    const ModeCase blendings[] = {{"normal", 0, false, 0}, {"add", 1, false, 1}, {"per emitter", 3, true, 2}};
    for (const ModeCase& c : blendings) {
        SCOPED_TRACE(c.name);
        system().setBlendingOverride(static_cast<SystemBlending>(c.effectMode));
        reshow();
        EXPECT_EQ(row("Blending")->isEnabled(), c.enabled);
        EXPECT_EQ(shownIndex("Blending"), c.shown);
        EXPECT_EQ(emitter().materialValue(), Ps::EnumMaterial::Multiply) << "nothing written";
        // Fails only for a row marked as modified while the emitter has no override, which would
        // present the effect's choice as the emitter's.
        EXPECT_FALSE(row("Blending")->isModified() && !emitter().materialProp().hasOverride());
    }
}

TEST_F(EmitterEditorTest, PropagateBlendingFollowsTheEffectOrTheGpuRule)
{
    // Starts unticked, so that the false shown under Normal blending and the enabled state under
    // the GPU renderer both have a known base.
    emitter().setPropagateBlending(false);
    system().setBlendingOverride(SystemBlending::Normal);
    reshow();
    EXPECT_FALSE(row("Propagate blending")->isEnabled());
    EXPECT_FALSE(shownBool("Propagate blending"));
    system().setBlendingOverride(SystemBlending::PerEmitter);
    reshow();
    EXPECT_TRUE(row("Propagate blending")->isEnabled());

    // The GPU renderer: enabled while unticked, whatever the effect's blending.
    env->project().projectModel()->settings().setRendererType(Gpu33Renderer);
    // The same blending disabled the row at the start of the test, so only the renderer can
    // account for its being enabled now.
    system().setBlendingOverride(SystemBlending::Normal);
    reshow();
    EXPECT_TRUE(row("Propagate blending")->isEnabled());
    // No update pass follows: the edit's own handler has to disable the row. Its value must stay
    // ticked, as the model now holds true.
    browser().boolManager()->setValue(row("Propagate blending"), true);
    EXPECT_TRUE(emitter().propagateBlendingToAttached());
    EXPECT_FALSE(row("Propagate blending")->isEnabled()) << "disabled at once";
    EXPECT_TRUE(shownBool("Propagate blending"));
}

TEST_F(EmitterEditorTest, EnablingRowsWritesNothing)
{
    system().setSortingOverride(SystemSorting::PerEmitter);
    system().setBlendingOverride(SystemBlending::PerEmitter);
    env->project().pushHistoryState(effect);
    show();
    // Taken after the rows were built, so it covers only the effect's change and the update pass
    // that follows.
    const boost::uuids::uuid revision = system().deepRevision();
    system().setSortingOverride(SystemSorting::None);
    // An update pass without a reshow, so the rows already there have to pick up the effect's new
    // mode.
    env->mainWnd().updateAllWindows();
    EXPECT_FALSE(row("Sorting")->isEnabled()) << "the effect's change reached the rows";
    EXPECT_FALSE(emitter().sortingProp().hasOverride());
    EXPECT_FALSE(emitter().materialProp().hasOverride());
    EXPECT_FALSE(emitter().propagateBlendingProp().hasOverride());
    // The effect's own override changes the deep revision, so an equal revision can't be the proof
    // that no emitter was written; the override checks above are.
    EXPECT_NE(system().deepRevision(), revision);
}

TEST_F(EmitterEditorTest, AGoneEmitterStillBecomesCurrentWithoutRows)
{
    // The id is read while the emitter still exists, as the removal below needs it.
    const boost::uuids::uuid id = env->emitterIds(effect).at(1);
    // Made before the removal: afterwards the effect has one emitter and asking for index 1 would
    // throw.
    auto* gone = makeEditor(1);
    system().removeResource(id);
    // The editor's accessor now names an id that the effect no longer has. The editor must still
    // become current, with an empty sheet.
    show(gone);
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), gone);
    EXPECT_TRUE(browser().properties().isEmpty());
}

TEST_F(EmitterEditorTest, RevertsClearOverridesAndRunTheHandlers)
{
    system().setSortingOverride(SystemSorting::PerEmitter);
    // Both overrides are set before the rows are built, so each row starts with something to
    // revert.
    emitter().setMaxNumParticles(500u);
    emitter().setSorting(ParticlesSorting::YoungerFirst);
    show();
    ASSERT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")), 500);

    // Calls the icon handler directly with the row's property, in place of a mouse click on the
    // icon.
    editor->onPropertyIconClicked(row("Max. num. particles"));
    EXPECT_FALSE(emitter().maxNumParticlesProp().hasOverride());
    // Without the override the getter gives the default, and the row must show that instead of
    // 500.
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")),
              static_cast<int>(emitter().maxNumParticles()));
    // Reverting to None must also drop the max age row, which shows that a revert runs the same
    // follow-up as choosing a value.
    editor->onPropertyIconClicked(row("Sorting"));
    EXPECT_EQ(emitter().sorting(), ParticlesSorting::None);
    EXPECT_TRUE(childNames("Sorting").isEmpty());
}

// Undo and redo read the effect with its emitters into new objects.
TEST_F(EmitterEditorTest, UndoAndRedoReplaceTheEmitterUnderTheRows)
{
    system().setSortingOverride(SystemSorting::PerEmitter);
    // The state that undo returns to. It already holds the per-emitter sorting, so the Sorting row
    // stays under the emitter's control after the undo.
    env->project().pushHistoryState(effect);
    show();
    browser().intManager()->setValue(row("Max. num. particles"), 1234);
    choose("Sorting", 1);
    // Both edits go into one history state, so a single undo takes back the number and the sorting
    // together.
    env->project().pushHistoryState(effect);
    // Kept only to compare addresses; it must not be dereferenced after the undo.
    const Plm::Emitter* edited = &emitter();
    ASSERT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));

    // No update pass is called here: the project's own pass after the undo has to reach the panel.
    env->project().undo(effect);
    ASSERT_NE(&emitter(), edited);
    EXPECT_NE(browser().intManager()->value(row("Max. num. particles")), 1234);
    EXPECT_EQ(shownIndex("Sorting"), 0);
    EXPECT_TRUE(childNames("Sorting").isEmpty()) << "rebuilt after the undo";

    env->project().redo(effect);
    // The redo brings back both edits, and with the sorting at index 1 the max age row returns.
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")), 1234);
    EXPECT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
    browser().doubleManager()->setValue(row("Sorting/Max age (sec)"), 7.0);
    EXPECT_EQ(emitter().maxAgeSorting(), 7.0f) << "written into the emitter that is there now";

    // The effect's own modes undone: the dependent rows follow.
    system().setSortingOverride(SystemSorting::DepthCorrect);
    // The direct change above pushes no history state, so the test runs the update pass itself.
    // The emitter still holds index 1 from the redo, but the row must show the effect's 3.
    env->mainWnd().updateAllWindows();
    EXPECT_FALSE(row("Sorting")->isEnabled());
    EXPECT_EQ(shownIndex("Sorting"), 3);
}

TEST_F(EmitterEditorTest, ClickingFromEmitterToEmitterShowsEach)
{
    auto* second = makeEditor(1);
    // A distinct number, so the row tells which emitter is shown.
    env->emitter(effect, 1).setMaxNumParticles(42u);
    show();
    EXPECT_EQ(browser().object(), editor);
    show(second);
    EXPECT_EQ(browser().object(), second);
    // Showing the second editor must end the first one's editing, or both would be tied to the
    // same panel.
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")), 42);
    // The edit must reach only the emitter shown: the second turns false while the first stays
    // standalone.
    browser().boolManager()->setValue(row("Standalone"), false);
    EXPECT_FALSE(env->emitter(effect, 1).isStandalone());
    EXPECT_TRUE(emitter().isStandalone());
}

} // namespace
