// Edits made in the panel's sections reach the effect: it is written as the runtime's description
// and run, and the particles alive, their quads' size, colour and texture cells follow.

#include "guide_fixture.h"
#include "ui_custom_values.h"
#include "ui_emitter_guide.h"
#include "ui_generation.h"
#include "ui_size.h"
#include "ui_terminator_template.h"
#include "ui_texgrid.h"

#include "common/guide/sections/custom_values.h"
#include "common/guide/sections/generation.h"
#include "common/guide/sections/size.h"
#include "common/guide/sections/termination.h"
#include "common/guide/sections/tex_mapping.h"
#include "common/guide/sections/tex_mapping_grid.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

#include "particle_system/runtime_math.h"

#include <QGroupBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace GuideTest {

namespace {

using Sid = Ple::Eg::SectionId;

// Each test works the panel's own widgets and then runs the effect, so an edit has to pass from
// widget to controller to model to runtime before a check can pass. The helpers look a section's
// controller up anew on every call and keep no reference across a guide change.
class SectionEdits : public GuideFixture {
protected:
    // The capacity is fixed before a test body runs, because the expected count of the even
    // periodic kind is worked out from it.
    SectionEdits() { effect.emitter.setMaxNumParticles(Capacity); }

    Ple::Eg::Generation& generation() const
    {
        return controllerOf<Ple::Eg::Generation, Plm::Eg::Generation>(Sid::Generation);
    }
    Ple::Eg::Termination& termination() const
    {
        return controllerOf<Ple::Eg::Termination, Plm::Eg::Termination>(Sid::Termination);
    }
    Ple::Eg::Size& size() const { return controllerOf<Ple::Eg::Size, Plm::Eg::Size>(Sid::Size); }
    Ple::Eg::TexMapping& texMapping() const
    {
        return controllerOf<Ple::Eg::TexMapping, Plm::Eg::TexMapping>(Sid::TexMapping);
    }
    // The name is searched below the given widget only, since the value editors of several
    // sections use the same names, such as "fixed0". A missing box is reported by name and the
    // null is still returned, as a fatal assertion cannot be used in a function that returns a
    // value.
    static Ple::QDoubleSpinBoxExt* spin(QWidget* in, const char* name)
    {
        auto* found = in->findChild<Ple::QDoubleSpinBoxExt*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The first quad's width and height, the smaller first.
    glm::vec2 quadSize()
    {
        // Sorting the two sides makes the result independent of the quad's orientation: an extent
        // of 60 by 30 and one of 30 by 60 both give (30, 60). Without a quad the test fails and
        // the size is zero.
        const auto quad = effect.firstQuadAfter(0.5f);
        EXPECT_TRUE(quad.has_value());
        const glm::vec2 extent = quad ? quad->extent() : glm::vec2(0.0f);
        return {std::min(extent.x, extent.y), std::max(extent.x, extent.y)};
    }

    static constexpr uint32_t Capacity = 100;
};

// Within two particles of the expected count.
void expectAlive(uint32_t alive, uint32_t expected)
{
    // The margin is added to the left side, not subtracted from the right: the counts are
    // unsigned, and an expected 0 minus 2 would wrap to a huge number.
    EXPECT_GE(alive + 2, expected);
    EXPECT_LE(alive, expected + 2);
}

} // namespace

TEST_F(SectionEdits, AGenerationKindSwitchChangesTheParticlesAsTheKindSays)
{
    struct Case {
        // A pointer to member lets the table name a button without a form; the loop applies it to
        // the form of the moment.
        QRadioButton* Ui_EmitterGuide_Generation::*button;
        uint32_t alive;
    };
    // The order matters. The first click picks the kind the guide has already, and the last one
    // returns to it after two others. The even periodic case gives 100 / 2 = 50 particles a
    // second, each living half a second, so 25 are alive.
    const Case cases[] = {
        // 20 a second living half a second.
        {&Ui_EmitterGuide_Generation::periodic, 10},
        // By distance: the emitter stands still.
        {&Ui_EmitterGuide_Generation::distance, 0},
        // Half the capacity a second.
        {&Ui_EmitterGuide_Generation::evenPeriodic, Capacity / 4},
        // The periodic kind's rate comes back from the kind cache.
        {&Ui_EmitterGuide_Generation::periodic, 10},
    };
    for (const Case& c : cases) {
        (generation().form().*c.button)->click();
        // The trace adds the kind to a failure message, which would otherwise point at the same
        // line for each case.
        SCOPED_TRACE(guide().generation()->type());
        expectAlive(effect.aliveAfter(3.0f), c.alive);
    }
    // Four clicks give three commits, since the first one changes nothing.
    EXPECT_EQ(host->count("commit"), 3);
}

TEST_F(SectionEdits, WithoutMaxLifeParticlesLiveOnAndANewOneEndsThemAtItsDefault)
{
    // Removing the only maximum life opens a question, and without an answer of Ok the row would
    // stay.
    modal.dialog = [](QDialog& shown) {
        EXPECT_TRUE(dynamic_cast<QMessageBox*>(&shown));
        return int(QMessageBox::Ok);
    };
    termination().rows().at(0)->form->removeTerminator->click();
    ASSERT_EQ(guide().termination()->size(), 0u);
    // Nothing dies, so 20 a second over 3 seconds makes 60, still below the capacity of 100.
    expectAlive(effect.aliveAfter(3.0f), 60);

    modal.choose("Max Life Time");
    form().termination_AddTerminator->click();
    ASSERT_EQ(guide().termination()->size(), 1u);
    // A new maximum life is 2 seconds.
    expectAlive(effect.aliveAfter(3.0f), 40);
    // One commit for the removal and one for the addition: the runs in between write nothing back.
    EXPECT_EQ(host->count("commit"), 2);
}

TEST_F(SectionEdits, ARectangleTakesItsSecondSizeAndTheMultiplierShrinksTheParticles)
{
    EXPECT_EQ(quadSize(), glm::vec2(30.0f, 30.0f));
    size().form().rectangle->click();
    edit(spin(size().form().startGroup, "fixed1"), 60.0);
    EXPECT_EQ(quadSize(), glm::vec2(30.0f, 60.0f));
    // The default multiplier goes from 1 to 0 over the particle's life.
    size().form().changeMultiplier->click();
    // Only bounds are checked, as the multiplier in force depends on the age of the quad that
    // happens to be first.
    const glm::vec2 shrunk = quadSize();
    EXPECT_LT(shrunk.y, 60.0f);
    EXPECT_GT(shrunk.y, 0.0f);
    EXPECT_EQ(host->count("commit"), 3);
}

TEST_F(SectionEdits, TheColourAndTransparencyColourTheQuads)
{
    const double colour[] = {1.0, 0.5, 0.0};
    for (int i = 0; i < 3; ++i) {
        // The temporary byte array behind constData() lives until the end of the whole expression,
        // so the pointer is good for the call but must not be stored for later.
        edit(spin(form().colorContent, QStringLiteral("fixed%1").arg(i).toLatin1().constData()), colour[i]);
    }
    edit(spin(form().transparencyContent, "fixed0"), 0.25);
    const auto quad = effect.firstQuadAfter(0.5f);
    ASSERT_TRUE(quad.has_value());
    // The expected colour goes through the runtime's own conversion, so both sides are rounded
    // alike. The transparency value arrives as the alpha.
    EXPECT_EQ(quad->colour, Ps::rgbaFromColor(glm::vec4(1.0f, 0.5f, 0.0f, 0.25f)));
}

TEST_F(SectionEdits, ATextureGridMapsOneCellPerQuad)
{
    const auto whole = effect.firstQuadAfter(0.5f);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->textureExtent(), glm::vec2(1.0f, 1.0f));
    form().textureGrid->setChecked(true);
    // The grid's page exists only after the group is ticked, so this check guards the two edits
    // below.
    ASSERT_NE(texMapping().grid(), nullptr);
    edit(texMapping().grid()->form().gridWidth, 4.0);
    edit(texMapping().grid()->form().gridHeight, 2.0);
    const auto cell = effect.firstQuadAfter(0.5f);
    ASSERT_TRUE(cell.has_value());
    // Four columns and two rows give a cell of 1/4 by 1/2 of the texture.
    EXPECT_EQ(cell->textureExtent(), glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(host->count("commit"), 3);
}

TEST_F(SectionEdits, AnEffectWithACustomValueRunsAsBefore)
{
    modal.dialog = [](QDialog& shown) {
        // The cast is to a reference, so a dialog of another type throws here and is not accepted
        // unseen.
        dynamic_cast<QInputDialog&>(shown).setTextValue(QStringLiteral("Heat"));
        return int(QDialog::Accepted);
    };
    auto& values = controllerOf<Ple::Eg::CustomValues, Plm::Eg::CustomValueList>(Sid::CustomValues);
    values.form().add->click();
    ASSERT_EQ(guide().customValues()->size(), 1u);
    // The default rate and life still apply: 20 a second for half a second is 10.
    expectAlive(effect.aliveAfter(3.0f), 10);
}

} // namespace GuideTest
