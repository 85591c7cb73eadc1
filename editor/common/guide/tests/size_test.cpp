// The Size section: square or rectangular particles, their starting size, and the multiplier that
// changes it over the particle's life.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"
#include "ui_size.h"

#include "common/guide/sections/size.h"
#include "common/guide/values/multi_value.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/size_change.h"

#include <QGroupBox>
#include <QRadioButton>

namespace GuideTest {

namespace {

using SizeModel = Plm::Eg::Size;

// The tests click the form's buttons and compare three things: the model, what the form then
// shows, and the host's log of commits and updates. Controller and model are fetched on each call,
// so after a switch the checks read the current state.
class SizeSection : public GuideFixture {
protected:
    Ple::Eg::Size& section() const { return controllerOf<Ple::Eg::Size, Plm::Eg::Size>(Ple::Eg::SectionId::Size); }
    Ui_EmitterGuide_Size& sizeForm() const { return section().form(); }
    SizeModel& model() const { return *guide().size(); }
    Ple::QDoubleSpinBoxExt* startSpin(int i) const
    {
        // The search starts at the starting size's group because other value editors use the same
        // names. The result is null when the editor has no such box.
        return sizeForm().startGroup->findChild<Ple::QDoubleSpinBoxExt*>(QStringLiteral("fixed%1").arg(i));
    }
};

} // namespace

TEST_F(SizeSection, TheFormShowsASquareWithoutChange)
{
    EXPECT_EQ(sizeForm().square->text(), "Square");
    EXPECT_EQ(sizeForm().rectangle->toolTip(), "You can control width and height of the particle separately.");
    EXPECT_EQ(sizeForm().startGroup->title(), "Starting size");
    EXPECT_EQ(sizeForm().changeMultiplierGroup->title(), "Multiplier");
    EXPECT_TRUE(sizeForm().square->isChecked());
    EXPECT_TRUE(sizeForm().changeNone->isChecked());
    // Visibility is asked relative to the panel, so the answer does not depend on the panel itself
    // being on screen.
    EXPECT_FALSE(sizeForm().changeMultiplierGroup->isVisibleTo(panel.get()));
    ASSERT_NE(startSpin(0), nullptr);
    EXPECT_EQ(startSpin(0)->value(), 30.0);
    // The second component's box exists for a square too; it is merely hidden.
    EXPECT_FALSE(startSpin(1)->isVisibleTo(panel.get()));
    EXPECT_TRUE(form().size->isEnabled());
}

TEST_F(SizeSection, RectangleCommitsOnceAndTheStartingSizeShowsTwoComponents)
{
    sizeForm().rectangle->click();
    // The whole log is compared, so an extra commit or an update ahead of the commit would fail as
    // well.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(model().sizeType(), SizeModel::Rect);
    EXPECT_TRUE(sizeForm().rectangle->isChecked());
    EXPECT_TRUE(startSpin(1)->isVisibleTo(panel.get()));
    // The same choice again changes nothing.
    sizeForm().rectangle->click();
    EXPECT_EQ(host->count("commit"), 1);
    sizeForm().square->click();
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_EQ(model().sizeType(), SizeModel::Quad);
    EXPECT_FALSE(startSpin(1)->isVisibleTo(panel.get()));
}

TEST_F(SizeSection, TheMultiplierShowsItsGroupWithItsValueAndNoneLetsGoOfIt)
{
    sizeForm().changeMultiplier->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    // A fatal check, because the cast below throws if the model holds another kind of change.
    ASSERT_EQ(model().changeType(), SizeModel::MultiplierType);
    const auto& graph = dynamic_cast<const Plm::Eg::SizeChangeGraph&>(*model().changePart());
    EXPECT_TRUE(sizeForm().changeMultiplierGroup->isVisibleTo(panel.get()));
    // Addresses are compared: the editor must be bound to the model's own multiplier, not to an
    // equal one.
    EXPECT_EQ(section().multiplierEditor().model(), graph.multiplier());
    EXPECT_NE(section().multiplierEditor().singleForm(), nullptr);

    // None hides the group; the editor holds nothing of the change the model dropped.
    sizeForm().changeNone->click();
    EXPECT_EQ(host->count("commit"), 2);
    EXPECT_FALSE(sizeForm().changeMultiplierGroup->isVisibleTo(panel.get()));
    // A pointer kept here would still refer to a part the model no longer uses, and a later
    // refresh or edit would go through it.
    EXPECT_EQ(section().multiplierEditor().model(), nullptr);
    // Back to the multiplier: the cached change, bound anew.
    sizeForm().changeMultiplier->click();
    // The expected address is read from the model again, since the reference taken earlier belongs
    // to the state before None was chosen.
    EXPECT_EQ(section().multiplierEditor().model(),
              dynamic_cast<const Plm::Eg::SizeChangeGraph&>(*model().changePart()).multiplier());
}

TEST_F(SizeSection, WithoutAGuideTheGroupIsDisabledAndTheEditorsUnbound)
{
    panel->setGuide(nullptr);
    EXPECT_FALSE(form().size->isEnabled());
    EXPECT_EQ(section().startSizeEditor().model(), nullptr);
    EXPECT_EQ(section().multiplierEditor().model(), nullptr);
    // Qt ignores click() on a disabled button, and a disabled group disables the buttons in it, so
    // nothing reaches the host.
    sizeForm().rectangle->click();
    EXPECT_TRUE(host->log.empty());
}

// The fixture's panel shows an ordinary emitter, so this test builds its own around a reflecting
// one. The application object has to exist before the first widget is made.
TEST(SizeSectionReflected, TheShapeAndChangeButtonsAreDisabledWhileTheSizeStaysEditable)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    panel.setGuide(&reflected.guide());
    auto* content = panel.form()->sizeContent;
    // It is the parent of the radio buttons that is disabled, which disables them all at once.
    EXPECT_FALSE(content->findChild<QWidget*>("radioParent")->isEnabled());
    EXPECT_FALSE(content->findChild<QWidget*>("changeRadioParent")->isEnabled());
    auto* spin = content->findChild<QGroupBox*>("startGroup")->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    // Enabled state is asked up to the panel, so a disabled parent anywhere between the box and
    // the panel would show.
    EXPECT_TRUE(spin->isEnabledTo(&panel));
}

} // namespace GuideTest
