// The appearance sections of an emitter shaped through its guide, written as the runtime's effect
// description and run.

#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "particle_layout_model/testing/effect_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Plm;
using namespace Plm::Eg;

namespace {

struct AppearanceEffect {
    AppearanceEffect()
        : emitter(builder.addEmitter(true))
        , guide(std::make_shared<EmitterGuide>(emitter))
    {
        emitter.setGuide(guide);
        // The block is looked up by the id the guide keeps, and must exist and be a
        // BlockPositioner, since the pointer is used unchecked. Making the property non-external
        // lets the position set next come from the property itself.
        auto* positioner = dynamic_cast<BlockPositioner*>(emitter.findBlock(guide->positionerBlockId()));
        positioner->positionProp().setExternal(false);
        positioner->setPosition(glm::vec3(0.0f));
        fixed(guide->generation()->current()->value()).setValue(0, 20.0f);
        fixed(dynamic_cast<TerminationMaxLife&>(guide->termination()->at(0)).maxLife()).setValue(0, 0.5f);
    }

    // Works while the first element is of the Fixed kind; for another kind the reference cast
    // throws std::bad_cast and the test fails there.
    static Value::FixedBase& fixed(const MultiValue& value)
    {
        return dynamic_cast<Value::FixedBase&>(*value.valueAt(0).kindObject());
    }

    // Whether the effect exports, and the particles alive after running it for three seconds.
    uint32_t aliveAfterThreeSeconds()
    {
        // Writer, bytes and running system are built anew on each call, so one fixture can be
        // measured before and after its guide is changed.
        const auto writer = PSBin::SystemExportWriter::create(builder.effect());
        EXPECT_TRUE(writer->canExport());
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
        writer->write(saver, boost::none);
        PsTest::Running running(PsTest::load(saver.bytes()));
        // 60 steps of 0.05 make 3 seconds, six lifetimes of 0.5, so the count is read well after
        // the first particles have expired.
        for (int i = 0; i < 60; ++i) {
            running.step(0.05f, glm::vec3(0.0f));
        }
        return running.root(0).aliveCount();
    }

    // Members are initialised in declaration order: the builder has to come first because the
    // emitter is created by it, and the guide last because it takes the emitter.
    PlmTest::EffectBuilder builder;
    Emitter& emitter;
    std::shared_ptr<EmitterGuide> guide;
};

} // namespace

TEST(AppearanceRuntime, EveryAppearanceChoiceExportsAndRuns)
{
    AppearanceEffect fx;
    // Baseline with the default appearance; the band of 9 to 11 leaves one particle either side of
    // the expected 10 for step timing.
    const uint32_t plain = fx.aliveAfterThreeSeconds();
    EXPECT_GE(plain, 9u);
    EXPECT_LE(plain, 11u);

    ASSERT_TRUE(fx.guide->size()->setChangeType(Size::MultiplierType));
    ASSERT_TRUE(fx.guide->size()->setSizeType(Size::Rect));
    ASSERT_TRUE(fx.guide->transparency()->value()->valueAt(0).setKind(ValueKind::OverParticleLife));
    ASSERT_TRUE(fx.guide->color()->value()->valueAt(0).setKind(ValueKind::Random));
    ASSERT_TRUE(fx.guide->texMapping()->setType(TexMapping::Grid));
    // Fetched after setType, because current() now refers to the grid kind; the cast throws if
    // another kind is in place.
    auto& grid = dynamic_cast<TexMappingGrid&>(*fx.guide->texMapping()->current());
    ASSERT_TRUE(grid.setColumns(4));
    ASSERT_TRUE(grid.value()->valueAt(0).setKind(ValueKind::OverEmitterTime));
    fx.guide->onEmitterChanged();
    // The casts give the four section pointers one common type, which the braced list needs for
    // its element type to be deduced.
    for (const Base* section : {static_cast<const Base*>(fx.guide->size()),
                                static_cast<const Base*>(fx.guide->transparency()),
                                static_cast<const Base*>(fx.guide->color()),
                                static_cast<const Base*>(fx.guide->texMapping())}) {
        EXPECT_TRUE(section->isValid());
    }

    // Size, opacity, colour and texture choices must not alter emission or lifetime, hence the
    // same band as the baseline.
    const uint32_t shaped = fx.aliveAfterThreeSeconds();
    EXPECT_GE(shaped, 9u);
    EXPECT_LE(shaped, 11u);
}
