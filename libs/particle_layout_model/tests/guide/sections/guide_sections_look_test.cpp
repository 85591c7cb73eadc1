// The guide's sections that end and dress particles, in guide order: termination, size, colour and
// transparency, texture mapping; then every appearance choice written as the runtime's description
// and run.
//
// Sections and their suites:
//   1. Termination                    GuideTermination
//   2. Size                           SizeSection
//   3. Colour and transparency        ColorSection, TransparencySection
//   4. Texture mapping                TexMappingSection
//   5. Runs: every appearance choice  AppearanceRuntime

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/size_change.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/kind_conversion.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/testing/guide/guide_emitter.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "particle_layout_model/testing/guide/guided_effect.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- Termination ----

namespace TerminationTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuideEmitter;

Termination& terminationOf(GuideEmitter& setup)
{
    return *setup.guide->termination();
}

// The entry at this index has to be a max-life terminator. The result is a reference to the
// section's own object, so it must not be used after removeAt has taken that entry out.
TerminationMaxLife& maxLifeAt(GuideEmitter& setup, size_t index)
{
    auto* maxLife = dynamic_cast<TerminationMaxLife*>(&terminationOf(setup).at(index));
    EXPECT_TRUE(maxLife);
    return *maxLife;
}

// Two linear points, running from x = -1 to x = 1 at height y. Calls with the same y build
// separate paths that compare equal, so a test can check a stored path by value.
Path<glm::vec2> horizontalLine(float y)
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(-1.0f, y)});
    path.pushBackLinear({false, glm::vec2(1.0f, y)});
    return path;
}

// Checks the default wiring from the blocks upwards: the terminator's ids lead to the comparison
// and ratio blocks, the guide's own id leads to the age block, and the links between them are then
// looked up in the emitter.
TEST(GuideTermination, ANewGuideEndsParticlesAtTheirMaximumLife)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    ASSERT_EQ(termination.size(), 1u);
    EXPECT_EQ(termination.at(0).type(), TerminationBase::MaxLifeType);
    EXPECT_FALSE(termination.sourceIdAt(0));

    TerminationMaxLife& maxLife = maxLifeAt(setup, 0);
    EXPECT_TRUE(maxLife.isValid());
    auto* termLess = setup.blockOf<BlockTermLess>(maxLife.termLessBlockId());
    auto* ratio = setup.blockOf<BlockFuncExpression>(maxLife.ratioBlockId());
    auto* age = setup.blockOf<BlockParamLifetime>(setup.guide->particleTimeBlockId());
    // The three lookups give null when an id names no block of that type. The test has to stop
    // here in that case, because the following lines dereference all three.
    ASSERT_TRUE(termLess && ratio && age);
    // Both sides of the comparison are external, so their numbers come through links and not from
    // values stored on the block.
    EXPECT_TRUE(termLess->isLesserExternal());
    EXPECT_TRUE(termLess->isGreaterExternal());
    EXPECT_EQ(ratio->expression(), "a / b");
    EXPECT_EQ(ratio->homeForce(), 2);
    EXPECT_TRUE(ratio->isValid());

    // Age against the maximum life, and age divided by it.
    const ConnectorRef output = *maxLife.outputConnector();
    // The maximum life goes to the greater side and the age to the lesser side. The same two
    // outputs also feed the ratio, age into key 1 as a and maximum life into key 2 as b. With the
    // default maximum of 2, a particle of age 1 has the ratio 1 / 2 = 0.5.
    EXPECT_TRUE(setup.linked(output, *termLess, BlockTermLess::GreaterKey));
    EXPECT_TRUE(setup.emitter.findLinkIndexBetween(*age, 0, *termLess, BlockTermLess::LesserKey));
    EXPECT_TRUE(setup.emitter.findLinkIndexBetween(*age, 0, *ratio, 1));
    EXPECT_TRUE(setup.linked(output, *ratio, 2));

    // "Max Life": a fixed 2 kept in a user parameter only for the kinds that need one.
    const Value& value = maxLife.maxLife().valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_EQ(dynamic_cast<Value::FixedBase&>(*value.kindObject()).value(0), 2.0f);
    ASSERT_TRUE(value.data().paramName);
    EXPECT_EQ(value.data().paramName->name, "Max Life");

    // The life connector that the guide gives out is the terminator's ratio, which is connector 0
    // of the expression block. Values that run over a particle's life take their input from it.
    EXPECT_TRUE(setup.guide->lifeTimeBlock() == maxLife.lifeRatioRef());
    EXPECT_TRUE(maxLife.lifeRatioRef() == ratio->findConnectorRef(0));
}

// The guide's life connector depends on how many max-life terminators the list holds. One gives an
// answer; two leave no single ratio to choose, and none leaves nothing to offer. The test walks
// through these counts by adding and removing entries.
TEST(GuideTermination, OnlyASingleMaxLifeTerminatorOffersTheLifeConnector)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    const boost::uuids::uuid revision = termination.listRevision();

    ASSERT_TRUE(termination.addTerminator(TerminationBase::MaxLifeType));
    EXPECT_NE(termination.listRevision(), revision);
    EXPECT_EQ(termination.countOfType(TerminationBase::MaxLifeType), 2u);
    // With two max-life terminators there are two ratios, so the guide offers neither of them.
    EXPECT_FALSE(setup.guide->lifeTimeBlock());

    // Removing index 0 takes out the original terminator and moves the added one into its place.
    // The connector offered afterwards therefore belongs to the newer entry's ratio block.
    ASSERT_TRUE(termination.removeAt(0));
    EXPECT_EQ(termination.size(), 1u);
    EXPECT_TRUE(setup.guide->lifeTimeBlock() == maxLifeAt(setup, 0).lifeRatioRef());

    // A path terminator beside it changes nothing; alone it offers nothing.
    ASSERT_TRUE(termination.addTerminator(TerminationBase::PathType));
    EXPECT_TRUE(setup.guide->lifeTimeBlock());
    // The list is now max life followed by path, so removing index 0 leaves the path terminator
    // alone.
    ASSERT_TRUE(termination.removeAt(0));
    EXPECT_EQ(termination.at(0).type(), TerminationBase::PathType);
    EXPECT_FALSE(setup.guide->lifeTimeBlock());

    // Any code other than the path's makes a max-life terminator.
    ASSERT_TRUE(termination.addTerminator(7));
    EXPECT_EQ(termination.at(1).type(), TerminationBase::MaxLifeType);
    // The list has two entries here, so index 5 is out of range. The call reports this with false.
    EXPECT_FALSE(termination.removeAt(5));
}

// A hook on the fixture's probe sees the events sent through the guide. Counting one event type
// shows that a list change is announced once, neither skipped nor repeated, and that the list
// revision is renewed each time.
TEST(GuideTermination, AddingAndRemovingEachTellTheSectionsOnce)
{
    PlmTest::GuideFixture f;
    int changes = 0;
    f.probe->onEventHook = [&changes](const Event& event) {
        // The pointer form of dynamic_cast gives null for other event types, so those add 0 and do
        // not disturb the count.
        changes += dynamic_cast<const EventTerminationChanged*>(&event) ? 1 : 0;
    };
    Termination& termination = *f.guide().termination();
    const boost::uuids::uuid first = termination.listRevision();
    termination.addTerminator(TerminationBase::PathType);
    EXPECT_EQ(changes, 1);
    const boost::uuids::uuid second = termination.listRevision();
    EXPECT_NE(second, first);
    // Index 1 is the path terminator just added behind the default one. The counter is not reset,
    // so a single further event brings it to 2.
    termination.removeAt(1);
    EXPECT_EQ(changes, 2);
    EXPECT_NE(termination.listRevision(), second);
}

// Removing blocks and removing entries are separate steps. After removeBlocks the list still holds
// its two terminators, while the comparison, path and ratio blocks they used are gone from the
// emitter.
TEST(GuideTermination, RemovingTheSectionsBlocksKeepsItsEntries)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    // The lock is held until the end of the test, so the counts below are taken before its release
    // can write the guide back to the emitter. It is declared after the setup and so is released
    // before the setup is destroyed.
    const auto lock = setup.guide->lockUpdates();
    termination.removeBlocks();
    EXPECT_EQ(termination.size(), 2u);
    EXPECT_EQ(setup.countOf("term_less"), 0u);
    EXPECT_EQ(setup.countOf("term_path"), 0u);
    EXPECT_EQ(setup.countOf("func_expression"), 0u);
}

// The ratio is recognised by its exact text, not by its meaning. "a/b" computes the same number as
// "a / b" and still does not match, and neither does the right text with one trailing space.
TEST(GuideTermination, ARatioExpressionEditedOnTheBlockIsNoLongerTheGuides)
{
    for (const char* text : {"a/b", "b / a", "a / b "}) {
        SCOPED_TRACE(text);
        GuideEmitter setup;
        TerminationMaxLife& maxLife = maxLifeAt(setup, 0);
        setup.blockOf<BlockFuncExpression>(maxLife.ratioBlockId())->setExpression(std::string(text));
        EXPECT_FALSE(maxLife.isValid());
        // Validity and the life connector are independent. The guide still has a single max-life
        // terminator, so it goes on offering the ratio even though the edited expression makes
        // that terminator invalid.
        EXPECT_TRUE(setup.guide->lifeTimeBlock());
    }
}

// The blocks themselves stay untouched here. Cutting the one link that brings the age to the
// comparison is enough to make the terminator invalid, since all four links belong to what it
// recognises as its own.
TEST(GuideTermination, AMaxLifeTerminatorNeedsItsFourLinks)
{
    GuideEmitter setup;
    TerminationMaxLife& maxLife = maxLifeAt(setup, 0);
    auto* termLess = setup.blockOf<BlockTermLess>(maxLife.termLessBlockId());
    setup.emitter.removeLinksAt(termLess->connectorRefByKey(BlockTermLess::LesserKey));
    EXPECT_FALSE(maxLife.isValid());
    // Nothing is repaired: the next write-back leaves the emitter as the user left it.
    { const auto lock = setup.guide->lockUpdates(); }
    EXPECT_FALSE(setup.emitter.findLinkIndex(termLess->connectorRefByKey(BlockTermLess::LesserKey)));
}

// The entry and its block each hold the path as a source with an optional override. The test edits
// one side and reads the other, in both directions, and ends with the block being deleted.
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
    // This is a copy taken before the edit. It is needed to show that a path set on the block
    // lands in the override and leaves the source alone.
    const Path<glm::vec2> source = path.pathRefl().sourceValue();

    // No reread is requested between this edit and the checks, so the entry must follow a change
    // to the block's path without one.
    block->setPath(horizontalLine(5.0f));
    EXPECT_TRUE(path.pathRefl().overrideValue() == horizontalLine(5.0f));
    EXPECT_TRUE(path.pathRefl().sourceValue() == source);

    // The reset has to clear the override on the entry and on the block. If the block kept its
    // own, the two would no longer agree on the effective path.
    path.resetPathOverride();
    EXPECT_FALSE(path.pathRefl().hasOverride());
    EXPECT_FALSE(block->pathProp().hasOverride());

    setup.emitter.removeBlock(path.blockId());
    EXPECT_FALSE(path.isValid());
}

// The section is loaded into the same guide it was saved from, so the stored block ids still name
// existing blocks. This is what allows validity to be compared, and then worked out again from the
// emitter.
TEST(GuideTermination, TheSectionRoundTrips)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) { termination.save(s); });

    std::unique_ptr<Termination> loaded;
    SlTest::readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Termination>(*setup.guide, l); });
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ(loaded->listRevision(), termination.listRevision());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded->at(i).type(), termination.at(i).type());
        EXPECT_EQ(loaded->at(i).id(), termination.at(i).id());
        EXPECT_EQ(loaded->at(i).blockId(), termination.at(i).blockId());
        EXPECT_EQ(loaded->at(i).isValid(), termination.at(i).isValid());
    }
    // Saving the loaded section gives identical bytes, which also covers stored fields that have
    // no check of their own above.
    EXPECT_EQ(SlTest::bytesOf([&](Sl::Saver& s) { loaded->save(s); }), bytes);
    // The validity compared above could have come straight from the stored data. This call makes
    // the loaded entries look at the blocks and links again.
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->at(0).isValid());
    EXPECT_TRUE(loaded->at(1).isValid());
}

// Writes the older layout by hand: group version 0, a 16-bit count, then for each entry an
// optional source id, the type and the body, and at the end the list revision. The order must
// match what the loader reads for that version.
TEST(GuideTermination, ASectionStoredBeforeIdsGivesItsTerminatorsTheirIndexAsId)
{
    GuideEmitter setup;
    Termination& termination = terminationOf(setup);
    termination.addTerminator(TerminationBase::PathType);
    termination.addTerminator(TerminationBase::PathType);
    const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup group(s, 0);
        s.writeBool(nullptr, false);
        s.writeUInt16(nullptr, 3);
        for (size_t i = 0; i < 3; ++i) {
            {
                // A saver group ends with its scope. The inner braces close this one before the
                // type is written; without them the type and body would fall inside the source
                // id's group.
                Sl::SaverGroup source(s, 0);
                s.writeBool(nullptr, i == 1);
                if (i == 1) {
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
        // The id starts as all zero bytes and its first byte is set to the index, so the entry at
        // index 2 is expected to have 2 followed by fifteen zeros.
        boost::uuids::uuid expected{};
        expected.data[0] = i;
        EXPECT_EQ(loaded->at(i).id(), expected);
    }
    EXPECT_FALSE(loaded->sourceIdAt(0));
    // The source id written for entry 1 was the id of another terminator. After loading it equals
    // entry 1's own new id, so a stored source id is replaced to match the index numbering, while
    // an absent one stays absent.
    EXPECT_EQ(loaded->sourceIdAt(1), loaded->at(1).id());
}

// Follows two objects, a and b, through three syncs. Entries are paired by source id and not by
// position, which keeps existing objects, and the blocks they refer to, when the source's order
// changes. The revision is renewed only when the set of terminators changes.
TEST(GuideTermination, SyncingMatchesTerminatorsByTheirSourceIds)
{
    GuideEmitter source;
    Termination& from = terminationOf(source);
    from.addTerminator(TerminationBase::PathType); // [A, B]

    GuideEmitter target;
    Termination& to = terminationOf(target);
    // The target begins with one terminator of its own and no source ids. The first sync brings it
    // to the source's two entries and records which source entry each one came from.
    to.syncReflection(from);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to.sourceIdAt(0), from.at(0).id());
    EXPECT_EQ(to.sourceIdAt(1), from.at(1).id());
    const TerminationBase* a = &to.at(0);
    const TerminationBase* b = &to.at(1);
    const boost::uuids::uuid revision = to.listRevision();

    // A source holding the same terminators as [B, A] reorders the same objects; no list change.
    GuideEmitter swappedSetup;
    Termination& swapped = terminationOf(swappedSetup);
    // Emptying the list first gives full control of the order: path, then max life. The ids set
    // next make these two entries count as B and A, so the target sees its known terminators in
    // reverse.
    swapped.removeAt(0);
    swapped.addTerminator(TerminationBase::PathType);
    swapped.addTerminator(TerminationBase::MaxLifeType);
    swapped.at(0).setId(from.at(1).id());
    swapped.at(1).setId(from.at(0).id());
    to.syncReflection(swapped);
    ASSERT_EQ(to.size(), 2u);
    // Addresses are compared, not contents. Entries rebuilt with equal data would pass a check by
    // value but fail this one.
    EXPECT_EQ(&to.at(0), b);
    EXPECT_EQ(&to.at(1), a);
    EXPECT_EQ(to.listRevision(), revision);

    // A longer source adds new terminators and renews the revision.
    from.addTerminator(TerminationBase::MaxLifeType);
    // The target stands at [b, a] and the source now holds three entries in the order A, B and a
    // new one. The sync puts the two known objects back in order and creates one more for the
    // third.
    to.syncReflection(from);
    ASSERT_EQ(to.size(), 3u);
    EXPECT_EQ(&to.at(0), a);
    EXPECT_EQ(&to.at(1), b);
    EXPECT_EQ(to.sourceIdAt(2), from.at(2).id());
    EXPECT_NE(to.listRevision(), revision);
}

// The entry count is stored in 16 bits, so 65535 is the largest list that can be saved. The test
// loads a list of exactly that length and checks that one more terminator is refused before
// anything is created.
TEST(GuideTermination, AFullSectionRefusesAnotherTerminator)
{
    GuideEmitter setup;
    const SlTest::Bytes bytes = SlTest::bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup group(s, 1);
        s.writeBool(nullptr, false);
        s.writeUInt16(nullptr, 65535);
        for (uint32_t i = 0; i < 65535; ++i) {
            {
                Sl::SaverGroup source(s, 0);
                s.writeBool(nullptr, false);
            }
            s.writeUInt8(nullptr, TerminationBase::PathType);
            {
                // This group and the one for the source id each close with their own braces, so an
                // entry is written as a row of separate groups. The last group closes at the end
                // of the loop body, before the next entry starts.
                Sl::SaverGroup base(s, 0);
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
    // The count is taken after loading, so a difference later can only come from the refused call.
    // A refusal that came after the blocks were built would leave them in the emitter with no
    // terminator to own them.
    const size_t blocks = setup.emitter.allBlocks().size();
    EXPECT_FALSE(full->addTerminator(TerminationBase::MaxLifeType));
    EXPECT_EQ(full->size(), Termination::MaxEntries);
    EXPECT_EQ(setup.emitter.allBlocks().size(), blocks);
}

// Three stored layouts must give the same result. Versions 0 and 1 hold a single value and version
// 2 a whole value list; the closing flag exists from version 1 on. The loader wraps the single
// value into a list of one, named "a".
TEST(GuideTermination, TheOlderMaxLifeFormsLoadIntoAOneElementValue)
{
    GuideEmitter setup;
    const MultiValue& current = maxLifeAt(setup, 0).maxLife();
    for (uint32_t revision : {0u, 1u, 2u}) {
        SCOPED_TRACE(revision);
        const SlTest::Bytes bytes = SlTest::bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group(s, revision);
            s.writeBool(nullptr, true);
            if (revision >= 2) {
                current.save(s);
            } else {
                current.valueAt(0).save(s);
            }
            if (revision >= 1) {
                s.writeBool(nullptr, false);
            }
        });
        LegacyMaxLife legacy;
        // The loaded object carries both the value and the factory that belongs to it. They are
        // checked together because the section built from the older form takes them as a pair.
        SlTest::readAll(bytes, [&](Sl::Loader& l) { legacy = LegacyMaxLife::load(*setup.guide, l); });
        ASSERT_TRUE(legacy.value && legacy.factory);
        ASSERT_EQ(legacy.value->size(), 1u);
        EXPECT_EQ(legacy.value->nameAt(0), "a");
        EXPECT_EQ(legacy.value->valueAt(0).kind(), current.valueAt(0).kind());
        EXPECT_EQ(legacy.value->valueAt(0).data().paramName->name, "Max Life");
    }
}

// Turns a stored maximum life from before the terminator list into a list of one entry. No blocks
// are made for it: the entry adopts the ids of the existing ratio and comparison blocks, so it is
// valid in this emitter straight away.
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
    // Value and factory are moved, so the legacy object is empty afterwards. The ratio block's id
    // comes before the comparison block's id, and the two must not be exchanged.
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
    // The source section belongs to a new guide and is valid in its own emitter. A copied flag
    // would therefore read true; the false below shows that the entry looked for its blocks in its
    // own emitter.
    section->syncReflection(terminationOf(other));
    EXPECT_FALSE(section->at(0).isValid());
}

} // namespace TerminationTests

// ---- Size ----

namespace SizeTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

using SizeType = BlockConstructQuads::EnumSizeType;

struct SizeFixture : GuideFixture {
    // Curves blocks of the new guide's other sections.
    const size_t curvesBaseline = countBlocks("func_curves");
    // Both counts are unsigned, so this is meaningful while the emitter has at least as many
    // curves blocks as when the fixture was built. The baseline is taken right after the base
    // class has set up the guide.
    size_t addedCurves() { return countBlocks("func_curves") - curvesBaseline; }
    Size& size() { return *guide().size(); }
    // The block is looked up by id on every call, so nothing is held across edits. A constructor
    // of another type makes the reference cast throw instead of giving a wrong object.
    BlockConstructQuads& quads()
    {
        return dynamic_cast<BlockConstructQuads&>(*emitter().findBlock(guide().constructBlockId()));
    }
    bool linkedToQuads(const boost::optional<ConnectorRef>& output, int32_t key)
    {
        // The output is tested before it is dereferenced, so a part that offers no output counts
        // as not linked.
        return output && emitter().findLinkIndexByEnds(*output, quads(), key);
    }
    // Gives null when the change part is not the multiplier, and also when the multiplier's id
    // names no expression block. Changing the size type or the change type replaces this block, so
    // call it again after either.
    BlockFuncExpression* product()
    {
        auto* graph = dynamic_cast<SizeChangeGraph*>(size().changePart());
        return graph ? dynamic_cast<BlockFuncExpression*>(emitter().findBlock(graph->productBlockId())) : nullptr;
    }
    Value& multiplierValue() { return dynamic_cast<SizeChangeGraph&>(*size().changePart()).multiplier()->valueAt(0); }
    // Works only while the multiplier is of a kind drawn as a curve, because the cast to the graph
    // base throws for other kinds.
    const BlockFuncCurves& multiplierCurves()
    {
        const auto& graph = dynamic_cast<const Value::GraphBase&>(*multiplierValue().kindObject());
        return dynamic_cast<const BlockFuncCurves&>(*emitter().findBlock(graph.curvesBlockId()));
    }
    // Tells the guide that the emitter has changed, as an edit from outside would. Validity
    // checked after it is worked out from the blocks and not left over from the last change.
    void reread() { guide().onEmitterChanged(); }
};

TEST(SizeSection, ANewSectionFeedsAFixedSquareSizeIntoTheQuads)
{
    SizeFixture fx;
    Size& size = fx.size();
    EXPECT_TRUE(size.isValid());
    EXPECT_EQ(size.sizeType(), Size::Quad);
    EXPECT_EQ(size.changeType(), Size::ChangeNoneType);
    ASSERT_NE(dynamic_cast<ChangeNone*>(size.changePart()), nullptr);
    EXPECT_EQ(size.changePart()->dimensions(), 1);
    const Value& value = size.value()->valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_FLOAT_EQ(dynamic_cast<const Value::FixedBase&>(*value.kindObject()).value(0), 30.0f);
    EXPECT_EQ(fx.quads().sizeType(), SizeType::Quad);
    // Both size inputs are external whichever size type is in use. The size type decides which of
    // the two the link goes to.
    EXPECT_TRUE(fx.quads().isSizeExternal());
    EXPECT_TRUE(fx.quads().isRectSizeExternal());
    // With no change the starting size reaches the quads unchanged.
    EXPECT_TRUE(size.changePart()->outputConnector() == size.outputConnector());
    EXPECT_TRUE(fx.linkedToQuads(size.outputConnector(), BlockConstructQuads::SizeKey));
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

// Switching between square and rectangle changes the number of components, which reaches through
// the whole chain: the size value, the multiplier, the product's input types, the curve's tracks
// and the input used on the quads. The way back is checked as well.
TEST(SizeSection, ARectangleTakesTwoComponentsThroughTheVectorInput)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    // The id is copied now because the change of size type removes this product block and builds
    // another. Afterwards the old id must find nothing.
    const auto oldProduct = dynamic_cast<SizeChangeGraph&>(*size.changePart()).productBlockId();
    ASSERT_TRUE(size.setSizeType(Size::Rect));
    // Asking for the size type already in use reports false, so a caller can tell that nothing
    // changed.
    EXPECT_FALSE(size.setSizeType(Size::Rect));

    EXPECT_EQ(size.value()->dimensions(), 2);
    EXPECT_EQ(size.value()->valueAt(0).dimensions(), 2);
    EXPECT_EQ(size.changePart()->dimensions(), 2);
    EXPECT_EQ(fx.quads().sizeType(), SizeType::Rect);
    const BlockFuncExpression* product = fx.product();
    ASSERT_NE(product, nullptr);
    EXPECT_NE(product->id(), oldProduct);
    EXPECT_EQ(fx.emitter().findBlock(oldProduct), nullptr);
    EXPECT_EQ(product->inputType(0), EnumConnectorType::Vec2);
    EXPECT_EQ(product->inputType(1), EnumConnectorType::Vec2);
    // One curves block serves both components, with one track for each.
    EXPECT_EQ(fx.multiplierCurves().numTracks(), 2u);
    EXPECT_TRUE(fx.linkedToQuads(size.changePart()->outputConnector(), BlockConstructQuads::RectSizeKey));
    fx.reread();
    EXPECT_TRUE(size.isValid());

    ASSERT_TRUE(size.setSizeType(Size::Quad));
    EXPECT_EQ(fx.quads().sizeType(), SizeType::Quad);
    EXPECT_TRUE(fx.linkedToQuads(size.changePart()->outputConnector(), BlockConstructQuads::SizeKey));
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

// The multiplier puts a product block between the size and the quads. With the default size of 30
// and the curve falling from 1 to 0, a particle starts at 30 * 1 = 30, has 30 * 0.5 = 15 at half
// its life and reaches 0 at the end.
TEST(SizeSection, TheMultiplierShrinksTheSizeOverTheParticlesLife)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    EXPECT_FALSE(size.setChangeType(Size::MultiplierType));
    auto* graph = dynamic_cast<SizeChangeGraph*>(size.changePart());
    ASSERT_NE(graph, nullptr);

    const BlockFuncExpression* product = fx.product();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->expression(), "a * b");
    EXPECT_EQ(product->numInputs(), 2u);
    EXPECT_EQ(product->inputType(0), EnumConnectorType::Float);
    EXPECT_EQ(product->inputType(1), EnumConnectorType::Float);

    EXPECT_EQ(fx.multiplierValue().kind(), ValueKind::OverParticleLife) << "a curve over particle life";
    EXPECT_TRUE(fx.multiplierCurves().track(0) == linearCurve(1.0f, 0.0f));

    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*size.outputConnector(), *product, SizeChangeGraph::SizeInputKey));
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*graph->multiplier()->outputConnector(), *product,
                                                 SizeChangeGraph::MultiplierInputKey));
    // The quads now take the product's output in place of the size's own. Were the size still
    // linked there directly, the multiplier would have no effect.
    EXPECT_TRUE(fx.linkedToQuads(product->findConnectorRef(0), BlockConstructQuads::SizeKey));
    fx.reread();
    EXPECT_TRUE(graph->isValid());
    EXPECT_TRUE(size.isValid());
}

// Leaving a kind of change removes its blocks but stores its settings in a cache. Coming back
// builds new blocks from the cache, so the edited curve returns under a different block id.
TEST(SizeSection, ReturningToTheMultiplierRestoresItsCurveWithNewBlocks)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    const Plot edited = linearCurve(2.0f, 0.5f);
    // The edit is made on the block, as a user would do it, and not through the guide. It must
    // still be in the cache when the multiplier is left. The helper returns a const reference,
    // hence the cast.
    const_cast<BlockFuncCurves&>(fx.multiplierCurves()).setTrack(0, edited);
    const auto firstProduct = fx.product()->id();

    ASSERT_TRUE(size.setChangeType(Size::ChangeNoneType));
    EXPECT_EQ(fx.emitter().findBlock(firstProduct), nullptr);
    EXPECT_EQ(fx.addedCurves(), 0u);
    EXPECT_TRUE(fx.linkedToQuads(size.outputConnector(), BlockConstructQuads::SizeKey));

    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    ASSERT_NE(fx.product(), nullptr);
    EXPECT_NE(fx.product()->id(), firstProduct);
    EXPECT_TRUE(fx.multiplierCurves().track(0) == edited);
    // Two kinds have been left so far, no change and the multiplier. Leaving no change for the
    // second time replaces its entry, so the cache holds one entry per kind.
    EXPECT_EQ(size.changeCache().size(), 2u);
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

// The product is recognised by its expression text and its input types, while input names are
// ignored. Each case starts from a fresh fixture so that an earlier edit cannot influence a later
// one.
TEST(SizeSection, AProductBlockEditedByHandBreaksTheMultiplierExceptForInputNames)
{
    const struct {
        const char* name;
        std::function<void(BlockFuncExpression&)> edit;
        bool valid;
    } cases[] = {
        {"inputs renamed", [](BlockFuncExpression& b) { b.setInputName(0, std::string("x")); }, true},
        {"text without spaces", [](BlockFuncExpression& b) { b.setExpression(std::string("a*b")); }, false},
        {"input b of another type", [](BlockFuncExpression& b) { b.setInputType(1, EnumConnectorType::Vec2); },
         false},
    };
    for (const auto& c : cases) {
        SizeFixture fx;
        ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
        c.edit(*fx.product());
        EXPECT_EQ(fx.size().changePart()->isValid(), c.valid) << c.name;
        EXPECT_EQ(fx.size().isValid(), c.valid) << c.name;
    }
}

// Clearing the ids breaks the tie from the guide's side only. The block stays in the emitter, and
// the multiplier does not find it again by itself on a reread: it is invalid and offers no output.
TEST(SizeSection, ForgottenProductBlockIdsLeaveTheBlockAndAnInvalidMultiplier)
{
    SizeFixture fx;
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    const auto productId = fx.product()->id();
    fx.size().changePart()->clearBlockIds();
    fx.reread();
    EXPECT_NE(fx.emitter().findBlock(productId), nullptr);
    EXPECT_FALSE(fx.size().changePart()->isValid());
    EXPECT_FALSE(fx.size().changePart()->outputConnector());
}

TEST(SizeSection, WithoutAMaxLifeTerminatorTheMultiplierStartsAsAnAllowedKind)
{
    SizeFixture fx;
    Termination& termination = *fx.guide().termination();
    {
        // The lock covers the whole loop, so the terminators are removed as one update. The braces
        // release it before the life connector is checked and before the multiplier is created.
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        while (termination.size() > 0) {
            termination.removeAt(0);
        }
    }
    ASSERT_FALSE(fx.guide().lifeTimeBlock());
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    const Value& value = fx.multiplierValue();
    // The usual starting kind needs the life connector, which is gone. The test does not fix which
    // kind is used instead, only that it is one the value allows.
    EXPECT_NE(value.kind(), ValueKind::OverParticleLife);
    EXPECT_TRUE(value.isKindAllowed(value.kind()));
    fx.reread();
    EXPECT_TRUE(fx.size().isValid());
}

// Going to the multiplier, away and back fills the cache before saving, and the change to a
// rectangle comes last. The saved section thus has a cache, a two-component multiplier and a
// non-default size type to bring back.
TEST(SizeSection, SavedSectionLoadsBackWithItsChangeAndCache)
{
    SizeFixture fx;
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    ASSERT_TRUE(fx.size().setChangeType(Size::ChangeNoneType));
    ASSERT_TRUE(fx.size().setChangeType(Size::MultiplierType));
    ASSERT_TRUE(fx.size().setSizeType(Size::Rect));
    fx.size().setCollapsed(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { fx.size().save(s); });

    std::unique_ptr<Size> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Size>(fx.guide(), l); });
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->sizeType(), Size::Rect);
    EXPECT_EQ(loaded->changeType(), Size::MultiplierType);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->changeCache().entries(), fx.size().changeCache().entries());
    auto* graph = dynamic_cast<SizeChangeGraph*>(loaded->changePart());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->dimensions(), 2);
    // The loaded section refers to the same product block as the original, so loading takes over
    // the stored id and does not build a block of its own.
    EXPECT_EQ(graph->productBlockId(), fx.product()->id());
    EXPECT_EQ(graph->multiplier()->valueAt(0).kind(), ValueKind::OverParticleLife);
}

TEST(SizeSection, OlderBodiesLoad)
{
    SizeFixture fx;
    const Value& sizeValue = fx.size().value()->valueAt(0);
    // Any recognisable id will do. No block has it, and the multiplier still keeps it, so loading
    // does not depend on finding the block.
    const boost::uuids::uuid productId{{5}};
    // A section of revision 0: one value, no collapsed state, no cache.
    const Bytes section = bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup group(s, 0);
        s.writeBool(nullptr, true);
        s.writeUInt8(nullptr, 0);
        sizeValue.save(s);
        s.writeUInt8(nullptr, 0);
        // The change part's own data is just a component count in a nested group. It is declared
        // after the section's group and therefore closes before it, which keeps it inside the
        // section.
        Sl::SaverGroup count(s, 0);
        s.writeUInt8(nullptr, 1);
    });
    std::unique_ptr<Size> loaded;
    readAll(section, [&](Sl::Loader& l) { loaded = std::make_unique<Size>(fx.guide(), l); });
    EXPECT_FALSE(loaded->collapsed());
    EXPECT_TRUE(loaded->changeCache().empty());
    EXPECT_EQ(loaded->value()->size(), 1u);
    EXPECT_NE(dynamic_cast<ChangeNone*>(loaded->changePart()), nullptr);

    // A multiplier body of version 0 holds one value, wrapped into a value list; saved again it
    // is version 1.
    const Bytes graphBody = bytesOf([&](Sl::Saver& s) {
        {
            Sl::SaverGroup count(s, 0);
            s.writeUInt8(nullptr, 1);
        }
        Sl::SaverGroup body(s, 0);
        s.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, s, productId);
        sizeValue.save(s);
    });
    std::unique_ptr<SizeChangeGraph> graph;
    readAll(graphBody, [&](Sl::Loader& l) { graph = std::make_unique<SizeChangeGraph>(fx.guide(), fx.size(), l); });
    EXPECT_EQ(graph->productBlockId(), productId);
    ASSERT_NE(graph->multiplier(), nullptr);
    EXPECT_EQ(graph->multiplier()->size(), 1u);
    EXPECT_EQ(graph->multiplier()->nameAt(0), "a");

    const Bytes resaved = bytesOf([&](Sl::Saver& s) { graph->save(s); });
    std::unique_ptr<SizeChangeGraph> reloaded;
    readAll(resaved, [&](Sl::Loader& l) { reloaded = std::make_unique<SizeChangeGraph>(fx.guide(), fx.size(), l); });
    EXPECT_EQ(reloaded->multiplier()->size(), 1u);
    // Stands in for a reader that knows only version 0. The component count has its own group and
    // has to be read past first; opening the body as version 0 is then refused, because it was
    // saved again as version 1.
    const auto readBodyAsVersion0 = [&](Sl::Loader& l) {
        {
            Sl::LoaderGroup count(l, 0);
            uint8_t n = 0;
            l.readUInt8(&n);
        }
        Sl::LoaderGroup body(l, 0);
    };
    EXPECT_THROW(readAll(resaved, readBodyAsVersion0), Sl::OldLoaderVersionException);
}

// The collapsed state belongs to the panel of the guide that shows it, so a sync leaves it alone:
// the source is collapsed and the target stays expanded. The change type, its value and the cache
// do follow the source.
TEST(SizeSection, SyncTakesTheSourcesChangeAndKeepsTheCollapsedState)
{
    SizeFixture source;
    ASSERT_TRUE(source.size().setChangeType(Size::MultiplierType));
    source.size().setCollapsed(true);
    SizeFixture target;
    target.size().syncReflection(source.size());
    EXPECT_EQ(target.size().changeType(), Size::MultiplierType);
    auto* graph = dynamic_cast<SizeChangeGraph*>(target.size().changePart());
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->multiplier(), nullptr);
    EXPECT_EQ(graph->multiplier()->valueAt(0).kind(), ValueKind::OverParticleLife);
    EXPECT_FALSE(target.size().collapsed());
    EXPECT_EQ(target.size().changeCache().entries(), source.size().changeCache().entries());
}

// The multiplier goes into the cache with one component, and the size type changes while it is out
// of use. On its return it must take two components, or its product would not fit the rectangle's
// input. The result is one curves block with two tracks, not two blocks.
TEST(SizeSection, ARestoredMultiplierTakesTheCurrentSizeTypesCount)
{
    SizeFixture fx;
    Size& size = fx.size();
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    ASSERT_TRUE(size.setChangeType(Size::ChangeNoneType));
    ASSERT_TRUE(size.setSizeType(Size::Rect));
    ASSERT_TRUE(size.setChangeType(Size::MultiplierType));
    EXPECT_EQ(size.changePart()->dimensions(), 2);
    const BlockFuncExpression* product = fx.product();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->inputType(0), EnumConnectorType::Vec2);
    EXPECT_EQ(fx.multiplierCurves().numTracks(), 2u);
    EXPECT_EQ(fx.addedCurves(), 1u);
    fx.reread();
    EXPECT_TRUE(size.isValid());
}

} // namespace SizeTests

// ---- Colour and transparency ----

namespace ColorTransparencyTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

struct AppearanceFixture : GuideFixture {
    BlockConstructQuads& quads()
    {
        return dynamic_cast<BlockConstructQuads&>(*emitter().findBlock(guide().constructBlockId()));
    }
    bool linkedToQuads(const boost::optional<ConnectorRef>& output, int32_t key)
    {
        return output && emitter().findLinkIndexByEnds(*output, quads(), key);
    }
    void reread() { guide().onEmitterChanged(); }
};

// A section body of an older revision: valid, one value, and the collapsed state from revision 1.
template <typename Section>
std::unique_ptr<Section> loadOlderBody(AppearanceFixture& fx, const Value& value, uint32_t revision)
{
    const Bytes bytes = bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup group(s, revision);
        s.writeBool(nullptr, true);
        value.save(s);
        // Revision 0 ends after the value. From revision 1 the collapsed state follows and is
        // written as true here, so a test can tell a stored state from the expanded default.
        if (revision >= 1) {
            s.writeBool(nullptr, true);
        }
    });
    std::unique_ptr<Section> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Section>(fx.guide(), l); });
    return loaded;
}

TEST(ColorSection, ANewSectionHoldsAFixedWhiteInTheQuadsColour)
{
    AppearanceFixture fx;
    Color& color = *fx.guide().color();
    EXPECT_TRUE(color.isValid());
    EXPECT_FALSE(color.collapsed());
    ASSERT_EQ(color.value()->size(), 1u);
    const Value& value = color.value()->valueAt(0);
    EXPECT_EQ(value.dimensions(), 3);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(value.showAsColour());
    EXPECT_TRUE(fx.quads().color() == glm::vec3(1.0f));
    // The fixed value is held in the property itself.
    EXPECT_FALSE(fx.quads().isColorExternal());
    fx.reread();
    EXPECT_TRUE(color.isValid());
}

// Changing the kind turns a colour held in the quads' property into one that arrives through a
// link. The second half deletes the random blocks behind the guide's back, to see how the section
// copes.
TEST(ColorSection, ARandomColourFeedsTheQuadsColourInput)
{
    AppearanceFixture fx;
    Color& color = *fx.guide().color();
    ASSERT_TRUE(color.value()->valueAt(0).setKind(ValueKind::Random));
    EXPECT_TRUE(fx.quads().isColorExternal());
    EXPECT_TRUE(fx.linkedToQuads(color.outputConnector(), BlockConstructQuads::ColorKey));
    fx.reread();
    EXPECT_TRUE(color.isValid());

    // The value's blocks deleted by hand: invalid, and nothing is written back.
    const auto& random = dynamic_cast<const Value::Random&>(*color.value()->valueAt(0).kindObject());
    // The ids are copied first, so the loop does not walk a list that belongs to the value while
    // its blocks are being removed.
    const std::vector<boost::uuids::uuid> ids = random.randomBlockIds();
    for (const auto& id : ids) {
        fx.emitter().removeBlock(id);
    }
    EXPECT_FALSE(color.isValid());
    // Taken after the deletion. Releasing the update lock is what triggers a write-back, and an
    // unchanged count shows that it did not create the missing blocks again.
    const size_t blocks = fx.emitter().allBlocks().size();
    { const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates(); }
    EXPECT_EQ(fx.emitter().allBlocks().size(), blocks);
    EXPECT_FALSE(color.isValid());
}

// The binding joins two things: the quads' property, which is looked up and is null once the block
// is gone, and the input key, which is fixed and stays available.
TEST(ColorSection, WithoutAQuadsConstructorTheChangerYieldsNothing)
{
    AppearanceFixture fx;
    fx.emitter().removeBlock(fx.guide().constructBlockId());
    const auto factory = Color::createFactory(fx.guide());
    ASSERT_TRUE(factory->binding());
    EXPECT_EQ(factory->binding()->consumerProp(), nullptr);
    EXPECT_EQ(factory->binding()->inputKey, static_cast<uint32_t>(BlockConstructQuads::ColorKey));
}

TEST(ColorSection, OlderBodiesLoadTheirOneValueIntoAValueList)
{
    AppearanceFixture fx;
    const Value& value = fx.guide().color()->value()->valueAt(0);
    const auto revision0 = loadOlderBody<Color>(fx, value, 0);
    EXPECT_TRUE(revision0->isValid());
    ASSERT_EQ(revision0->value()->size(), 1u);
    EXPECT_EQ(revision0->value()->dimensions(), 3);
    EXPECT_FALSE(revision0->collapsed()) << "revision 0 leaves the panel expanded";
    EXPECT_TRUE(loadOlderBody<Color>(fx, value, 1)->collapsed());
}

// A section made by createEmpty has no value at all. Syncing from it removes the target's value
// instead of keeping the old one, so code that runs after a sync must expect a null value. Such a
// section counts as invalid.
TEST(ColorSection, SyncFromASourceWithoutValueEmptiesItAndKeepsCollapsed)
{
    AppearanceFixture fx;
    Color& color = *fx.guide().color();
    color.setCollapsed(true);
    const std::unique_ptr<ReflectableBase> empty = color.createEmpty(fx.guide());
    EXPECT_EQ(static_cast<Color&>(*empty).value(), nullptr);
    color.syncReflection(*empty);
    EXPECT_EQ(color.value(), nullptr);
    EXPECT_TRUE(color.collapsed());
    EXPECT_FALSE(color.isValid());
}

TEST(TransparencySection, ANewSectionHoldsAFixedOpacityOfOne)
{
    AppearanceFixture fx;
    Transparency& transparency = *fx.guide().transparency();
    EXPECT_TRUE(transparency.isValid());
    const Value& value = transparency.value()->valueAt(0);
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_EQ(value.dimensions(), 1);
    EXPECT_EQ(value.level(), 10);
    EXPECT_FLOAT_EQ(fx.quads().alpha(), 1.0f);
    EXPECT_FALSE(fx.quads().isAlphaExternal());
}

// Follows one value from the property to a curve and back. Going out, the fixed opacity becomes a
// flat curve at 1 driven by the life ratio; coming back, the link is dropped and the property
// holds 1 again.
TEST(TransparencySection, AnOpacityOverTheParticlesLifeFadesThroughTheAlphaInput)
{
    AppearanceFixture fx;
    Transparency& transparency = *fx.guide().transparency();
    Value& value = transparency.value()->valueAt(0);
    // This kind is allowed because a new guide has a single max-life terminator and so offers a
    // life connector for the curve's input.
    ASSERT_TRUE(value.isKindAllowed(ValueKind::OverParticleLife));
    ASSERT_TRUE(value.setKind(ValueKind::OverParticleLife));
    EXPECT_TRUE(fx.quads().isAlphaExternal());
    const auto& graph = dynamic_cast<const Value::GraphBase&>(*value.kindObject());
    const auto* curves = dynamic_cast<const BlockFuncCurves*>(fx.emitter().findBlock(graph.curvesBlockId()));
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->track(0) == curveFromValue(1.0f)) << "the fixed 1 carried over";
    EXPECT_TRUE(fx.linkedToQuads(transparency.outputConnector(), BlockConstructQuads::AlphaKey));
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*fx.guide().lifeTimeBlock(), *curves, BlockFuncCurves::InputKey));
    fx.reread();
    EXPECT_TRUE(transparency.isValid());

    ASSERT_TRUE(value.setKind(ValueKind::Fixed));
    EXPECT_FALSE(fx.quads().isAlphaExternal());
    EXPECT_FLOAT_EQ(fx.quads().alpha(), 1.0f);
    fx.reread();
    EXPECT_TRUE(transparency.isValid());
}

TEST(TransparencySection, OlderBodiesLoadAndSyncKeepsCollapsed)
{
    AppearanceFixture fx;
    Transparency& transparency = *fx.guide().transparency();
    const Value& value = transparency.value()->valueAt(0);
    const auto revision1 = loadOlderBody<Transparency>(fx, value, 1);
    EXPECT_EQ(revision1->value()->size(), 1u);
    EXPECT_TRUE(revision1->collapsed());
    EXPECT_FALSE(loadOlderBody<Transparency>(fx, value, 0)->collapsed());

    // The loaded section is collapsed and must remain so, although everything else it holds is
    // taken from the other section.
    revision1->syncReflection(transparency);
    EXPECT_TRUE(revision1->collapsed());
    EXPECT_EQ(revision1->value()->valueAt(0).kind(), ValueKind::Fixed);

    const Bytes bytes = bytesOf([&](Sl::Saver& s) { transparency.save(s); });
    std::unique_ptr<Transparency> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<Transparency>(fx.guide(), l); });
    EXPECT_TRUE(loaded->isValid());
    EXPECT_EQ(loaded->value()->valueAt(0).kind(), ValueKind::Fixed);
}

} // namespace ColorTransparencyTests

// ---- Texture mapping ----

namespace TexMappingTests {

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

using TexOp = Ps::EnumConstructorQuadsTexOp;

struct TexFixture : GuideFixture {
    TexMapping& section() { return *guide().texMapping(); }
    // Throws when the current mapping is not a grid. A change of type puts another object in
    // place, so fetch the grid again after setType and do not keep the reference.
    TexMappingGrid& grid() { return dynamic_cast<TexMappingGrid&>(*section().current()); }
    BlockConstructQuads& quads()
    {
        return dynamic_cast<BlockConstructQuads&>(*emitter().findBlock(guide().constructBlockId()));
    }
    void reread() { guide().onEmitterChanged(); }
};

TEST(TexMappingSection, ANewGuideMapsTheWholeTexture)
{
    TexFixture fx;
    EXPECT_EQ(fx.section().mode(), TexMapping::None);
    EXPECT_NE(dynamic_cast<TexMappingNone*>(fx.section().current()), nullptr);
    EXPECT_EQ(fx.quads().texOp(), TexOp::WholeTexture);
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());

    // The mapping already has this type, so the call reports false. It also puts nothing in the
    // cache, which is filled only when a kind is really left.
    EXPECT_FALSE(fx.section().setType(TexMapping::None));
    EXPECT_TRUE(fx.section().kindCache().empty());
}

// Turning the grid on adds blocks for the frame index and links them to the quads; turning it off
// must remove exactly those. The block count from before the change shows whether any are left
// behind.
TEST(TexMappingSection, TheGridLinksAFixedFrameIndexIntoTheQuads)
{
    TexFixture fx;
    const size_t blocks = fx.emitter().allBlocks().size();
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    EXPECT_EQ(fx.quads().texOp(), TexOp::Grid);
    EXPECT_EQ(fx.quads().texOpGridCols(), 1u);
    EXPECT_EQ(fx.quads().texOpGridRows(), 1u);
    const Value& index = fx.grid().value()->valueAt(0);
    EXPECT_EQ(index.kind(), ValueKind::Fixed);
    EXPECT_FLOAT_EQ(dynamic_cast<const Value::FixedBase&>(*index.kindObject()).value(0), 0.0f);
    const auto output = fx.grid().outputConnector();
    ASSERT_TRUE(output);
    EXPECT_TRUE(fx.emitter().findLinkIndexByEnds(*output, fx.quads(), TexMappingGrid::FrameIndexKey));
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());

    ASSERT_TRUE(fx.section().setType(TexMapping::None));
    EXPECT_EQ(fx.quads().texOp(), TexOp::WholeTexture);
    EXPECT_EQ(fx.emitter().allBlocks().size(), blocks) << "the frame index's blocks are gone";
    // The whole texture was stored when the grid took over, and the grid when it was left again,
    // which makes two entries.
    EXPECT_EQ(fx.section().kindCache().size(), 2u);
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());
}

TEST(TexMappingSection, ReturningToTheGridRestoresItsCounts)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    ASSERT_TRUE(fx.grid().setColumns(4));
    ASSERT_TRUE(fx.section().setType(TexMapping::None));
    EXPECT_EQ(fx.quads().texOpGridCols(), 4u) << "the count properties keep their last overrides";
    // The block is changed while the grid is not in use, so the cached count and the block's count
    // now differ: 4 against 9. On return the cached 4 wins and is written over the 9.
    fx.quads().setTexOpGridCols(9u);

    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    EXPECT_EQ(fx.grid().columns(), 4u);
    EXPECT_EQ(fx.quads().texOp(), TexOp::Grid);
    EXPECT_EQ(fx.quads().texOpGridCols(), 4u);
    EXPECT_EQ(fx.quads().texOpGridRows(), 1u);
    ASSERT_NE(fx.grid().value(), nullptr);
    fx.reread();
    EXPECT_TRUE(fx.section().isValid());
}

// The grid's counts are a view of two properties on the quads, each with a source and an optional
// override. Changes are made from the grid first and then from the block, and both sides must
// agree after each.
TEST(TexMappingSection, GridCountsFollowTheQuadsOverrides)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    TexMappingGrid& grid = fx.grid();
    ASSERT_TRUE(grid.setColumns(4));
    EXPECT_TRUE(fx.quads().texOpGridColsProp().hasOverride());
    EXPECT_EQ(fx.quads().texOpGridCols(), 4u);
    EXPECT_FALSE(grid.setColumns(4));

    // The reset removes the override from the block's property, and after the reread the grid's
    // source is that property's default.
    grid.resetColumns();
    EXPECT_FALSE(fx.quads().texOpGridColsProp().hasOverride());
    fx.reread();
    EXPECT_FALSE(grid.columnsRefl().hasOverride());
    EXPECT_EQ(grid.columnsRefl().sourceValue(), fx.quads().texOpGridColsProp().defaultValue());

    // An override set on the block becomes the grid's override; the source stays.
    const unsigned int rowsSource = grid.rowsRefl().sourceValue();
    fx.quads().setTexOpGridRows(3u);
    ASSERT_TRUE(grid.rowsRefl().hasOverride());
    EXPECT_EQ(grid.rows(), 3u);
    EXPECT_EQ(grid.rowsRefl().sourceValue(), rowsSource);
    EXPECT_TRUE(fx.section().isValid());

    // The user sets the whole texture on the block: the grid no longer matches.
    fx.quads().setTexOp(TexOp::WholeTexture);
    // The grid itself has not changed, but the quads no longer use it, so the section is invalid
    // without a reread.
    EXPECT_FALSE(fx.section().isValid());
}

// The code is kept as given, so the mode reads back as 7, while the object behind it is the
// whole-texture kind and the quads are set to match. A caller must not conclude from an unfamiliar
// mode that there is no current kind.
TEST(TexMappingSection, AnUnknownCodeMakesAWholeTextureKindUnderThatCode)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(1));
    ASSERT_TRUE(fx.section().setType(7));
    EXPECT_EQ(fx.section().mode(), 7);
    EXPECT_NE(dynamic_cast<TexMappingNone*>(fx.section().current()), nullptr);
    EXPECT_EQ(fx.quads().texOp(), TexOp::WholeTexture);
}

// Revision 0 stores the counts as plain numbers and revision 2 as a source with an optional
// override. Plain numbers become sources without an override, so both give 5 columns and a row
// source of 6, but only revision 2 has a row override.
TEST(TexMappingSection, OlderGridBodiesLoadTheirCountsAsSources)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    const Value& index = fx.grid().value()->valueAt(0);
    for (const uint32_t revision : {0u, 2u}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup group(s, revision);
            s.writeBool(nullptr, true);
            index.save(s);
            if (revision == 0) {
                s.writeUInt32(nullptr, 5);
                s.writeUInt32(nullptr, 6);
            } else {
                saveRefl(s, nullptr, Refl<unsigned int>(5u));
                // The rows have the source 6 and an override of 2. The two numbers differ so that
                // the check on the source cannot pass by reading the override.
                saveRefl(s, nullptr, Refl<unsigned int>(6u, boost::optional<unsigned int>(2u)));
                s.writeBool(nullptr, true);
            }
        });
        std::unique_ptr<TexMappingGrid> grid;
        readAll(bytes, [&](Sl::Loader& l) { grid = std::make_unique<TexMappingGrid>(fx.guide(), l); });
        EXPECT_EQ(grid->columns(), 5u) << revision;
        EXPECT_FALSE(grid->columnsRefl().hasOverride()) << revision;
        EXPECT_EQ(grid->rowsRefl().sourceValue(), 6u) << revision;
        EXPECT_EQ(grid->rowsRefl().hasOverride(), revision == 2) << revision;
        ASSERT_NE(grid->value(), nullptr);
        EXPECT_EQ(grid->value()->size(), 1u);

        // Saved back as version 4, which an older reader refuses.
        const Bytes resaved = bytesOf([&](Sl::Saver& s) { grid->save(s); });
        EXPECT_THROW(readAll(resaved, [](Sl::Loader& l) { Sl::LoaderGroup group(l, 3); }),
                     Sl::OldLoaderVersionException);
    }
}

TEST(TexMappingSection, SavedSectionLoadsBackWithItsCache)
{
    TexFixture fx;
    ASSERT_TRUE(fx.section().setType(TexMapping::Grid));
    ASSERT_TRUE(fx.grid().setRows(3));
    fx.section().setCollapsed(true);
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { fx.section().save(s); });
    std::unique_ptr<TexMapping> loaded;
    readAll(bytes, [&](Sl::Loader& l) { loaded = std::make_unique<TexMapping>(fx.guide(), l); });
    EXPECT_EQ(loaded->mode(), TexMapping::Grid);
    EXPECT_TRUE(loaded->collapsed());
    EXPECT_EQ(loaded->kindCache().entries(), fx.section().kindCache().entries());
    EXPECT_EQ(dynamic_cast<TexMappingGrid&>(*loaded->current()).rows(), 3u);
}

// The source's 4 columns are an override there, but reach the target as its source value. The
// target's own 7, set on its quads beforehand, is cleared when the new grid is made; if it stayed,
// it would hide the 4.
TEST(TexMappingSection, SyncIntoAWholeTextureSectionMakesAGridFromTheSource)
{
    TexFixture source;
    ASSERT_TRUE(source.section().setType(TexMapping::Grid));
    ASSERT_TRUE(source.grid().setColumns(4));
    TexFixture target;
    target.quads().setTexOpGridCols(7u);
    target.section().setCollapsed(true);

    target.section().syncReflection(source.section());
    EXPECT_EQ(target.section().mode(), TexMapping::Grid);
    TexMappingGrid& grid = target.grid();
    EXPECT_FALSE(target.quads().texOpGridColsProp().hasOverride()) << "the new grid clears the count overrides";
    EXPECT_EQ(grid.columns(), 4u);
    EXPECT_FALSE(grid.columnsRefl().hasOverride());
    ASSERT_NE(grid.value(), nullptr);
    EXPECT_EQ(grid.value()->size(), 1u);
    EXPECT_TRUE(target.section().collapsed());
    EXPECT_EQ(target.section().kindCache().entries(), source.section().kindCache().entries());
}

} // namespace TexMappingTests

// ---- Runs: every appearance choice ----
// The appearance sections of an emitter shaped through its guide, written as the runtime's effect
// description and run.

namespace AppearanceRuntimeTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuidedEffect;

// Checks the exported description by running it. Particles are counted once with the default look
// and once with each appearance section changed, and both runs must stay in the same range, since
// how a particle looks must not alter how many are alive.
TEST(AppearanceRuntime, EveryAppearanceChoiceExportsAndRuns)
{
    GuidedEffect fx;
    ASSERT_TRUE(fx.rate().setValue(0, 20.0f));
    ASSERT_TRUE(fx.maxLife().setValue(0, 0.5f));
    // At 20 particles a second and a life of 0.5 seconds, about 20 * 0.5 = 10 are alive at once.
    // Three seconds is six lifetimes, long enough for births and deaths to balance. One particle
    // either way is allowed for, giving the range 9 to 11.
    const uint32_t plain = fx.aliveAfter(3.0f);
    EXPECT_GE(plain, 9u);
    EXPECT_LE(plain, 11u);

    ASSERT_TRUE(fx.guide->size()->setChangeType(Size::MultiplierType));
    ASSERT_TRUE(fx.guide->size()->setSizeType(Size::Rect));
    ASSERT_TRUE(fx.guide->transparency()->value()->valueAt(0).setKind(ValueKind::OverParticleLife));
    ASSERT_TRUE(fx.guide->color()->value()->valueAt(0).setKind(ValueKind::Random));
    ASSERT_TRUE(fx.guide->texMapping()->setType(TexMapping::Grid));
    auto& grid = dynamic_cast<TexMappingGrid&>(*fx.guide->texMapping()->current());
    ASSERT_TRUE(grid.setColumns(4));
    ASSERT_TRUE(grid.value()->valueAt(0).setKind(ValueKind::OverEmitterTime));
    // Makes the guide read all sections back from the emitter, so the validity checks below judge
    // the finished blocks and links before they are exported.
    fx.guide->onEmitterChanged();
    // The four sections have different types, and the braced list needs one common element type,
    // so each pointer is converted to the shared base.
    for (const Base* section : {static_cast<const Base*>(fx.guide->size()),
                                static_cast<const Base*>(fx.guide->transparency()),
                                static_cast<const Base*>(fx.guide->color()),
                                static_cast<const Base*>(fx.guide->texMapping())}) {
        EXPECT_TRUE(section->isValid());
    }

    const uint32_t shaped = fx.aliveAfter(3.0f);
    EXPECT_GE(shaped, 9u);
    EXPECT_LE(shaped, 11u);
}

} // namespace AppearanceRuntimeTests

} // namespace
