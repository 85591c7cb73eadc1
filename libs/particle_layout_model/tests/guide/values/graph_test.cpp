/*
 * Checks guide values that read curves over an input: emitter or system time, a random number,
 * particle life, particle speed or a custom value. A factory creates the values, the fixture's
 * probe section holds them, and the tests compare the blocks and links in the emitter graph with
 * what a value says about itself. Edits made under an update lock are written to the emitter when
 * the lock is released, and reread() makes the guide read its values back. Several tests then
 * change a block by hand and expect the value to turn invalid. Block counts are taken against a
 * baseline, since a new guide already has blocks of its own.
 */
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"
#include "particle_layout_model/testing/plots.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using namespace SlTest;

namespace {

std::unique_ptr<ValueFactory> curveFactory(EmitterGuide& guide, int level = 10)
{
    // The three curves differ so that a track shows which component it came from: a value with two
    // components gets flat(1) in track 0 and flat(2) in track 1.
    return ValueFactory::make(guide, level, ValueKind::Fixed, glm::vec3(4.0f),
                              {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}}, {flat(1.0f), flat(2.0f), flat(3.0f)},
                              straightPath());
}

// added() subtracts the baseline, so a test sees just the blocks of its own values. The lookup
// uses at(), which throws for a factory name not listed in the baseline; count such blocks with
// countBlocks() instead.
struct CurveFixture : GuideFixture {
    // Member initializers run in this order once the GuideFixture base exists, so guide() can be
    // used here and the baseline below is counted before a test adds its first value.
    std::unique_ptr<ValueFactory> factory = curveFactory(guide());
    // Blocks of the new guide's own sections, counted once.
    std::map<std::string, size_t> baseline{{"glob_time", countBlocks("glob_time")},
                                           {"glob_system_time", countBlocks("glob_system_time")},
                                           {"func_curves", countBlocks("func_curves")},
                                           {"func_random", countBlocks("func_random")}};

    // Blocks with the factory name added since the guide was made.
    size_t added(const std::string& name) { return countBlocks(name) - baseline.at(name); }

    // A value of the kind walked by the guide after its sections; written back at once.
    Value& add(ValueKind kind, uint8_t n = 1)
    {
        {
            // The inner scope releases the lock before the function returns, so the caller gets a
            // value whose blocks and links are already written.
            const EmitterGuide::UpdateLock lock = guide().lockUpdates();
            probe->values.push_back(factory->create(n, kind, false));
        }
        // The container holds pointers, so growing it moves the pointers and not the values. Tests
        // can therefore keep several of these references at once.
        return *probe->values.back();
    }
    // Runs the guide's reading pass directly, so that isValid() afterwards speaks for the graph as
    // it is now.
    void reread() { guide().onEmitterChanged(); }
    void remove(Value& value)
    {
        const EmitterGuide::UpdateLock lock = guide().lockUpdates();
        // The blocks go first, while the value that knows their ids still exists. After the erase
        // below the caller's reference must not be used again.
        value.removeBlocks();
        for (auto it = probe->values.begin(); it != probe->values.end(); ++it) {
            if (it->get() == &value) {
                // Erasing invalidates the iterator, so the loop has to stop here.
                probe->values.erase(it);
                break;
            }
        }
    }
    // Gives null both for an unknown id and for a block of another type, so callers can check the
    // two with one assertion.
    template <typename T>
    T* block(const boost::uuids::uuid& id)
    {
        return dynamic_cast<T*>(emitter().findBlock(id));
    }
    // True if the output connector feeds the input with this key on the block with this id. An
    // empty output or an unknown block gives false; the order of the conditions keeps both from
    // being dereferenced.
    bool linked(const boost::optional<ConnectorRef>& output, const boost::uuids::uuid& input, int32_t key)
    {
        const Block* target = emitter().findBlock(input);
        return output && target && emitter().findLinkIndexByEnds(*output, *target, key);
    }
};

// Reaches the base that the curve kinds share. The reference is to the object of the value's
// present kind, so fetch it again after a kind switch or a reshape.
Value::GraphBase& graphOf(const Value& value)
{
    auto* graph = dynamic_cast<Value::GraphBase*>(value.kindObject());
    EXPECT_NE(graph, nullptr);
    return *graph;
}

} // namespace

// Three values give three curves blocks but just two time blocks: the two emitter-time values
// share one, while the system-time value has its own.
TEST(CurveKinds, TimeKindsShareTheGuidesTimeBlocks)
{
    CurveFixture fx;
    Value& first = fx.add(ValueKind::OverEmitterTime);
    Value& second = fx.add(ValueKind::OverEmitterTime);
    Value& system = fx.add(ValueKind::OverSystemTime);
    EXPECT_EQ(fx.added("glob_time"), 1u);
    EXPECT_EQ(fx.added("glob_system_time"), 1u);
    EXPECT_EQ(fx.added("func_curves"), 3u);

    fx.reread();
    for (const Value* value : {&first, &second, &system}) {
        const Value::GraphBase& graph = graphOf(*value);
        EXPECT_TRUE(value->isValid());
        // timeBlockId() is reached through the concrete kind, so the cast depends on which value
        // this is. A reference cast throws if the kind is not the expected one.
        const boost::uuids::uuid inputId = value == &system
            ? dynamic_cast<const Value::OverSystemTime&>(graph).timeBlockId()
            : dynamic_cast<const Value::OverEmitterTime&>(graph).timeBlockId();
        const Block* input = fx.emitter().findBlock(inputId);
        ASSERT_NE(input, nullptr);
        // Connector 0 of a time block is the output that drives the curves block.
        EXPECT_TRUE(fx.linked(input->findConnectorRef(0), graph.curvesBlockId(), BlockFuncCurves::InputKey));
        EXPECT_TRUE(value->outputConnector() ==
                    fx.emitter().findBlock(graph.curvesBlockId())->findConnectorRef(BlockFuncCurves::OutputKey));
    }

    // The shared time block stays as long as one value uses it: the count goes 1, 1, 0 as first
    // and then second are removed.
    fx.remove(first);
    EXPECT_EQ(fx.added("glob_time"), 1u);
    fx.remove(second);
    EXPECT_EQ(fx.added("glob_time"), 0u);
    EXPECT_EQ(fx.added("glob_system_time"), 1u);
    // Of three curves blocks two went with their values; the one left belongs to the system-time
    // value.
    EXPECT_EQ(fx.added("func_curves"), 1u);
}

// A Curve value has two blocks: a random block whose output is the position at which the curves
// block is read, with one track per component.
TEST(CurveKinds, RandomGraphReadsItsCurvesOverARandomNumber)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::Curve, 2);
    auto& graph = dynamic_cast<Value::Graph&>(graphOf(value));
    const auto* random = fx.block<BlockFuncRandom>(graph.randomBlockId());
    const auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    ASSERT_NE(random, nullptr);
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->numTracks(), 2u);
    // Two components take the first two factory curves; flat(3) stays unused.
    EXPECT_TRUE(curves->track(0) == flat(1.0f));
    EXPECT_TRUE(curves->track(1) == flat(2.0f));

    fx.reread();
    EXPECT_TRUE(value.isValid());
    EXPECT_TRUE(fx.linked(random->findConnectorRef(BlockFuncRandom::OutputKey), graph.curvesBlockId(), 0));

    // The random block deleted by hand: not valid, nothing written.
    fx.emitter().removeBlock(graph.randomBlockId());
    // No reread() is needed: the emitter reports the removal to the guide, which has read the
    // value again by now.
    EXPECT_FALSE(value.isValid());
}

// A track with an override shows up in curves() as an override; a track without one gives its
// default as the source value.
TEST(CurveKinds, GuideCurvesMirrorTheTracksOverridesAndDefaults)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 2);
    const Value::GraphBase& graph = graphOf(value);
    auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    ASSERT_NE(curves, nullptr);

    // Track 0 back to its default, track 1 edited: the emitter tells the guide, which re-reads.
    curves->setTrack(0, boost::none);
    // Both edits happen outside a lock, so curves() is up to date as soon as the call returns.
    curves->setTrack(1, flat(5.0f));
    ASSERT_EQ(graph.curves().size(), 2u);
    EXPECT_FALSE(graph.curves()[0].hasOverride());
    EXPECT_TRUE(graph.curves()[0].sourceValue() == curves->trackProp(0).defaultValue());
    ASSERT_TRUE(graph.curves()[1].hasOverride());
    EXPECT_TRUE(graph.curves()[1].effective() == flat(5.0f));
    EXPECT_TRUE(value.isValid());
}

// The number of tracks must equal the number of components. The value keeps two, so a third track
// breaks the match.
TEST(CurveKinds, ATrackCountChangedByHandMakesTheValueInvalid)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 2);
    const Value::GraphBase& graph = graphOf(value);
    auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    // A curve unlike the factory's flat(2) shows further down that the last value read is kept,
    // not the starting one.
    curves->setTrack(1, flat(7.0f));
    ASSERT_TRUE(value.isValid());

    curves->setNumTracks(3u);
    EXPECT_FALSE(value.isValid());
    EXPECT_TRUE(graph.curves()[1].effective() == flat(7.0f)) << "the guide curves keep their last values";
}

// The dimensions go 1, 3, 1. Curves [6] become [6, 6, 6] and then [6] again: new components copy
// the last curve instead of taking the factory's flat(2) and flat(3).
TEST(CurveKinds, ReshapeRepeatsTheLastCurveAndMakesOneNewCurvesBlock)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 1);
    // Remembered to show that a reshape replaces the curves block but keeps the time block it
    // reads.
    const auto timeId = dynamic_cast<Value::OverEmitterTime&>(graphOf(value)).timeBlockId();
    // The edit makes the value's own curve differ from the factory's flat(1), so the copies below
    // can be told from factory data.
    fx.block<BlockFuncCurves>(graphOf(value).curvesBlockId())->setTrack(0, flat(6.0f));

    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        value.setDimensions(3);
    }
    fx.reread();
    const Value::GraphBase& grown = graphOf(value);
    ASSERT_EQ(grown.curves().size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(grown.curves()[i].effective() == flat(6.0f)) << i;
    }
    // Still one curves block after growing from one track to three, so the old one did not stay
    // beside the new one.
    EXPECT_EQ(fx.added("func_curves"), 1u);
    EXPECT_EQ(fx.block<BlockFuncCurves>(grown.curvesBlockId())->numTracks(), 3u);
    EXPECT_EQ(dynamic_cast<const Value::OverEmitterTime&>(grown).timeBlockId(), timeId);
    EXPECT_TRUE(value.isValid()) << "the next write links the kept input to the new block";

    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        // Shrinking keeps the first curve and drops the other two.
        value.setDimensions(1);
    }
    fx.reread();
    ASSERT_EQ(graphOf(value).curves().size(), 1u);
    EXPECT_TRUE(graphOf(value).curves()[0].effective() == flat(6.0f));
    EXPECT_EQ(fx.added("func_curves"), 1u);
    EXPECT_TRUE(value.isValid());
}

// The shift sits between the input and the curves: time and a random value go into an expression
// block, whose sum becomes the position at which the curves are read.
TEST(CurveKinds, ShiftAddsARandomValueThroughAnAdditionBlock)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime);
    Value::GraphBase& graph = graphOf(value);
    ASSERT_TRUE(graph.canShift());
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        // Switched under the lock, so the new links are written in one pass when the scope ends.
        graph.setShiftEnabled(true);
    }
    fx.reread();
    ASSERT_NE(graph.shiftValue(), nullptr);
    EXPECT_EQ(graph.shiftValue()->kind(), ValueKind::Random);
    const auto* sum = fx.block<BlockFuncExpression>(graph.shiftBlockId());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->expression(), "a + b");
    const Block* time = fx.emitter().findBlock(dynamic_cast<const Value::OverEmitterTime&>(graph).timeBlockId());
    // On the expression block, connector 0 is the output and connectors 1 and 2 are the inputs:
    // time goes to 1, the shift value to 2.
    EXPECT_TRUE(fx.linked(time->findConnectorRef(0), graph.shiftBlockId(), 1));
    EXPECT_TRUE(fx.linked(graph.shiftValue()->outputConnector(), graph.shiftBlockId(), 2));
    EXPECT_TRUE(fx.linked(sum->findConnectorRef(0), graph.curvesBlockId(), 0));
    EXPECT_TRUE(value.isValid());
    // The random shift does not raise the level of the value above the factory's 10.
    EXPECT_EQ(value.effectiveLevel(), 10);

    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        graph.setShiftEnabled(false);
    }
    EXPECT_EQ(graph.shiftValue(), nullptr);
    EXPECT_EQ(fx.emitter().findBlock(sum ? graph.shiftBlockId() : boost::uuids::uuid{}), nullptr);
    EXPECT_EQ(fx.added("func_random"), 0u) << "the shift value's blocks go with it";
}

// The block must match what the guide wrote, down to the text: "a+b" gives the same sum as "a + b"
// and is still refused. Input names and types count as well.
TEST(CurveKinds, AShiftBlockEditedByHandMakesTheValueInvalid)
{
    const struct {
        const char* name;
        std::function<void(BlockFuncExpression&)> edit;
    } cases[] = {
        {"text without spaces", [](BlockFuncExpression& b) { b.setExpression(std::string("a+b")); }},
        {"other text", [](BlockFuncExpression& b) { b.setExpression(std::string("a - b")); }},
        {"input renamed", [](BlockFuncExpression& b) { b.setInputName(0, std::string("x")); }},
        {"input type vec2", [](BlockFuncExpression& b) { b.setInputType(0, EnumConnectorType::Vec2); }},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so one edit cannot hide the effect of the next.
        CurveFixture fx;
        Value& value = fx.add(ValueKind::OverEmitterTime);
        Value::GraphBase& graph = graphOf(value);
        {
            const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
            graph.setShiftEnabled(true);
        }
        fx.reread();
        ASSERT_TRUE(value.isValid()) << c.name;
        auto* sum = fx.block<BlockFuncExpression>(graph.shiftBlockId());
        c.edit(*sum);
        EXPECT_FALSE(value.isValid()) << c.name;

        // An invalid value writes nothing: a link removed by hand stays removed.
        const Block* curves = fx.emitter().findBlock(graph.curvesBlockId());
        // The empty lock scope on the next line makes the guide run a writing pass. A valid value
        // would restore this link there.
        fx.emitter().removeLinksAt(*curves->findConnectorRef(BlockFuncCurves::InputKey));
        { const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates(); }
        EXPECT_FALSE(fx.linked(sum->findConnectorRef(0), graph.curvesBlockId(), 0)) << c.name;
    }
}

// The validity of the shift value is part of the validity of its owner, though the owner's own
// blocks are untouched.
TEST(CurveKinds, AnInvalidShiftValueMakesTheCurveValueInvalid)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime);
    Value::GraphBase& graph = graphOf(value);
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        graph.setShiftEnabled(true);
    }
    fx.reread();
    ASSERT_TRUE(value.isValid());
    const auto& random = dynamic_cast<const Value::Random&>(*graph.shiftValue()->kindObject());
    fx.emitter().removeBlock(random.randomBlockIds().at(0));
    EXPECT_FALSE(value.isValid());
    // Becoming invalid deletes nothing; the curves block stays in the emitter.
    EXPECT_NE(fx.emitter().findBlock(graph.curvesBlockId()), nullptr);
}

// Two limits apply: a value at level 1 or 2 cannot shift, and a value that is itself a shift
// cannot have one.
TEST(CurveKinds, ShiftsOnlyFromLevelThreeAndNeverNested)
{
    for (int level : {1, 2}) {
        CurveFixture fx;
        // Replaces the fixture's factory, whose level is 10, before the value is created; the
        // level comes from the factory.
        fx.factory = curveFactory(fx.guide(), level);
        Value& value = fx.add(ValueKind::OverEmitterTime);
        Value::GraphBase& graph = graphOf(value);
        EXPECT_FALSE(graph.canShift()) << level;
        const size_t expressions = fx.countBlocks("func_expression");
        // Where canShift() is false the request is ignored without an error: no shift value, and
        // no expression block left behind.
        graph.setShiftEnabled(true);
        EXPECT_EQ(graph.shiftValue(), nullptr) << level;
        EXPECT_EQ(fx.countBlocks("func_expression"), expressions) << level;
    }

    // A shift value made a curve kind cannot shift itself.
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime);
    graphOf(value).setShiftEnabled(true);
    Value& shift = *graphOf(value).shiftValue();
    // The default shift kind is Random, which is no curve kind. It is switched first, so that the
    // question of a nested shift comes up at all.
    ASSERT_TRUE(shift.setKind(ValueKind::OverSystemTime));
    EXPECT_FALSE(graphOf(shift).canShift());
    graphOf(shift).setShiftEnabled(true);
    EXPECT_EQ(graphOf(shift).shiftValue(), nullptr);
}

TEST(CurveKinds, SwitchingTheShiftTellsTheCustomValueItBelongsTo)
{
    CurveFixture fx;
    const boost::uuids::uuid customId{{1, 2, 3}};
    // Set on the factory before the value is created, so that the value is marked as part of this
    // custom value from the start.
    fx.factory->setCustomValueId(customId);
    Value& value = fx.add(ValueKind::OverEmitterTime);
    int changes = 0;
    // Counts change events for this id alone; other events fail the cast or the comparison and are
    // passed over.
    fx.probe->onEventHook = [&](const Event& event) {
        if (const auto* changed = dynamic_cast<const EventCustomValueChanged*>(&event)) {
            changes += changed->id == customId ? 1 : 0;
        }
    };
    graphOf(value).setShiftEnabled(true);
    EXPECT_EQ(changes, 1);
    // The shift value takes over the custom value id of its owner.
    EXPECT_TRUE(graphOf(value).shiftValue()->customValueId() == boost::optional<boost::uuids::uuid>(customId));
    graphOf(value).setShiftEnabled(false);
    EXPECT_EQ(changes, 2);
}

// A sync takes the state of the source: no shift, the source's curves and its block ids. Blocks
// the target used before are not deleted by it.
TEST(CurveKinds, SyncFromAValueWithoutShiftDropsTheShiftButNotItsBlocks)
{
    CurveFixture fx;
    Value& shifted = fx.add(ValueKind::OverEmitterTime);
    Value& plain = fx.add(ValueKind::OverEmitterTime);
    graphOf(shifted).setShiftEnabled(true);
    // Gives the source a curve other than the factory's, so that a copied curve can be recognised
    // below.
    fx.block<BlockFuncCurves>(graphOf(plain).curvesBlockId())->setTrack(0, flat(8.0f));
    // Taken before the sync, since afterwards the value has no shift to ask for this id.
    const auto sumId = graphOf(shifted).shiftBlockId();
    ASSERT_NE(fx.emitter().findBlock(sumId), nullptr);

    graphOf(shifted).syncReflection(*plain.kindObject());
    EXPECT_EQ(graphOf(shifted).shiftValue(), nullptr);
    EXPECT_NE(fx.emitter().findBlock(sumId), nullptr);
    EXPECT_TRUE(graphOf(shifted).curves()[0].sourceValue() == flat(8.0f));
    EXPECT_EQ(graphOf(shifted).curvesBlockId(), graphOf(plain).curvesBlockId())
        << "the counterpart of a block of the same emitter is the block itself";
}

// A round trip keeps the ids of the curves, shift and time blocks, so the loaded value refers to
// the same blocks as the one that was saved.
TEST(CurveKinds, SavedValueLoadsBackWithItsShift)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverEmitterTime, 2);
    graphOf(value).setShiftEnabled(true);
    fx.reread();

    const Bytes bytes = bytesOf([&](Sl::Saver& s) { value.save(s); });
    std::unique_ptr<Value> loaded;
    // The factory's load() finds the kind in the saved data, so the kind is checked before
    // graphOf() relies on it.
    readAll(bytes, [&](Sl::Loader& l) { loaded = fx.factory->load(l); });
    ASSERT_EQ(loaded->kind(), ValueKind::OverEmitterTime);
    const Value::GraphBase& graph = graphOf(*loaded);
    EXPECT_EQ(graph.dimensions(), 2);
    EXPECT_EQ(graph.curvesBlockId(), graphOf(value).curvesBlockId());
    EXPECT_EQ(graph.shiftBlockId(), graphOf(value).shiftBlockId());
    ASSERT_NE(graph.shiftValue(), nullptr);
    EXPECT_EQ(graph.shiftValue()->kind(), ValueKind::Random);
    EXPECT_EQ(dynamic_cast<const Value::OverEmitterTime&>(graph).timeBlockId(),
              dynamic_cast<const Value::OverEmitterTime&>(graphOf(value)).timeBlockId());
    ASSERT_EQ(graph.curves().size(), 2u);
    EXPECT_TRUE(graph.curves()[1].effective() == graphOf(value).curves()[1].effective());
}

// The bytes of two older revisions are written by hand, field by field, because save() writes the
// current form. Field order and group nesting are what is being tested.
TEST(CurveKinds, OlderBodiesLoad)
{
    CurveFixture fx;
    const boost::uuids::uuid inputId{{7}};
    const boost::uuids::uuid curvesId{{8}};
    // The group closes when the lambda returns, so the body written next follows it and is not
    // nested inside it.
    const auto countGroup = [](Sl::Saver& s) {
        Sl::SaverGroup group(s, 0);
        s.writeUInt8(nullptr, 1);
    };
    // Revision 1: plain curves, no curves flag, no shift.
    const Bytes revision1 = bytesOf([&](Sl::Saver& s) {
        countGroup(s);
        // Field order in revision 1: valid flag, input block id, curves block id, then a group
        // with the number of curves and the bare plots. Groups close in reverse order of
        // declaration, the list before the body.
        Sl::SaverGroup body(s, 1);
        s.writeBool(nullptr, true);
        Sl::saveUuid(nullptr, s, inputId);
        Sl::saveUuid(nullptr, s, curvesId);
        Sl::SaverGroup list(s, 0);
        s.writeUInt32(nullptr, 1);
        savePlot(nullptr, s, flat(2.0f));
    });
    // Revision 2 of a kind without input id: reflected curves, still no curves flag and no shift.
    const Bytes revision2 = bytesOf([&](Sl::Saver& s) {
        countGroup(s);
        Sl::SaverGroup body(s, 2);
        // Stored as false here, unlike in revision 1, so the checks below also show that the flag
        // is read and not assumed.
        s.writeBool(nullptr, false);
        Sl::saveUuid(nullptr, s, curvesId);
        Sl::SaverGroup list(s, 0);
        s.writeUInt32(nullptr, 1);
        Plm::Eg::saveRefl(s, nullptr, Refl<Plot>(flat(3.0f)));
    });
    const ValueData data = fx.factory->data();
    std::unique_ptr<Value::GraphBase> time;
    // The bytes hold the body without a kind, so the kind's own constructor reads them instead of
    // the factory.
    readAll(revision1, [&](Sl::Loader& l) { time = std::make_unique<Value::OverEmitterTime>(fx.guide(), 10, data, l); });
    EXPECT_TRUE(time->isValid());
    // These revisions store no flag for the curves; loading them treats the curves as valid.
    EXPECT_TRUE(time->curvesValid());
    EXPECT_EQ(time->curvesBlockId(), curvesId);
    EXPECT_EQ(dynamic_cast<Value::OverEmitterTime&>(*time).timeBlockId(), inputId);
    ASSERT_EQ(time->curves().size(), 1u);
    // A bare plot becomes the source value, without an override.
    EXPECT_FALSE(time->curves()[0].hasOverride());
    EXPECT_TRUE(time->curves()[0].sourceValue() == flat(2.0f));
    EXPECT_EQ(time->shiftValue(), nullptr);

    std::unique_ptr<Value::GraphBase> particleTime;
    readAll(revision2,
            [&](Sl::Loader& l) { particleTime = std::make_unique<Value::OverParticleTime>(fx.guide(), 10, data, l); });
    // The stored flag makes the value invalid, while curvesValid() stays true: the two are
    // separate states.
    EXPECT_FALSE(particleTime->isValid());
    EXPECT_TRUE(particleTime->curvesValid());
    EXPECT_EQ(particleTime->curvesBlockId(), curvesId) << "no input id between the flag and the curves block";
    EXPECT_TRUE(particleTime->curves()[0].sourceValue() == flat(3.0f));
}

TEST(CurveKinds, ResetCurveOverridesClearsGuideAndTrackOverrides)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverSystemTime, 2);
    fx.reread();
    Value::GraphBase& graph = graphOf(value);
    ASSERT_TRUE(graph.curvesGroup().hasOverride()) << "a new curves block holds the curves as track overrides";
    // Both sides must be cleared. With the track overrides left in place, the next read would
    // bring them back into the guide.
    graph.resetCurveOverrides();
    EXPECT_FALSE(graph.curvesGroup().hasOverride());
    const auto* curves = fx.block<BlockFuncCurves>(graph.curvesBlockId());
    EXPECT_FALSE(curves->trackProp(0).hasOverride());
    EXPECT_FALSE(curves->trackProp(1).hasOverride());
}

namespace {

// Removes index 0 until the section is empty, since the rest move up after a removal. One lock
// spans the loop, so the guide writes after the last removal.
void removeTerminators(EmitterGuide& guide)
{
    const EmitterGuide::UpdateLock lock = guide.lockUpdates();
    while (guide.termination()->size() > 0) {
        guide.termination()->removeAt(0);
    }
}

} // namespace

TEST(CurveKinds, OverParticleLifeNeedsExactlyOneMaxLifeTerminator)
{
    CurveFixture fx;
    // A new guide starts with one max-life terminator, which is what gives this kind its input.
    ASSERT_TRUE(fx.guide().lifeTimeBlock());
    Value& value = fx.add(ValueKind::OverParticleLife);
    fx.reread();
    EXPECT_TRUE(value.isValid());
    EXPECT_TRUE(fx.linked(fx.guide().lifeTimeBlock(), graphOf(value).curvesBlockId(), BlockFuncCurves::InputKey));

    // A second max-life terminator: no single life ratio, the value cannot read its input. The
    // event of the change moves it to the first kind it may take.
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        // With two terminators lifeTimeBlock() is empty and the value moves to Fixed, without a
        // call to setKind() from here.
        fx.guide().termination()->addTerminator(TerminationBase::MaxLifeType);
    }
    EXPECT_FALSE(fx.guide().lifeTimeBlock());
    EXPECT_EQ(value.kind(), ValueKind::Fixed);

    const auto kinds = [](const Value& v) { return v.allowedKinds(); };
    // A second fixture tests the other side of the rule, no terminator at all, since the first
    // guide now has two.
    CurveFixture none;
    Value& other = none.add(ValueKind::OverParticleLife);
    removeTerminators(none.guide());
    EXPECT_EQ(other.kind(), kinds(other).front());
}

// The chain is the velocity from the position change, then an expression block with length(a),
// then the curves block, which is read at the speed.
TEST(CurveKinds, OverParticleSpeedMeasuresThePositionChangesVelocity)
{
    CurveFixture fx;
    Value& value = fx.add(ValueKind::OverParticleSpeed, 2);
    ASSERT_EQ(value.kind(), ValueKind::OverParticleSpeed);
    const auto& speed = dynamic_cast<const Value::OverParticleSpeed&>(graphOf(value));
    const auto* length = fx.block<BlockFuncExpression>(speed.speedBlockId());
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->expression(), "length(a)");
    EXPECT_EQ(length->numInputs(), 1u);
    EXPECT_EQ(length->inputType(0), EnumConnectorType::Vec3);
    const auto velocity = fx.guide().positionChangeConst()->velocityConnector();
    ASSERT_TRUE(velocity);
    // The expression block's single input has key 1, as its output has key 0.
    EXPECT_TRUE(fx.linked(velocity, speed.speedBlockId(), 1));
    EXPECT_TRUE(fx.linked(length->findConnectorRef(0), speed.curvesBlockId(), BlockFuncCurves::InputKey));
    fx.reread();
    EXPECT_TRUE(value.isValid());

    // The input's type changed by hand: not valid.
    fx.block<BlockFuncExpression>(speed.speedBlockId())->setInputType(0, EnumConnectorType::Vec2);
    // With a Vec2 input the block no longer matches the Vec3 one the value made.
    EXPECT_FALSE(value.isValid());
}

// A default kind can become unavailable after the value was made. Resetting and losing a custom
// value both lead to the default, so both need another way out.
TEST(ValueFallback, AValueWhoseDefaultKindIsNotAllowedFallsBackToAnAllowedKind)
{
    CurveFixture fx;
    fx.factory = ValueFactory::make(fx.guide(), 10, ValueKind::OverParticleLife, glm::vec3(2.0f),
                                    {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}}, {flat(1.0f), flat(2.0f), flat(3.0f)},
                                    straightPath());
    Value& reset = fx.add(ValueKind::OverParticleLife);
    Value& bound = fx.add(ValueKind::OverParticleLife);
    ASSERT_EQ(reset.defaultKind(), ValueKind::OverParticleLife);
    // Both values leave OverParticleLife before the terminators go. Otherwise the removal itself
    // would move them and the paths below would not be reached.
    ASSERT_TRUE(reset.setKind(ValueKind::OverEmitterTime));
    // No custom value with this id was added to the list; binding to it succeeds all the same.
    const boost::uuids::uuid customId{{4, 2}};
    ASSERT_TRUE(bound.bindToCustomValueCurve(customId));
    ASSERT_EQ(bound.kind(), ValueKind::OverCustomValue);
    removeTerminators(fx.guide());
    ASSERT_FALSE(reset.isKindAllowed(ValueKind::OverParticleLife));

    // Resetting goes to the first allowed kind when the default is not allowed.
    EXPECT_TRUE(reset.resetKind());
    EXPECT_EQ(reset.kind(), ValueKind::Fixed);

    // A value bound to a removed custom value does not stay bound to nothing.
    fx.guide().sendEvent(EventCustomValueRemoved(customId));
    // The default, OverParticleLife, is not allowed here, so the value ends at Fixed.
    EXPECT_EQ(bound.kind(), ValueKind::Fixed);
    fx.reread();
    EXPECT_TRUE(bound.isValid());
}

TEST(CurveKinds, OverCustomValueReadsTheCustomValuesOutput)
{
    CurveFixture fx;
    CustomValueList& list = *fx.guide().customValues();
    const auto index = list.add();
    ASSERT_TRUE(index);
    // The id is copied now, since the list entry is removed later.
    const boost::uuids::uuid customId = list.at(*index).id();
    Value& value = fx.add(ValueKind::OverEmitterTime);
    // Binding switches the kind to OverCustomValue by itself; no setKind() is needed.
    ASSERT_TRUE(value.bindToCustomValueCurve(customId));
    ASSERT_EQ(value.kind(), ValueKind::OverCustomValue);
    const auto& graph = dynamic_cast<const Value::OverCustomValue&>(graphOf(value));
    EXPECT_EQ(graph.customValueId(), customId);
    fx.reread();
    EXPECT_TRUE(value.isValid());
    EXPECT_TRUE(fx.linked(list.at(*index).outputConnector(), graph.curvesBlockId(), BlockFuncCurves::InputKey));

    // Removing the custom value sends the value back to its default kind.
    {
        const EmitterGuide::UpdateLock lock = fx.guide().lockUpdates();
        // Removing the entry under the lock is enough: the bound value returns to the factory's
        // default, Fixed, and is valid at the next read.
        list.removeAt(*index);
    }
    EXPECT_EQ(value.kind(), value.defaultKind());
    fx.reread();
    EXPECT_TRUE(value.isValid());
}
