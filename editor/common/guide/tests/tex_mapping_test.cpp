// The Texture Grid section: the group's check box switches to a grid of frames, whose size and
// frame index the group then shows; a reflected emitter cannot switch and marks its own counts.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"
#include "ui_texgrid.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/sections/tex_mapping.h"
#include "common/guide/sections/tex_mapping_grid.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/guide/sections/tex_mapping.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>

namespace GuideTest {

namespace {

using TexMappingModel = Plm::Eg::TexMapping;

// The tests tick the group or edit the grid's boxes and compare model, page and log. The grid's
// page and the grid's model exist only in grid mode, so grid() and gridForm() may be called only
// after a switch to it: the first casts the current mapping, the second dereferences the page.
class TexMappingSection : public GuideFixture {
protected:
    Ple::Eg::TexMapping& section() const
    {
        return controllerOf<Ple::Eg::TexMapping, Plm::Eg::TexMapping>(Ple::Eg::SectionId::TexMapping);
    }
    TexMappingModel& model() const { return *guide().texMapping(); }
    Plm::Eg::TexMappingGrid& grid() const { return dynamic_cast<Plm::Eg::TexMappingGrid&>(*model().current()); }
    Ui_EmitterGuide_Texgrid& gridForm() const { return section().grid()->form(); }
};

} // namespace

TEST_F(TexMappingSection, TickingTheGroupSwitchesToTheGridAndTheRefreshShowsIt)
{
    EXPECT_TRUE(form().textureGrid->isCheckable());
    EXPECT_FALSE(form().textureGrid->isChecked());
    EXPECT_FALSE(form().textureGridContent->isVisibleTo(panel.get()));
    // Without a grid there is no page at all, not merely a hidden one.
    EXPECT_EQ(section().grid(), nullptr);

    // Setting the check mark sends the same signal as the user's tick, so the section takes it for
    // an edit.
    form().textureGrid->setChecked(true);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(model().mode(), TexMappingModel::Grid);
    ASSERT_NE(section().grid(), nullptr);
    // The page must be bound to the very object in the model, so the addresses are compared.
    EXPECT_EQ(section().grid()->model(), &grid());
    EXPECT_TRUE(form().textureGridContent->isVisibleTo(panel.get()));
    EXPECT_EQ(gridForm().label->text(), "Grid size:");
    EXPECT_EQ(gridForm().label_2->text(), " X ");
    EXPECT_EQ(gridForm().frameIndex->title(), "Frame Index");
    // Whole numbers of frames from 1 to 10000.
    for (Ple::QDoubleSpinBoxExt* spin : {gridForm().gridWidth, gridForm().gridHeight}) {
        EXPECT_EQ(spin->value(), 1.0);
        EXPECT_EQ(spin->minimum(), 1.0);
        EXPECT_EQ(spin->maximum(), 10000.0);
        EXPECT_EQ(spin->decimals(), 0);
        EXPECT_FALSE(spin->showProgress());
    }
    // The frame index from 0, its value in the model.
    Ple::Eg::MultiValue& index = section().grid()->frameIndexEditor();
    EXPECT_EQ(index.model(), grid().value());
    ASSERT_NE(index.singleEditor(), nullptr);
    // The fallback of -1 makes a missing lower limit fail the comparison, where reading an empty
    // optional would be undefined.
    EXPECT_EQ(index.singleEditor()->limits().minimum.value_or(-1.0), 0.0);
    // The upper limit is an optional left empty: the frame index is not bounded by the number of
    // cells.
    EXPECT_FALSE(index.singleEditor()->limits().maximum);

    // Unticking drops the grid's settings.
    const QPointer<QWidget> page = gridForm().gridWidth;
    form().textureGrid->setChecked(false);
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_EQ(model().mode(), TexMappingModel::None);
    EXPECT_EQ(section().grid(), nullptr);
    EXPECT_FALSE(form().textureGridContent->isVisibleTo(panel.get()));
    settle();
    EXPECT_TRUE(page.isNull());
}

TEST_F(TexMappingSection, TheCountsAreWholeFramesAndCommitOnlyAChange)
{
    form().textureGrid->setChecked(true);
    // Drops the commit of the tick, so that the counts below cover the edits alone.
    host->clearLog();
    // The spin box keeps whole numbers.
    edit(gridForm().gridWidth, 4.2);
    // With no decimals the box rounds 4.2 to 4 before the model is given a value.
    EXPECT_EQ(grid().columns(), 4u);
    edit(gridForm().gridHeight, 3.0);
    EXPECT_EQ(grid().rows(), 3u);
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_EQ(gridForm().gridWidth->value(), 4.0);
    // The value the grid has already.
    edit(gridForm().gridHeight, 3.0);
    // Entering 3 again leaves the count at two, so an unchanged value adds no undo step or update.
    EXPECT_EQ(host->count("commit"), 2);
}

TEST_F(TexMappingSection, ARefreshWritesTheControlsWithoutCallingASetter)
{
    form().textureGrid->setChecked(true);
    // The model is changed behind the panel's back, so only a refresh can bring the 6 into the
    // box.
    grid().setColumns(6);
    host->clearLog();
    panel->refreshFromModel();
    // The second refresh finds the controls already up to date and must be just as silent as the
    // first.
    panel->refreshFromModel();
    EXPECT_EQ(gridForm().gridWidth->value(), 6.0);
    EXPECT_TRUE(form().textureGrid->isChecked());
    EXPECT_TRUE(host->log.empty());
    // The rows were never set, and refreshing the box that shows them must not turn its value into
    // an override.
    EXPECT_FALSE(grid().rowsRefl().hasOverride());
}

TEST_F(TexMappingSection, AGridChosenOutsideTheSectionIsBuiltOnTheNextRefresh)
{
    // The mode is set in the model, not through the check box, so the section first learns of it
    // in the refresh.
    ASSERT_TRUE(model().setType(TexMappingModel::Grid));
    panel->refreshFromModel();
    ASSERT_NE(section().grid(), nullptr);
    EXPECT_TRUE(form().textureGrid->isChecked());
    ASSERT_TRUE(model().setType(TexMappingModel::None));
    panel->refreshFromModel();
    EXPECT_EQ(section().grid(), nullptr);
    EXPECT_FALSE(form().textureGrid->isChecked());
    // The refreshes changed the check mark twice. Had either been taken for a tick, there would be
    // a commit in the log.
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TexMappingSection, MakingTheGroupCheckableAgainWritesNothing)
{
    GuideTesting::ReflectingEmitter reflected;
    // A reflecting emitter takes the check box away, which sets up the switch back that is tested
    // below.
    panel->setGuide(&reflected.guide());
    EXPECT_FALSE(form().textureGrid->isCheckable());
    // Qt checks a group made checkable: the section must not take that for the user's tick.
    panel->setGuide(effect.guide.get());
    EXPECT_TRUE(form().textureGrid->isCheckable());
    EXPECT_FALSE(form().textureGrid->isChecked());
    EXPECT_EQ(model().mode(), TexMappingModel::None);
    EXPECT_TRUE(host->log.empty());
}

TEST(TexMappingSectionReflected, TheGroupCannotBeSwitchedAndOwnCountsAreMarkedAndDiscarded)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    ASSERT_TRUE(reflected.source.guide->texMapping()->setType(TexMappingModel::Grid));
    reflected.sync();
    auto& grid = dynamic_cast<Plm::Eg::TexMappingGrid&>(*reflected.guide().texMapping()->current());
    // Only the columns get a value of the emitter's own; the rows keep following the source, so
    // one frame must be marked and the other not.
    ASSERT_TRUE(grid.setColumns(5));

    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    host->onUpdate = [&panel] { panel.refreshFromModel(); };
    panel.setGuide(&reflected.guide());
    const Ui_EmitterGuide& form = *panel.form();
    EXPECT_FALSE(form.textureGrid->isCheckable());
    // The group cannot be ticked, yet the grid taken from the source is shown and its counts can
    // be seen.
    EXPECT_TRUE(form.textureGridContent->isVisibleTo(&panel));
    auto* width = form.textureGridContent->findChild<Ple::Eg::ReflectedWidget*>("gridWidthRefl");
    auto* height = form.textureGridContent->findChild<Ple::Eg::ReflectedWidget*>("gridHeightRefl");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_TRUE(width->isOverridden());
    EXPECT_FALSE(height->isOverridden());
    // Discarding drops the local 5, and the column count returns to the source's 1 with a single
    // commit.
    Q_EMIT width->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(grid.columns(), 1u);
    // The update after the commit refreshes the panel, and that clears the mark.
    EXPECT_FALSE(width->isOverridden());
}

} // namespace GuideTest
