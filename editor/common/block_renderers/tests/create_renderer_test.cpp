/*
 * Checks which renderer createRenderer picks for a block and how renderers behave when the block,
 * its values or the shared style are absent. The tests draw on one ordered set of blocks: the
 * palette's presets followed by three kinds the palette lacks. One test compares that set position
 * by position with a table of renderer classes; others use it to render blocks fresh from the
 * registry and blocks removed from their emitter. Several calls are made without looking at the
 * result, as it is enough there that they return.
 */
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/construct/construct_textured.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/func/func_area.h"
#include "common/block_renderers/func/func_axis_from_rotation.h"
#include "common/block_renderers/func/func_conv2to3.h"
#include "common/block_renderers/func/func_curves.h"
#include "common/block_renderers/func/func_direction.h"
#include "common/block_renderers/func/func_distrib.h"
#include "common/block_renderers/func/func_expression.h"
#include "common/block_renderers/func/func_force_move.h"
#include "common/block_renderers/func/func_lerp.h"
#include "common/block_renderers/func/func_move.h"
#include "common/block_renderers/func/func_noise.h"
#include "common/block_renderers/func/func_path.h"
#include "common/block_renderers/func/func_random.h"
#include "common/block_renderers/func/func_random_vec.h"
#include "common/block_renderers/func/func_rot2vec.h"
#include "common/block_renderers/func/func_rotation_axis.h"
#include "common/block_renderers/func/func_rotation_from_axes.h"
#include "common/block_renderers/func/func_split_vec.h"
#include "common/block_renderers/func/func_transform.h"
#include "common/block_renderers/func/func_transform3.h"
#include "common/block_renderers/func/func_vec2rot.h"
#include "common/block_renderers/gen/gen_approx_distance.h"
#include "common/block_renderers/gen/gen_approx_manual.h"
#include "common/block_renderers/gen/gen_approx_rate.h"
#include "common/block_renderers/gen/gen_distance.h"
#include "common/block_renderers/gen/gen_even_periodic.h"
#include "common/block_renderers/gen/gen_periodic.h"
#include "common/block_renderers/glob/glob_param.h"
#include "common/block_renderers/glob/glob_plain.h"
#include "common/block_renderers/lines_renderer.h"
#include "common/block_renderers/param/param_emitter.h"
#include "common/block_renderers/param/param_lifetime.h"
#include "common/block_renderers/param/param_user.h"
#include "common/block_renderers/param/param_user_updater.h"
#include "common/block_renderers/param/positioner.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/term/term_less.h"
#include "common/block_renderers/term/term_path.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/gtest_qt.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "utils/hash/hashed_string.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

using glm::vec2;
using glm::vec3;
namespace Br = Ple::Br;

// Makes a renderer in palette preview mode. The accessor wraps a bare pointer, so the block has to
// outlive the renderer; the tests keep the block in a variable declared before it. Where a block
// is deleted under its renderer, makeBlockAccessor is used instead.
std::unique_ptr<Ple::BlockRenderer> rendererOf(Plm::Block& block)
{
    return Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(&block), true);
}

// Every kind the model has: the palette's presets and the three kinds the palette does not offer.
std::vector<std::unique_ptr<Plm::Block>> everyKind()
{
    // The order matters, because EveryKindGetsTheRendererOfItsRow matches blocks to its table by
    // index. The 66 presets take positions 0 to 65, and the updater, positioner and strip follow
    // at 66, 67 and 68. A new kind has to be added at the same position in both places.
    std::vector<std::unique_ptr<Plm::Block>> blocks = BrTest::palettePresets();
    Plm::BlockParamUserTyped<float> param;
    blocks.push_back(std::make_unique<Plm::BlockParamUserUpdater>(param));
    blocks.push_back(Plm::BlockPositioner::create());
    blocks.push_back(Plm::BlockConstructStrip::create());
    return blocks;
}

// The application has to exist before any test body runs, since rendering produces a QPixmap and
// Qt needs a GUI application for that.
class CreateRendererTest : public ::testing::Test {
protected:
    void SetUp() override { BrTest::ensureRendererApp(); }
};

// Compares exact dynamic types, so a renderer that merely derives from the expected class does not
// pass. The template arguments count too: FuncLerp<float> and FuncLerp<vec2> are different
// entries. Some classes appear several times in the table because one renderer serves several
// presets, such as FuncExpression in four rows running.
TEST_F(CreateRendererTest, EveryKindGetsTheRendererOfItsRow)
{
    // In the order of everyKind.
    const std::type_index expected[] = {typeid(Br::ParamLifetime),
                                        typeid(Br::ParamUser<Plm::BlockParamPosition>),
                                        typeid(Br::ParamUser<Plm::BlockParamVelocity>),
                                        typeid(Br::ParamUser<Plm::BlockParamUserTyped<float>>),
                                        typeid(Br::ParamUser<Plm::BlockParamUserTyped<vec2>>),
                                        typeid(Br::ParamUser<Plm::BlockParamUserTyped<vec3>>),
                                        typeid(Br::ParamUser<Plm::BlockParamUserTyped<glm::quat>>),
                                        typeid(Br::ParamEmitter),
                                        typeid(Br::FuncDistrib<float>),
                                        typeid(Br::FuncDistrib<vec2>),
                                        typeid(Br::FuncDistrib<vec3>),
                                        typeid(Br::FuncDirection<vec2>),
                                        typeid(Br::FuncDirection<vec3>),
                                        typeid(Br::FuncRotationAxis),
                                        typeid(Br::FuncRotationFromAxes),
                                        typeid(Br::FuncExpression),
                                        typeid(Br::FuncExpression),
                                        typeid(Br::FuncExpression),
                                        typeid(Br::FuncExpression),
                                        typeid(Br::FuncLerp<float>),
                                        typeid(Br::FuncLerp<vec2>),
                                        typeid(Br::FuncLerp<vec3>),
                                        typeid(Br::FuncRandom),
                                        typeid(Br::FuncRandomVec),
                                        typeid(Br::FuncRandomVec),
                                        typeid(Br::FuncAxisFromRotation),
                                        typeid(Br::FuncConv2to3),
                                        typeid(Br::FuncSplitVec<vec2>),
                                        typeid(Br::FuncSplitVec<vec3>),
                                        typeid(Br::FuncRot2Vec),
                                        typeid(Br::FuncVec2Rot),
                                        typeid(Br::FuncCurves),
                                        typeid(Br::FuncCurves),
                                        typeid(Br::FuncCurves),
                                        typeid(Br::FuncArea),
                                        typeid(Br::FuncPath),
                                        typeid(Br::FuncMove),
                                        typeid(Br::FuncMove),
                                        typeid(Br::FuncMove),
                                        typeid(Br::FuncForceMove<vec2>),
                                        typeid(Br::FuncForceMove<vec3>),
                                        typeid(Br::FuncTransform),
                                        typeid(Br::FuncTransform),
                                        typeid(Br::FuncTransform3),
                                        typeid(Br::FuncNoise),
                                        typeid(Br::GlobParam<float>),
                                        typeid(Br::GlobParam<vec2>),
                                        typeid(Br::GlobParam<vec3>),
                                        typeid(Br::GlobParam<glm::quat>),
                                        typeid(Br::GlobTime),
                                        typeid(Br::GlobSystemTime),
                                        typeid(Br::GlobEmitterPos),
                                        typeid(Br::GlobEmitterDir),
                                        typeid(Br::GlobEmitterRot),
                                        typeid(Br::GlobNumParticles),
                                        typeid(Br::GlobCameraDir),
                                        typeid(Br::GlobEmitterTraveledDist),
                                        typeid(Br::GenPeriodic),
                                        typeid(Br::GenDistance),
                                        typeid(Br::GenApproxRate),
                                        typeid(Br::GenApproxDistance),
                                        typeid(Br::GenEvenPeriodic),
                                        typeid(Br::GenApproxManual),
                                        typeid(Br::TermLess),
                                        typeid(Br::TermPath),
                                        typeid(Br::ConstructQuads2d),
                                        typeid(Br::ParamUserUpdater),
                                        typeid(Br::Positioner),
                                        typeid(Br::ConstructStrip)};
    std::vector<std::unique_ptr<Plm::Block>> blocks = everyKind();
    // Guards the loop below, which indexes both sequences with the same i; a preset added without
    // a table entry would otherwise read past the end of expected.
    ASSERT_EQ(blocks.size(), std::size(expected));
    std::set<std::string> kinds;
    std::set<std::type_index> renderers;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto renderer = rendererOf(*blocks[i]);
        ASSERT_TRUE(renderer);
        // typeid of a dereferenced pointer gives the type of the object itself only because the
        // renderer classes are polymorphic. The kind's name is printed on failure, since an index
        // into the table says little.
        EXPECT_EQ(std::type_index(typeid(*renderer)), expected[i]) << blocks[i]->factoryName().text();
        // The sets drop repetitions, so after the loop their sizes are the numbers of different
        // kind names and of different renderer classes.
        kinds.insert(blocks[i]->factoryName().text());
        renderers.insert(typeid(*renderer));
    }
    // Sixty kinds in sixty rows, each row with a renderer of its own.
    EXPECT_EQ(kinds.size(), 60u);
    // The table has 69 entries. FuncExpression repeats 3 times, FuncCurves and FuncMove twice
    // each, FuncRandomVec and FuncTransform once each, which makes 9 repeats and leaves 60
    // classes. A new kind with its own renderer raises both numbers.
    EXPECT_EQ(renderers.size(), 60u);
}

// There are two ways to have no block: no accessor at all, and an accessor that holds a null
// pointer. Both have to give a null renderer rather than one with nothing to draw, so callers must
// check the result.
TEST_F(CreateRendererTest, NoBlockNoRenderer)
{
    EXPECT_EQ(Br::createRenderer(nullptr, nullptr, false), nullptr);
    EXPECT_EQ(Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(nullptr), false), nullptr);
}

TEST_F(CreateRendererTest, AClassWithoutARowGetsAPlainFace)
{
    // A block class that exists for tests and has no renderer of its own, so createRenderer has to
    // fall back on a general one.
    PlmTest::TestFunc block;
    const auto renderer = rendererOf(block);
    ASSERT_TRUE(renderer);
    // With nothing specific known about the class, the caption is the name under which the kind is
    // registered.
    EXPECT_EQ(renderer->caption(), QString::fromStdString(block.factoryName().text()));
    renderer->render();
    // The size of a face with a caption and no body; the time block in
    // KindRenderersOutliveTheirFamilyStyles has the same one.
    EXPECT_EQ(renderer->pixmap().size(), QSize(99, 37));
    EXPECT_EQ(renderer->helpText(), QString());
    // The answer is none, not an empty string, so a caller can tell a connector without a label
    // from one whose label is empty.
    EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, 0)), boost::none);
}

// A renderer may meet a block before its values are loaded, so it must not take for granted that a
// property or connector is there. Each complete block serves only to supply a kind name, from
// which the registry then makes the bare block. The set holds 69 blocks under 60 names, so some
// kinds are tried more than once.
TEST_F(CreateRendererTest, ABlockWithoutItsValuesIsDrawnPlainly)
{
    // What the registry makes for a loader: no values, no connectors.
    for (const std::unique_ptr<Plm::Block>& complete : everyKind()) {
        const std::string name = complete->factoryName().text();
        // Adds the kind's name to any failure reported in this pass of the loop, including those
        // from the checks that print nothing of their own.
        SCOPED_TRACE(name);
        std::unique_ptr<Plm::Block> empty = Plm::BlockRegistry::instance().create(utils::HashedString(name));
        ASSERT_TRUE(empty);
        const auto renderer = rendererOf(*empty);
        ASSERT_TRUE(renderer);
        renderer->render();
        EXPECT_FALSE(renderer->pixmap().isNull());
        // The condition lets an updater have an empty caption, as a bare one has no parameter to
        // take a name from, and demands a caption of each other kind.
        EXPECT_FALSE(renderer->caption().isEmpty() && !empty->asParamUserUpdater());
        // The labels are not compared with anything. The calls have to cope with keys for which
        // the bare block has no connector, on the input side as well as the output side.
        for (int32_t key : {0, 1, 2, 3, 10, 20, 21, 256, 512}) {
            renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, key));
            renderer->connectorLabel(Plm::outputConnector(Plm::EnumConnectorType::Float, key));
        }
    }
}

// Follows renderers across the removal of their blocks. The blocks are placed in an emitter of a
// real project resource, rendered once while they exist, removed, and rendered again. The second
// render has to replace what the first one showed with an empty body instead of reaching for the
// old block.
TEST_F(CreateRendererTest, TheRendererOfADeletedBlockDrawsAnEmptyBody)
{
    PlmTest::TempDir dir;
    Plm::ProjectFolder folder(nullptr, dir.path());
    auto effect = Plm::System::create("fx");
    auto owned = std::make_unique<Plm::Emitter>("e");
    Plm::Emitter& emitter = *owned;
    effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    std::unique_ptr<Plm::ProjectResource> resource = std::make_unique<Plm::ProjectResourceSystem>(std::move(effect));
    const auto handler = Plm::ProjectResourceHandler::create(nullptr, &folder, "fx", resource);
    ASSERT_TRUE(handler);
    // The emitter is looked up by id in the resource the handler holds, so that the blocks are
    // added to the emitter reached through the project.
    Plm::Emitter& loaded = *handler->resource()->findEmitter(emitter.id());
    std::vector<std::unique_ptr<Ple::BlockRenderer>> renderers;
    // Binding to a non-const reference lets the loop move each block out of the temporary vector,
    // which lives until the loop ends.
    for (std::unique_ptr<Plm::Block>& block : everyKind()) {
        Plm::Block& added = *block;
        loaded.addBlock(std::move(block));
        // The accessor is made only after the block is in the emitter, and through
        // makeBlockAccessor: a BlockAccessorDirect would keep a bare pointer that dangles once the
        // block is removed.
        const auto accessor = Ple::makeBlockAccessor(added);
        auto renderer = Br::createRenderer(nullptr, accessor, false);
        ASSERT_TRUE(renderer);
        renderer->render();
        // The renderers are kept beyond the loop because the point of the test is to use them
        // after their blocks are gone.
        renderers.push_back(std::move(renderer));
    }
    // The ids are copied first because removeBlock changes the very list that allBlocks gives;
    // removing while walking it by index would skip blocks.
    std::vector<boost::uuids::uuid> ids;
    for (uint32_t i = 0; i < loaded.allBlocks().size(); ++i) {
        ids.push_back(loaded.allBlocks().at(i));
    }
    for (const boost::uuids::uuid& id : ids) {
        loaded.removeBlock(id);
    }
    for (const auto& renderer : renderers) {
        renderer->render();
        EXPECT_FALSE(renderer->pixmap().isNull());
        // Only renderers that draw lines of text can be asked for their body; for the others the
        // non-null picture is the whole check.
        if (const auto* lines = dynamic_cast<const Br::LinesRenderer*>(renderer.get())) {
            // ParamEmitter names no emitter; the others show nothing.
            EXPECT_TRUE(lines->bodyLines().isEmpty() || lines->bodyLines() == QStringList({"(emitter)"}))
                << renderer->caption().toStdString();
        }
        // Asking for a label has to work without a block too. The result is ignored.
        renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, 1));
    }
}

// A style is a shared instance that can be destroyed while renderers still exist. A renderer
// therefore has to fetch the current instance again when it draws, not hold on to the one it first
// used.
TEST_F(CreateRendererTest, KindRenderersOutliveTheirFamilyStyles)
{
    auto time = Plm::BlockGlobTime::create();
    const auto renderer = rendererOf(*time);
    renderer->render();
    // QPointer clears itself when the object is destroyed, so old does not dangle after the delete
    // below.
    QPointer<Br::Style> old = Br::GlobStyle::instance();
    // What every style does when the application is about to quit.
    delete old.data();
    // This second render is the real test: it runs with the first style gone and has to end up
    // with a newly created one.
    renderer->render();
    EXPECT_EQ(renderer->pixmap().size(), QSize(99, 37));
    // Both sides have to be the same object, so the renderer shares the family's new style and has
    // not made a private one.
    EXPECT_EQ(renderer->style(), Br::GlobStyle::instance());
    // The new style has the style sheet's values.
    EXPECT_EQ(renderer->style()->borderColor(), QColor(0x62, 0xC2, 0xFF));
}

} // namespace
