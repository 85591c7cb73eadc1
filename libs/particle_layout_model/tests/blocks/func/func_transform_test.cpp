/*
 * Checks the 2D transform block, whose two connectors stay the same whatever its flags are. The
 * matrix tests send a point through the forward and the inverted form with the same values. The
 * others follow revisions, reflection and cloning, where the difference between a default and an
 * override decides the outcome. Blocks that come from a load or a clone have no connectors until
 * an owner is set, so tests attach one before comparing them.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {


// The third component is 1, so the translation in the last column of the matrix takes part.
glm::vec2 apply(const glm::mat3& m, const glm::vec2& v)
{
    const glm::vec3 r = m * glm::vec3(v, 1.0f);
    return {r.x, r.y};
}

// The sine and cosine of 90 degrees are not exact in floating point, so the points are compared
// with a tolerance.
void expectNear(const glm::vec2& a, const glm::vec2& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

const std::vector<Connector> fixedConnectors{inputConnector(EnumConnectorType::Vec2, 0),
                                             outputConnector(EnumConnectorType::Vec2, 1)};

} // namespace

TEST(FuncTransform, FixedConnectorsWhateverTheFlags)
{
    for (const bool inverted : {false, true}) {
        auto block = BlockFuncTransform::create(inverted);
        EXPECT_EQ(block->connectors(), fixedConnectors);
        EXPECT_EQ(block->inverted(), inverted);
        // In other blocks an external flag adds an input; here the flags are stored but the
        // connector list must not change.
        block->positionProp().setExternal(true);
        block->rotationProp().setExternal(true);
        block->scaleProp().setExternal(true);
        EXPECT_EQ(block->connectors(), fixedConnectors);

        const auto back = roundTrip(*block);
        auto& loaded = dynamic_cast<BlockFuncTransform&>(*back);
        EXPECT_EQ(loaded.id(), block->id());
        EXPECT_EQ(loaded.revision(), block->revision());
        EXPECT_TRUE(loaded.connectors().empty());
        TestOwner owner;
        loaded.setOwner(&owner);
        EXPECT_EQ(loaded.connectors(), fixedConnectors);
        EXPECT_TRUE(loaded.scaleProp().isExternal());
        EXPECT_EQ(loaded.inverted(), inverted);
    }
    const Bytes newer = bytesOf([](Sl::Saver& s) {
        BlockFuncTransform(false).BlockFunc::saveBody(s);
        // Revision 1 is above what this loader reads, and the throw has to come from the revision
        // since the group holds no fields.
        Sl::SaverGroup g("func_transform", s, 1);
    });
    BlockFuncTransform blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncTransform, MatrixScalesRotatesThenTranslates)
{
    auto block = BlockFuncTransform::create(false);
    block->setScale(2.0f);
    block->setRotation(90.0f);
    block->setPosition(glm::vec2(1, 0));
    // (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (1, 2). Another order would
    // differ: moving first would give (2, 0), then (4, 0), then (0, 4).
    expectNear(apply(block->matrix(), {1, 0}), {1, 2});
    auto inverse = BlockFuncTransform::create(true);
    inverse->setScale(2.0f);
    inverse->setRotation(90.0f);
    inverse->setPosition(glm::vec2(1, 0));
    expectNear(apply(inverse->matrix(), {1, 2}), {1, 0});

    // Without scale the inverse does not exist: the zero matrix, not infinities.
    inverse->setScale(0.0f);
    EXPECT_EQ(inverse->matrix(), glm::mat3(0.0f));
    block->setScale(0.0f);
    // The forward matrix stays usable at scale 0: its last column still holds the position (1, 0),
    // so every point lands there.
    EXPECT_EQ(block->matrix()[2], glm::vec3(1.0f, 0.0f, 1.0f));
}

TEST(FuncTransform, SettersReflectionAndClone)
{
    auto block = BlockFuncTransform::create(true);
    const auto first = block->revision();
    block->setRotation(45.0f);
    const auto second = block->revision();
    // Clearing an override is a change like setting one, so the revision has to move again.
    block->setRotation(boost::none);
    EXPECT_EQ(block->rotation(), 0.0f);
    EXPECT_NE(block->revision(), second);
    EXPECT_NE(second, first);

    auto a = BlockFuncTransform::create(false);
    auto b = BlockFuncTransform::create(false);
    a->rotationProp().setDefault(10.0f);
    b->setRotation(30.0f);
    block->setRotation(5.0f);
    // The override of the last source becomes the default here, while the block's own override of
    // 5 stays in effect. The inverted flag is not merged: both sources are false and the block
    // remains true.
    block->syncReflection({block.get(), nullptr, a.get(), b.get()});
    EXPECT_EQ(block->rotationProp().defaultValue(), 30.0f);
    EXPECT_EQ(block->rotation(), 5.0f);
    EXPECT_TRUE(block->inverted());
    b->setRotation(boost::none);
    // Without that override the default of the first source, 10, is taken; the later source's own
    // default of 0 does not replace it.
    block->syncReflection({block.get(), nullptr, a.get(), b.get()});
    EXPECT_EQ(block->rotationProp().defaultValue(), 10.0f);

    block->scaleProp().setExternal(true);
    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockFuncTransform&>(*clone);
    // A clone is a new block with its own id, whereas a load keeps the id that was saved.
    EXPECT_NE(copy.id(), block->id());
    EXPECT_EQ(copy.rotation(), 5.0f);
    EXPECT_TRUE(copy.rotationProp().hasOverride());
    EXPECT_TRUE(copy.scaleProp().isExternal());
    EXPECT_TRUE(copy.inverted());
    EXPECT_TRUE(copy.connectors().empty());
}
