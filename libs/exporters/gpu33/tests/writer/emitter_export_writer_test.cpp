// The emitter writer's state: the particle and emitter state layouts of the layout pass, the
// reads of emitter values, the wiring of outputs to inputs and the per-block data.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/effect/system.h"

#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Every test first sets up the effect and then calls write(), which compiles it as it stands at
// that moment. Later changes to blocks or settings show only after another write(), so a writer
// reference is used up to the next write() and then fetched anew.
struct EmitterWriter : Gpu33Test::WriterFixture {
    // A float global parameter, read by a user parameter so that it is compiled.
    BlockGlobParamTyped<float>& globParam(const std::string& name)
    {
        // The block is moved into the emitter, so the later steps go through the reference that
        // add returns and not through param.
        auto param = BlockGlobParamTyped<float>::create();
        param->setName(name);
        auto& result = add(emitter, std::move(param));
        consumer<float>(result, BlockGlobParam::OutputKey, "for " + name);
        return result;
    }
};

// The record starts with Position in words 0 to 2 and flags in word 3; sorting by age appends
// Lifetime at word 4. Depth sorting and no sorting need no age, so they leave the record at two
// attributes.
TEST_F(EmitterWriter, PositionFlagsAndLifetimeOnlyWithAgeSorting)
{
    // The flag beside each sorting tells whether Lifetime is expected; the attribute count of 2 or
    // 3 follows from it.
    const std::pair<ParticlesSorting, bool> cases[] = {
        {ParticlesSorting::None, false},
        {ParticlesSorting::OlderFirst, true},
        {ParticlesSorting::YoungerFirst, true},
        {ParticlesSorting::DepthCorrect, false},
    };
    // The override has to leave the choice to the emitter, or the sorting set in the loop would
    // have no effect. The end of the test shows the opposite case.
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    for (const auto& [sorting, withLifetime] : cases) {
        emitter.setSorting(sorting);
        const EmitterExportWriter& writer = write();
        // This has to be an ASSERT: the lines below index the attributes up to 2, which would run
        // past the end of a shorter list.
        ASSERT_EQ(writer.attributes().size(), withLifetime ? 3u : 2u) << static_cast<int>(sorting);
        // The positioner puts the position first.
        EXPECT_EQ(writer.attributes()[0]->name, "Position");
        EXPECT_TRUE(writer.ownsPositionAttribute());
        const ParticleAttribute& flags = *writer.attributes()[1];
        EXPECT_EQ(flags.name, "flags");
        EXPECT_EQ(flags.size, 1u);
        EXPECT_TRUE(flags.isUint);
        EXPECT_EQ(writer.flagsAttribute(), &flags);
        EXPECT_EQ(writer.flagsAttributeOffset(), 3u);
        EXPECT_EQ(writer.describedAttributeCount(), withLifetime ? 3 : 2);
        if (withLifetime) {
            EXPECT_EQ(writer.lifetimeAttribute(), writer.attributes()[2].get());
            EXPECT_EQ(writer.lifetimeAttribute()->name, "Lifetime");
            EXPECT_EQ(writer.lifetimeAttribute()->offset, 4u);
            EXPECT_FALSE(writer.lifetimeAttribute()->isUint);
        } else {
            EXPECT_EQ(writer.lifetimeAttribute(), nullptr);
        }
    }
    // The effect's depth sorting makes every emitter's sorting depth.
    builder.effect().setSortingOverride(SystemSorting::DepthCorrect);
    // On its own this sorting would bring a Lifetime, as the loop has shown; the missing attribute
    // proves that the effect's override wins over the emitter.
    emitter.setSorting(ParticlesSorting::OlderFirst);
    EXPECT_EQ(write().lifetimeAttribute(), nullptr);
}

// The probe's calls run within the layout pass, before the positioner asks for its attribute.
// Names are handed out in the order of the requests: the first request keeps "Position", later
// ones get the suffixes a, b and c. A leading digit gets an underscore in front and a space
// becomes 0, so that "2nd speed" turns into a valid GLSL identifier.
TEST_F(EmitterWriter, AttributesGetUniqueIdentifiersAndRunningOffsets)
{
    // The first attribute is registered under this id so that it can be looked up at the end; the
    // others pass none and belong to no block.
    const boost::uuids::uuid key{{9}};
    Gpu33Test::addLayoutProbe(emitter, [&](EmitterExportWriter& writer) {
        writer.addAttribute(key, "Position", 3, false, false);
        writer.addAttribute(boost::none, "Position", 3, false, false);
        writer.addAttribute(boost::none, "Position", 2, true, true);
        writer.addAttribute(boost::none, "2nd speed", 1, false, false);
    });
    const EmitterExportWriter& writer = write();
    // Name and offset are compared together and in record order, so a wrong order, a wrong suffix
    // or a wrong running sum shows up in one comparison.
    std::vector<std::pair<std::string, uint32_t>> layout;
    for (const auto& attribute : writer.attributes()) {
        layout.emplace_back(attribute->name, attribute->offset);
    }
    // The positioner's own "Position", asked for last, comes first.
    EXPECT_EQ(layout, (std::vector<std::pair<std::string, uint32_t>>{{"Positionc", 0},
                                                                     {"flags", 3},
                                                                     {"Position", 4},
                                                                     {"Positiona", 7},
                                                                     {"Positionb", 10},
                                                                     {"_2nd0speed", 12}}));
    // The last attribute starts at word 12 and takes one word, hence 13.
    EXPECT_EQ(writer.particleDataSize(), 13u);
    // The attribute of an attached emitter's state is not described.
    EXPECT_EQ(writer.describedAttributeCount(), 5);
    // The lookup gives a pointer that is null for an unknown id, so it is asserted before the next
    // line reads the name through it.
    ASSERT_NE(writer.attributeOfBlock(key), nullptr);
    EXPECT_EQ(writer.attributeOfBlock(key)->name, "Position");
}

// Offsets are running sums of the sizes in list order, so a move must recompute them for the whole
// list, and the separately queried flags offset must follow. A stale offset would make the shader
// read another attribute's words.
TEST_F(EmitterWriter, MovingAnAttributeRecomputesTheOffsets)
{
    EmitterExportWriter& writer = write();
    // Attributes added after the layout pass go behind Position and flags, which gives the sizes
    // 3, 1, 1, 2, 3 checked below.
    writer.addAttribute(boost::none, "b", 1, false, false);
    writer.addAttribute(boost::none, "c", 2, false, false);
    writer.addAttribute(boost::none, "d", 3, false, false);
    std::vector<uint32_t> sizes;
    for (const auto& attribute : writer.attributes()) {
        sizes.push_back(attribute->size);
    }
    ASSERT_EQ(sizes, (std::vector<uint32_t>{3, 1, 1, 2, 3}));

    // Taking d from index 4 to the front pushes the rest back by its three words: Position goes
    // from 0 to 3, flags from 3 to 6, b from 4 to 7 and c from 5 to 8. The sum of 10 stays.
    writer.moveAttribute(4, 0);
    std::vector<std::pair<std::string, uint32_t>> layout;
    for (const auto& attribute : writer.attributes()) {
        layout.emplace_back(attribute->name, attribute->offset);
    }
    EXPECT_EQ(layout, (std::vector<std::pair<std::string, uint32_t>>{
                          {"d", 0}, {"Position", 3}, {"flags", 6}, {"b", 7}, {"c", 8}}));
    EXPECT_EQ(writer.particleDataSize(), 10u);
    EXPECT_EQ(writer.flagsAttributeOffset(), 6u);

    // Forward: the index is read in the list without the moved attribute.
    writer.moveAttribute(0, 2);
    // For a move from 0 to 2 the attribute ends up at index 1: Position slides to the front and d
    // follows it, starting after Position's three words.
    EXPECT_EQ(writer.attributes()[0]->name, "Position");
    EXPECT_EQ(writer.attributes()[1]->name, "d");
    EXPECT_EQ(writer.attributes()[1]->offset, 3u);
}

// Velocity, travelled distance and time take up space only on request. Unset differs from offset
// 0, which is a real place: a requested velocity lies there.
TEST_F(EmitterWriter, WithoutRequestsTheStateHoldsTheGlobalParametersOnly)
{
    globParam("speed");
    const EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.state().velocityOffset);
    EXPECT_FALSE(writer.state().traveledDistOffset);
    EXPECT_FALSE(writer.state().timeOffset);
    EXPECT_EQ(writer.state().size, 1u);
}

// The place of a value in the state depends on its kind and not on when it was requested. Velocity
// takes words 0 to 2, time word 3 and the two float parameters words 4 and 5, six in all; the
// repeated time request adds nothing.
TEST_F(EmitterWriter, StateLayoutHasAFixedOrder)
{
    BlockGlobParamTyped<float>& first = globParam("first");
    BlockGlobParamTyped<float>& second = globParam("second");
    // Time before velocity, twice: the layout order stays.
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) {
        writer.requestEmitterTime();
        writer.requestEmitterVelocity();
        writer.requestEmitterTime();
    });
    const EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().velocityOffset, 0u);
    EXPECT_FALSE(writer.state().traveledDistOffset);
    EXPECT_EQ(writer.state().timeOffset, 3u);
    // The global parameters by block id (byte order), whatever their operation order.
    const bool firstIsLower = first.id() < second.id();
    // The test does not choose the block ids, so which parameter comes first can differ; the
    // expected offsets are derived from comparing the ids.
    EXPECT_EQ(writer.state().props.at(first.id()).offset, firstIsLower ? 4u : 5u);
    EXPECT_EQ(writer.state().props.at(second.id()).offset, firstIsLower ? 5u : 4u);
    EXPECT_EQ(writer.state().size, 6u);
}

// The requests come in the reverse of the layout order. Velocity takes three words, the distance
// one and the time one, so the offsets are 0, 3 and 4 and the size is 5.
TEST_F(EmitterWriter, TraveledDistanceLiesBetweenVelocityAndTime)
{
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) {
        writer.requestEmitterTime();
        writer.requestEmitterTraveledDist();
        writer.requestEmitterVelocity();
    });
    const EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().velocityOffset, 0u);
    EXPECT_EQ(writer.state().traveledDistOffset, 3u);
    EXPECT_EQ(writer.state().timeOffset, 4u);
    EXPECT_EQ(writer.state().size, 5u);
}

// Twelve further emitters beside the fixture's own make thirteen, so the last index is 12 and the
// names are checked with a two-digit number as well.
TEST_F(EmitterWriter, FunctionNamesCarryTheEmitterIndex)
{
    for (int i = 0; i < 12; ++i) {
        Gpu33Test::addEmitter(builder, "more");
    }
    write();
    EXPECT_EQ(compiled->writer(0).updateFunctionName(), "emitter0Update");
    EXPECT_EQ(compiled->writer(12).emitterIndex(), 12u);
    EXPECT_EQ(compiled->writer(12).updateFunctionName(), "emitter12Update");
    EXPECT_EQ(compiled->writer(12).constructionFunctionName(), "emitter12Construction");
}

// Marking the state as used is recorded per emitter, but it widens the effect's state only if the
// emitter stands alone. The test marks the attached child first and the stand-alone parent
// afterwards, to tell the two apart.
TEST_F(EmitterWriter, EmitterStateUsedWidensTheEffectStateOfAStandaloneEmitter)
{
    Emitter& child = Gpu33Test::addEmitter(builder, "child");
    child.setStandalone(false);
    auto& attach = add<BlockParamEmitter>(emitter);
    // The setter takes an optional within an optional, so the id is wrapped twice.
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    Gpu33Test::addLayoutProbe(child, [](EmitterExportWriter& writer) { writer.markEmitterStateUsed(); });
    write();
    // The attached child is compiled first.
    ASSERT_EQ(compiled->builder->numWriters(), 2u);
    EXPECT_TRUE(compiled->writer(0).state().usesEmitterState);
    EXPECT_FALSE(compiled->builder->wideEffectState());

    // The child keeps its probe, so the only difference from the first compilation is the mark on
    // the parent.
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) { writer.markEmitterStateUsed(); });
    write();
    EXPECT_TRUE(compiled->builder->wideEffectState());
}

// The parent holds the states of its attached emitters back to back, in the order of attachment.
// The first needs three words for its velocity and the second one word for its time, which gives
// the offsets base, base + 3 and, as the end, base + 4.
TEST_F(EmitterWriter, StatesOfAttachedEmittersFollowEachOther)
{
    Emitter& first = Gpu33Test::addEmitter(builder, "first");
    Emitter& second = Gpu33Test::addEmitter(builder, "second");
    for (Emitter* child : {&first, &second}) {
        child->setStandalone(false);
        auto& attach = add<BlockParamEmitter>(emitter);
        attach.setEmitterId(boost::make_optional(boost::make_optional(child->id())));
    }
    Gpu33Test::addLayoutProbe(first, [](EmitterExportWriter& writer) { writer.requestEmitterVelocity(); });
    Gpu33Test::addLayoutProbe(second, [](EmitterExportWriter& writer) { writer.requestEmitterTime(); });
    write();
    ASSERT_EQ(compiled->builder->numWriters(), 3u);
    // Attached emitters are compiled before their carrier, so the parent has the last of the three
    // indices.
    const EmitterExportWriter& parent = compiled->writer(2);
    ASSERT_EQ(parent.attachedEmitters().size(), 2u);
    EXPECT_EQ(parent.attachedEmitters()[0].emitterIndex, 0u);
    EXPECT_EQ(parent.attachedEmitters()[1].emitterIndex, 1u);
    EXPECT_FALSE(parent.attachedEmitters()[0].onTerminate);
    EXPECT_EQ(parent.attachedStateOffset(0), parent.attachedStateBase());
    EXPECT_EQ(parent.attachedStateOffset(1), parent.attachedStateBase() + 3u);
    // An index one past the last attached emitter gives the end of the states.
    EXPECT_EQ(parent.attachedStateOffset(2), parent.attachedStateBase() + 4u);
}

// One state read and the exact GLSL it must give. The base flag picks between the two pointers,
// the component count of 1 to 4 picks the read function, and interpolation blends the previous
// value with the current one by frameInterp.
struct StateReadCase {
    const char* name;
    bool useBasePtr;
    uint32_t components;
    uint32_t offset;
    bool interpolate;
    const char* text;
};

// Interpolated values of up to three components go through mix, while four components are taken as
// a quaternion and go through _Math_slerpq. Without interpolation four components are read like
// the others.
TEST_F(EmitterWriter, EmitterStateReadsTheirExactTexts)
{
    const StateReadCase cases[] = {
        {"v", false, 1, 5, false, "\tfloat v = dataFloat(pdiEmitterStatePtr + 5u);\n"},
        {"v", true, 2, 0, false, "\tvec2 v = dataVec2(pdiEmitterStateBasePtr + 0u);\n"},
        {"v", false, 3, 7, true,
         "\tvec3 v = mix(\n\t\tprevDataVec3(pdiEmitterStatePtr + 7u), \n\t\tdataVec3(pdiEmitterStatePtr + 7u),\n"
         "\t\tframeInterp);\n"},
        {"q", true, 4, 3, true,
         "\tvec4 q = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStateBasePtr + 3u), "
         "\n\t\tdataVec4(pdiEmitterStateBasePtr "
         "+ 3u),\n\t\tframeInterp);\n"},
        {"q", false, 4, 1, false, "\tvec4 q = dataVec4(pdiEmitterStatePtr + 1u);\n"},
    };
    EmitterExportWriter& writer = write();
    for (const StateReadCase& c : cases) {
        std::string name;
        // Each case gets a section of its own. Within one section the repeated name v would get a
        // suffix, and the returned name would no longer equal the requested one.
        const std::string text = section(writer, Section::Init, [&](std::ostream& out) {
            name = writer.writeEmitterStateRead(c.name, c.useBasePtr, c.components, c.offset, out, c.interpolate);
        });
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(name, c.name);
    }
}

// The first use in a section writes the declaration and fixes its form; later uses return the name
// and write nothing, even if they ask for the other form. Here the interpolated form wins because
// it is asked for first.
TEST_F(EmitterWriter, EmitterValuesAreDeclaredOncePerSection)
{
    EmitterExportWriter& writer = write();
    std::string first;
    std::string again;
    const std::string init = section(writer, Section::Init, [&](std::ostream& out) {
        first = writer.emitterPositionVar(out, true);
        again = writer.emitterPositionVar(out, false);
    });
    EXPECT_EQ(first, "emitterPosition");
    EXPECT_EQ(again, first);
    EXPECT_EQ(init, "\tvec3 emitterPosition = mix(\n\t\tprevDataVec3(pdiEmitterStateBasePtr + 0u), \n"
                    "\t\tdataVec3(pdiEmitterStateBasePtr + 0u),\n\t\tframeInterp);\n");

    // A new section declares it again, in the form of its first use there.
    const std::string update = section(writer, Section::Update,
                                       [&](std::ostream& out) { writer.emitterPositionVar(out, false); });
    EXPECT_EQ(update, "\tvec3 emitterPosition = dataVec3(pdiEmitterStateBasePtr + 0u);\n");
}

// The rotation lies behind the position's three words, hence the offset 3. A componentwise mix of
// two quaternions would in general not have unit length, so the spherical blend is used.
TEST_F(EmitterWriter, RotationIsBlendedOnTheSphere)
{
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Init, [&](std::ostream& out) {
        EXPECT_EQ(writer.emitterRotationVar(out, true), "emitterRotation");
    });
    EXPECT_EQ(text, "\tvec4 emitterRotation = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStateBasePtr + 3u), \n"
                    "\t\tdataVec4(pdiEmitterStateBasePtr + 3u),\n\t\tframeInterp);\n");
}

// The distance is computed from two other cached values, which it declares before itself so that
// the GLSL names exist when they are read.
TEST_F(EmitterWriter, FrameTraveledDistanceDeclaresThePositionsItNeeds)
{
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update, [&](std::ostream& out) {
        EXPECT_EQ(writer.emitterFrameTraveledDistVar(out, false), "emitterFrameTraveledDist");
        // Both this call and the next find their variable declared already and add no text; the
        // expected text below holds three lines for three calls.
        EXPECT_EQ(writer.prevEmitterPositionVar(out), "prevEmitterPosition");
        EXPECT_EQ(writer.emitterFrameTraveledDistVar(out, false), "emitterFrameTraveledDist");
    });
    EXPECT_EQ(text, "\tvec3 emitterPosition = dataVec3(pdiEmitterStateBasePtr + 0u);\n"
                    "\tvec3 prevEmitterPosition = prevDataVec3(pdiEmitterStateBasePtr + 0u); \n"
                    "\tfloat emitterFrameTraveledDist = _Math_length(emitterPosition - prevEmitterPosition);\n");
}

// A drawn particle takes the uniform itself, so no text is written. An update goes back by the
// whole step, uniDt, and an interpolated init by _dt, the time of the new particle itself. The
// variable name returned therefore depends on the section.
TEST_F(EmitterWriter, SystemTimeIsTheUniformOrTheTimeOfBirth)
{
    EmitterExportWriter& writer = write();
    const std::string drawn = section(writer, Section::Construction, [&](std::ostream& out) {
        EXPECT_EQ(writer.systemTimeVar(out, false), "uniSystemTime");
        EXPECT_EQ(writer.systemTimeVar(out, false), "uniSystemTime");
    });
    EXPECT_EQ(drawn, "");
    // The update reads the time its step starts at, declared once.
    const std::string update = section(writer, Section::Update, [&](std::ostream& out) {
        EXPECT_EQ(writer.systemTimeVar(out, false), "systemTime");
        EXPECT_EQ(writer.systemTimeVar(out, false), "systemTime");
    });
    EXPECT_EQ(update, "\tfloat systemTime = uniSystemTime - uniDt;\n");
    const std::string init = section(
        writer, Section::Init, [&](std::ostream& out) { EXPECT_EQ(writer.systemTimeVar(out, true), "systemTime"); });
    EXPECT_EQ(init, "\tfloat systemTime = uniSystemTime - _dt;\n");
}

// The offsets come from the layout and not from the order of reading or requesting: velocity at 0
// and time at 3, although the time was requested first.
TEST_F(EmitterWriter, EmitterStateValuesReadTheirOffsets)
{
    Gpu33Test::addLayoutProbe(emitter, [](EmitterExportWriter& writer) {
        writer.requestEmitterTime();
        writer.requestEmitterVelocity();
    });
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Generate, [&](std::ostream& out) {
        // A local of the same name declared before makes the cached one unique.
        writer.writeEmitterStateRead("emitterTime", false, 1, 9, out, false);
        EXPECT_EQ(writer.emitterTimeVar(out, false), "emitterTimea");
        EXPECT_EQ(writer.emitterVelocityVar(out, false), "emitterVelocity");
    });
    EXPECT_EQ(text, "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 9u);\n"
                    "\tfloat emitterTimea = dataFloat(pdiEmitterStatePtr + 3u);\n"
                    "\tvec3 emitterVelocity = dataVec3(pdiEmitterStatePtr + 0u);\n");
}

// A value has to be requested in the layout pass to have an offset. Reading it without a request
// throws nothing; the declaration is still written, with _export_error in place of the read.
TEST_F(EmitterWriter, UnrequestedEmitterStateValueFailsTheShader)
{
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update,
                                     [&](std::ostream& out) { writer.emitterTraveledDistVar(out, false); });
    EXPECT_EQ(text, "\tfloat emitterTraveledDist = _export_error;\n");
}

// An input is resolved through its link to the name that the source block set for its output in
// the open section. Unlinked inputs, unknown keys and sources that have set no name yet all give
// _export_error.
TEST_F(EmitterWriter, OutputsReachTheLinkedInputsWithinTheirSection)
{
    auto source = BlockFuncLerp<float>::create();
    auto& from = add(emitter, std::move(source));
    auto& to = add<BlockFuncLerp<float>>(emitter);
    // Only the From input is linked; To stays free and serves as the counterexample below.
    emitter.connectBlocks(from, BlockFuncLerp<float>::OutputKey, to, BlockFuncLerp<float>::FromKey);
    EmitterExportWriter& writer = write();

    std::ostringstream out;
    writer.beginSection(Section::Update, out);
    EXPECT_TRUE(writer.isInputLinked(to, BlockFuncLerp<float>::FromKey));
    EXPECT_FALSE(writer.isInputLinked(to, BlockFuncLerp<float>::ToKey));
    // Linked, but the source wrote nothing yet.
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::FromKey), "_export_error");
    writer.setOutputName(from, BlockFuncLerp<float>::OutputKey, "first");
    // The first name set for an output stays, so this second one changes nothing.
    writer.setOutputName(from, BlockFuncLerp<float>::OutputKey, "second");
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::FromKey), "first");
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::ToKey), "_export_error");
    // A key the block has no connector for.
    EXPECT_EQ(writer.inputExpr(to, 77), "_export_error");
    writer.endSection();

    // Output names end with their section, since a local of one GLSL function does not exist in
    // another. A block must set its outputs anew in each section.
    writer.beginSection(Section::Init, out);
    EXPECT_EQ(writer.inputExpr(to, BlockFuncLerp<float>::FromKey), "_export_error");
    writer.endSection();
}

// Whether a section is open is part of the writer's state: beginSection sets the kind and an
// indent of one tab, and endSection closes it again.
TEST_F(EmitterWriter, SectionsSetTheirKindAndIndent)
{
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.isSectionOpen());
    std::ostringstream out;
    writer.beginSection(Section::Construction, out);
    EXPECT_TRUE(writer.isSectionOpen());
    EXPECT_EQ(writer.section(), Section::Construction);
    EXPECT_EQ(writer.indent(), "\t");
    writer.endSection();
    EXPECT_FALSE(writer.isSectionOpen());
}

// The data is kept per block id and read back by type. A stored value of another type and an id
// without data fail in the same way, with bad_any_cast, so the exception does not tell the two
// apart.
TEST_F(EmitterWriter, BlockDataIsTyped)
{
    const auto& param = globParam("speed");
    EmitterExportWriter& writer = write();
    // The layout pass stored the global parameter's own record.
    EXPECT_THROW(writer.getBlockData<std::string>(param.id()), boost::bad_any_cast);
    EXPECT_THROW(writer.getBlockData<std::string>(boost::uuids::uuid{{5}}), boost::bad_any_cast);

    // Setting replaces what was stored, whatever its type. The parameter's own record is gone from
    // here on, which is what the last check relies on.
    writer.setBlockData<std::string>(param.id(), "text");
    EXPECT_EQ(writer.getBlockData<std::string>(param.id()), "text");
    writer.setBlockData<std::string>(param.id(), "other");
    EXPECT_EQ(writer.getBlockData<std::string>(param.id()), "other");
    // Its writer reads its record back in a section.
    std::ostringstream out;
    writer.beginSection(Section::Update, out);
    // The parameter's export expects the record of the layout pass and finds the string put there
    // above, so it throws instead of writing text.
    EXPECT_THROW(param.writeExport(writer, 0), boost::bad_any_cast);
}

} // namespace
