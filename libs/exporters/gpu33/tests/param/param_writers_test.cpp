// The GLSL of the parameter blocks: the user, position and velocity parameters (a particle
// attribute set in the init section, carried through the update section and read back in the
// construction section), the positioner, the updater, the lifetime and the attached emitters.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Plm::BlockFuncLerp;
using Plm::BlockGenEvenPeriodic;
using Plm::BlockGlobEmitterDir;
using Plm::BlockGlobEmitterRot;
using Plm::BlockGlobEmitterTraveledDist;
using Plm::BlockGlobParamTyped;
using Plm::BlockGlobSystemTime;
using Plm::BlockGlobTime;
using Plm::BlockParamEmitter;
using Plm::BlockParamLifetime;
using Plm::BlockParamPosition;
using Plm::BlockParamUser;
using Plm::BlockParamUserUpdater;
using Plm::BlockParamVelocity;
using Plm::BlockPositioner;
using Plm::Emitter;
using Plm::ParticlesSorting;
using Plm::SystemSorting;
using namespace Plm::GPU33;
using Gpu33Test::add;

using ParamWriters = Gpu33Test::WriterFixture;

// A float user parameter takes one word of the particle record and has a different spelling in
// each section: Init assigns `_speed`, Update copies it to the output `vsoutspeed`, and
// Construction loads it back from the particle buffer at its offset.
TEST_F(ParamWriters, UserParameterThroughTheSections)
{
    const auto& speed = userParam<float>("speed", 2.0f);
    EmitterExportWriter& writer = write();
    const ParticleAttribute* attribute = writer.attributeOfBlock(speed.id());
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->name, "speed");
    EXPECT_EQ(attribute->offset, 4u); // after the position and the flags
    EXPECT_EQ(attribute->size, 1u);
    EXPECT_FALSE(attribute->isUint);

    // The lerp block is here as a linked consumer, so that `inputExpr` has a connection from
    // `speed` to resolve.
    const auto& reader = add<BlockFuncLerp<float>>(emitter);
    emitter.connectBlocks(speed, BlockParamUser::OutputKey, reader, BlockFuncLerp<float>::FromKey);
    // Exports `speed` into a section of the given kind, then asks which expression a linked input
    // reads there. The answer leaves through the captured `from`, because `section` itself returns
    // the generated text, which is dropped here.
    const auto reads = [&](Section kind) {
        std::string from;
        section(writer, kind, [&](std::ostream&) {
            speed.writeExport(writer, 0);
            from = writer.inputExpr(reader, BlockFuncLerp<float>::FromKey);
        });
        return from;
    };
    EXPECT_EQ(section(writer, Section::Generate, {&speed}), "");
    EXPECT_EQ(section(writer, Section::Init, {&speed}), "\t_speed = 2.0;\n");
    EXPECT_EQ(section(writer, Section::Update, {&speed}), "\tvsoutspeed = _speed;\n");
    EXPECT_EQ(section(writer, Section::Construction, {&speed}), "\tfloat _speed = dataFloat(_pdiPtr + 4u);\n");
    EXPECT_EQ(reads(Section::Init), "_speed");
    // In Update a reader gets the output variable, so it sees what this step has written so far
    // and not the value the step began with.
    EXPECT_EQ(reads(Section::Update), "vsoutspeed");
    EXPECT_EQ(reads(Section::Construction), "_speed");
}

// Offsets build up in creation order after the position (3 words) and the flags (1 word): the
// float sits at 4, the vec2 at 5, the vec3 at 7 and the quaternion at 10.
TEST_F(ParamWriters, UserParametersOfEveryValueType)
{
    // The space in the name becomes `0` in the GLSL identifier, so "my value" is written as
    // `_my0value`, where the first underscore is the prefix of the section's variable.
    const auto& f = userParam<float>("my value", 0.5f);
    const auto& v2 = userParam<glm::vec2>("v2", glm::vec2(1.0f, 2.0f));
    const auto& v3 = userParam<glm::vec3>("v3", glm::vec3(1.0f, 2.0f, 3.0f));
    // The glm constructor takes w first while the generated vec4 is in x, y, z, w order, so the
    // identity given as (1, 0, 0, 0) must come out as `vec4(0.0, 0.0, 0.0, 1.0)`.
    const auto& q = userParam<glm::quat>("q", glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Init, {&f, &v2, &v3, &q}),
              "\t_my0value = 0.5;\n\t_v2 = vec2(1.0, 2.0);\n\t_v3 = vec3(1.0, 2.0, 3.0);\n"
              "\t_q = vec4(0.0, 0.0, 0.0, 1.0);\n");
    EXPECT_EQ(section(writer, Section::Construction, {&f, &v2, &v3, &q}),
              "\tfloat _my0value = dataFloat(_pdiPtr + 4u);\n\tvec2 _v2 = dataVec2(_pdiPtr + 5u);\n"
              "\tvec3 _v3 = dataVec3(_pdiPtr + 7u);\n\tvec4 _q = dataVec4(_pdiPtr + 10u);\n");
    // 3 for the position, 1 for the flags, then 1 + 2 + 3 + 4 for the four parameters.
    EXPECT_EQ(writer.particleDataSize(), 14u);
}

// A parameter whose initial value is linked assigns the variable of the source block instead of a
// constant.
TEST_F(ParamWriters, InitialValueFromALink)
{
    auto source = BlockFuncLerp<glm::vec3>::create();
    // With its inputs not external, the lerp is fed by its own constants, which appear as literals
    // in the expected text, so the test needs no further blocks.
    source->fromProp().setExternal(false);
    source->toProp().setExternal(false);
    source->interpProp().setExternal(false);
    const auto& lerp = add(emitter, std::move(source));
    const auto& param = consumer<glm::vec3>(lerp, BlockFuncLerp<glm::vec3>::OutputKey, "target");
    EmitterExportWriter& writer = write();
    // The source goes first because its export declares `lrp`, which the parameter's assignment
    // then names. In the other order the GLSL would use the variable before its declaration.
    EXPECT_EQ(section(writer, Section::Init, {&lerp, &param}),
              "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n\t_target = lrp;\n");
}

// The initial position is turned by the emitter's rotation and then shifted by the emitter's
// position, both blended between the previous and the current state by `frameInterp`. The order
// matters: shifting first would turn the emitter's own offset as well. With a quarter turn about z
// and the emitter at (10, 0, 0), the value (1, 0, 0) becomes (0, 1, 0) and then (10, 1, 0).
TEST_F(ParamWriters, PositionIsRotatedAndMovedWithTheEmitter)
{
    auto position = BlockParamPosition::create();
    position->initProp().setExternal(false);
    position->setInit(glm::vec3(1.0f, 0.0f, 0.0f));
    position->setApplyRot(true);
    const auto& block = add(emitter, std::move(position));
    EmitterExportWriter& writer = write();
    // The rotation lives in the emitter's base state, which widens the effect's own state.
    EXPECT_TRUE(writer.state().usesEmitterState);
    EXPECT_TRUE(writer.builder().wideEffectState());
    // The test gives the block no name, so the expected text is built around the name that the
    // writer chose for the attribute.
    const std::string name = writer.attributeOfBlock(block.id())->name;

    EXPECT_EQ(section(writer, Section::Generate, {&block}), "");
    EXPECT_EQ(section(writer, Section::Init, {&block}),
              "\tvec4 emitterRotation = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStateBasePtr + 3u), \n"
              "\t\tdataVec4(pdiEmitterStateBasePtr + 3u),\n\t\tframeInterp);\n"
              "\t_"
                  + name
                  + " = _Math_transfer(vec3(0.0), emitterRotation, vec3(1.0, 0.0, 0.0));\n"
                    "\tvec3 emitterPosition = mix(\n\t\tprevDataVec3(pdiEmitterStateBasePtr + 0u), \n"
                    "\t\tdataVec3(pdiEmitterStateBasePtr + 0u),\n\t\tframeInterp);\n"
                    "\t_"
                  + name + " += emitterPosition;\n");
    // Update carries the position over unchanged. The emitter's transform enters at birth, so
    // later movement of the emitter does not drag the particle along through this block.
    EXPECT_EQ(section(writer, Section::Update, {&block}), "\tvsout" + name + " = _" + name + ";\n");
}

// With the rotation switched off, the emitter's base state is not requested and the effect's state
// stays narrow, yet the emitter's position is still added.
TEST_F(ParamWriters, PositionWithoutRotation)
{
    auto position = BlockParamPosition::create();
    position->initProp().setExternal(false);
    position->setApplyRot(false);
    const auto& block = add(emitter, std::move(position));
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.state().usesEmitterState);
    EXPECT_FALSE(writer.builder().wideEffectState());
    const std::string name = writer.attributeOfBlock(block.id())->name;
    // The text is searched in pieces rather than compared whole, since the declaration of
    // `emitterPosition` is not what this test pins down. The zero vector in the first assignment
    // is the block's default, as no initial value is set.
    const std::string text = section(writer, Section::Init, {&block});
    EXPECT_EQ(text.find("emitterRotation"), std::string::npos);
    EXPECT_NE(text.find("\t_" + name + " = vec3(0.0, 0.0, 0.0);\n"), std::string::npos);
    EXPECT_NE(text.find("\t_" + name + " += emitterPosition;\n"), std::string::npos);
}

// The emitter's velocity is added to the initial one after the constant is assigned. It is read
// from the emitter state at `velocityOffset`, which is 0 here, so the offset in the expected text
// follows from the first check.
TEST_F(ParamWriters, VelocityAddsTheEmitterVelocity)
{
    auto velocity = BlockParamVelocity::create();
    velocity->initProp().setExternal(false);
    velocity->setApplyRot(false);
    velocity->setAddVel(true);
    velocity->setInit(glm::vec3(0.0f, 5.0f, 0.0f));
    const auto& block = add(emitter, std::move(velocity));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().velocityOffset, 0u);
    const std::string name = writer.attributeOfBlock(block.id())->name;
    // The step's velocity, one value over the step: not blended by the birth within it.
    EXPECT_EQ(section(writer, Section::Init, {&block}),
              "\t_" + name
                  + " = vec3(0.0, 5.0, 0.0);\n"
                    "\tvec3 emitterVelocity = dataVec3(pdiEmitterStatePtr + 0u);\n"
                    "\t_"
                  + name + " += emitterVelocity;\n");
}

// The velocity takes up room in the emitter state on request, and a velocity block that does not
// add it makes no such request.
TEST_F(ParamWriters, VelocityWithoutTheEmitterVelocityRequestsNone)
{
    auto velocity = BlockParamVelocity::create();
    velocity->initProp().setExternal(false);
    velocity->setAddVel(false);
    add(emitter, std::move(velocity));
    EXPECT_FALSE(write().state().velocityOffset);
}

} // namespace

namespace {

using namespace Plm::GPU33;
using Gpu33Test::add;

// Adds what the tests of attached emitters need. The usual order is to create a child, fill it
// with blocks, attach it, call `write()` to compile, and then fetch the carrying emitter's writer
// with `parent()`, which reads the compiled result and so has nothing to return before that call.
struct ParticleWriters : Gpu33Test::WriterFixture {
    // Relies on the fixture's emitter already having a positioner, which is taken from index 0.
    BlockPositioner& positioner() { return emitter.positionerBlocks().get(0); }

    // A non-stand-alone emitter that this fixture's emitter attaches.
    Emitter& child(const std::string& name = "child")
    {
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setStandalone(false);
        result.setMaxNumParticles(4);
        return result;
    }

    // With `onTerminate` false the carrying particle's birth starts the attached emitter, with
    // true its end does.
    BlockParamEmitter& attach(const Emitter& attached, bool onTerminate = false)
    {
        return Gpu33Test::attach(emitter, attached, onTerminate);
    }

    // The parent, compiled after the emitters it attaches.
    EmitterExportWriter& parent() { return compiled->writer(compiled->builder->numWriters() - 1); }
};

// A positioner with a constant makes its own `Position` attribute, first in the record. The state
// of attached emitters would begin at word 4, after 3 words of position and 1 of flags, as no
// rotation is asked for.
TEST_F(ParticleWriters, PositionerOwnsThePositionAtTheFrontOfTheRecord)
{
    positioner().setPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.ownsPositionAttribute());
    EXPECT_EQ(writer.attributes()[0]->name, "Position");
    EXPECT_EQ(writer.attributeOfBlock(positioner().id()), writer.attributes()[0].get());
    EXPECT_EQ(writer.rotationAttribute(), nullptr);
    EXPECT_EQ(writer.attachedStateBase(), 4u);
    const BlockPositioner& block = positioner();
    EXPECT_EQ(section(writer, Section::Init, {&block}), "\t_Position = vec3(1.0, 2.0, 3.0);\n");
    // The constant is written again in each update, not copied from `_Position`, which differs
    // from a position parameter that carries its value over.
    EXPECT_EQ(section(writer, Section::Update, {&block}), "\tvsoutPosition = vec3(1.0, 2.0, 3.0);\n");
    EXPECT_EQ(section(writer, Section::Generate, {&block}), "");
    EXPECT_EQ(section(writer, Section::Construction, {&block}), "");
}

// Linked to a position parameter, the positioner makes no attribute of its own: the parameter's
// moves to the front of the record, and with the flags that makes two. The positioner then writes
// nothing in Init and Update, since the parameter's own export already fills the shared attribute.
TEST_F(ParticleWriters, PositionerTakesTheLinkedParametersAttribute)
{
    auto& position = add<BlockParamPosition>(emitter);
    position.setInitExternal(false);
    // The input must be marked external for the link made on the next line to supply the position
    // in place of the constant.
    positioner().positionProp().setExternal(true);
    emitter.connectBlocks(position, BlockParamUser::OutputKey, positioner(), BlockPositioner::PositionKey);
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.ownsPositionAttribute());
    EXPECT_EQ(writer.attributes()[0].get(), writer.attributeOfBlock(position.id()));
    EXPECT_EQ(writer.attributes().size(), 2u);
    const BlockPositioner& block = positioner();
    EXPECT_EQ(section(writer, Section::Init, {&block}), "");
    EXPECT_EQ(section(writer, Section::Update, {&block}), "");
}

// A function block has no particle attribute to share, so the positioner keeps its own and stores
// the function's result in it. The function is evaluated again in Update, which is why it is
// exported ahead of the positioner there.
TEST_F(ParticleWriters, PositionerLinkedToAFunctionOwnsThePosition)
{
    auto source = BlockFuncLerp<glm::vec3>::create();
    source->fromProp().setExternal(false);
    source->toProp().setExternal(false);
    source->interpProp().setExternal(false);
    auto& lerp = add(emitter, std::move(source));
    positioner().positionProp().setExternal(true);
    emitter.connectBlocks(lerp, BlockFuncLerp<glm::vec3>::OutputKey, positioner(), BlockPositioner::PositionKey);
    EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.ownsPositionAttribute());
    const BlockPositioner& block = positioner();
    EXPECT_EQ(section(writer, Section::Update, {&lerp, &block}),
              "\tvec3 lrp = _Math_lerp(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n\tvsoutPosition = lrp;\n");
}

// The need for a rotation comes from the child, not from the parent's own blocks. The rotation
// takes words 3 to 6, which moves the flags from 3 to 7 and the start of the attached state from 4
// to 8. Nothing here turns the particle, so the identity is written in both sections.
TEST_F(ParticleWriters, RotationFollowsThePositionWhenAnAttachedEmitterReadsIt)
{
    Emitter& attached = child();
    // The rotation block is given a reader in the child, so that its output is in use when the
    // emitters are compiled.
    reader<glm::quat>(attached, add<BlockGlobEmitterRot>(attached));
    attach(attached);
    write();
    EmitterExportWriter& writer = parent();
    ASSERT_NE(writer.rotationAttribute(), nullptr);
    EXPECT_EQ(writer.attributes()[1].get(), writer.rotationAttribute());
    EXPECT_EQ(writer.rotationAttribute()->name, "Rotation");
    EXPECT_EQ(writer.rotationAttribute()->offset, 3u);
    EXPECT_EQ(writer.flagsAttributeOffset(), 7u);
    EXPECT_EQ(writer.attachedStateBase(), 8u);
    const BlockPositioner& block = positioner();
    EXPECT_EQ(section(writer, Section::Init, {&block}), "\t_Position = vec3(0.0, 0.0, 0.0);\n\t_Rotation = vec4(0, 0, 0, 1);\n");
    EXPECT_EQ(section(writer, Section::Update, {&block}),
              "\tvsoutPosition = vec3(0.0, 0.0, 0.0);\n\tvsoutRotation = vec4(0, 0, 0, 1);\n");
}

// An updater assigns its parameter's output a second time. The parameter must come before it in
// Update: the last assignment wins, so in the reverse order the carried `_size` would replace the
// updater's value.
TEST_F(ParticleWriters, UpdaterWritesItsParametersOutput)
{
    auto& size = userParam<float>("size", 1.0f);
    auto& updater = add(emitter, std::make_unique<BlockParamUserUpdater>(size));
    auto& time = add<BlockGlobSystemTime>(emitter);
    emitter.connectBlocks(time, BlockGlobSystemTime::OutputKey, updater, BlockParamUserUpdater::InputKey);
    EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.builder().usesSystemTime());
    EXPECT_EQ(section(writer, Section::Update, {&size, &time, &updater}),
              "\tvsoutsize = _size;\n\tfloat systemTime = uniSystemTime - uniDt;\n\tvsoutsize = systemTime;\n");
    // The updater adds nothing at birth, so the starting value remains the one that the
    // parameter's own export writes.
    EXPECT_EQ(section(writer, Section::Init, {&updater}), "");
}

// The age starts at 0 and grows by `_dt` in each update. The linked parameter `age` takes it at
// birth and then just carries its own copy, so that copy stays at 0 while the lifetime advances.
TEST_F(ParticleWriters, LifetimeThroughTheSections)
{
    auto& lifetime = add<BlockParamLifetime>(emitter);
    auto& age = reader<float>(emitter, lifetime, BlockParamLifetime::OutputKey, "age");
    EmitterExportWriter& writer = write();
    const ParticleAttribute* attribute = writer.attributeOfBlock(lifetime.id());
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->name, "Lifetime");
    // Without sorting by age the block has an attribute of its own, and the writer's shared
    // lifetime attribute stays null.
    EXPECT_EQ(writer.lifetimeAttribute(), nullptr);
    EXPECT_FALSE(writer.lifetimeWritten());
    // The offset is taken from the writer because the order of the lifetime and the linked
    // parameter in the record is not under test.
    const std::string offset = std::to_string(attribute->offset);
    EXPECT_EQ(section(writer, Section::Generate, {&lifetime}), "");
    EXPECT_EQ(section(writer, Section::Init, {&lifetime, &age}), "\t_Lifetime = 0.0;\n\t_age = _Lifetime;\n");
    EXPECT_EQ(section(writer, Section::Update, {&lifetime, &age}),
              "\tvsoutLifetime = _Lifetime + _dt; \n\tvsoutage = _age;\n");
    // The construction function reads it into a local of its own.
    EXPECT_EQ(section(writer, Section::Construction,
                      [&](std::ostream&) {
                          lifetime.writeExport(writer, 0);
                          // Exporting twice in one section must give two distinct locals,
                          // `Lifetime` and `Lifetimea`, because GLSL rejects a second declaration
                          // of the same name in one scope.
                          lifetime.writeExport(writer, 0);
                      }),
              "\tfloat Lifetime = dataFloat(_pdiPtr + " + offset + "u);\n\tfloat Lifetimea = dataFloat(_pdiPtr + "
                  + offset + "u);\n");
}

// Sorting by age already needs a lifetime in the record, so the block uses that attribute instead
// of adding a second counter of the same value.
TEST_F(ParticleWriters, LifetimeSharesTheSortingAge)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    emitter.setSorting(ParticlesSorting::OlderFirst);
    auto& lifetime = add<BlockParamLifetime>(emitter);
    EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.lifetimeWritten());
    EXPECT_EQ(writer.attributeOfBlock(lifetime.id()), writer.lifetimeAttribute());
    size_t lifetimes = 0;
    for (const auto& attribute : writer.attributes()) {
        // `rfind` with position 0 can match at the very start only, so this counts names that
        // begin with "Lifetime", including suffixed ones, and passes over a name such as
        // "Birth_Lifetime".
        lifetimes += attribute->name.rfind("Lifetime", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(lifetimes, 1u);
}

// What the child reads of its emitter is stored in the parent's particles, since each particle
// acts as the child's moving emitter. The test follows these `Att0` words through the layout, the
// birth copy, Init and Update.
TEST_F(ParticleWriters, AttachedEmittersStateIsCarriedByTheParticles)
{
    Emitter& attached = child();
    // Each reader makes the child depend on one piece of emitter state, and each piece becomes a
    // word group of the particle: the direction needs the velocity (3 words), the traveled
    // distance and the time need 1 word each, and the global parameter adds its own.
    reader<glm::vec3>(attached, add<BlockGlobEmitterDir>(attached));
    reader<float>(attached, add<BlockGlobEmitterTraveledDist>(attached));
    reader<float>(attached, add<BlockGlobTime>(attached));
    auto& speed = add<BlockGlobParamTyped<float>>(attached);
    speed.setName(std::string("speed"));
    reader<float>(attached, speed);
    auto& value = userParam<float>("value", 2.0f);
    // Attached after the child has its global parameter, so that the block has an input for it. A
    // parameter added after attaching gets no connector.
    auto& block = attach(attached);
    emitter.connectBlocks(value, BlockParamUser::OutputKey, block, static_cast<int32_t>(block.attachedGlobalParamId(0)));
    write();
    EmitterExportWriter& writer = parent();
    ASSERT_EQ(writer.attachedEmitters().size(), 1u);
    EXPECT_FALSE(writer.attachedEmitters()[0].onTerminate);
    std::vector<std::string> names;
    for (const auto& attribute : writer.attributes()) {
        names.push_back(attribute->name);
    }
    // After the record, its copy at birth: each word as far from its own as the record is long.
    EXPECT_EQ(names, (std::vector<std::string>{"Position", "flags", "value", "Att0EmitterVelocity",
                                               "Att0EmitterTraveledDist", "Att0EmitterTime", "Att0speed",
                                               "Birth_Position", "Birth_flags", "Birth_value",
                                               "Birth_Att0EmitterVelocity", "Birth_Att0EmitterTraveledDist",
                                               "Birth_Att0EmitterTime", "Birth_Att0speed"}));
    ASSERT_EQ(writer.attributes().size(), 14u);
    // 3 + 1 + 1 for the position, flags and `value`, then 3 + 1 + 1 + 1 for the child's words.
    // `Att0EmitterTime` at word 9, for example, has its birth copy at word 20.
    EXPECT_EQ(writer.birthCopyOffset(), 11u);
    for (size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(writer.attributes()[k + 7]->offset, writer.attributes()[k]->offset + writer.birthCopyOffset()) << k;
        EXPECT_EQ(writer.attributes()[k + 7]->size, writer.attributes()[k]->size) << k;
    }
    // The child's state is not described as the parent's.
    EXPECT_EQ(writer.describedAttributeCount(), 3);
    // The first attached emitter has nothing before it, so its state starts exactly at the base.
    EXPECT_EQ(writer.attachedStateOffset(0), writer.attachedStateBase());

    // `AttachOperation` zeroes the motion and clock words, while the parameter operation fills
    // `Att0speed` from its link. `value` is exported first because the last line reads `_value`.
    const std::string init = section(writer, Section::Init, [&](std::ostream&) {
        value.writeExport(writer, 0);
        block.writeExport(writer, BlockParamEmitter::AttachOperation);
        block.writeExport(writer, BlockParamEmitter::FirstParamOperation);
    });
    EXPECT_EQ(init, "\t_value = 2.0;\n\t_Att0EmitterVelocity = vec3(0, 0, 0);\n\t_Att0EmitterTraveledDist = 0.0;\n"
                    "\t_Att0EmitterTime = 0.0;\n\t_Att0speed = _value;\n");
    // The linked parameter is refreshed from `vsoutvalue`, so a change made in this step reaches
    // the child at once, provided `value` is exported before it.
    const std::string update = section(writer, Section::Update, [&](std::ostream&) {
        value.writeExport(writer, 0);
        block.writeExport(writer, BlockParamEmitter::FirstParamOperation);
        block.writeExport(writer, BlockParamEmitter::UpdateOperation);
    });
    // The velocity is the displacement over the step: 0.2 units in 0.1 s give 2 units per second.
    // With a zero `_dt` the quotient would be infinite or NaN, so the test on `_dt` and the bound
    // at the largest finite float make it fall back to zero. The distance sums step lengths along
    // the path: moves of 3 and then 4 at a right angle give 7, not 5.
    EXPECT_EQ(update, "\tvsoutvalue = _value;\n\tvsoutAtt0speed = vsoutvalue;\n"
                      "\tvec3 particleDisplace = vsoutPosition - _Position;\n"
                      "\tvec3 attVelocity = particleDisplace / _dt;\n"
                      "\tvsoutAtt0EmitterVelocity = _dt > 0.0 && all(lessThanEqual(abs(attVelocity), "
                      "vec3(3.4028235e38))) ? attVelocity : vec3(0.0);\n"
                      "\tvsoutAtt0EmitterTraveledDist = _Att0EmitterTraveledDist + _Math_length(particleDisplace);\n"
                      "\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n");
    // The clock runs on after the particle's end, as the runtime's clock of a stopped emitter.
    EXPECT_EQ(writer.wfdUpdateText(), "\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n");
}

// A global parameter of the attached emitter that no input of the block sets (one added after the
// block was linked) starts from its value at the carrier's birth and keeps it, as the runtime's.
TEST_F(ParticleWriters, AttachedParametersNoInputSetsKeepTheirValues)
{
    Emitter& attached = child();
    // Attached before the child's parameters exist, which leaves the block without inputs for
    // them. The connector count below confirms that state before compiling.
    auto& block = attach(attached, true);
    auto& spread = add<BlockGlobParamTyped<float>>(attached);
    spread.setName(std::string("spread"));
    spread.setDefaultValue(1.5f);
    reader<float>(attached, spread);
    auto& direction = add<BlockGlobParamTyped<glm::vec3>>(attached);
    direction.setName(std::string("direction"));
    direction.setDefaultValue(glm::vec3(1.0f, 2.0f, 3.0f));
    reader<glm::vec3>(attached, direction);
    ASSERT_EQ(block.numConnectors(), 0u);
    write();
    EmitterExportWriter& writer = parent();
    // With no input to supply them, `AttachOperation` itself writes the child's default values. No
    // clock or motion words appear, because the child reads none.
    EXPECT_EQ(section(writer, Section::Init,
                      [&](std::ostream&) { block.writeExport(writer, BlockParamEmitter::AttachOperation); }),
              "\t_Att0spread = 1.5;\n\t_Att0direction = vec3(1.0, 2.0, 3.0);\n");
    // The output has to be written in every update even though the value is constant, so the words
    // are copied across from the previous step.
    EXPECT_EQ(section(writer, Section::Update,
                      [&](std::ostream&) { block.writeExport(writer, BlockParamEmitter::UpdateOperation); }),
              "\tvsoutAtt0spread = _Att0spread;\n\tvsoutAtt0direction = _Att0direction;\n");
}

// Names that start with a digit are written with a leading '_'; the words of the attached state
// and the birth copy keep it, as the renderer names them ("vsoutAtt0" and the property's name,
// "vsoutBirth" and the word's).
TEST_F(ParticleWriters, CarriedWordsKeepTheLeadingUnderscoreOfTheirNames)
{
    Emitter& attached = child();
    auto& speed = add<BlockGlobParamTyped<float>>(attached);
    speed.setName(std::string("1 speed"));
    reader<float>(attached, speed);
    auto& value = userParam<float>("2 value", 2.0f);
    auto& block = attach(attached);
    emitter.connectBlocks(value, BlockParamUser::OutputKey, block, static_cast<int32_t>(block.attachedGlobalParamId(0)));
    write();
    std::vector<std::string> names;
    for (const auto& attribute : parent().attributes()) {
        names.push_back(attribute->name);
    }
    // "2 value" becomes `_20value`: an underscore before the digit and a `0` for the space. The
    // prefix is joined directly to that underscore, giving `Birth_20value`, while `Position` has
    // none and gets one from the prefix. A doubled underscore is thus avoided, which matters
    // because GLSL reserves identifiers that contain one.
    EXPECT_EQ(names, (std::vector<std::string>{"Position", "flags", "_20value", "Att0_10speed", "Birth_Position",
                                               "Birth_flags", "Birth_20value", "Birth_Att0_10speed"}));
}

// The runtime's clock of an emitter that the particle's end starts runs from the particle's birth.
TEST_F(ParticleWriters, OnTerminationTheAttachedClockRunsFromTheBirth)
{
    Emitter& attached = child();
    reader<float>(attached, add<BlockGlobTime>(attached));
    auto& block = attach(attached, true);
    write();
    EmitterExportWriter& writer = parent();
    EXPECT_TRUE(writer.attachedEmitters()[0].onTerminate);
    // The clock advances while the particle lives, long before the child starts, and the same line
    // is repeated in the text for the time after the particle's end.
    EXPECT_EQ(section(writer, Section::Update,
                      [&](std::ostream&) { block.writeExport(writer, BlockParamEmitter::UpdateOperation); }),
              "\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n");
    EXPECT_EQ(writer.wfdUpdateText(), "\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n");
    // The paths of the attached emitter wait for the parent particle's end.
    EXPECT_TRUE(compiled->builder->instancing(0).paths.at(0).onTerminate);
}

// An even periodic generator that the particle's end starts counts its delay from the start, as
// the runtime's: its slots keep the generator's state, from the clock the particle keeps for it;
// the particle keeps no more than that clock, whether its end or its birth starts the emitter.
TEST_F(ParticleWriters, OnTerminationAPeriodicGeneratorKeepsItsStateInItsSlots)
{
    // The return type is spelled out because a deduced one would drop the reference and return the
    // emitter by value, not the one owned by the builder.
    const auto periodic = [&](const std::string& name) -> Emitter& {
        Emitter& attached = child(name);
        // The default generator is removed first, so that the periodic one is the child's sole
        // generator.
        attached.removeBlock(attached.generatorBlocks().get(0).id());
        add<BlockGenEvenPeriodic>(attached).setStartDelay(0.1f);
        return attached;
    };
    // Attached first, so its words carry the prefix `Att0` in the texts below.
    auto& atEnd = attach(periodic("atEnd"), true);
    attach(periodic("atBirth"), false);
    write();
    EmitterExportWriter& writer = parent();
    // The two children are found by name, so the check does not depend on the order in which the
    // emitters were compiled. The parent is passed over.
    for (uint32_t k = 0; k < compiled->builder->numWriters(); ++k) {
        const EmitterExportWriter& attached = compiled->builder->writer(k);
        if (attached.emitter().name() == "atEnd" || attached.emitter().name() == "atBirth") {
            EXPECT_TRUE(attached.keepsGenerationState()) << attached.emitter().name();
            // The generator's state lives in the slots, so the child's emitter state must list no
            // properties for it.
            EXPECT_TRUE(attached.state().props.empty()) << attached.emitter().name();
        }
    }
    EXPECT_EQ(section(writer, Section::Init,
                      [&](std::ostream&) { atEnd.writeExport(writer, BlockParamEmitter::AttachOperation); }),
              "\t_Att0EmitterTime = 0.0;\n");
    EXPECT_EQ(section(writer, Section::Update,
                      [&](std::ostream&) { atEnd.writeExport(writer, BlockParamEmitter::UpdateOperation); }),
              "\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n");
    EXPECT_EQ(writer.wfdUpdateText(), "\tvsoutAtt0EmitterTime = _Att0EmitterTime + _dt;\n");
}

// The helpers write a declaration on first use and afterwards return just the name. Asking for the
// distance first also emits the displacement it is computed from, ahead of it, so the three calls
// produce two declarations in a valid order.
TEST_F(ParticleWriters, ParticleDisplacementIsDeclaredOncePerSection)
{
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Update, [&](std::ostream& out) {
        EXPECT_EQ(writer.particleTraveledDistVar(out), "particleTraveledDist");
        EXPECT_EQ(writer.particleDisplaceVar(out), "particleDisplace");
        EXPECT_EQ(writer.particleTraveledDistVar(out), "particleTraveledDist");
    });
    EXPECT_EQ(text, "\tvec3 particleDisplace = vsoutPosition - _Position;\n"
                    "\tfloat particleTraveledDist = _Math_length(particleDisplace);\n");
}

} // namespace
