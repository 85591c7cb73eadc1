/*
 * Drives the strip construct block through its public interface: saving and loading, the connector
 * list, texture dependency, kind comparison and reflection. State is compared mostly as bytes, so
 * a second save that equals the first stands for an equal block. Bodies of revisions 0 and 1 are
 * written by hand, group by group, and then read by the block's own loadBody. Connectors of a
 * loaded block appear only when an owner is attached, which is why the round trip sets a TestOwner
 * before it compares them.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/props/prop_value_io.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {

using Strip = BlockConstructStrip;

// A body of an older revision: the material after "exportable" (below revision 2) and the
// particle position after "texture" (revision 0).
Bytes legacyStripBody(uint32_t revision, Strip& values)
{
    return bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup body("construct_strip", s, revision);
        values.exportableProp().save("exportable", s);
        {
            Sl::SaverGroup material("material", s, 0);
            s.writeUInt8("default", 1);
            s.writeBool("overrided", false);
            s.writeBool("external", false);
        }
        values.textureProp().save("texture", s);
        if (revision == 0) {
            Sl::SaverGroup position("position", s, 0);
            savePropValue("default", s, glm::vec3(0.0f));
            {
                // The override sits in a nested group with nameless fields, flag first and value
                // second, unlike the flat "overrided" flag of the material above. Its (4, 5, 6)
                // differs from the default of zero, so the test can tell which of the two became
                // the legacy position.
                Sl::SaverGroup over("override", s, 0);
                s.writeBool(nullptr, true);
                savePropValue(nullptr, s, glm::vec3(4.0f, 5.0f, 6.0f));
            }
            s.writeBool("external", false);
        }
        values.hasFreeRotationProp().save("has_free_rotation", s);
        values.sizeProp().save("size", s);
        values.colorProp().save("color", s);
        values.alphaProp().save("alpha", s);
        values.texRepProp().save("tex_rep", s);
    });
}

} // namespace

TEST(ConstructStrip, LoadedStripHasTheInputsOfItsSettings)
{
    auto block = Strip::create();
    EXPECT_TRUE(block->connectors().empty());
    EXPECT_EQ(block->asConstruct()->asConstructStrip(), block.get());
    EXPECT_EQ(block->asConstruct()->asConstructQuads(), nullptr);
    block->setHasFreeRotation(true);
    block->sizeProp().setExternal(true);
    block->texRepProp().setExternal(true);
    // This flag opens no connector: four settings are made external, yet three inputs are expected
    // below, at keys 2, 3 and 7.
    block->exportableProp().setExternal(true);
    block->hasFreeRotationProp().setExternal(true);
    block->setSize(4.0f);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<Strip&>(*back);
    EXPECT_TRUE(loaded.connectors().empty());
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), (std::vector<Connector>{inputConnector(Q, 2), inputConnector(F, 3), inputConnector(F, 7)}));
    EXPECT_EQ(loaded.size(), 4.0f);
    // Saving after setOwner also shows that attaching an owner leaves the stored state as it was.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    // The shared free rotation: clearing its override removes the rotation input at once.
    loaded.setHasFreeRotation(boost::none);
    EXPECT_EQ(loaded.connectors(), (std::vector<Connector>{inputConnector(F, 3), inputConnector(F, 7)}));

    // A block made for loading has no size value yet, but the free rotation is already marked as
    // shared.
    const auto blank = Strip::createForLoad();
    EXPECT_TRUE(blank->hasFreeRotationProp().isShared());
    EXPECT_FALSE(blank->sizeProp().hasValue());
}

TEST(ConstructStrip, OlderBodiesGiveTheLegacyValuesAndNoTextureDependency)
{
    auto values = Strip::create();
    values->setTexRep(3.0f);
    struct Case {
        uint32_t revision;
        boost::optional<int32_t> material;
        bool position;
    };
    for (const Case& c : {Case{0, 1, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(c.revision);
        Strip block{Block::LoadTag{}};
        readAll(legacyStripBody(c.revision, *values), [&](Sl::Loader& l) { block.loadBody(l); });
        EXPECT_EQ(block.legacyMaterial(), c.material);
        EXPECT_EQ(block.legacyPosition().has_value(), c.position);
        if (c.position) {
            EXPECT_EQ(*block.legacyPosition(), glm::vec3(4.0f, 5.0f, 6.0f));
        }
        EXPECT_EQ(block.texRep(), 3.0f);
        // The legacy material and position are held in memory only. A save gives the same bytes as
        // a block that had none, and the clone below drops the material too.
        EXPECT_EQ(bytesOf([&](Sl::Saver& s) { block.saveBody(s); }), bytesOf([&](Sl::Saver& s) { values->saveBody(s); }));
        EXPECT_EQ(block.clone()->asConstruct()->legacyMaterial(), boost::none);
    }
    // The group is empty, so the exception has to come from the revision number 3 and not from a
    // field.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("construct_strip", s, 3); });
    Strip blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);

    // Never a texture dependency, reflected or not, with or without an override.
    auto strip = Strip::create();
    const Block& asBlock = *strip;
    EXPECT_EQ(asBlock.numTextures(), 0u);
    strip->setTexture(std::string("own.png"));
    strip->setReflSource(ReflSource{boost::filesystem::path("other.cved"), boost::none});
    EXPECT_EQ(asBlock.numTextures(), 0u);
    strip->Block::setTexture(0, "elsewhere.png");
    EXPECT_EQ(strip->texture(), "own.png");

    EXPECT_TRUE(strip->isSameKind(*Strip::create()));
    EXPECT_FALSE(strip->isSameKind(*BlockConstructQuads::create()));
    EXPECT_FALSE(BlockConstructQuads::create()->isSameKind(*strip));
}

TEST(ConstructStrip, ReflectionDropsTheSharedOverride)
{
    auto source = Strip::create();
    source->hasFreeRotationProp().setDefault(true);
    source->setAlpha(0.5f);
    auto target = Strip::create();
    target->setHasFreeRotation(false);
    target->setAlpha(0.25f);
    // Free rotation is shared: the target's own false is dropped and the source's default of true
    // takes effect. Alpha is not: the source's 0.5 becomes the default while the target's override
    // of 0.25 stays in force.
    target->syncReflection({target.get(), source.get(), nullptr, nullptr});
    EXPECT_TRUE(target->hasFreeRotation());
    EXPECT_FALSE(target->hasFreeRotationProp().hasOverride());
    EXPECT_EQ(target->alphaProp().defaultValue(), 0.5f);
    EXPECT_EQ(target->alpha(), 0.25f);
}
