// The constructors, the blocks that turn particles into geometry: quads, then strips.
//
// Sections and their suites:
//   1. Quads   ConstructQuads
//   2. Strips  ConstructStrip

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/props/prop_value_io.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace {

// ---- Quads ----

namespace ConstructQuadsTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

using Quads = BlockConstructQuads;
using QuadsRotation = Ps::EnumConstructorQuadsRotationOp;
using TexOp = Ps::EnumConstructorQuadsTexOp;

// Sends a block through the full save path and back through loadBlock, so the stored kind as well
// as the body is exercised. The dynamic_cast gives null when the registry built another kind of
// block, so a caller has to check the result before using it. The returned block has no owner yet,
// and until one is set its connector list is empty.
std::unique_ptr<Quads> reloadedQuads(const Quads& block)
{
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block.save(s); });
    std::unique_ptr<Block> back = loadBlock(*revisionLoaderOver(bytes));
    return std::unique_ptr<Quads>(dynamic_cast<Quads*>(back.release()));
}

// A body of an older revision: the current items with the material after "exportable" (below
// revision 2) and the particle position after "texture" (revision 0).
Bytes legacyQuadsBody(uint32_t revision, const Quads& values)
{
    // The cast drops the const of the parameter only to reach the property accessors; the lambda
    // does nothing but save through them. The one test that calls this passes a block that is not
    // const itself.
    auto& q = const_cast<Quads&>(values);
    return bytesOf([&](Sl::Saver& s) {
        // The revision stored with this group is what makes loadBody expect the older layout. The
        // items below must therefore stay in the order in which that revision is read.
        Sl::SaverGroup body("construct_quads", s, revision);
        q.exportableProp().save("exportable", s);
        {
            // Default 1 with an override of 2: the override is the value that counts, so the
            // loaded block must report legacy material 2.
            Sl::SaverGroup material("material", s, 0);
            s.writeUInt8("default", 1);
            s.writeBool("overrided", true);
            s.writeUInt8("override", 2);
            s.writeBool("external", false);
        }
        q.textureProp().save("texture", s);
        if (revision == 0) {
            Sl::SaverGroup position("position", s, 0);
            savePropValue("default", s, glm::vec3(1.0f, 2.0f, 3.0f));
            {
                // The unnamed bool says whether an override value follows. It is false here, so no
                // value is written and the legacy position comes from the default, (1, 2, 3). The
                // external flag after it does not change that result.
                Sl::SaverGroup over("override", s, 0);
                s.writeBool(nullptr, false);
            }
            s.writeBool("external", true);
        }
        q.originProp().save("origin", s);
        q.rotationTypeProp().save("rotation_type", s);
        q.facedRotationProp().save("faced_rotation", s);
        q.sizeTypeProp().save("size_type", s);
        // Both sizes are written under the name "size", first the single number and then the pair.
        // Their order is what keeps them apart here, so the two lines must not be swapped.
        q.sizeProp().save("size", s);
        q.rectSizeProp().save("size", s);
        q.colorProp().save("color", s);
        q.alphaProp().save("alpha", s);
        q.texOpProp().save("tex_op", s);
        q.texOpGridColsProp().save("tex_op_grid_cols", s);
        q.texOpGridRowsProp().save("tex_op_grid_rows", s);
    });
}

TEST(ConstructQuads, NewBlockHasTheDefaultsAndNoConnector)
{
    const auto block = Quads::create();
    EXPECT_EQ(block->asConstruct(), block.get());
    EXPECT_EQ(block->asConstruct()->asConstructQuads(), block.get());
    EXPECT_EQ(block->asConstruct()->asConstructStrip(), nullptr);
    EXPECT_EQ(block->asFunc(), nullptr);
    EXPECT_TRUE(block->connectors().empty());
    EXPECT_TRUE(block->isExportable());
    EXPECT_EQ(block->texture(), "default.png");
    EXPECT_EQ(block->origin(), glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(block->rotationType(), QuadsRotation::Faced);
    EXPECT_EQ(block->facedRotation(), 0.0f);
    EXPECT_EQ(block->sizeType(), Quads::EnumSizeType::Quad);
    EXPECT_EQ(block->size(), 30.0f);
    EXPECT_EQ(block->rectSize(), glm::vec2(30.0f, 30.0f));
    EXPECT_EQ(block->color(), glm::vec3(1.0f));
    EXPECT_EQ(block->alpha(), 1.0f);
    EXPECT_EQ(block->texOp(), TexOp::WholeTexture);
    EXPECT_EQ(block->texOpGridCols(), 1u);
    EXPECT_EQ(block->texOpGridRows(), 1u);
    // Legacy values come only from loading an older body, so a block made by create() has neither.
    EXPECT_EQ(block->legacyMaterial(), boost::none);
    EXPECT_FALSE(block->legacyPosition());
    EXPECT_TRUE(block->isSameKind(*Quads::create()));
    EXPECT_FALSE(block->isSameKind(TestConstruct(0, "a.png")));

    // A block made for loading has no property values until a body is read, but its shared flags
    // are already in place because they belong to the kind of block and not to the saved data.
    const auto blank = Quads::createForLoad();
    EXPECT_FALSE(blank->textureProp().hasValue());
    EXPECT_TRUE(blank->rotationTypeProp().isShared());
    EXPECT_TRUE(blank->connectors().empty());
}

TEST(ConstructQuads, ConnectorsFollowTheSettingsInTheirFixedOrder)
{
    auto block = Quads::create();
    // The rotation input depends on the rotation type. Free gives the quaternion input 2 without
    // any external flag, while Faced gives the float input 1 only if the faced rotation is
    // external. That is why setting the faced flag below changes nothing while the type is Free.
    block->setRotationType(QuadsRotation::Free);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(Q, 2)}));
    block->setFacedRotationExternal(true);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(Q, 2)}));
    // Clearing the override brings back the default, Faced. The external flag set two steps
    // earlier was kept, so input 1 appears now and input 2 goes.
    block->setRotationType(boost::none);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 1)}));

    // Both sizes are made external, but only the one that the size type selects gets an input: 3
    // for the single size, 8 for the rect size. Changing the size type swaps the two in the same
    // place in the list.
    block->setSizeExternal(true);
    block->setRectSizeExternal(true);
    block->setColorExternal(true);
    EXPECT_EQ(block->connectors(),
              (std::vector<Connector>{inputConnector(F, 1), inputConnector(F, 3), inputConnector(V3, 4)}));
    block->setSizeType(Quads::EnumSizeType::Rect);
    EXPECT_EQ(block->connectors(),
              (std::vector<Connector>{inputConnector(F, 1), inputConnector(V2, 8), inputConnector(V3, 4)}));
    // Any size type but 1 takes the rect size.
    block->setSizeType(static_cast<Quads::EnumSizeType>(0));
    EXPECT_EQ(block->connectors()[1], inputConnector(V2, 8));

    // Turning everything on shows the whole order. Grid brings input 6 and the alpha flag input 5.
    // The ids run 2, 7, 8, 4, 5, 6, so the list is not sorted by id, and code that relies on a
    // position must not assume it is.
    block->setTexOp(TexOp::Grid);
    block->setAlphaExternal(true);
    block->originProp().setExternal(true);
    block->setRotationType(QuadsRotation::Free);
    EXPECT_EQ(block->connectors(),
              (std::vector<Connector>{inputConnector(Q, 2), inputConnector(V2, 7), inputConnector(V2, 8),
                                      inputConnector(V3, 4), inputConnector(F, 5), inputConnector(F, 6)}));
    // The flags of the properties that never have an input change nothing.
    for (PropBase* prop : std::initializer_list<PropBase*>{&block->exportableProp(), &block->textureProp(),
                                                           &block->texOpGridColsProp()}) {
        prop->setExternal(true);
    }
    EXPECT_EQ(block->numConnectors(), 6u);
}

TEST(ConstructQuads, SettersTouchAndSaveLoadKeepsBothSizesApart)
{
    auto block = Quads::create();
    TestOwner owner;
    block->setOwner(&owner);
    // The revision is read after the owner is set, so the difference checked below comes from
    // setSize alone. That one call must also reach the owner as exactly one notification.
    const auto revision = block->revision();
    block->setSize(12.0f);
    EXPECT_NE(block->revision(), revision);
    EXPECT_EQ(owner.changes, std::vector<bool>{true});
    block->setRectSize(glm::vec2(4.0f, 5.0f));
    block->setTexture(std::string("smoke.png"));
    block->setExportable(false);
    block->setColor(glm::vec3(0.5f));
    block->setTexOp(TexOp::Grid);
    block->setTexOpGridCols(4u);
    block->setTexOpGridRows(2u);
    // The rect size is made external while the size type is still Quad. The flag has no visible
    // effect on the inputs, yet it has to survive the save.
    block->rectSizeProp().setExternal(true);

    const auto loaded = reloadedQuads(*block);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id(), block->id());
    EXPECT_EQ(loaded->size(), 12.0f);
    EXPECT_EQ(loaded->rectSize(), glm::vec2(4.0f, 5.0f));
    EXPECT_TRUE(loaded->isRectSizeExternal());
    EXPECT_FALSE(loaded->isSizeExternal());
    EXPECT_EQ(loaded->texture(), "smoke.png");
    EXPECT_FALSE(loaded->isExportable());
    EXPECT_EQ(loaded->texOp(), TexOp::Grid);
    EXPECT_EQ(loaded->texOpGridCols(), 4u);
    EXPECT_EQ(loaded->texOpGridRows(), 2u);
    // A loaded block lists no connectors until it gets an owner, although its settings already
    // call for one. With the owner set, input 6 appears because of Grid; the external rect size
    // adds none, since the size type is Quad.
    EXPECT_TRUE(loaded->connectors().empty());
    TestOwner other;
    loaded->setOwner(&other);
    EXPECT_EQ(loaded->connectors(), (std::vector<Connector>{inputConnector(F, 6)}));
    // Saving the loaded block again must give the same bytes as the source block, which also
    // covers the properties that are not compared one by one above.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded->save(s); }),
              revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); }));
}

TEST(ConstructQuads, OlderBodiesGiveTheLegacyValuesAndAreSavedWithoutThem)
{
    auto values = Quads::create();
    values->setSize(7.0f);
    values->setTexture(std::string("old.png"));
    // What each old revision must yield: revision 0 holds both the material and the position,
    // revision 1 only the material.
    struct Case {
        uint32_t revision;
        boost::optional<int32_t> material;
        boost::optional<glm::vec3> position;
    };
    for (const Case& c : {Case{0, 2, glm::vec3(1.0f, 2.0f, 3.0f)}, Case{1, 2, boost::none}}) {
        SCOPED_TRACE(c.revision);
        // The load tag makes an empty block whose body can be read directly, without the kind and
        // id that loadBlock needs around it.
        Quads block{Block::LoadTag{}};
        readAll(legacyQuadsBody(c.revision, *values), [&](Sl::Loader& l) { block.loadBody(l); });
        EXPECT_EQ(block.legacyMaterial(), c.material);
        EXPECT_TRUE(block.legacyPosition() == c.position);
        EXPECT_EQ(block.size(), 7.0f);
        EXPECT_EQ(block.texture(), "old.png");
        // The legacy values are not written back: the saved body equals that of a block that never
        // had them. A clone does not carry them either, so whoever needs them must take them from
        // the loaded block itself.
        const Bytes saved = bytesOf([&](Sl::Saver& s) { block.saveBody(s); });
        EXPECT_EQ(saved, bytesOf([&](Sl::Saver& s) { values->saveBody(s); }));
        EXPECT_EQ(block.clone()->asConstruct()->legacyMaterial(), boost::none);
        EXPECT_FALSE(block.clone()->asConstruct()->legacyPosition());
    }
    Quads current{Block::LoadTag{}};
    readAll(bytesOf([&](Sl::Saver& s) { values->saveBody(s); }), [&](Sl::Loader& l) { current.loadBody(l); });
    EXPECT_EQ(current.legacyMaterial(), boost::none);

    // The group is empty on purpose. Revision 3 is above what the loader knows, and the version
    // error has to come from that number, not from the missing items.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("construct_quads", s, 3); });
    Quads blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);
}

TEST(ConstructQuads, CloneAndReflectionMerge)
{
    auto block = Quads::create();
    block->setAlpha(0.25f);
    block->setTexOp(TexOp::Grid);
    block->colorProp().setExternal(true);
    // A clone gets its own id but takes over the overrides and external flags. Like a loaded block
    // it has no owner, so its connector list is empty even though Grid and the external color call
    // for inputs.
    const auto copy = block->clone();
    auto& clone = dynamic_cast<Quads&>(*copy);
    EXPECT_NE(clone.id(), block->id());
    EXPECT_EQ(clone.alpha(), 0.25f);
    EXPECT_TRUE(clone.texOpProp().overrideValue() == boost::optional<TexOp>(TexOp::Grid));
    EXPECT_TRUE(clone.isColorExternal());
    EXPECT_TRUE(clone.connectors().empty());

    auto first = Quads::create();
    first->sizeProp().setDefault(10.0f);
    first->rotationTypeProp().setDefault(QuadsRotation::Free);
    auto second = Quads::create();
    second->setSize(20.0f);
    block->setSize(3.0f);
    block->setRotationType(QuadsRotation::Faced);
    // The target itself is first in the list and a null entry is passed over. Size starts from the
    // default 10 of the first source, and the override 20 of the second replaces it, giving a
    // default of 20. The second source has no rotation override, so its default Faced does not
    // displace Free from the first.
    block->syncReflection({block.get(), first.get(), nullptr, second.get()});
    EXPECT_EQ(block->sizeProp().defaultValue(), 20.0f);
    // Size keeps the target's own override, 3, above the merged default of 20.
    EXPECT_EQ(block->size(), 3.0f);
    // A shared property drops its own override.
    EXPECT_EQ(block->rotationType(), QuadsRotation::Free);
    EXPECT_FALSE(block->rotationTypeProp().hasOverride());
    // The Grid override is dropped in the same way, and the external flag set on the color before
    // the merge is gone as well, since no source has it.
    EXPECT_EQ(block->texOp(), TexOp::WholeTexture);
    EXPECT_FALSE(block->isColorExternal());
}

TEST(ConstructQuads, TextureIsAFileDependencyUnlessItBelongsToTheReflectionSource)
{
    auto block = Quads::create();
    const Block& asBlock = *block;
    EXPECT_EQ(asBlock.numTextures(), 1u);
    EXPECT_EQ(asBlock.texture(0), "default.png");
    // The indexed setter is the one for a file that has moved: it changes the path of a listed
    // dependency, and the block's own texture getter shows the new path.
    block->setTexture(0, "moved/default.png");
    EXPECT_EQ(block->texture(), "moved/default.png");

    auto reflected = Quads::create();
    // With a reflection source and no override of its own, the block takes its texture from the
    // other file. It then lists no dependency, and the indexed setter must leave both texture and
    // revision untouched.
    reflected->setReflSource(ReflSource{boost::filesystem::path("other.cved"), boost::none});
    EXPECT_EQ(reflected->numTextures(), 0u);
    const auto revision = reflected->revision();
    reflected->setTexture(0, "ignored.png");
    EXPECT_EQ(reflected->texture(), "default.png");
    EXPECT_EQ(reflected->revision(), revision);
    // An override set on the block itself makes the texture its own again, so the dependency count
    // returns to 1 although the reflection source is still set.
    reflected->setTexture(std::string("own.png"));
    EXPECT_EQ(reflected->numTextures(), 1u);
    EXPECT_EQ(reflected->texture(0u), "own.png");
    EXPECT_EQ(asBlock.numSceneFiles(), 0u);
}

} // namespace ConstructQuadsTests

// ---- Strips ----

namespace ConstructStripTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

using Strip = BlockConstructStrip;

// A body of an older revision: the material after "exportable" (below revision 2) and the
// particle position after "texture" (revision 0).
Bytes legacyStripBody(uint32_t revision, Strip& values)
{
    // Covers the opposite cases to the quads body: the material has no override, while the
    // position has one.
    return bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup body("construct_strip", s, revision);
        values.exportableProp().save("exportable", s);
        {
            Sl::SaverGroup material("material", s, 0);
            s.writeUInt8("default", 1);
            // With this flag false no override byte may follow, and the legacy material is the
            // default, 1.
            s.writeBool("overrided", false);
            s.writeBool("external", false);
        }
        values.textureProp().save("texture", s);
        if (revision == 0) {
            Sl::SaverGroup position("position", s, 0);
            savePropValue("default", s, glm::vec3(0.0f));
            {
                Sl::SaverGroup over("override", s, 0);
                // True announces that a value follows, so (4, 5, 6) is read and wins over the zero
                // default.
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

TEST(ConstructStrip, LoadedStripHasTheInputsOfItsSettings)
{
    auto block = Strip::create();
    EXPECT_TRUE(block->connectors().empty());
    EXPECT_EQ(block->asConstruct()->asConstructStrip(), block.get());
    EXPECT_EQ(block->asConstruct()->asConstructQuads(), nullptr);
    // Three of these settings lead to inputs: free rotation gives 2, the external size 3 and the
    // external texture repeat 7. The external flags on exportable and on free rotation itself are
    // set to show that they add nothing.
    block->setHasFreeRotation(true);
    block->sizeProp().setExternal(true);
    block->texRepProp().setExternal(true);
    block->exportableProp().setExternal(true);
    block->hasFreeRotationProp().setExternal(true);
    block->setSize(4.0f);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<Strip&>(*back);
    EXPECT_TRUE(loaded.connectors().empty());
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(),
              (std::vector<Connector>{inputConnector(Q, 2), inputConnector(F, 3), inputConnector(F, 7)}));
    EXPECT_EQ(loaded.size(), 4.0f);
    // Setting an owner builds the connectors but must not alter what is saved, so the bytes still
    // match the first save.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    // The shared free rotation: clearing its override removes the rotation input at once.
    loaded.setHasFreeRotation(boost::none);
    // The default is no free rotation, so input 2 goes while the two inputs that rest on external
    // flags stay.
    EXPECT_EQ(loaded.connectors(), (std::vector<Connector>{inputConnector(F, 3), inputConnector(F, 7)}));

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
    // Revision 1 has no position in its body, so the value is compared only for revision 0.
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
        // As with quads, the legacy values leave no trace in a new save.
        EXPECT_EQ(bytesOf([&](Sl::Saver& s) { block.saveBody(s); }),
                  bytesOf([&](Sl::Saver& s) { values->saveBody(s); }));
        EXPECT_EQ(block.clone()->asConstruct()->legacyMaterial(), boost::none);
    }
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
    // Naming Block explicitly runs the base version of the indexed setter. As the strip lists no
    // texture, the call must leave its override as it was.
    strip->Block::setTexture(0, "elsewhere.png");
    EXPECT_EQ(strip->texture(), "own.png");

    EXPECT_TRUE(strip->isSameKind(*Strip::create()));
    // The comparison is made from both sides, because each class answers it with its own code.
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
    // Free rotation is shared: the target's override false is dropped and the source's default
    // true shows through. Alpha is not shared: the source's override 0.5 becomes the target's
    // default, while the target's own 0.25 stays in force.
    target->syncReflection({target.get(), source.get(), nullptr, nullptr});
    EXPECT_TRUE(target->hasFreeRotation());
    EXPECT_FALSE(target->hasFreeRotationProp().hasOverride());
    EXPECT_EQ(target->alphaProp().defaultValue(), 0.5f);
    EXPECT_EQ(target->alpha(), 0.25f);
}

} // namespace ConstructStripTests

} // namespace
