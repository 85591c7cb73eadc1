// The GLSL of the global blocks: parameters stored once per emitter instance, and the emitter's,
// the system's and the camera's values.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using Plm::Block;
using Plm::BlockGlobCameraDir;
using Plm::BlockGlobEmitterDir;
using Plm::BlockGlobEmitterPos;
using Plm::BlockGlobEmitterRot;
using Plm::BlockGlobEmitterTraveledDist;
using Plm::BlockGlobParam;
using Plm::BlockGlobParamTyped;
using Plm::BlockGlobSystemTime;
using Plm::BlockGlobTime;
using Plm::BlockParamUser;
using Plm::Emitter;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Tests add blocks to the fixture's emitter, get the emitter's writer from write(), and compare
// the GLSL a block writes in a section. The comparison is byte for byte, so tabs and the blank
// before some line breaks count, and a change of layout in the writer shows up here.
struct GlobWriters : Gpu33Test::WriterFixture {
    // Puts a parameter with a default value into the emitter and attaches a reader to it. The
    // local pointer is moved from in add(), so the later steps go through the returned reference.
    template <typename T>
    BlockGlobParamTyped<T>& globParam(const std::string& name, const T& value)
    {
        auto param = BlockGlobParamTyped<T>::create();
        param->setName(name);
        param->setDefaultValue(value);
        auto& result = add(emitter, std::move(param));
        // The counter keeps the readers' names apart when two parameters share one name: "for
        // wind1" and "for wind2".
        consumer<T>(result, BlockGlobParam::OutputKey, "for " + name + std::to_string(++consumers));
        return result;
    }
    int consumers = 0;
};

TEST_F(GlobWriters, GlobalParameterIsAnEmitterProperty)
{
    // The blank in the name matters: a GLSL identifier cannot hold one, so it comes out as the
    // digit 0 in "max0speed".
    const auto& speed = globParam<float>("max speed", 2.5f);
    EmitterExportWriter& writer = write();
    ASSERT_EQ(writer.state().props.size(), 1u);
    const EmitterProp& prop = writer.state().props.at(speed.id());
    EXPECT_EQ(prop.blockId, speed.id());
    EXPECT_EQ(prop.name, "max0speed");
    EXPECT_EQ(prop.size, 1u);
    EXPECT_EQ(prop.offset, 0u);
    // The default value fills a slot of four floats from the front, and the components a float
    // does not have are zero.
    EXPECT_EQ(prop.initial, (std::array<float, 4>{2.5f, 0.0f, 0.0f, 0.0f}));

    // Blended between frames in the init section, read plainly elsewhere.
    EXPECT_EQ(section(writer, Section::Init, {&speed}),
              "\tfloat emitterProp_max0speed = mix(\n\t\tprevDataFloat(pdiEmitterStatePtr + 0u), \n"
              "\t\tdataFloat(pdiEmitterStatePtr + 0u),\n\t\tframeInterp);\n");
    for (const Section kind : {Section::Generate, Section::Update, Section::Construction}) {
        EXPECT_EQ(section(writer, kind, {&speed}),
                  "\tfloat emitterProp_max0speed = dataFloat(pdiEmitterStatePtr + 0u);\n");
    }
    std::string output;
    // The input expression is asked for inside the section, after the parameter has written its
    // declaration there. The last parameter block of the emitter is the reader that globParam
    // attached, so its input has to name the declared variable.
    section(writer, Section::Update, [&](std::ostream&) {
        speed.writeExport(writer, 0);
        output = writer.inputExpr(emitter.paramBlocks().get(emitter.paramBlocks().size() - 1), BlockParamUser::InitKey);
    });
    EXPECT_EQ(output, "emitterProp_max0speed");
}

TEST_F(GlobWriters, QuaternionParameterIsBlendedOnTheSphere)
{
    // The constructor of glm::quat takes w first, while the stored order is x, y, z, w. So w = 0.5
    // moves from the first place to the last in the initial values.
    const auto& rotation = globParam<glm::quat>("rot", glm::quat(0.5f, 0.1f, 0.2f, 0.3f));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().props.at(rotation.id()).initial, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.5f}));
    // A plain mix() of two quaternions would not keep unit length, hence the slerp helper. GLSL
    // has no quaternion type, so the variable is a vec4.
    EXPECT_EQ(section(writer, Section::Init, {&rotation}),
              "\tvec4 emitterProp_rot = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStatePtr + 0u), \n"
              "\t\tdataVec4(pdiEmitterStatePtr + 0u),\n\t\tframeInterp);\n");
}

TEST_F(GlobWriters, ParametersOfOneNameGetTheirOwnNames)
{
    // Two parameters share a name but not a type, so a mix-up of their names, sizes or offsets
    // shows in the text.
    const auto& first = globParam<glm::vec3>("wind", glm::vec3(1.0f, 2.0f, 3.0f));
    const auto& second = globParam<glm::vec2>("wind", glm::vec2(4.0f, 5.0f));
    EmitterExportWriter& writer = write();
    const EmitterProp& a = writer.state().props.at(first.id());
    const EmitterProp& b = writer.state().props.at(second.id());
    EXPECT_EQ(a.name, "wind");
    EXPECT_EQ(b.name, "winda");
    EXPECT_EQ(a.initial, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(b.initial, (std::array<float, 4>{4.0f, 5.0f, 0.0f, 0.0f}));
    // The size counts floats: 3 for the vec3 and 2 for the vec2.
    EXPECT_EQ(writer.state().size, 5u);
    // Offsets follow the block ids.
    EXPECT_EQ(a.offset, first.id() < second.id() ? 0u : 2u);
    // With the first id lower, the vec3 takes floats 0 to 2 and the vec2 starts at 3. With the
    // second id lower, the vec2 takes 0 and 1 and the vec3 starts at 2. The test accepts either
    // order, while the names stay the same in both.
    EXPECT_EQ(b.offset, first.id() < second.id() ? 3u : 0u);

    const std::string text = section(writer, Section::Update, {&first, &second});
    EXPECT_EQ(text, "\tvec3 emitterProp_wind = dataVec3(pdiEmitterStatePtr + " + std::to_string(a.offset)
                        + "u);\n"
                          "\tvec2 emitterProp_winda = dataVec2(pdiEmitterStatePtr + "
                        + std::to_string(b.offset) + "u);\n");
}

// What a global block's output reads in a section, and the declarations its first use writes.
struct GlobalCase {
    const char* name;
    // The global block and a user parameter that reads it.
    std::function<std::pair<const Block*, const Block*>(Emitter&)> add;
    Section section;
    // The expression the reader's input turns into.
    const char* output;
    // Empty when the value comes straight from a uniform and needs no local variable.
    const char* declaration;
};

// Makes the function that fills a case's emitter: it adds the global block and a reader of type T
// and returns both. The pointers refer to blocks in the emitter passed in, so they must not be
// used after it is gone.
template <typename Global, typename T>
std::function<std::pair<const Block*, const Block*>(Emitter&)> readBy()
{
    return [](Emitter& e) {
        const Block& global = add(e, Global::create());
        const Block& user = Gpu33Test::WriterFixture::reader<T>(e, global);
        return std::make_pair(&global, &user);
    };
}

TEST_F(GlobWriters, EmitterSystemAndCameraValues)
{
    // The rotation is read at offset 3 because the position takes floats 0 to 2 of the same base
    // state. Values read through pdiEmitterStatePtr sit at offset 0, since each case's effect asks
    // for a single global value.
    const GlobalCase cases[] = {
        {"position, blended", readBy<BlockGlobEmitterPos, glm::vec3>(), Section::Init, "emitterPosition",
         "\tvec3 emitterPosition = mix(\n\t\tprevDataVec3(pdiEmitterStateBasePtr + 0u), \n"
         "\t\tdataVec3(pdiEmitterStateBasePtr + 0u),\n\t\tframeInterp);\n"},
        {"position", readBy<BlockGlobEmitterPos, glm::vec3>(), Section::Update, "emitterPosition",
         "\tvec3 emitterPosition = dataVec3(pdiEmitterStateBasePtr + 0u);\n"},
        {"rotation", readBy<BlockGlobEmitterRot, glm::quat>(), Section::Construction, "emitterRotation",
         "\tvec4 emitterRotation = dataVec4(pdiEmitterStateBasePtr + 3u);\n"},
        {"direction", readBy<BlockGlobEmitterDir, glm::vec3>(), Section::Generate, "emitterVelocity",
         "\tvec3 emitterVelocity = dataVec3(pdiEmitterStatePtr + 0u);\n"},
        {"traveled distance", readBy<BlockGlobEmitterTraveledDist, float>(), Section::Update, "emitterTraveledDist",
         "\tfloat emitterTraveledDist = dataFloat(pdiEmitterStatePtr + 0u);\n"},
        {"time", readBy<BlockGlobTime, float>(), Section::Update, "emitterTime",
         "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"},
        {"time, blended", readBy<BlockGlobTime, float>(), Section::Init, "emitterTime",
         "\tfloat emitterTime = mix(\n\t\tprevDataFloat(pdiEmitterStatePtr + 0u), \n"
         "\t\tdataFloat(pdiEmitterStatePtr + 0u),\n\t\tframeInterp);\n"},
        // A generator's input reads the emitter's time at the step's start, as the runtime
        // computes those inputs before the step.
        {"time, of a generator input", readBy<BlockGlobTime, float>(), Section::Generate, "emitterTimeAtStart",
         "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
         "\tfloat emitterTimeAtStart = emitterTime - frameTime;\n"},
        // The update and a generator's input read the time the step starts at; the uniform is the
        // time it ends at.
        {"system time", readBy<BlockGlobSystemTime, float>(), Section::Update, "systemTime",
         "\tfloat systemTime = uniSystemTime - uniDt;\n"},
        {"system time, of a generator input", readBy<BlockGlobSystemTime, float>(), Section::Generate, "systemTime",
         "\tfloat systemTime = uniSystemTime - uniDt;\n"},
        {"system time, drawn", readBy<BlockGlobSystemTime, float>(), Section::Construction, "uniSystemTime", ""},
        {"system time at birth", readBy<BlockGlobSystemTime, float>(), Section::Init, "systemTime",
         "\tfloat systemTime = uniSystemTime - _dt;\n"},
        // The simulation reads the camera from a uniform of its own, the render shader from the
        // context block; both are named alike.
        {"camera", readBy<BlockGlobCameraDir, glm::vec3>(), Section::Update, "uniCameraDir", ""},
        {"camera, simulated", readBy<BlockGlobCameraDir, glm::vec3>(), Section::Init, "uniCameraDir", ""},
        {"camera, drawn", readBy<BlockGlobCameraDir, glm::vec3>(), Section::Construction, "uniCameraDir", ""},
    };
    for (const GlobalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new effect for each case keeps the blocks of earlier cases out of the state layout,
        // which would shift the expected offsets.
        PlmTest::EffectBuilder fresh;
        Emitter& e = Gpu33Test::addEmitter(fresh);
        const auto [block, user] = c.add(e);
        const Gpu33Test::CompiledEffect effect(fresh.effect());
        // The writer is a reference obtained from the compiled effect, so the effect has to stay
        // in scope until the section is written.
        EmitterExportWriter& writer = effect.writer();
        std::string output;
        // The declaration lands in the returned text, and the reader's expression is taken while
        // the section is still open. Both are needed, as a variable's name is of use only where it
        // has been declared.
        const std::string text = section(writer, c.section, [&](std::ostream&) {
            block->writeExport(writer, 0);
            output = writer.inputExpr(*user, BlockParamUser::InitKey);
        });
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(text, c.declaration);
    }
}

TEST_F(GlobWriters, ValuesOfTheEmitterStateAreRequestedInTheLayout)
{
    // The blocks are added as time, direction, distance, but the layout expected below is velocity
    // at 0 (three floats), distance at 3 and time at 4. The offsets do not follow the order of
    // adding.
    consumer<float>(add<BlockGlobTime>(emitter), 0, "t");
    consumer<glm::vec3>(add<BlockGlobEmitterDir>(emitter), 0, "d");
    consumer<float>(add<BlockGlobEmitterTraveledDist>(emitter), 0, "w");
    const EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().velocityOffset, 0u);
    EXPECT_EQ(writer.state().traveledDistOffset, 3u);
    EXPECT_EQ(writer.state().timeOffset, 4u);
    // None of the three blocks needs the system's time or the emitter's rotation, so neither flag
    // may be set.
    EXPECT_FALSE(writer.builder().usesSystemTime());
    EXPECT_FALSE(writer.builder().wideEffectState());
}

TEST_F(GlobWriters, RotationWidensTheEffectStateAndSystemTimeIsDeclared)
{
    consumer<glm::quat>(add<BlockGlobEmitterRot>(emitter), 0, "q");
    consumer<float>(add<BlockGlobSystemTime>(emitter), 0, "s");
    const EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.state().usesEmitterState);
    EXPECT_TRUE(writer.builder().wideEffectState());
    // Three floats of position and four of rotation come first, so the flags land at 3 + 4 = 7.
    EXPECT_EQ(writer.builder().effectFlagsDisp(), 7u);
    EXPECT_TRUE(writer.builder().usesSystemTime());
}

} // namespace
