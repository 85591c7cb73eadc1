// The GLSL of the user, position and velocity parameters: a particle attribute set in the init
// section, carried through the update section and read back in the construction section.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

using ParamWriters = Gpu33Test::WriterFixture;

TEST_F(ParamWriters, UserParameterThroughTheSections)
{
    const auto& speed = userParam<float>("speed", 2.0f);
    EmitterExportWriter& writer = write();
    const ParticleAttribute* attribute = writer.attributeOfBlock(speed.id());
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->name, "speed");
    EXPECT_EQ(attribute->offset, 1u); // after the flags
    EXPECT_EQ(attribute->size, 1u);
    EXPECT_FALSE(attribute->isUint);

    const auto& reader = add<BlockFuncLerp<float>>(emitter);
    emitter.connectBlocks(speed, BlockParamUser::OutputKey, reader, BlockFuncLerp<float>::FromKey);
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
    EXPECT_EQ(section(writer, Section::Construction, {&speed}), "\tfloat _speed = dataFloat(_pdiPtr + 1u);\n");
    EXPECT_EQ(reads(Section::Init), "_speed");
    EXPECT_EQ(reads(Section::Update), "vsoutspeed");
    EXPECT_EQ(reads(Section::Construction), "_speed");
}

TEST_F(ParamWriters, UserParametersOfEveryValueType)
{
    const auto& f = userParam<float>("my value", 0.5f);
    const auto& v2 = userParam<glm::vec2>("v2", glm::vec2(1.0f, 2.0f));
    const auto& v3 = userParam<glm::vec3>("v3", glm::vec3(1.0f, 2.0f, 3.0f));
    const auto& q = userParam<glm::quat>("q", glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Init, {&f, &v2, &v3, &q}),
              "\t_my0value = 0.5;\n\t_v2 = vec2(1.0, 2.0);\n\t_v3 = vec3(1.0, 2.0, 3.0);\n"
              "\t_q = vec4(0.0, 0.0, 0.0, 1.0);\n");
    EXPECT_EQ(section(writer, Section::Construction, {&f, &v2, &v3, &q}),
              "\tfloat _my0value = dataFloat(_pdiPtr + 1u);\n\tvec2 _v2 = dataVec2(_pdiPtr + 2u);\n"
              "\tvec3 _v3 = dataVec3(_pdiPtr + 4u);\n\tvec4 _q = dataVec4(_pdiPtr + 7u);\n");
    EXPECT_EQ(writer.particleDataSize(), 11u);
}

TEST_F(ParamWriters, InitialValueFromALink)
{
    auto source = BlockFuncLerp<glm::vec3>::create();
    source->fromProp().setExternal(false);
    source->toProp().setExternal(false);
    source->interpProp().setExternal(false);
    const auto& lerp = add(emitter, std::move(source));
    const auto& param = consumer<glm::vec3>(lerp, BlockFuncLerp<glm::vec3>::OutputKey, "target");
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Init, {&lerp, &param}),
              "\tvec3 lrp = mix(vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0), 0.0);\n\t_target = lrp;\n");
}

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
    const std::string name = writer.attributeOfBlock(block.id())->name;

    EXPECT_EQ(section(writer, Section::Generate, {&block}), "");
    EXPECT_EQ(section(writer, Section::Init, {&block}),
              "\tvec4 emitterRotation = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStateBasePtr + 3u), \n"
              "\t\tdataVec4(pdiEmitterStateBasePtr + 3u),\n\t\tframeInterp);\n"
              "\t_"
                  + name
                  + " = _Math_applyv3quat(vec3(1.0, 0.0, 0.0), emitterRotation);\n"
                    "\tvec3 emitterPosition = mix(\n\t\tprevDataVec3(pdiEmitterStateBasePtr + 0u), \n"
                    "\t\tdataVec3(pdiEmitterStateBasePtr + 0u),\n\t\tframeInterp);\n"
                    "\t_"
                  + name + " += emitterPosition;\n");
    EXPECT_EQ(section(writer, Section::Update, {&block}), "\tvsout" + name + " = _" + name + ";\n");
}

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
    const std::string text = section(writer, Section::Init, {&block});
    EXPECT_EQ(text.find("emitterRotation"), std::string::npos);
    EXPECT_NE(text.find("\t_" + name + " = vec3(0.0, 0.0, 0.0);\n"), std::string::npos);
    EXPECT_NE(text.find("\t_" + name + " += emitterPosition;\n"), std::string::npos);
}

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
    EXPECT_EQ(section(writer, Section::Init, {&block}),
              "\t_" + name
                  + " = vec3(0.0, 5.0, 0.0);\n"
                    "\tvec3 emitterVelocity = mix(\n\t\tprevDataVec3(pdiEmitterStatePtr + 0u), \n"
                    "\t\tdataVec3(pdiEmitterStatePtr + 0u),\n\t\tframeInterp);\n"
                    "\t_"
                  + name + " += emitterVelocity;\n");
}

TEST_F(ParamWriters, VelocityWithoutTheEmitterVelocityRequestsNone)
{
    auto velocity = BlockParamVelocity::create();
    velocity->initProp().setExternal(false);
    velocity->setAddVel(false);
    add(emitter, std::move(velocity));
    EXPECT_FALSE(write().state().velocityOffset);
}

} // namespace
