// The fixed GLSL texts: their form (line ends, markers), the names the generated code and the
// runtime rely on, and that each compiles in a minimal frame of its stage under both versions.
#include "exporters/gpu33/library/library_texts.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using Plm::GPU33::LibraryText;
using Plm::GPU33::libraryText;
using T = LibraryText;

// Builds the list by casting each index below NumLibraryTexts to the enum, so it relies on
// LibraryText numbering its values from 0 without gaps. The tests that loop over it then take in a
// new text without being edited, as long as NumLibraryTexts counts it.
std::vector<LibraryText> allTexts()
{
    std::vector<LibraryText> result;
    for (size_t i = 0; i < Plm::GPU33::NumLibraryTexts; ++i) {
        result.push_back(static_cast<LibraryText>(i));
    }
    return result;
}

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The input must use
// bare line feeds: text that already has "\r\n" would come out with "\r\r\n" and would no longer
// match the library text.
std::string crlf(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

// Splits at "\r\n" only, and the separators are dropped. The result has one entry more than the
// text has line ends: "a\r\n\r\nb\r\n" gives "a", "", "b" and a final "". An empty text gives one
// empty entry, so index 0 is valid for every input.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    // The step moves start two characters past the match, over both the carriage return and the
    // line feed. With a match at 1, the next search begins at 3.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        result.push_back(text.substr(start, end - start));
    }
    // When the text ends in "\r\n", start equals the size here. substr accepts that position and
    // returns an empty string, which becomes the last entry.
    result.push_back(text.substr(start));
    return result;
}

TEST(LibraryTexts, LineEndsAreCarriageReturnAndLineFeed)
{
    for (const LibraryText text : allTexts()) {
        const std::string& body = libraryText(text);
        // The check at the end of the loop takes the last two characters with body.size() - 2. For
        // a shorter text that unsigned subtraction would wrap and substr would throw, so the test
        // stops here first.
        ASSERT_GE(body.size(), 2u);
        for (size_t i = 0; i < body.size(); ++i) {
            // The two conditions check the pair from both sides: a line feed needs a carriage
            // return before it, and a carriage return needs a line feed after it. Neither alone is
            // enough, because "\r\r\n" passes the first and fails the second. The index tests in
            // front keep the neighbour access inside the string.
            if (body[i] == '\n') {
                ASSERT_TRUE(i > 0 && body[i - 1] == '\r') << Plm::GPU33::libraryTextName(text) << " at " << i;
            }
            if (body[i] == '\r') {
                ASSERT_TRUE(i + 1 < body.size() && body[i + 1] == '\n') << Plm::GPU33::libraryTextName(text);
            }
        }
        // The marker test counts on this final line end: it finds the closing marker in the last
        // entry but one of the split text.
        EXPECT_EQ(body.substr(body.size() - 2), "\r\n") << Plm::GPU33::libraryTextName(text);
    }
}

TEST(LibraryTexts, FourteenTextsAreFramedByMarkerLines)
{
    // These four carry no marker lines. The declaration table below has eighteen entries, one per
    // text, so fourteen are left to be framed, as the test's name says. A new text without markers
    // has to be added here and must also make hasMarkers return false.
    const std::set<LibraryText> unmarked = {T::CalcDepthLayersVertex, T::CalcDepthLayersFragment,
                                            T::CalcAgeLayersVertex, T::CalcAgeLayersFragment};
    for (const LibraryText text : allTexts()) {
        const std::string name(Plm::GPU33::libraryTextName(text));
        const std::vector<std::string> textLines = lines(libraryText(text));
        if (unmarked.count(text)) {
            EXPECT_FALSE(Plm::GPU33::hasMarkers(text)) << name;
            EXPECT_EQ(libraryText(text).find("// +<"), std::string::npos) << name;
            continue;
        }
        EXPECT_TRUE(Plm::GPU33::hasMarkers(text)) << name;
        // The name inside the markers must equal what libraryTextName returns for the enum value,
        // so renaming a text means changing its first and last line too.
        const std::string opening = "// +<" + name + "> ";
        const std::string closing = "// -<" + name + "> ";
        // Dashes fill the marker line up to 79 characters. For Math the opening "// +<Math> " is
        // 11 characters long, which leaves 68 dashes. The subtraction is unsigned, so the name
        // must leave the opening no longer than 79: the fixed part takes 7 characters, and the
        // name may have up to 72.
        EXPECT_EQ(textLines[0], opening + std::string(79 - opening.size(), '-'));
        EXPECT_EQ(textLines[1], "");
        // The last entry is what follows the final line end.
        ASSERT_GE(textLines.size(), 3u);
        EXPECT_EQ(textLines[textLines.size() - 2], closing + std::string(79 - closing.size(), '-'));
        EXPECT_EQ(textLines[0].size(), 79u);
    }
    // One marker line is written out in full, so the expected form does not depend solely on the
    // name lookup and the padding arithmetic used in the loop.
    EXPECT_EQ(lines(libraryText(T::Math))[0],
              "// +<Math> --------------------------------------------------------------------");
}

// Pairs a text with pieces of source it has to contain. Each piece is compared character by
// character, including spaces, tabs and line ends.
struct Declarations {
    LibraryText text;
    std::vector<std::string> declarations;
};

// The exact declarations and signatures of each text.
const std::vector<Declarations>& declarationTable()
{
    // Whole signatures are listed rather than bare names, because GLSL allows overloads: _Math_dot
    // and _Math_lerp exist for several vector types, and a search for the name alone would succeed
    // with just one of them left. Pieces that span lines must carry "\r\n", either written in
    // place or through crlf. The table is built on the first call and lives until the program
    // ends, so the returned reference stays valid.
    static const std::vector<Declarations> table = {
        {T::SharedParticles,
         {"const uint PARTICLE_STATE_DEAD = 0u;", "const uint PARTICLE_STATE_INITED = 1u;",
          "const uint PARTICLE_STATE_ALIVE = 2u;", "const uint PARTICLE_STATE_WAITING_FOR_DEATH = 3u;",
          "uniform sampler3D uniTurbulenceTexture;",
          crlf("struct EmitterStatePtr\n{\n    uint base;\n    uint disp;\n    uint flagsDisp;\n    uint "
               "localIndex;\n};")}},
        {T::RandomTauss88,
         {"uint RandomTauss88_value0 = 0u;", "uint RandomTauss88_value1 = 0u;", "uint RandomTauss88_value2 = 0u;",
          "void RandomTauss88_seed(uint s0)", "void RandomTauss88_seedFromKey(uint key)", "uvec3 RandomTauss88_state()",
          "void RandomTauss88_restore(uvec3 state)", "uint RandomTauss88_genUint()", "float RandomTauss88_genFloat()"}},
        {T::Math,
         {"#define _Math_PI 3.1415926",
          "uint _Math_modu(uint a, uint b)",
          "uint _wholeCount(float value)",
          "vec2 _Math_randv2(float radius)",
          "vec3 _Math_randv3(float radius)",
          "vec2 _Math_addvscalar(vec2 a, float b)",
          "vec2 _Math_subscalarv(vec2 a, float b)",
          "vec2 _Math_subvscalar(vec2 a, float b)",
          "vec3 _Math_addvscalar(vec3 a, float b)",
          "vec3 _Math_subscalarv(vec3 a, float b)",
          "vec3 _Math_subvscalar(vec3 a, float b)",
          "float _Math_sign(float x)",
          "float _Math_lerp(float a, float b, float t)",
          "vec2 _Math_lerp(vec2 a, vec2 b, float t)",
          "vec3 _Math_lerp(vec3 a, vec3 b, float t)",
          "float _Math_deg2rad(float degrees)",
          "float _Math_rad2deg(float radians)",
          "vec4 _Math_axisangle2quat(vec3 x, float a)",
          "vec4 _Math_axes2quat(vec3 x, vec3 y, vec3 z)",
          "void _Math_quat2axes(out vec3 x, out vec3 y, out vec3 z, vec4 q)",
          "vec2 _Math_randPointInBox(vec2 p, vec2 size)",
          "vec4 _Math_slerpq(vec4 x, vec4 y, float a)",
          "vec3 _Math_applyv3quat(vec3 v, vec4 q)",
          "vec4 _Math_mulq(vec4 a, vec4 b)",
          "vec2 _Math_transform2(vec2 pos, float degree, float scale, vec2 v)",
          "vec2 _Math_invtransform2(vec2 pos, float degree, float scale, vec2 v)",
          "float _Math_fmod(float x, float y)",
          "float _Math_dot(vec2 a, vec2 b)",
          "float _Math_dot(vec3 a, vec3 b)",
          "float _Math_length(vec2 v)",
          "float _Math_length(vec3 v)",
          "vec3 _Math_normalize(vec3 v)",
          "vec3 _Math_cross(vec3 a, vec3 b)",
          "vec2 _Math_direction(vec2 from, vec2 to, float len)",
          "vec3 _Math_direction(vec3 from, vec3 to, float len)",
          "float _Math_angleOfVector(vec2 v)",
          "vec4 _Math_axisAngle(vec3 axis, float degrees)",
          "vec3 _Math_transfer(vec3 position, vec4 q, vec3 shift)",
          "vec2 _Math_affine2(vec2 x, vec2 y, vec2 t, vec2 p)",
          "void _Math_forceMove(vec2 p, vec2 v, vec2 force, vec2 target, float drag, float dt, out vec2 movedP,\r\n    "
          "out vec2 movedV)",
          "void _Math_forceMove(vec3 p, vec3 v, vec3 force, vec3 target, float drag, float dt, out vec3 movedP,\r\n    "
          "out vec3 movedV)"}},
        {T::SharedPDI,
         {"uniform usampler2D uniParticlesDataImage;", "uniform usampler2D uniPrevParticlesDataImage;",
          "uint _pdiPtr = 0u;", "float dataFloat(uint pbiPtr)", "uint dataUint(uint pbiPtr)",
          "float prevDataFloat(uint pbiPtr)", "uint prevDataUint(uint pbiPtr)", "vec2 dataVec2(uint pbiPtr)",
          "vec2 prevDataVec2(uint pbiPtr)", "vec3 dataVec3(uint pbiPtr)", "vec3 prevDataVec3(uint pbiPtr)",
          "vec4 dataVec4(uint pbiPtr)", "vec4 prevDataVec4(uint pbiPtr)", "uvec4 prevDataUVec4(uint pbiPtr)"}},
        {T::UpdateVertexHeader,
         {"uniform sampler2D uniActivityImage;",
          "uniform float uniPrevDt;",
          "uniform float uniDt;",
          "uniform uint uniRandomBase;",
          "uniform uint uniGlobPartIndexBase;",
          "uniform uint uniRenderHappened;",
          "uniform uint uniGeneratorsPaused;",
          "float _dt;",
          "const uint GENERATION_ENDED_FLAG = 0x10u;",
          "const uint GENERATION_STARTED = 0x40000000u;",
          "const uint GENERATION_STOPPED = 0x80000000u;",
          "uniform usampler2D uniFreeRanks;",
          "uniform uvec2 uniFreeFlags;",
          "uint _bitCount(uint v)",
          "uint _freeSlotsBefore(uint slot)",
          "uint _freeRank(uint slot, uint localIndex)",
          "void _markFreeSlot(uint slot, bool free)",
          "uint _roundedCount(float x, float u, uint limit)",
          "void discardRender()",
          "uint readActivity(uvec2 pos)"}},
        {T::IntersectTree,
         {crlf("struct IntersectTree_Node\n{\n    uint type;\n    vec2 center;\n    vec2 diag;\n    float len;\n};"),
          "const uint IntersectTree_NodeTypeIntermediate = 0u;", "const uint IntersectTree_NodeTypeEndMainDiag = 1u;",
          "const uint IntersectTree_NodeTypeEndOpposDiag = 2u;",
          "bool IntersectTree_intersectAabbDiagonalSegment(vec2 center, vec2 normDiag, float diagLength, vec2 a, vec2 "
          "b,\r\n\tfloat abLength, bool mainDiagonal)",
          "bool IntersectTree_intersectAabbSegment(vec2 center, vec2 normDiag, float diagLength, vec2 a, vec2 b, "
          "\r\n\tfloat abLength)"}},
        {T::UpdateVertexFooter, {"void main()"}},
        {T::UpdateFragment, {"out vec4 Activity;", "Activity = vec4(1.01 / 1024.0, 0.0, 0.0, 0.0);"}},
        {T::CalcDepthLayersVertex,
         {"uniform sampler2D uniMinMaxBuf;", "uniform vec3 uniCameraDir;", "uniform uint uniMaxNumParticles;",
          "flat out float vsoutMinMax_x;", "flat out float vsoutMinMax_y;", "flat out uint vsoutDepthLayer;",
          "const uint numLayers = 1024u;", "bool processParticle(uint globPartIndex)"}},
        {T::CalcDepthLayersFragment,
         {"flat in float vsoutMinMax_x;", "flat in float vsoutMinMax_y;", "out vec4 FragColor;"}},
        {T::CalcAgeLayersVertex,
         {"uniform float uniMaxAge;", "uniform uint uniMaxNumParticles;",
          "uniform uint uniLifetimeDisps[MAX_EMITTERS];", "flat out float vsoutValue;",
          "flat out uint vsoutDepthLayer;", "const uint numLayers = 1024u;",
          "bool processParticle(uint globPartIndex)"}},
        {T::CalcAgeLayersFragment, {"flat in float vsoutValue;", "out vec4 FragColor;"}},
        {T::RenderVertex,
         {crlf("layout (std140) uniform ContextBlock\n{\n    vec3 uniCameraPos;\n    float _u_n_u_s_e_d_;\n    vec3 "
               "uniCameraUp;\n    uint uniWindowSizeX;\n    vec3 uniCameraDir;\n    uint uniWindowSizeY;\n    vec3 "
               "uniCameraRight;\n    float _u_n_u_s_e_d_2;\n    mat4 uniViewProjMatrix;\n};"),
          "uniform float uniColorMultiplier;", "uniform mat4 uniModelMatrix;", "vec4 clampedColor(vec4 color)",
          "vec4 multipliedColor(vec4 color)", "smooth out vec4 vsoutColor;", "flat out uint vsoutTexIndex;",
          "vec4 wholeQuadTexRange = vec4(0, 0, 1, 1);", "vec4 gridQuadTexCoords(vec2 gridSize, float gridIndex)"}},
        {T::RenderVertexPoints,
         {"flat out vec4 vsoutTexRange;",
          "void makeGeometryVertexFacedNoRot(uint vertexIndex, vec3 position, vec2 origin, vec2 size2, vec4 color, "
          "vec4 texRange)",
          "void discardVertex()"}},
        {T::RenderVertexQuads,
         {"smooth out vec2 vsoutTexCoord;", "_xOriginMul[6]", "_yOriginMul[6]", "_xInvOriginMul[6]",
          "_yInvOriginMul[6]", "_texCoord[6]",
          "void makeAxesGeometryVertex(uint vertexIndex, vec3 position, vec2 origin, vec3 xaxis, vec3 yaxis, "
          "\r\n    vec4 color, vec4 texRange)",
          "void makeGeometryVertexFacedNoRot(uint vertexIndex, vec3 position, vec2 origin, vec2 size, vec4 color, "
          "vec4 texRange)",
          "void makeGeometryVertexFaced(uint vertexIndex, vec3 position, vec2 origin, float angle, vec2 size, vec4 "
          "color, vec4 texRange)",
          "void makeGeometryVertexFree(uint vertexIndex, vec3 position, vec2 origin, vec4 rotation, vec2 size, vec4 "
          "color, \r\n    vec4 texRange)",
          "void discardVertex()"}},
        {T::RenderFragment,
         {"uniform float uniColorMultiplier;", "flat in uint vsoutTexIndex;", "smooth in vec4 vsoutColor;",
          "out vec4 FragColor;"}},
        {T::RenderFragmentPoints,
         {"flat in vec4 vsoutTexRange;", "vec4 getResultColor(sampler2D tex, mat3x2 map)",
          "void makeFragColor(sampler2D tex, mat3x2 map)", "#ifdef TEX_PREMULTIPLIED_ALPHA"}},
        {T::RenderFragmentQuads,
         {"smooth in vec2 vsoutTexCoord;", "vec4 getResultColor(sampler2D tex, mat3x2 map)",
          "void makeFragColor(sampler2D tex, mat3x2 map)", "#ifdef TEX_PREMULTIPLIED_ALPHA"}},
    };
    return table;
}

// Renaming a function or uniform, changing a parameter, or even moving a line break inside a
// listed signature fails here. Such a change has to be made in the table together with the text,
// and with the code that uses the name.
TEST(LibraryTexts, DeclareTheNamesOthersUse)
{
    // A text added to the library without an entry in the table stops the test here, before the
    // search.
    ASSERT_EQ(declarationTable().size(), Plm::GPU33::NumLibraryTexts);
    for (const Declarations& entry : declarationTable()) {
        const std::string& text = libraryText(entry.text);
        for (const std::string& declaration : entry.declarations) {
            // This is a plain substring search, so an entry may be the start of a longer line:
            // "#define _Math_PI 3.1415926" also matches if more digits follow.
            EXPECT_NE(text.find(declaration), std::string::npos)
                << Plm::GPU33::libraryTextName(entry.text) << ": " << declaration;
        }
    }
}

// A particle that waits for its emitters is freed before the free slots generate, in the pass that
// marks the free slots as in the update pass: a slot freed in this step may take a particle in it.
TEST(LibraryTexts, AWaitingParticleFreedInAStepMayGenerateInIt)
{
    // The order of the statements is checked by their positions in the source text; no shader
    // runs. The searched lines must therefore stay letter for letter as they are, and rewording
    // one in the footer means updating it here.
    const std::string footer = libraryText(T::UpdateVertexFooter);
    const size_t waiting = footer.find("if (state == PARTICLE_STATE_WAITING_FOR_DEATH)");
    const size_t marked = footer.find("_markFreeSlot(globPartIndex, state == PARTICLE_STATE_DEAD);");
    const size_t free = footer.find("bool freeSlot = state == PARTICLE_STATE_DEAD;");
    ASSERT_NE(waiting, std::string::npos);
    ASSERT_NE(marked, std::string::npos);
    ASSERT_NE(free, std::string::npos);
    // The search starts at the waiting branch, so an earlier occurrence does not count. If the
    // call is missing, find returns npos, the largest size_t, and the comparison fails as it
    // should.
    EXPECT_LT(footer.find("wfdUpdate();", waiting), marked);
    // The state sits in the low two bits of _flags, which hold the values 0 to 3. It must be read
    // again in the waiting branch, since _markFreeSlot is given the local variable state: with the
    // old value, a particle that had just died would still be marked as holding its slot.
    EXPECT_LT(footer.find("state = _flags & 3u;", waiting), marked);
    // Together with the two checks above this fixes the chain: handle the waiting particle, mark
    // the slot, and only then decide whether the slot is free to generate.
    EXPECT_LT(marked, free);
}

// A slot that holds a particle, alive or waiting for its emitters, runs the generator to keep its
// state before its update, while the generator runs; a free slot reads the state before it
// generates.
TEST(LibraryTexts, AHeldSlotKeepsTheGenerationState)
{
    const std::string footer = libraryText(T::UpdateVertexFooter);
    const size_t read = footer.find("readGenerationState();");
    // A held slot enters the generator as well as a free one, and the held argument of generate
    // tells the two cases apart. Dropping held from this condition would leave held slots out of
    // the generator.
    const size_t runs = footer.find("bool runsGenerator = generating && (freeSlot || held);");
    const size_t generated = footer.find("runsGenerator && generate(emitterStatePtr, frameTime, frameInterp, held)");
    ASSERT_NE(read, std::string::npos);
    ASSERT_NE(runs, std::string::npos);
    ASSERT_NE(generated, std::string::npos);
    EXPECT_LT(read, generated);
    EXPECT_LT(runs, generated);
    EXPECT_LT(generated, footer.find("update(emitterStatePtr);"));
    // rfind searches backwards from the runsGenerator line, so the pause test has to stand before
    // it. A test placed only after that line would not be found and would fail the check.
    EXPECT_NE(footer.rfind("uniGeneratorsPaused == 0u", runs), std::string::npos);
    EXPECT_NE(footer.find("bool held = state == PARTICLE_STATE_ALIVE || state == PARTICLE_STATE_WAITING_FOR_DEATH;"),
              std::string::npos);
}

// The update stage calls each function of the emitter at one place: drivers inline every call, and
// a program whose generator loops stand in it several times took Mesa's llvmpipe minutes to compile.
TEST(LibraryTexts, TheUpdateStageCallsEachEmitterFunctionOnce)
{
    // The counting works on the raw text before preprocessing, so calls in two opposite #ifdef
    // branches count as two. A mention in a comment counts as well if it has the same form, name
    // and opening parenthesis.
    const std::string footer = libraryText(T::UpdateVertexFooter);
    // Counts the places where the name stands as a whole identifier followed by an opening
    // parenthesis. The search is case sensitive, so "init(" does not match inside "noInit(", nor
    // "update(" inside "wfdUpdate(".
    const auto calls = [&](const std::string& call) {
        size_t count = 0;
        for (size_t at = footer.find(call); at != std::string::npos; at = footer.find(call, at + 1)) {
            // A match counts only if the character before it cannot belong to an identifier:
            // "(init(" counts, "pre_init(" does not. The test for position 0 avoids reading before
            // the string, and the cast is needed because isalnum is undefined for negative char
            // values.
            const bool named = at == 0
                               || !(std::isalnum(static_cast<unsigned char>(footer[at - 1])) || footer[at - 1] == '_');
            count += named;
        }
        return count;
    };
    for (const char* call : {"noInit(", "wfdUpdate(", "readGenerationState(", "generate(", "init(", "storeBirth(",
                             "update(", "setupTargetActivity(", "initRandomGenerator("}) {
        EXPECT_EQ(calls(call), 1u) << call;
    }
    // Held slots keep their generation state through the single generate call. A separate
    // keepGenerationState call would bring in a second path, so its name must not appear as a call
    // in the footer.
    EXPECT_EQ(calls("keepGenerationState("), 0u);
}

TEST(LibraryTexts, DepthLayersDivideByAtLeastOneMillionth)
{
    // One live particle gives max - min = 0: no 0 / 0, its layer is 0.
    EXPECT_NE(libraryText(T::CalcDepthLayersVertex).find("/ max(maxDist - minDist, 1e-6)"), std::string::npos);
}

// Frames: what the effect source and the runtime put around the texts of each stage.

const char* const Precision = "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
                              "precision highp usampler2D;\nprecision highp sampler3D;\n"
                              "#define PDI_WIDTH 16u\n#define _NUM_TEXTURES 1u\n#define MAX_EMITTERS 2u\n";

// Assigns _pdiPtr, which the SharedPDI text declares, so it has to come after that text. For
// particle 2 the pointer becomes 16 + 2 * 5 = 26.
const char* const InitPdiPtr = "uvec2 initPdiPtr(uint globPartIndex)\n{\n\t_pdiPtr = 16u + globPartIndex * 5u;\n"
                               "\treturn uvec2(0u, 3u);\n}\n";

// The generated functions of one emitter that the update texts call.
const char* const EmitterFunctions = R"(
uint readActivity(uint globActivityIndex) { return readActivity(uvec2(globActivityIndex % 4u, globActivityIndex / 4u)); }
uint _flags;
flat out uint vsoutflags;
#define _EMITTER_GLOB_PART_INDEX_BASE 0u
void setupTargetActivity() {}
void initRandomGenerator(uint globPartIndex) { RandomTauss88_seed(globPartIndex + uniRandomBase); }
EmitterStatePtr calcEmitterStatePtr() { return EmitterStatePtr(0u, 4u, 3u, 0u); }
uint particleStateToGenerate() { return PARTICLE_STATE_ALIVE; }
bool generate(EmitterStatePtr p, float frameTime, inout float frameInterp, bool held) { frameInterp = 0.5; if (held) _flags |= GENERATION_STARTED & ~GENERATION_STOPPED; return !held && readActivity(0u) > 0u; }
void init(EmitterStatePtr p, float frameInterp) { _dt += frameInterp; }
void noInit() {}
void update(EmitterStatePtr p) { if (IntersectTree_intersectAabbSegment(vec2(0.0), vec2(1.0), 1.0, vec2(0.0), vec2(1.0), 1.0)) _flags = 0u; }
void noUpdate() {}
void wfdUpdate() {}
void storeBirth() {}
void readGenerationState() {}
void setParticleState(uint state) { _flags = (_flags & ~3u) | state; }
)";

// A complete shader source for one stage, apart from the version line. The tests add that line
// themselves, so that the same frame can be compiled under each version.
struct Frame {
    // Serves as the key in the link test as well as the label in failure messages, so it must be
    // unique: the lookup there returns the first frame that has the name.
    const char* name;
    // Either "vert" or "frag". The view points at string literals, which live as long as the
    // program, so frames can be copied and returned freely.
    std::string_view stage;
    std::string text; // without the version line
};

// Returns a std::string by value, which lets the frames be joined with +, also where one side is a
// plain C string such as Precision.
std::string text(LibraryText t)
{
    return libraryText(t);
}

// The order matters, because GLSL needs a name declared before its use: the macros and precisions
// come first, and InitPdiPtr follows SharedPDI. The frames for vertex stages all begin with this
// text, some after a few #define lines.
std::string vertexShared()
{
    return Precision + text(T::SharedParticles) + text(T::RandomTauss88) + text(T::Math) + text(T::SharedPDI)
           + InitPdiPtr;
}

// Precision has to stand first here too. SharedParticles declares a sampler3D uniform, and GLSL ES
// gives that type no default precision.
std::string fragmentShared()
{
    return Precision + text(T::SharedParticles);
}

// Builds the sources anew on each call. A text that takes part in several variants, chosen by
// macros, has a frame for each of them, since the preprocessor removes the inactive branches and
// errors in them would stay hidden in a single frame.
std::vector<Frame> frames()
{
    // EmitterFunctions must stand between the header and the footer. Its functions use _dt,
    // uniRandomBase, the GENERATION flags and readActivity(uvec2) from the header, and update
    // calls into IntersectTree, while the footer holds the main that calls them.
    const std::string update = vertexShared() + text(T::UpdateVertexHeader) + text(T::IntersectTree) + EmitterFunctions
                               + text(T::UpdateVertexFooter);
    // Left open on purpose: each render vertex frame appends its own calls and the closing brace.
    // The local r is there for those calls to use as the texture range.
    const std::string renderMain =
        "void main()\n{\n\tvsoutTexIndex = 0u;\n\tvec4 r = gridQuadTexCoords(vec2(2.0, 2.0), 3.0) + "
        "wholeQuadTexRange;\n";
    // Works for both points and quads, as their texts declare makeFragColor with the same
    // parameters. The matrix is filled column by column, as (1, 0), (0, 1), (0, 0), so multiplied
    // with (u, v, 1) it gives (u, v) back.
    const std::string fragmentMain = "uniform sampler2D uniTexture;\nvoid main()\n{\n\tmakeFragColor(uniTexture, "
                                     "mat3x2(1.0, 0.0, 0.0, 1.0, 0.0, 0.0));\n}\n";
    // The #define lines stand in front of everything else, so that each #ifdef in the texts sees
    // them. The two update macros are tried in all four combinations. The quads frame picks a
    // function by vertex number: vertex 14 lies in the third group, 12 to 17, and calls
    // makeGeometryVertexFree with corner 14 % 6 = 2, while numbers from 18 on call discardVertex.
    // The layer and update frames append no main, so their texts have to bring one.
    return {
        {"shared vertex", "vert",
         vertexShared()
             + "void main()\n{\n\tvec3 x, y, z;\n\t_Math_quat2axes(x, y, z, _Math_slerpq(vec4(0.0), "
               "_Math_axes2quat(vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)), 0.5));\n"
               "\tgl_Position = vec4(_Math_randv3(1.0) + _Math_applyv3quat(x, _Math_mulq(dataVec4(1u), "
               "prevDataVec4(2u))), float(_Math_modu(uint(gl_VertexID), 7u) + PARTICLE_STATE_DEAD));\n"
               "\tgl_Position.xy += _Math_transform2(vec2(1.0), 30.0, 2.0, _Math_invtransform2(vec2(0.0), 10.0, 1.0, "
               "_Math_randPointInBox(_Math_randv2(1.0), vec2(2.0))));\n\tgl_Position.x += "
               "texture(uniTurbulenceTexture, "
               "vec3(0.5)).r;\n}\n"},
        {"shared fragment", "frag",
         fragmentShared()
             + "out vec4 FragColor;\nvoid main()\n{\n\tFragColor = vec4(float(PARTICLE_STATE_ALIVE));\n}\n"},
        {"update vertex", "vert", update},
        {"update vertex with attached emitters", "vert", "#define _EMITTER_WITH_ATTACH\n" + update},
        {"update vertex keeping the generation state", "vert", "#define _EMITTER_KEEPS_GENERATION_STATE\n" + update},
        {"update vertex with attached emitters keeping the generation state", "vert",
         "#define _EMITTER_WITH_ATTACH\n#define _EMITTER_KEEPS_GENERATION_STATE\n" + update},
        {"update fragment", "frag", fragmentShared() + text(T::UpdateFragment)},
        {"depth layers vertex", "vert", vertexShared() + text(T::CalcDepthLayersVertex)},
        {"depth layers fragment", "frag", fragmentShared() + text(T::CalcDepthLayersFragment)},
        {"age layers vertex", "vert", vertexShared() + text(T::CalcAgeLayersVertex)},
        {"age layers fragment", "frag", fragmentShared() + text(T::CalcAgeLayersFragment)},
        {"render vertex of points", "vert",
         vertexShared() + text(T::RenderVertex) + text(T::RenderVertexPoints) + renderMain
             + "\tif (gl_VertexID == 0)\n\t\tdiscardVertex();\n\telse\n\t\tmakeGeometryVertexFacedNoRot(0u, "
               "vec3(0.0), vec2(0.5), vec2(2.0), vec4(1.0), r);\n}\n"},
        {"render vertex of quads", "vert",
         vertexShared() + text(T::RenderVertex) + text(T::RenderVertexQuads) + renderMain
             + "\tuint v = uint(gl_VertexID) % 6u;\n\tif (gl_VertexID < 6)\n\t\tmakeGeometryVertexFacedNoRot(v, "
               "vec3(0.0), vec2(0.5), vec2(2.0), vec4(1.0), r);\n\telse if (gl_VertexID < 12)\n"
               "\t\tmakeGeometryVertexFaced(v, vec3(0.0), vec2(0.5), 45.0, vec2(2.0), vec4(1.0), r);\n"
               "\telse if (gl_VertexID < 18)\n\t\tmakeGeometryVertexFree(v, vec3(0.0), vec2(0.5), vec4(0.0, 0.0, 0.0, "
               "1.0), vec2(2.0), vec4(1.0), r);\n\telse\n\t\tdiscardVertex();\n}\n"},
        {"render fragment of points", "frag",
         fragmentShared() + text(T::RenderFragment) + text(T::RenderFragmentPoints) + fragmentMain},
        {"render fragment of points, premultiplied", "frag",
         "#define TEX_PREMULTIPLIED_ALPHA\n" + fragmentShared() + text(T::RenderFragment)
             + text(T::RenderFragmentPoints) + fragmentMain},
        {"render fragment of quads", "frag",
         fragmentShared() + text(T::RenderFragment) + text(T::RenderFragmentQuads) + fragmentMain},
        {"render fragment of quads, premultiplied", "frag",
         "#define TEX_PREMULTIPLIED_ALPHA\n" + fragmentShared() + text(T::RenderFragment) + text(T::RenderFragmentQuads)
             + fragmentMain},
    };
}

// Keeps the compile test complete: a text that no frame includes would never reach the compiler,
// and nothing else would show it.
TEST(LibraryTexts, EveryTextIsInAFrame)
{
    std::set<size_t> framed;
    for (const Frame& frame : frames()) {
        for (const LibraryText t : allTexts()) {
            // Frames contain the texts unaltered, so the whole body can be searched for. The set
            // counts a text once however many frames share it, as they all do with
            // SharedParticles.
            if (frame.text.find(libraryText(t)) != std::string::npos) {
                framed.insert(static_cast<size_t>(t));
            }
        }
    }
    EXPECT_EQ(framed.size(), Plm::GPU33::NumLibraryTexts);
}

// Compiles the texts in their surroundings, because most of them are only fragments that need
// names from other texts or from the generated code.
TEST(LibraryTexts, CompileInTheFramesOfTheirStages)
{
    for (const std::string_view version : ::GPU33::Testing::GlslVersions) {
        for (const Frame& frame : frames()) {
            // GLSL allows only blanks and comments before the version line, so it goes in front of
            // the #define lines that open some of the frames.
            const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(
                std::string(version) + "\n" + frame.text, frame.stage);
            // A failed check does not end the loops, so one run reports each failing pair of
            // version and frame with the compiler's log.
            EXPECT_TRUE(check.compiled) << version << ", " << frame.name << ":\n" << check.log;
        }
    }
}

// Compiling looks at one stage alone. Only linking shows that the outputs of the vertex stage
// agree with the inputs of the fragment stage in name, type and interpolation, such as the flat
// vsoutTexRange of points and the smooth vsoutTexCoord of quads.
TEST(LibraryTexts, StagesOfOnePassLink)
{
    const std::vector<Frame> all = frames();
    // Both return statements must yield std::string, since the lambda's return type is deduced
    // from them. The caller gets a copy of the source.
    const auto find = [&](std::string_view name) {
        for (const Frame& frame : all) {
            if (frame.name == name) {
                return frame.text;
            }
        }
        // An unknown name gives an empty source. The stage then consists of the version line alone
        // and has no main, which a linker does not accept, so a misspelled name in the list below
        // shows up as a failure.
        return std::string();
    };
    // These names must match those in frames() exactly. Points and quads are paired separately
    // because their stages hand over different variables.
    const std::pair<const char*, const char*> passes[] = {
        {"depth layers vertex", "depth layers fragment"},
        {"age layers vertex", "age layers fragment"},
        {"render vertex of points", "render fragment of points"},
        {"render vertex of quads", "render fragment of quads"},
    };
    for (const std::string_view version : ::GPU33::Testing::GlslVersions) {
        for (const auto& [vertex, fragment] : passes) {
            const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::linkGlsl(
                {{"vert", std::string(version) + "\n" + find(vertex)},
                 {"frag", std::string(version) + "\n" + find(fragment)}});
            // For a linked pair, the compiled flag of the check carries the result of linkGlsl,
            // and the log tells which stage or variable was at fault.
            EXPECT_TRUE(check.compiled) << version << ", " << vertex << " with " << fragment << ":\n" << check.log;
        }
    }
}

} // namespace
