// The terminators, the blocks that end a particle's life: by a comparison, then at the end of a
// path.
//
// Sections and their suites:
//   1. Ended by a comparison       TermLess
//   2. Ended at the end of a path  TermPath

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

// ---- Ended by a comparison ----

namespace TermLessTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

TEST(TermLess, ConnectorsFollowTheExternalFlags)
{
    auto block = BlockTermLess::create();
    EXPECT_NE(block->asTerminator(), nullptr);
    EXPECT_EQ(block->asFunc(), nullptr);
    EXPECT_EQ(block->lesser(), 0.0f);
    EXPECT_EQ(block->greater(), 1.0f);
    // A new block takes the lesser value from outside and the greater one from its own property,
    // hence the single input 0.
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 0)}));
    block->setGreaterExternal(true);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 0), inputConnector(F, 1)}));
    // The greater value keeps index 1 although it is now the only input. Indices name a property,
    // not a place in the list, so links stay correct when another input goes away.
    block->setLesserExternal(false);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 1)}));
    block->setLesserExternal(true);
    block->setGreaterExternal(false);
}

TEST(TermLess, RoundTripCloneAndReflection)
{
    auto block = BlockTermLess::create();
    // Sets an override only. The reloaded block must show 3 as its value and still 1 as its
    // default, so the two have to be stored apart.
    block->setGreater(3.0f);
    block->setLesserExternal(false);
    block->setGreaterExternal(true);
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockTermLess&>(*back);
    EXPECT_EQ(loaded.greater(), 3.0f);
    EXPECT_EQ(loaded.greaterProp().defaultValue(), 1.0f);
    EXPECT_FALSE(loaded.isLesserExternal());
    TestOwner owner;
    // The flags are loaded with the body, but the connector list is checked only once the block
    // has an owner.
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), (std::vector<Connector>{inputConnector(F, 1)}));
    // Saving the loaded block must give the same bytes again, which also covers fields that have
    // no check of their own here.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockTermLess&>(*clone);
    EXPECT_NE(copy.id(), block->id());
    EXPECT_EQ(copy.greaterProp().overrideValue(), boost::optional<float>(3.0f));
    EXPECT_TRUE(copy.isGreaterExternal());

    auto source = BlockTermLess::create();
    source->greaterProp().setDefault(2.0f);
    // The source's default of 2 becomes the target's default, and the target's own override of 3
    // stays. The external flag is not protected in this way: it is taken over from the source and
    // turns false.
    block->syncReflection({block.get(), source.get(), nullptr, nullptr});
    EXPECT_EQ(block->greaterProp().defaultValue(), 2.0f);
    EXPECT_EQ(block->greater(), 3.0f);
    EXPECT_FALSE(block->isGreaterExternal());

    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("term_less", s, 1); });
    BlockTermLess blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

} // namespace TermLessTests

// ---- Ended at the end of a path ----

namespace TermPathTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// Goes through three different push methods and uses both values of the key flag. With three keys
// and a curved segment it cannot be mistaken for the default line, so an equal path after a load
// or sync was really carried over.
Path<glm::vec2> samplePath()
{
    Path<glm::vec2> path;
    path.pushBackLinear({true, {0.0f, 0.0f}});
    path.pushBackBezier({false, {10.0f, 0.0f}}, PathSegment<glm::vec2>::bezier({3.0f, 5.0f}, {7.0f, 5.0f}));
    path.pushBackBroken({false, {20.0f, 0.0f}});
    return path;
}

TEST(TermPath, NewBlockHasTheDefaultLineAndNeverAConnector)
{
    auto block = BlockTermPath::create();
    EXPECT_EQ(block->asTerminator(), block.get());
    EXPECT_EQ(block->asConstruct(), nullptr);
    EXPECT_EQ(block->subdiv(), 15u);
    // Stops the test if the count is wrong, because the lines below index the keys and the
    // segment.
    ASSERT_EQ(block->path().numKeys(), 2u);
    EXPECT_EQ(block->path().key(0), (PathKey<glm::vec2>{false, {-200.0f, 200.0f}}));
    EXPECT_EQ(block->path().key(1), (PathKey<glm::vec2>{false, {200.0f, 200.0f}}));
    EXPECT_EQ(block->path().segment(0), PathSegment<glm::vec2>::linear());
    EXPECT_TRUE(block->connectors().empty());
    // Unlike in the comparison block, the external flags create no inputs here; the path and the
    // subdivision always come from the block itself.
    block->pathProp().setExternal(true);
    block->subdivProp().setExternal(true);
    EXPECT_TRUE(block->connectors().empty());

    // A block made for loading has no values at all, not even defaults, until a body has been read
    // into it.
    const auto blank = BlockTermPath::createForLoad();
    EXPECT_FALSE(blank->pathProp().hasValue());
    EXPECT_FALSE(blank->subdivProp().hasValue());
}

TEST(TermPath, SettersRoundTripCloneAndReflection)
{
    auto block = BlockTermPath::create();
    TestOwner owner;
    block->setOwner(&owner);
    // Revisions are sampled around both calls, as setting a path and clearing it each have to
    // count as a change.
    const auto first = block->revision();
    block->setPath(samplePath());
    const auto second = block->revision();
    EXPECT_NE(second, first);
    block->setPath(boost::none);
    EXPECT_NE(block->revision(), second);
    EXPECT_EQ(block->path(), BlockTermPath::defaultPath());
    // The owner was told once for each of the two path changes. Further setter calls would add
    // entries, so this check has to come before them.
    EXPECT_EQ(owner.changes, (std::vector<bool>{true, true}));

    block->setPath(samplePath());
    // Zero is a value of its own and must survive the load; treating it as unset would bring back
    // the default of 15.
    block->setSubdiv(uint16_t{0});
    block->subdivProp().setExternal(true);
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockTermPath&>(*back);
    EXPECT_EQ(loaded.id(), block->id());
    EXPECT_EQ(loaded.path(), samplePath());
    EXPECT_EQ(loaded.pathProp().defaultValue(), BlockTermPath::defaultPath());
    EXPECT_EQ(loaded.subdiv(), 0u);
    EXPECT_TRUE(loaded.subdivProp().isExternal());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto copy = block->clone();
    auto& clone = dynamic_cast<BlockTermPath&>(*copy);
    EXPECT_NE(clone.id(), block->id());
    EXPECT_TRUE(clone.pathProp().overrideValue() == boost::optional<Path<glm::vec2>>(samplePath()));

    auto plain = BlockTermPath::create();
    auto overriding = BlockTermPath::create();
    overriding->setPath(samplePath());
    auto target = BlockTermPath::create();
    // The plain source offers the default line and the last one its override, and the later source
    // wins.
    target->syncReflection({target.get(), plain.get(), nullptr, overriding.get()});
    EXPECT_EQ(target->pathProp().defaultValue(), samplePath());
    overriding->setPath(boost::none);
    // The sync is repeated after the override is cleared. The sample path must not linger in the
    // target, whose default goes back to the standard line.
    target->syncReflection({target.get(), plain.get(), nullptr, overriding.get()});
    EXPECT_EQ(target->pathProp().defaultValue(), BlockTermPath::defaultPath());

    // An empty group with a revision one above the stored one: the number must be refused before
    // any property is read.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("term_path", s, 1); });
    BlockTermPath blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);
}

} // namespace TermPathTests

} // namespace
