// Edits made through the editors reach the effect: it is written as the runtime's description and
// run, and the particles alive follow the edited emission rate.

#include "guide_fixture.h"
#include "ui_multi_value.h"
#include "ui_multi_value_row.h"
#include "ui_multi_value_single.h"
#include "ui_value.h"
#include "ui_value_fixed.h"

#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_fixed.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"

#include <QLineEdit>
#include <QToolButton>

namespace GuideTest {

namespace {

// The generation rate's editor, refreshed by the update pass.
class RateEdits : public GuideFixture {
protected:
    RateEdits()
    {
        editor = std::make_unique<Ple::Eg::MultiValue>(panel.get(), addContainer(),
                                                       Ple::Eg::ValueLimits().setMinimum(0));
        editor->setModel(&rate());
        // Replaces the handler set by GuideFixture, which refreshed the whole panel. From here an
        // update refreshes this editor alone.
        host->onUpdate = [this] { editor->updateFromModel(); };
    }
    Plm::Eg::MultiValue& rate() const { return guide().generation()->current()->value(); }
    template <typename T>
    static T& kindWidget(Ple::Eg::Value& switcher)
    {
        // The reference cast throws std::bad_cast when the switcher shows another kind, so a test
        // stops there instead of using the wrong widget.
        return dynamic_cast<T&>(*switcher.kindWidget());
    }

    // Destroyed before the GuideFixture destructor runs, so it goes while the page holding its
    // container still exists.
    std::unique_ptr<Ple::Eg::MultiValue> editor;
};

} // namespace

TEST_F(RateEdits, AFixedRateEditedInItsSpinBoxDrivesTheRunningEffect)
{
    // 20 particles a second living half a second.
    const uint32_t before = effect.aliveAfter(3.0f);
    // 20 per second times 0.5 seconds is 10 alive; the range leaves room for births and deaths at
    // the edges of a step.
    EXPECT_GE(before, 8u);
    EXPECT_LE(before, 11u);
    auto& fixed = kindWidget<Ple::Eg::ValueFixed>(*editor->singleEditor());
    edit(fixed.form().fixed0, 40.0);
    EXPECT_EQ(host->count("commit"), 1);
    const uint32_t after = effect.aliveAfter(3.0f);
    // Twice the rate with the same lifetime gives twice the count: a before of 10 allows 18 to 22.
    EXPECT_GE(after, 2 * before - 2);
    EXPECT_LE(after, 2 * before + 2);
}

TEST_F(RateEdits, ARateMadeAnEmitterPropertyThroughTheSwitcherRunsWithItsDefault)
{
    const uint32_t before = effect.aliveAfter(3.0f);
    Ple::Eg::Value& switcher = *editor->singleEditor();
    // The answer has to be set before the click, since the menu opens inside it.
    modal.choose("Emitter property");
    switcher.form().type->click();
    ASSERT_EQ(rate().valueAt(0).kind(), Plm::Eg::ValueKind::EmitterProperty);
    auto* value = switcher.form().implParent->findChild<Ple::QDoubleSpinBoxExt*>("emitterPropertyValue0");
    ASSERT_NE(value, nullptr);
    edit(value, 40.0);
    EXPECT_EQ(host->count("commit"), 2);
    const uint32_t alive = effect.aliveAfter(3.0f);
    EXPECT_GE(alive, 2 * before - 2);
    EXPECT_LE(alive, 2 * before + 2);
}

TEST_F(RateEdits, ACombinedRateRunsItsExpression)
{
    editor->singleForm()->makeMulti->click();
    modal.choose("1D");
    editor->combinedForm()->add->click();
    ASSERT_EQ(editor->rowCount(), 2u);
    edit(kindWidget<Ple::Eg::ValueFixed>(*editor->rowEditor(1)).form().fixed0, 3.0);
    QLineEdit* expression = editor->combinedForm()->expression;
    expression->setText("a * b");
    // setText does not emit editingFinished, so the signal is sent by hand.
    Q_EMIT expression->editingFinished();
    // The change to a list, the added row, its value 3 and the expression make four.
    EXPECT_EQ(host->count("commit"), 4);
    EXPECT_TRUE(expression->property("valid").toBool());
    // a * b is 20 * 3 = 60 per second, and half a second of life gives about 30 alive.
    const uint32_t alive = effect.aliveAfter(3.0f);
    EXPECT_GE(alive, 25u);
    EXPECT_LE(alive, 31u);
}

} // namespace GuideTest
