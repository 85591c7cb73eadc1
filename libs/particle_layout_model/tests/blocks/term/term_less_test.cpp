/*
 * Checks a terminator block whose two bounds, lesser and greater, can each come from a stored
 * value or from an input connector. The first test flips the external flags and watches the
 * connector list follow. The second saves a changed block, loads it back, clones it and syncs it
 * against a reflection source, then feeds the loader a group with a higher version number.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/term/block_term_less.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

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
    // Input 0 belongs to lesser and input 1 to greater. A new block has only lesser external, so
    // the list starts with 0, grows to 0 and 1, and then shrinks to 1 alone.
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 0)}));
    block->setGreaterExternal(true);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 0), inputConnector(F, 1)}));
    block->setLesserExternal(false);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 1)}));
    block->setLesserExternal(true);
    block->setGreaterExternal(false);
}

TEST(TermLess, RoundTripCloneAndReflection)
{
    auto block = BlockTermLess::create();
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
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), (std::vector<Connector>{inputConnector(F, 1)}));
    // Saving the loaded block again must give the same bytes, which also covers state that the
    // checks above do not read.
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockTermLess&>(*clone);
    EXPECT_NE(copy.id(), block->id());
    EXPECT_EQ(copy.greaterProp().overrideValue(), boost::optional<float>(3.0f));
    EXPECT_TRUE(copy.isGreaterExternal());

    auto source = BlockTermLess::create();
    source->greaterProp().setDefault(2.0f);
    // The source's 2 becomes the default while the override of 3 still wins, but the external flag
    // is taken over from the source and falls back to false.
    block->syncReflection({block.get(), source.get(), nullptr, nullptr});
    EXPECT_EQ(block->greaterProp().defaultValue(), 2.0f);
    EXPECT_EQ(block->greater(), 3.0f);
    EXPECT_FALSE(block->isGreaterExternal());

    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("term_less", s, 1); });
    BlockTermLess blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}
