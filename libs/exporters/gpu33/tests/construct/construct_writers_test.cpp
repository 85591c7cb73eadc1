// The GLSL of the quad constructor: one makeGeometryVertex call per vertex, point sprites where
// they draw the same.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

// Compiles an emitter with a quad constructor and compares the GLSL written for it, along with the
// choice between points and triangles. A test sets up the constructor, calls write() and then asks
// section() for the text that the listed blocks give in one section. Settings that decide on
// points must be made before write(), so a test that tries several values writes anew for each.
struct ConstructWriters : Gpu33Test::WriterFixture {
    // Initialised after the base fixture, so the emitter already exists. Each test gets a fresh
    // constructor with default settings.
    BlockConstructQuads& quads = add<BlockConstructQuads>(emitter);
};

TEST_F(ConstructWriters, FacedUnrotatedUniformQuadsAreDrawnAsPoints)
{
    EmitterExportWriter& writer = write();
    EXPECT_TRUE(writer.builder().renderAsPoints());
    // The count stays at two triangles per quad even where points are drawn.
    EXPECT_EQ(writer.verticesPerParticle(), 6u);
    EXPECT_EQ(section(writer, Section::Construction, {&quads}),
              "\tvsoutTexIndex = 0u;\n"
              "\tmakeGeometryVertexFacedNoRot(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), vec2(30.0, 30.0), "
              "vec4(vec3(1.0, 1.0, 1.0), 1.0), wholeQuadTexRange);\n");
    // A constructor contributes to the construction section alone.
    EXPECT_EQ(section(writer, Section::Update, {&quads}), "");
}

TEST_F(ConstructWriters, RotationOfQuads)
{
    struct Case {
        float angle;
        bool points;
        const char* call;
    };
    // A tiny angle of either sign counts as no rotation and keeps the points; a clear one is
    // written into the call with its sign.
    const Case cases[] = {
        {1e-7f, true, "makeGeometryVertexFacedNoRot(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), "},
        {-1e-7f, true, "makeGeometryVertexFacedNoRot(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), "},
        {0.5f, false, "makeGeometryVertexFaced(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), 0.5, "},
        {-2.0f, false, "makeGeometryVertexFaced(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), -2.0, "},
    };
    for (const Case& c : cases) {
        quads.setFacedRotation(c.angle);
        EmitterExportWriter& writer = write();
        EXPECT_EQ(writer.builder().renderAsPoints(), c.points) << c.angle;
        // The leading tab ties the match to the start of a statement, and the arguments after the
        // angle are left open.
        EXPECT_NE(section(writer, Section::Construction, {&quads}).find(std::string("\t") + c.call), std::string::npos)
            << c.angle;
    }
}

TEST_F(ConstructWriters, LinkedValuesAndFreeRotation)
{
    // The quaternion takes w first, so this is the identity.
    auto& turn = userParam<glm::quat>("turn", glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    auto& age = add<BlockParamLifetime>(emitter);
    quads.setRotationType(Ps::EnumConstructorQuadsRotationOp::Free);
    emitter.connectBlocks(turn, BlockParamUser::OutputKey, quads, BlockConstructQuads::FreeRotationKey);
    quads.setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    quads.setRectSize(glm::vec2(4.0f, 2.0f));
    quads.setAlphaExternal(true);
    emitter.connectBlocks(age, BlockParamLifetime::OutputKey, quads, BlockConstructQuads::AlphaKey);
    quads.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
    quads.setTexOpGridCols(4u);
    quads.setTexOpGridRows(2u);
    emitter.connectBlocks(age, BlockParamLifetime::OutputKey, quads, BlockConstructQuads::GridIndexKey);
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.builder().renderAsPoints());
    // Offsets are asked from the writer, so the expected text does not fix the order of the
    // attributes.
    const std::string turnOffset = std::to_string(writer.attributeOfBlock(turn.id())->offset);
    const std::string ageOffset = std::to_string(writer.attributeOfBlock(age.id())->offset);
    // Lifetime feeds both the alpha and the grid index but is read into a variable once. The two
    // vec2(4.0, 2.0) are different things: the first is the rectangle's size, the second 4 columns
    // by 2 rows.
    EXPECT_EQ(section(writer, Section::Construction, {&turn, &age, &quads}),
              "\tvec4 _turn = dataVec4(_pdiPtr + " + turnOffset + "u);\n"
              "\tfloat Lifetime = dataFloat(_pdiPtr + " + ageOffset + "u);\n"
              "\tvsoutTexIndex = 0u;\n"
              "\tmakeGeometryVertexFree(vertexIndex, dataVec3(_pdiPtr + 0u), vec2(0.5, 0.5), _turn, vec2(4.0, 2.0), "
              "vec4(vec3(1.0, 1.0, 1.0), Lifetime), gridQuadTexCoords(vec2(4.0, 2.0), Lifetime));\n");
}

TEST_F(ConstructWriters, RectangularQuadsAreNoPoints)
{
    // The size type alone rules points out, as no rotation is set here.
    quads.setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    EXPECT_FALSE(write().builder().renderAsPoints());
}

TEST_F(ConstructWriters, TextureIndexIsThePlaceInTheEffectsList)
{
    quads.setTexture(std::string("b.png"));
    auto& other = add<BlockConstructQuads>(emitter);
    other.setTexture(std::string("a.png"));
    EmitterExportWriter& writer = write();
    // The list follows the order of the blocks and is not sorted, hence "b.png" at 0.
    EXPECT_EQ(writer.builder().compiler().textures(), (std::vector<std::string>{"b.png", "a.png"}));
    // Two constructors with six vertices each.
    EXPECT_EQ(writer.verticesPerParticle(), 12u);
    const auto index = [&](const BlockConstructQuads& block) {
        const std::string text = section(writer, Section::Construction, {&block});
        // Keeps the first line only, which holds the texture index.
        return text.substr(0, text.find('\n'));
    };
    EXPECT_EQ(index(quads), "\tvsoutTexIndex = 0u;");
    EXPECT_EQ(index(other), "\tvsoutTexIndex = 1u;");
    // A texture the list lacks gets the list's length.
    other.setTexture(std::string("c.png"));
    // section() reads the block as it is now, while the list still dates from write(). It has two
    // entries, so the unlisted name gets 2.
    EXPECT_EQ(index(other), "\tvsoutTexIndex = 2u;");
}

} // namespace
