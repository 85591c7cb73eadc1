// Every one of the sixty kinds: registered under its name, made again by name, saved and loaded,
// and reaching its own check and writer slot.

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

#include "serializer/testing/bytes.h"
#include "utils/hash/hashed_string.h"

#include "particle_layout_model/testing/recording_visitors.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeindex>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {

// One row of the kind table. number is the row's place counted from 1 and also the writer slot the
// block must reach; name is the text the registry is asked for; make builds a new block the direct
// way, without the registry.
struct NumberedKind {
    int number;
    const char* name;
    std::function<std::unique_ptr<Block>()> make;
};

// Fits the classes whose create() needs no argument. The rows that need one, such as func_move
// with its connector type or func_transform with its flag, write their lambda out in allKinds.
// Converting to unique_ptr<Block> inside the lambda lets rows of different classes share one
// function type.
template <typename T>
NumberedKind kind(int number, const char* name)
{
    return {number, name, [] { return std::unique_ptr<Block>(T::create()); }};
}

// The export kind table, kind number 1 first.
std::vector<NumberedKind> allKinds()
{
    // The updater row builds its block from this parameter, and its lambda runs only after
    // allKinds has returned. Static storage keeps the target alive until then and lets the lambda
    // use it without a capture; a plain local would be gone by the first make().
    static const auto updaterTarget = BlockParamUserTyped<float>::create();
    return {
        kind<BlockPositioner>(1, "positioner"),
        {2, "param_user_updater", [] { return std::unique_ptr<Block>(std::make_unique<BlockParamUserUpdater>(*updaterTarget)); }},
        kind<BlockConstructQuads>(3, "construct_quads"),
        kind<BlockTermPath>(4, "term_path"),
        kind<BlockTermLess>(5, "term_less"),
        kind<BlockParamVelocity>(6, "param_velocity"),
        kind<BlockParamPosition>(7, "param_position"),
        kind<BlockParamUserTyped<glm::quat>>(8, "param_user_quat"),
        kind<BlockParamUserTyped<glm::vec3>>(9, "param_user_vec3"),
        kind<BlockParamUserTyped<glm::vec2>>(10, "param_user_vec2"),
        kind<BlockParamUserTyped<float>>(11, "param_user_float"),
        kind<BlockParamLifetime>(12, "param_lifetime"),
        kind<BlockParamEmitter>(13, "param_emitter"),
        kind<BlockGlobEmitterTraveledDist>(14, "glob_emitter_traveled_dist"),
        kind<BlockGlobCameraDir>(15, "glob_camera_dir"),
        kind<BlockGlobNumParticles>(16, "glob_num_particles"),
        kind<BlockGlobEmitterRot>(17, "glob_emitter_rot"),
        kind<BlockGlobEmitterDir>(18, "glob_emitter_dir"),
        kind<BlockGlobEmitterPos>(19, "glob_emitter_pos"),
        kind<BlockGlobSystemTime>(20, "glob_system_time"),
        kind<BlockGlobTime>(21, "glob_time"),
        kind<BlockGlobParamTyped<glm::quat>>(22, "glob_param_quat"),
        kind<BlockGlobParamTyped<glm::vec3>>(23, "glob_param_vec3"),
        kind<BlockGlobParamTyped<glm::vec2>>(24, "glob_param_vec2"),
        kind<BlockGlobParamTyped<float>>(25, "glob_param_float"),
        kind<BlockGenApproxManual>(26, "gen_approx_manual"),
        kind<BlockGenEvenPeriodic>(27, "gen_even_periodic"),
        kind<BlockGenApproxDistance>(28, "gen_approx_distance"),
        kind<BlockGenApproxRate>(29, "gen_approx_rate"),
        kind<BlockGenDistance>(30, "gen_distance"),
        kind<BlockGenPeriodic>(31, "gen_periodic"),
        kind<BlockConstructStrip>(32, "construct_strip"),
        kind<BlockFuncTransform3>(33, "func_transform3"),
        kind<BlockFuncVec2Rot>(34, "func_vec2rot"),
        kind<BlockFuncRot2Vec>(35, "func_rot2vec"),
        {36, "func_move", [] { return std::unique_ptr<Block>(BlockFuncMove::create(EnumConnectorType::Vec3)); }},
        kind<BlockFuncConv2to3>(37, "func_conv2to3"),
        kind<BlockFuncNoise>(38, "func_noise"),
        {39, "func_transform", [] { return std::unique_ptr<Block>(BlockFuncTransform::create(true)); }},
        kind<BlockFuncForceMove<glm::vec3>>(40, "func_force_move3"),
        kind<BlockFuncForceMove<glm::vec2>>(41, "func_force_move2"),
        kind<BlockFuncArea>(42, "func_area"),
        kind<BlockFuncCurves>(43, "func_curves"),
        kind<BlockFuncLerp<glm::vec3>>(44, "func_lerp_vec3"),
        kind<BlockFuncLerp<glm::vec2>>(45, "func_lerp_vec2"),
        kind<BlockFuncLerp<float>>(46, "func_lerp_float"),
        kind<BlockFuncDirection<glm::vec3>>(47, "func_direction_vec3"),
        kind<BlockFuncDirection<glm::vec2>>(48, "func_direction_vec2"),
        kind<BlockFuncDistrib<glm::vec3>>(49, "func_distrib_vec3"),
        kind<BlockFuncDistrib<glm::vec2>>(50, "func_distrib_vec2"),
        kind<BlockFuncDistrib<float>>(51, "func_distrib_float"),
        kind<BlockFuncPath>(52, "func_path"),
        kind<BlockFuncAxisFromRotation>(53, "func_axis_from_rotation"),
        kind<BlockFuncRotationFromAxes>(54, "func_rotation_from_axes"),
        kind<BlockFuncRotationAxis>(55, "func_rotation_axis"),
        kind<BlockFuncRandom>(56, "func_random"),
        {57, "func_random_vec", [] { return std::unique_ptr<Block>(BlockFuncRandomVec::create(EnumVectorTypes::Vec3)); }},
        kind<BlockFuncSplitVec<glm::vec3>>(58, "func_split_vec3"),
        kind<BlockFuncSplitVec<glm::vec2>>(59, "func_split_vec2"),
        kind<BlockFuncExpression>(60, "func_expression"),
    };
}

} // namespace

// Takes each row through four stages: the registry's blank block against the directly made one,
// save and load, a second save, and the export calls on the reloaded block. The same row number is
// then the measure for what the two recorders saw.
TEST(AllKinds, SixtyKindsAreRegisteredUnderDistinctHashesAndRoundTripByName)
{
    const std::vector<NumberedKind> kinds = allKinds();
    // A wrong row count ends the test here, since the later checks on numbers and hashes assume a
    // full table.
    ASSERT_EQ(kinds.size(), 60u);
    std::set<uint32_t> hashes;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const NumberedKind& k = kinds[i];
        // Adds the kind's name to each failure message inside this pass, so the checks below need
        // not stream it themselves.
        SCOPED_TRACE(k.name);
        // Ties the written number to the row's position: index 0 must say 1 and index 59 must say
        // 60. A row inserted in the middle without renumbering fails here first.
        EXPECT_EQ(k.number, static_cast<int>(i + 1));
        hashes.insert(utils::HashedString(k.name).hash());

        const std::unique_ptr<Block> block = k.make();
        EXPECT_EQ(block->factoryName().text(), k.name);
        // The registry's block is blank: it has the right class but a nil id and no connectors,
        // because loading is what fills those in. It is therefore compared with the made block by
        // class alone.
        const std::unique_ptr<Block> blank = BlockRegistry::instance().create(utils::HashedString(k.name));
        // An assert rather than an expectation, because the next line dereferences the pointer.
        ASSERT_NE(blank, nullptr);
        // typeid applied to a dereferenced polymorphic object gives its dynamic class, so this
        // compares the real kinds and not the common Block base.
        EXPECT_EQ(std::type_index(typeid(*blank)), std::type_index(typeid(*block)));
        EXPECT_TRUE(blank->id().is_nil());
        EXPECT_EQ(blank->numConnectors(), 0u);

        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        auto loader = revisionLoaderOver(bytes);
        const std::unique_ptr<Block> back = loadBlock(*loader);
        // No bytes may be left over: a load that reads less than the save wrote would shift
        // whatever follows the block in a longer stream.
        EXPECT_EQ(remaining(*loader), 0u);
        EXPECT_EQ(std::type_index(typeid(*back)), std::type_index(typeid(*block)));
        EXPECT_EQ(back->id(), block->id());
        // Saving the reloaded block must give the same bytes, which catches a stored field that
        // load drops or resets even though class and id came through.
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes);

        RecordingChecker checker;
        RecordingWriter writer;
        // The reloaded block is used on purpose of coverage, so the dispatch is checked on an
        // object that came from the registry by way of loadBlock. The 11 is just a recognisable
        // argument that must arrive unchanged.
        back->checkExport(checker);
        back->writeExport(writer, 11);
        // The checker's slots lie one above the writer's. For positioner, number 1, the checker
        // must record 2 and the writer the pair {1, 11}; for func_expression, number 60, they are
        // 61 and {60, 11}. Comparing whole vectors also proves that exactly one call was made on
        // each visitor.
        EXPECT_EQ(checker.slots, std::vector<int>{k.number + 1});
        EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{k.number, 11}}));
    }
    // The set drops repeats, so sixty entries mean that no two names share a hash. Two that did
    // would be the same key to a lookup by hash.
    EXPECT_EQ(hashes.size(), 60u);
}
