/*
 * One list of blocks, covering the typed variants too, is checked against parallel lists of
 * factory names and kind numbers. Each block is saved and loaded through its factory name, then
 * shown to a recording checker and a recording writer to see which slot it answers. The three
 * lists are matched by index, so a new kind needs an entry at the same place in each of them.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/props/connector_type_of.h"

#include "serializer/testing/bytes.h"
#include "utils/hash/hashed_string.h"

#include "particle_layout_model/testing/recording_visitors.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <set>
#include <typeindex>

using namespace Plm;
using namespace PlmTest;

TEST(KindNames, EveryKindIsMadeAgainByNameAndAnswersItsOwnSlots)
{
    // The updater at the end of the list is constructed from this parameter, which is itself not
    // part of the list.
    auto updaterParam = BlockParamUserTyped<float>::create();
    std::vector<std::unique_ptr<Block>> blocks;
    blocks.push_back(BlockFuncTransform::create(false));
    blocks.push_back(BlockGenDistance::create());
    blocks.push_back(BlockGenApproxRate::create());
    blocks.push_back(BlockGenApproxDistance::create());
    blocks.push_back(BlockGenApproxManual::create());
    blocks.push_back(BlockGlobParamTyped<float>::create());
    blocks.push_back(BlockGlobParamTyped<glm::vec2>::create());
    blocks.push_back(BlockGlobParamTyped<glm::vec3>::create());
    blocks.push_back(BlockGlobParamTyped<glm::quat>::create());
    blocks.push_back(BlockParamEmitter::create());
    blocks.push_back(BlockParamLifetime::create());
    blocks.push_back(BlockParamUserTyped<float>::create());
    blocks.push_back(BlockParamUserTyped<glm::vec2>::create());
    blocks.push_back(BlockParamUserTyped<glm::vec3>::create());
    blocks.push_back(BlockParamUserTyped<glm::quat>::create());
    blocks.push_back(BlockParamPosition::create());
    blocks.push_back(BlockParamVelocity::create());
    blocks.push_back(std::make_unique<BlockParamUserUpdater>(*updaterParam));
    const std::vector<std::string> names{
        "func_transform",   "gen_distance",     "gen_approx_rate",  "gen_approx_distance", "gen_approx_manual",
        "glob_param_float", "glob_param_vec2",  "glob_param_vec3",  "glob_param_quat",     "param_emitter",
        "param_lifetime",   "param_user_float", "param_user_vec2",  "param_user_vec3",     "param_user_quat",
        "param_position",   "param_velocity",   "param_user_updater"};
    // Kind numbers of the checker (slot - 1) and of the writer.
    const std::vector<int> kinds{39, 30, 29, 28, 26, 25, 24, 23, 22, 13, 12, 11, 10, 9, 8, 7, 6, 2};
    // The loop indexes names by block position, so a size mismatch has to stop the test here and
    // not merely be reported.
    ASSERT_EQ(blocks.size(), names.size());

    std::set<uint32_t> hashes;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = *blocks[i];
        EXPECT_EQ(block.factoryName().text(), names[i]);
        // Equal hashes collapse in the set, so two names with the same hash would leave it smaller
        // than the name list after the loop.
        hashes.insert(block.factoryName().hash());
        const auto back = roundTrip(block);
        // typeid on a reference to a polymorphic object yields its dynamic type, so this compares
        // the concrete kinds, including the value type of the templated ones.
        EXPECT_EQ(std::type_index(typeid(*back)), std::type_index(typeid(block))) << names[i];
        EXPECT_EQ(back->id(), block.id());

        RecordingChecker checker;
        RecordingWriter writer;
        block.checkExport(checker);
        block.writeExport(writer, 3);
        // The expected checker slot is one above the listed number: func_transform is listed as 39
        // and has to answer slot 40.
        EXPECT_EQ(checker.slots, std::vector<int>{kinds[i] + 1}) << names[i];
        // The 3 handed to writeExport has to arrive unchanged as the operation index, in exactly
        // one call.
        EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{kinds[i], 3}})) << names[i];
        EXPECT_EQ(const_cast<Block&>(block).asUnusedKind(), nullptr);
    }
    EXPECT_EQ(hashes.size(), names.size());

    // These are evaluated at compile time, so a wrong mapping from value type to connector type
    // breaks the build and not the run.
    static_assert(connectorTypeOf<float>() == EnumConnectorType::Float);
    static_assert(connectorTypeOf<glm::vec2>() == EnumConnectorType::Vec2);
    static_assert(connectorTypeOf<glm::vec3>() == EnumConnectorType::Vec3);
    static_assert(connectorTypeOf<glm::quat>() == EnumConnectorType::Quat);
}
