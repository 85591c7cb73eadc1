/*
 * Checks that a guide's termination section and the emitter blocks behind it stay in step, through
 * edits on either side and through saving, loading and syncing. Tests usually build a
 * GuideEmitter, reach its section through terminationOf, change the section or a block, and then
 * read the other side. The stream tests save live objects or write the fields by hand in the order
 * the loader reads them, so a change to the stored layout has to be matched there. A new guide
 * already holds one max-life terminator at index 0, so the first one a test adds lands at index 1.
 */
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/testing/guide/guide_emitter.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

namespace {

Termination& terminationOf(GuideEmitter& setup)
{
    return *setup.guide->termination();
}

// The entry at the index must be a max-life terminator, as entry 0 of a new guide is. The cast
// gives null for another kind, which the expectation reports.
TerminationMaxLife& maxLifeAt(GuideEmitter& setup, size_t index)
{
    auto* maxLife = dynamic_cast<TerminationMaxLife*>(&terminationOf(setup).at(index));
    EXPECT_TRUE(maxLife);
    return *maxLife;
}

// Two linear points from x = -1 to x = 1 at the given height. Two calls with the same y give equal
// paths, so a test can build the expected value afresh instead of keeping the one it passed in.
Path<glm::vec2> horizontalLine(float y)
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(-1.0f, y)});
    path.pushBackLinear({false, glm::vec2(1.0f, y)});
    return path;
}

TEST(GuideTermination, ANewGuideEndsParticlesAtTheirMaximumLife)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    ASSERT_EQ(termination.size(), 1u);
    EXPECT_EQ(termination.at(0).type(), TerminationBase::MaxLifeType);
    // A terminator made locally has no source id. It gets one when the section is synced from
    // another.
    EXPECT_FALSE(termination.sourceIdAt(0));

    TerminationMaxLife& maxLife = maxLifeAt(setup, 0);
    EXPECT_TRUE(maxLife.isValid());
    auto* termLess = setup.blockOf<BlockTermLess>(maxLife.termLessBlockId());
    auto* ratio = setup.blockOf<BlockFuncExpression>(maxLife.ratioBlockId());
    auto* age = setup.blockOf<BlockParamLifetime>(setup.guide->particleTimeBlockId());
    ASSERT_TRUE(termLess && ratio && age);
    // Both operands have to be external because the age and the maximum life reach the block
    // through links, not as values stored on it.
    EXPECT_TRUE(termLess->isLesserExternal());
    EXPECT_TRUE(termLess->isGreaterExternal());
    EXPECT_EQ(ratio->expression(), "a / b");
    EXPECT_EQ(ratio->homeForce(), 2);
    EXPECT_TRUE(ratio->isValid());

    // Age against the maximum life, and age divided by it.
    const ConnectorRef output = *maxLife.outputConnector();
    EXPECT_TRUE(setup.linked(output, *termLess, BlockTermLess::GreaterKey));
    EXPECT_TRUE(setup.emitter.findLinkIndexBetween(*age, 0, *termLess, BlockTermLess::LesserKey));
    // Connector 1 of the ratio is "a" and connector 2 is "b", so an age of 0.5 against the default
    // life of 2 gives 0.25. Swapping the two links would invert the ratio while the expression
    // text still matched.
    EXPECT_TRUE(setup.emitter.findLinkIndexBetween(*age, 0, *ratio, 1));
    EXPECT_TRUE(setup.linked(output, *ratio, 2));

    // "Max Life": a fixed 2 kept in a user parameter only for the kinds that need one.
    const Value& value = maxLife.maxLife().valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_EQ(dynamic_cast<Value::FixedBase&>(*value.kindObject()).value(0), 2.0f);
    ASSERT_TRUE(value.data().paramName);
    EXPECT_EQ(value.data().paramName->name, "Max Life");

    // What the guide offers here is a connector, not a block: output 0 of the ratio expression.
    EXPECT_TRUE(setup.guide->lifeTimeBlock() == maxLife.lifeRatioRef());
    EXPECT_TRUE(maxLife.lifeRatioRef() == ratio->findConnectorRef(0));
}

TEST(GuideTermination, OnlyASingleMaxLifeTerminatorOffersTheLifeConnector)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    const boost::uuids::uuid revision = termination.listRevision();

    ASSERT_TRUE(termination.addTerminator(TerminationBase::MaxLifeType));
    EXPECT_NE(termination.listRevision(), revision);
    EXPECT_EQ(termination.countOfType(TerminationBase::MaxLifeType), 2u);
    // With two max-life terminators there are two ratios and no single one to offer, so the result
    // is empty.
    EXPECT_FALSE(setup.guide->lifeTimeBlock());

    // This removes the original entry, so the added one moves down to index 0 and it is now its
    // ratio that the guide offers.
    ASSERT_TRUE(termination.removeAt(0));
    EXPECT_EQ(termination.size(), 1u);
    EXPECT_TRUE(setup.guide->lifeTimeBlock() == maxLifeAt(setup, 0).lifeRatioRef());

    // A path terminator beside it changes nothing; alone it offers nothing.
    ASSERT_TRUE(termination.addTerminator(TerminationBase::PathType));
    EXPECT_TRUE(setup.guide->lifeTimeBlock());
    ASSERT_TRUE(termination.removeAt(0));
    EXPECT_EQ(termination.at(0).type(), TerminationBase::PathType);
    EXPECT_FALSE(setup.guide->lifeTimeBlock());

    // Any code other than the path's makes a max-life terminator.
    ASSERT_TRUE(termination.addTerminator(7));
    EXPECT_EQ(termination.at(1).type(), TerminationBase::MaxLifeType);
    // The list holds two entries here, so index 5 is out of range. Removal reports that by
    // returning false.
    EXPECT_FALSE(termination.removeAt(5));
}

TEST(GuideTermination, AddingAndRemovingEachTellTheSectionsOnce)
{
    PlmTest::GuideFixture f;
    int changes = 0;
    // The hook can receive other kinds of event too. The cast gives null for those and they add 0,
    // so the counter holds termination changes alone.
    f.probe->onEventHook = [&changes](const Event& event) {
        changes += dynamic_cast<const EventTerminationChanged*>(&event) ? 1 : 0;
    };
    Termination& termination = *f.guide().termination();
    const boost::uuids::uuid first = termination.listRevision();
    termination.addTerminator(TerminationBase::PathType);
    EXPECT_EQ(changes, 1);
    const boost::uuids::uuid second = termination.listRevision();
    EXPECT_NE(second, first);
    // Index 1 is the path terminator added above, behind the default max-life entry.
    termination.removeAt(1);
    EXPECT_EQ(changes, 2);
    EXPECT_NE(termination.listRevision(), second);
}

TEST(GuideTermination, RemovingTheSectionsBlocksKeepsItsEntries)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    // The lock is held to the end of the test, so the block counts below are taken before its
    // release can write the guide back to the emitter.
    const auto lock = setup.guide->lockUpdates();
    termination.removeBlocks();
    EXPECT_EQ(termination.size(), 2u);
    EXPECT_EQ(setup.countOf("term_less"), 0u);
    EXPECT_EQ(setup.countOf("term_path"), 0u);
    EXPECT_EQ(setup.countOf("func_expression"), 0u);
}

TEST(GuideTermination, ARatioExpressionEditedOnTheBlockIsNoLongerTheGuides)
{
    // The guide recognises its expression by exact text, not by meaning. "a/b" computes the same
    // ratio as "a / b" and still counts as edited, and so does a single trailing space.
    for (const char* text : {"a/b", "b / a", "a / b "}) {
        SCOPED_TRACE(text);
        GuideEmitter setup;
        TerminationMaxLife& maxLife = maxLifeAt(setup, 0);
        setup.blockOf<BlockFuncExpression>(maxLife.ratioBlockId())->setExpression(std::string(text));
        EXPECT_FALSE(maxLife.isValid());
        // The connector is offered according to which terminators the list holds, not whether they
        // are valid, so an edited ratio can still be used.
        EXPECT_TRUE(setup.guide->lifeTimeBlock());
    }
}

TEST(GuideTermination, AMaxLifeTerminatorNeedsItsFourLinks)
{
    GuideEmitter setup;
    TerminationMaxLife& maxLife = maxLifeAt(setup, 0);
    auto* termLess = setup.blockOf<BlockTermLess>(maxLife.termLessBlockId());
    // Only the link from the age to the lesser side goes. All the blocks remain, so this shows
    // that validity covers the links as well as the blocks.
    setup.emitter.removeLinksAt(termLess->connectorRefByKey(BlockTermLess::LesserKey));
    EXPECT_FALSE(maxLife.isValid());
    // Nothing is repaired: the next write-back leaves the emitter as the user left it.
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_FALSE(setup.emitter.findLinkIndex(termLess->connectorRefByKey(BlockTermLess::LesserKey)));
}

TEST(GuideTermination, APathTerminatorMirrorsItsBlocksPath)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    auto& path = dynamic_cast<TerminationPath&>(termination.at(1));
    auto* block = setup.blockOf<BlockTermPath>(path.blockId());
    ASSERT_TRUE(block);
    EXPECT_TRUE(path.isValid());
    EXPECT_TRUE(path.pathRefl().effective() == block->pathProp().value());
    // Held as a copy, so that the later comparison would notice if the edit on the block changed
    // the source value.
    const Path<glm::vec2> source = path.pathRefl().sourceValue();

    // An edit on the block reaches the terminator at once as an override, with no explicit reread,
    // and leaves the source value alone.
    block->setPath(horizontalLine(5.0f));
    EXPECT_TRUE(path.pathRefl().overrideValue() == horizontalLine(5.0f));
    EXPECT_TRUE(path.pathRefl().sourceValue() == source);

    // The reset works in the other direction: it clears the override on the terminator and on the
    // block together.
    path.resetPathOverride();
    EXPECT_FALSE(path.pathRefl().hasOverride());
    EXPECT_FALSE(block->pathProp().hasOverride());

    setup.emitter.removeBlock(path.blockId());
    EXPECT_FALSE(path.isValid());
}

TEST(GuideTermination, TheSectionRoundTrips)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { termination.save(s); });

    std::unique_ptr<Termination> loaded;
    // The loaded section is built on the same guide as the saved one, so its block ids still find
    // the same blocks in the emitter.
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Termination>(*setup.guide, l); });
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ(loaded->listRevision(), termination.listRevision());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded->at(i).type(), termination.at(i).type());
        EXPECT_EQ(loaded->at(i).id(), termination.at(i).id());
        EXPECT_EQ(loaded->at(i).blockId(), termination.at(i).blockId());
        EXPECT_EQ(loaded->at(i).isValid(), termination.at(i).isValid());
    }
    // Saving the loaded section again must give identical bytes, which also covers stored fields
    // that the loop above does not compare.
    EXPECT_EQ(SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); }), bytes);
    // The entries were compared as loaded up to here. This reads them against the live blocks, and
    // they must still be valid.
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->at(0).isValid());
    EXPECT_TRUE(loaded->at(1).isValid());
}

TEST(GuideTermination, ASectionStoredBeforeIdsGivesItsTerminatorsTheirIndexAsId)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    termination.addTerminator(TerminationBase::PathType);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
        // Section version 0: a bool, a 16-bit count, then for each entry a source group, a type
        // code and the entry's own body, with the list revision last.
        Sl::SaverGroup group(s, 0);
        s.writeBool(nullptr, false);
        s.writeUInt16(nullptr, 3);
        for (size_t i = 0; i < 3; ++i) {
            {
                // The inner scope ends the source group before the type code is written, which
                // keeps that code outside the group. The bool in the group says whether a source
                // id follows.
                Sl::SaverGroup source(s, 0);
                s.writeBool(nullptr, i == 1);
                if (i == 1) {
                    // Entry 1 names entry 0's id as its source, so the check at the end can tell a
                    // replaced source id from one that was kept.
                    Sl::saveUuid(nullptr, s, termination.at(0).id());
                }
            }
            s.writeUInt8(nullptr, termination.at(i).type());
            termination.at(i).save(s);
        }
        Sl::saveUuid(nullptr, s, termination.listRevision());
    });
    std::unique_ptr<Termination> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Termination>(*setup.guide, l); });
    ASSERT_EQ(loaded->size(), 3u);
    for (uint8_t i = 0; i < 3; ++i) {
        boost::uuids::uuid expected{};
        // The index goes into the first byte and the other bytes stay zero, so entry 2 gets an id
        // that starts with 2. The ids the entries had when saved are not kept.
        expected.data[0] = i;
        EXPECT_EQ(loaded->at(i).id(), expected);
    }
    EXPECT_FALSE(loaded->sourceIdAt(0));
    // The stored source id was entry 0's, yet after loading it equals entry 1's own new id. An
    // entry stored without a source id stays without one.
    EXPECT_EQ(loaded->sourceIdAt(1), loaded->at(1).id());
}

TEST(GuideTermination, SyncingMatchesTerminatorsByTheirSourceIds)
{
    GuideEmitter source;
    Termination& from = terminationOf(source);
    from.addTerminator(TerminationBase::PathType); // [A, B]

    GuideEmitter target;
    Termination& to = terminationOf(target);
    to.syncReflection(from);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to.sourceIdAt(0), from.at(0).id());
    EXPECT_EQ(to.sourceIdAt(1), from.at(1).id());
    // The addresses are kept to prove that a later sync moves these same objects about instead of
    // building equal ones.
    const TerminationBase* a = &to.at(0);
    const TerminationBase* b = &to.at(1);
    const boost::uuids::uuid revision = to.listRevision();

    // A source holding the same terminators as [B, A] reorders the same objects; no list change.
    GuideEmitter swappedSetup;
    Termination& swapped = terminationOf(swappedSetup);
    swapped.removeAt(0);
    swapped.addTerminator(TerminationBase::PathType);
    swapped.addTerminator(TerminationBase::MaxLifeType);
    // The entries were created as path then max life, and take over the ids of B and A in that
    // order. Matching goes by id, so without this they would count as different terminators.
    swapped.at(0).setId(from.at(1).id());
    swapped.at(1).setId(from.at(0).id());
    to.syncReflection(swapped);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(&to.at(0), b);
    EXPECT_EQ(&to.at(1), a);
    // Reordering alone keeps the revision, although both entries changed their index. Only the
    // sync below, which adds an entry, renews it.
    EXPECT_EQ(to.listRevision(), revision);

    // A longer source adds new terminators and renews the revision.
    from.addTerminator(TerminationBase::MaxLifeType);
    // The source is now [A, B, C]. The two known objects return to their first order, and C is new
    // at index 2.
    to.syncReflection(from);
    ASSERT_EQ(to.size(), 3u);
    EXPECT_EQ(&to.at(0), a);
    EXPECT_EQ(&to.at(1), b);
    EXPECT_EQ(to.sourceIdAt(2), from.at(2).id());
    EXPECT_NE(to.listRevision(), revision);
}

TEST(GuideTermination, AFullSectionRefusesAnotherTerminator)
{
    GuideEmitter setup;
    const SlTest::Bytes bytes = SlTest::bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup group(s, 1);
        s.writeBool(nullptr, false);
        // 65535 is the largest count that fits the 16-bit field, and the section's limit equals
        // it. Writing the stream by hand fills the section without creating a block for each
        // entry.
        s.writeUInt16(nullptr, 65535);
        for (uint32_t i = 0; i < 65535; ++i) {
            {
                Sl::SaverGroup source(s, 0);
                s.writeBool(nullptr, false);
            }
            s.writeUInt8(nullptr, TerminationBase::PathType);
            {
                Sl::SaverGroup base(s, 0);
                // Every entry carries the same id, and loading still keeps them all as separate
                // entries.
                Sl::saveUuid(nullptr, s, boost::uuids::uuid{});
            }
            Sl::SaverGroup kind(s, 0);
            s.writeBool(nullptr, false);
            Sl::saveUuid(nullptr, s, boost::uuids::uuid{});
            saveRefl(s, nullptr, Refl<Path<glm::vec2>>());
        }
        Sl::saveUuid(nullptr, s, boost::uuids::uuid{});
    });
    std::unique_ptr<Termination> full;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { full = std::make_unique<Termination>(*setup.guide, l); });
    ASSERT_EQ(full->size(), Termination::MaxEntries);
    // Counted before the refused call, to show that a full section turns a terminator down without
    // leaving new blocks in the emitter.
    const size_t blocks = setup.emitter.allBlocks().size();
    EXPECT_FALSE(full->addTerminator(TerminationBase::MaxLifeType));
    EXPECT_EQ(full->size(), Termination::MaxEntries);
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);
}

TEST(GuideTermination, TheOlderMaxLifeFormsLoadIntoAOneElementValue)
{
    GuideEmitter setup;
    const MultiValue& current = maxLifeAt(setup, 0).maxLife();
    for (uint32_t revision : {0u, 1u, 2u}) {
        SCOPED_TRACE(revision);
        const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group(s, revision);
            s.writeBool(nullptr, true);
            // Version 2 stores a whole multi-value. Versions 0 and 1 store a single value, which
            // the load has to wrap into a multi-value of size 1.
            if (revision >= 2) {
                current.save(s);
            } else {
                current.valueAt(0).save(s);
            }
            // The trailing bool exists from version 1 on, so a version 0 body ends right after the
            // value.
            if (revision >= 1) {
                s.writeBool(nullptr, false);
            }
        });
        LegacyMaxLife legacy;
        SlTest::readAll(bytes, [&](Sl::Loader& l) { legacy = LegacyMaxLife::load(*setup.guide, l); });
        ASSERT_TRUE(legacy.value && legacy.factory);
        ASSERT_EQ(legacy.value->size(), 1u);
        EXPECT_EQ(legacy.value->nameAt(0), "a");
        EXPECT_EQ(legacy.value->valueAt(0).kind(), current.valueAt(0).kind());
        EXPECT_EQ(legacy.value->valueAt(0).data().paramName->name, "Max Life");
    }
}

TEST(GuideTermination, TheLegacyMaxLifeBuildsOneEntryThatRereadsAfterSync)
{
    GuideEmitter setup;
    TerminationMaxLife& current = maxLifeAt(setup, 0);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup group(s, 2);
        s.writeBool(nullptr, true);
        current.maxLife().save(s);
        s.writeBool(nullptr, false);
    });
    LegacyMaxLife legacy;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { legacy = LegacyMaxLife::load(*setup.guide, l); });
    ASSERT_TRUE(legacy.value);
    // The value and its factory are moved into the new section, so the legacy object must not be
    // used for them afterwards. The entry adopts the two existing blocks by id, which is why it is
    // valid straight away.
    auto section = Termination::fromLegacyMaxLife(*setup.guide, std::move(legacy.value), std::move(legacy.factory),
                                                  current.ratioBlockId(), current.termLessBlockId());
    ASSERT_EQ(section->size(), 1u);
    auto& entry = dynamic_cast<TerminationMaxLife&>(section->at(0));
    EXPECT_EQ(entry.ratioBlockId(), current.ratioBlockId());
    EXPECT_EQ(entry.termLessBlockId(), current.termLessBlockId());
    EXPECT_FALSE(section->sourceIdAt(0));
    EXPECT_TRUE(entry.isValid());

    // After a sync it reads its validity from the emitter, not from the source.
    GuideEmitter other;
    // The other guide's own entry is valid, as in any new guide, so copying the flag across would
    // leave this one valid too.
    section->syncReflection(terminationOf(other));
    EXPECT_FALSE(section->at(0).isValid());
}

} // namespace
