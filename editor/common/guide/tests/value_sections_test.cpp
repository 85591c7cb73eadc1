// The colour and transparency sections, and what every section of this panel does with its
// group's folding.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"

#include "common/guide/sections/color.h"
#include "common/guide/sections/transparency.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

#include <functional>

namespace GuideTest {

namespace {

// Uses pointers to members and not widgets, so the table can exist before any panel does; a test
// applies a row to its own form with form().*row.group. The list function leads from a guide to
// the model value behind that row.
struct ValueSectionRow {
    const char* name;
    Ple::CollapsibleGroupBox* Ui_EmitterGuide::*group;
    QWidget* Ui_EmitterGuide::*content;
    Plm::Eg::MultiValue* (*list)(const Plm::EmitterGuide& guide);
};

// The lambdas capture nothing, so even with an auto parameter they convert to the plain function
// pointer of the row.
const ValueSectionRow QuadsSections[] = {
    {"colour", &Ui_EmitterGuide::color, &Ui_EmitterGuide::colorContent, [](auto& g) { return g.color()->value(); }},
    {"transparency", &Ui_EmitterGuide::transparency, &Ui_EmitterGuide::transparencyContent,
     [](auto& g) { return g.transparency()->value(); }},
};

class ValueSections : public GuideFixture {};

} // namespace

// Checks the limits that the sections hand down to the number editor, then makes one edit and
// follows it into the model.
TEST_F(ValueSections, EachValueIsEditedBetweenZeroAndOneWithThreeDecimals)
{
    for (const ValueSectionRow& row : QuadsSections) {
        SCOPED_TRACE(row.name);
        // The host is shared by the rows, so without this the second row would also see the
        // entries of the first.
        host->clearLog();
        QWidget* content = form().*row.content;
        // Both sections have a spin box named "fixed0"; searching under the row's own content
        // finds the right one.
        auto* spin = content->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), 0.0);
        EXPECT_EQ(spin->maximum(), 1.0);
        EXPECT_EQ(spin->decimals(), 3);
        EXPECT_TRUE(spin->showProgress());
        edit(spin, 0.25);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        // Read back from the model and not from the box. 0.25 is exact in binary, so the step from
        // double to float loses nothing.
        EXPECT_FLOAT_EQ(fixedOf(firstValue(*row.list(guide()))).value(0), 0.25f);
        EXPECT_TRUE((form().*row.group)->isEnabled());
    }
}

TEST_F(ValueSections, TheDragStepsAreHundredthsAndThousandths)
{
    auto& colourSection = controllerOf<Ple::Eg::Color, Plm::Eg::Color>(Ple::Eg::SectionId::Color);
    auto& transparencySection = controllerOf<Ple::Eg::Transparency, Plm::Eg::Transparency>(
        Ple::Eg::SectionId::Transparency);
    for (Ple::Eg::QuadsValueSection* section :
         std::initializer_list<Ple::Eg::QuadsValueSection*>{&colourSection, &transparencySection}) {
        ASSERT_NE(section->editor().singleEditor(), nullptr);
        const Ple::Eg::ValueLimits& limits = section->editor().singleEditor()->limits();
        // Compared exactly: the limits are expected to hold these very literals, not results of a
        // calculation.
        EXPECT_EQ(limits.dragStep, 0.01);
        EXPECT_EQ(limits.fineDragStep, 0.001);
    }
}

// Two different reasons give the same disabled group: blocks that no longer fit the guide, and no
// guide at all. In the second case the content is hidden as well.
TEST_F(ValueSections, ASectionThatNoLongerMatchesItsBlocksOrNoGuideDisablesTheGroup)
{
    // Without the quads block the two values drive nothing.
    effect.emitter.removeBlock(guide().constructBlockId());
    guide().onEmitterChanged();
    panel->refreshFromModel();
    for (const ValueSectionRow& row : QuadsSections) {
        EXPECT_FALSE((form().*row.group)->isEnabled()) << row.name;
    }
    // From here on the rows are checked through the form alone, which exists without a guide.
    panel->setGuide(nullptr);
    for (const ValueSectionRow& row : QuadsSections) {
        EXPECT_FALSE((form().*row.group)->isEnabled()) << row.name;
        EXPECT_FALSE((form().*row.content)->isVisibleTo(panel.get())) << row.name;
    }
}

// Folding a group writes the section's flag, without history step or refresh; the section's
// flag folds the group on the next refresh.
TEST_F(ValueSections, FoldingAnyGroupWritesOnlyTheSectionsFlag)
{
    // Pairs a group with a reader and a writer of its section's flag. The sections have different
    // types, so each row reaches its own through a lambda.
    struct Row {
        const char* name;
        Ple::CollapsibleGroupBox* Ui_EmitterGuide::*group;
        std::function<bool(const Plm::EmitterGuide&)> flag;
        std::function<void(Plm::EmitterGuide&, bool)> setFlag;
    };
    const Row rows[] = {
        {"custom values", &Ui_EmitterGuide::customValues, [](auto& g) { return g.customValues()->collapsed(); },
         [](auto& g, bool v) { g.customValues()->setCollapsed(v); }},
        {"generation", &Ui_EmitterGuide::generation, [](auto& g) { return g.generation()->collapsed(); },
         [](auto& g, bool v) { g.generation()->setCollapsed(v); }},
        {"size", &Ui_EmitterGuide::size, [](auto& g) { return g.size()->collapsed(); },
         [](auto& g, bool v) { g.size()->setCollapsed(v); }},
        {"colour", &Ui_EmitterGuide::color, [](auto& g) { return g.color()->collapsed(); },
         [](auto& g, bool v) { g.color()->setCollapsed(v); }},
        {"transparency", &Ui_EmitterGuide::transparency, [](auto& g) { return g.transparency()->collapsed(); },
         [](auto& g, bool v) { g.transparency()->setCollapsed(v); }},
        {"texture grid", &Ui_EmitterGuide::textureGrid, [](auto& g) { return g.texMapping()->collapsed(); },
         [](auto& g, bool v) { g.texMapping()->setCollapsed(v); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ple::CollapsibleGroupBox& group = *(form().*row.group);
        // Folds first and unfolds second, so both directions are written and the flag ends as
        // false for the checks below.
        for (bool state : {true, false}) {
            // Only the signal is sent and the group itself does not fold, which tests the handler
            // apart from the widget's animation.
            Q_EMIT group.collapsed(state);
            EXPECT_EQ(row.flag(guide()), state);
        }
        // Checked after both emissions: folding is a matter of view, so it must leave neither a
        // "commit" nor an "update".
        EXPECT_TRUE(host->log.empty());

        row.setFlag(guide(), true);
        panel->refreshFromModel();
        // The group reaches its folded state through a timer. Firing the timer by hand spares the
        // test a real wait; isCollapsed() is asked only afterwards.
        WidgetTesting::fireTimers(&group, 100);
        EXPECT_TRUE(group.isCollapsed());
        // Also puts the flag back, so that the next row does not start with this group folded.
        row.setFlag(guide(), false);
        panel->refreshFromModel();
        WidgetTesting::fireTimers(&group, 100);
        EXPECT_FALSE(group.isCollapsed());
    }
}

} // namespace GuideTest
