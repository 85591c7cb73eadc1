// The GLSL of the global parameters: values stored once per emitter instance.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

struct GlobWriters : Gpu33Test::WriterFixture {
    template <typename T>
    BlockGlobParamTyped<T>& globParam(const std::string& name, const T& value)
    {
        auto param = BlockGlobParamTyped<T>::create();
        param->setName(name);
        param->setDefaultValue(value);
        auto& result = add(emitter, std::move(param));
        consumer<T>(result, BlockGlobParam::OutputKey, "for " + name + std::to_string(++consumers));
        return result;
    }
    int consumers = 0;
};

TEST_F(GlobWriters, GlobalParameterIsAnEmitterProperty)
{
    const auto& speed = globParam<float>("max speed", 2.5f);
    EmitterExportWriter& writer = write();
    ASSERT_EQ(writer.state().props.size(), 1u);
    const EmitterProp& prop = writer.state().props.at(speed.id());
    EXPECT_EQ(prop.blockId, speed.id());
    EXPECT_EQ(prop.name, "max0speed");
    EXPECT_EQ(prop.size, 1u);
    EXPECT_EQ(prop.offset, 0u);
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
    section(writer, Section::Update, [&](std::ostream&) {
        speed.writeExport(writer, 0);
        output = writer.inputExpr(emitter.paramBlocks().get(emitter.paramBlocks().size() - 1), BlockParamUser::InitKey);
    });
    EXPECT_EQ(output, "emitterProp_max0speed");
}

TEST_F(GlobWriters, QuaternionParameterIsBlendedOnTheSphere)
{
    const auto& rotation = globParam<glm::quat>("rot", glm::quat(0.5f, 0.1f, 0.2f, 0.3f));
    EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().props.at(rotation.id()).initial, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_EQ(section(writer, Section::Init, {&rotation}),
              "\tvec4 emitterProp_rot = _Math_slerpq(\n\t\tprevDataVec4(pdiEmitterStatePtr + 0u), \n"
              "\t\tdataVec4(pdiEmitterStatePtr + 0u),\n\t\tframeInterp);\n");
}

TEST_F(GlobWriters, ParametersOfOneNameGetTheirOwnNames)
{
    const auto& first = globParam<glm::vec3>("wind", glm::vec3(1.0f, 2.0f, 3.0f));
    const auto& second = globParam<glm::vec2>("wind", glm::vec2(4.0f, 5.0f));
    EmitterExportWriter& writer = write();
    const EmitterProp& a = writer.state().props.at(first.id());
    const EmitterProp& b = writer.state().props.at(second.id());
    EXPECT_EQ(a.name, "wind");
    EXPECT_EQ(b.name, "winda");
    EXPECT_EQ(a.initial, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(b.initial, (std::array<float, 4>{4.0f, 5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(writer.state().size, 5u);
    // Offsets follow the block ids.
    EXPECT_EQ(a.offset, first.id() < second.id() ? 0u : 2u);
    EXPECT_EQ(b.offset, first.id() < second.id() ? 3u : 0u);

    const std::string text = section(writer, Section::Update, {&first, &second});
    EXPECT_EQ(text, "\tvec3 emitterProp_wind = dataVec3(pdiEmitterStatePtr + " + std::to_string(a.offset)
                        + "u);\n"
                          "\tvec2 emitterProp_winda = dataVec2(pdiEmitterStatePtr + "
                        + std::to_string(b.offset) + "u);\n");
}

} // namespace
