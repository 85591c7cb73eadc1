/*
 * Checks what EffectModel::create makes of an effect's text: the programs it links, the offsets
 * and strides it derives, and the error it returns in place of a model. Most tests fill a
 * description, let Testing::effectSourceText write it out, have EffectSource::fromText read it
 * back and hand the source to create; the others get their model from makeModel. Refusals are
 * provoked by numbers out of range or by a deliberately broken program, and they are matched
 * against the message text. Results are read from the model's accessors, from GL queries on the
 * linked program, or from the set of live programs before and after.
 */
#include "gpu33/v1.0/runtime/renderer/effect_model.h"

#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "effect_test.h"
#include "pattern_source.h"

#include "gl/helpers/material.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace GPU33 {
namespace {

using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;

// Where this line stands in a message depends on the step that failed: it comes first for an
// update or render program, last for the two layer programs, and is absent from the image size and
// texture mapping errors. The tests therefore pin its position and do not just search for it.
const std::string CreateError = "Error while creating EffectModel.\n";

class EffectModelTest : public Testing::EffectTest {
protected:
    // A gtest ASSERT cannot be used in a function that returns a value, so a text that fails to
    // read is recorded together with its content while create is still called.
    static EffectModel::Created create(const std::string& text)
    {
        std::shared_ptr<EffectSource> source = EffectSource::fromText(text);
        EXPECT_TRUE(source) << text;
        return EffectModel::create(gpuContext(), source);
    }
    // The description passes through text and the reader on its way to create, so a test sees the
    // fields as a loaded effect would deliver them. The pattern's body is generated from the same
    // description and must match it.
    static EffectModel::Created create(const EffectDesc& desc, const Testing::PatternOptions& options = {},
                                       const std::vector<std::string>& textures = {})
    {
        return create(Testing::effectSourceText(desc, textures, Testing::patternBody(desc, options)));
    }
};

TEST_F(EffectModelTest, ParticleDataImageOf16384TexelsIsTheLimit)
{
    struct Case {
        int32_t width;
        int32_t height;
        bool made;
    };
    // The limit holds for each side on its own: 16384 is still admitted, 16385 is refused as a
    // width and as a height. The admitted case needs a whole program, hence a brokenEmitter of -1.
    for (const Case c : {Case{16384, 3, true}, Case{16385, 3, false}, Case{16, 16385, false}}) {
        EffectDesc desc = Testing::patternDesc();
        desc.particleDataWidth = c.width;
        desc.particleDataHeight = c.height;
        // A broken program shows that nothing is built before the limit is checked.
        const EffectModel::Created created = create(desc, {.brokenEmitter = c.made ? -1 : 0});
        EXPECT_EQ(created.model != nullptr, c.made) << c.width << " x " << c.height << ": " << created.error;
        if (!c.made) {
            EXPECT_EQ(created.error, "Particles data texture limit exceeded. Make less particles in the effect.");
        }
    }
}

TEST_F(EffectModelTest, EmittersStartAfterTheCapacitiesBeforeThem)
{
    FixtureEffect effect;
    effect.emitters.assign(3, FixtureEmitter{});
    effect.emitters[0].capacity = 100;
    // An emitter without slots still counts: it keeps its index and its entry in the offsets, and
    // takes no room from the ones after it.
    effect.emitters[1].capacity = 0;
    effect.emitters[2].capacity = 50;
    const std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
    ASSERT_TRUE(model);
    // Each offset is the sum of the capacities before it: 0, then 0 + 100 = 100, then 100 + 0 =
    // 100. The second and third emitters share an offset because the second is empty; the total is
    // 100 + 0 + 50 = 150.
    EXPECT_EQ(model->emitterOffsets(), (std::vector<uint32_t>{0, 100, 100}));
    EXPECT_EQ(model->totalCapacity(), 150u);
    ASSERT_EQ(model->emitterCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model->emitter(i).index(), static_cast<int32_t>(i));
        EXPECT_EQ(model->emitter(i).model(), model.get());
        // Six words of 4 bytes: three for the position and one each for age, flags and probe.
        EXPECT_EQ(model->emitter(i).feedbackStride(), 24u) << "position, age, flags and probe";
    }
}

TEST_F(EffectModelTest, StateRecordHoldsMotionThenProperties)
{
    EffectDesc desc = Testing::patternDesc();
    desc.particleDataWidth = 32;
    EffectDesc::Emitter& e = desc.emitters[0];
    // The velocity fills words 0 to 2 and the time word 3, so the first property can start at word
    // 4.
    e.velocityOffset = 0;
    e.timeOffset = 3;
    e.properties = {{"Tint", 3, {1, 2, 3, 0}}, {"Size", 1, {4, 0, 0, 0}}};
    const EffectModel::Created created = create(desc);
    ASSERT_TRUE(created.model) << created.error;
    // Properties are packed in their order without padding: Tint takes words 4 to 6, Size word 7,
    // and the size is 4 + 3 + 1 = 8. The fourth default value of Tint is not part of its three
    // words.
    EXPECT_EQ(created.model->emitter(0).stateSize(), 8u);
    EXPECT_EQ(created.model->emitter(0).propertyOffsets(), (std::vector<uint32_t>{4, 7}));
}

// The pattern's emitter with the given record, carrying a copy of itself (rows from 2) that has the
// given properties.
EffectDesc carrierAndAttached(std::vector<EffectDesc::ParticleAttribute> attributes,
                              std::vector<EffectDesc::EmitterProperty> childProperties)
{
    EffectDesc desc = Testing::patternDesc();
    desc.emitters[0].attributes = std::move(attributes);
    // Index 1 is the place the child gets from push_back below. The child is copied after this
    // line, so its own list has to be emptied again, or it would name itself as attached.
    desc.emitters[0].attachedEmitters = {1};
    EffectDesc::Emitter child = desc.emitters[0];
    child.firstDataRow = 2;
    child.isRoot = false;
    child.attachedEmitters = {};
    // The traveled distance at word 0 comes before the child's properties, so its state is one
    // word plus the words of the properties.
    child.traveledDistOffset = 0;
    child.properties = std::move(childProperties);
    desc.emitters.push_back(child);
    return desc;
}

TEST_F(EffectModelTest, AttachedEmittersAddTheirStatesToTheRecord)
{
    const EffectDesc desc = carrierAndAttached({{"Pos", 3}}, {{"Tint", 2, {0.5f, 0.25f, 0, 0}}});
    const EffectModel::Created created = create(desc);
    ASSERT_TRUE(created.model) << created.error;

    const EffectModel::Emitter& parent = created.model->emitter(0);
    // The carrier's record is its own three words of Pos followed by the child's state of 1 + 2
    // words: 6 words, or 24 bytes.
    EXPECT_EQ(parent.feedbackStride(), 24u);
    // The program captures the varyings in this order, under their hashed names.
    const GLuint program = parent.updateMaterial()->material().program();
    // The number in the Att0 prefix is the position in the carrier's attachedEmitters, not the
    // emitter's index, which is 1 here. Order is checked as well as type, because swapped varyings
    // would keep the 24 bytes and still move the values to other words.
    const std::vector<std::pair<std::string, GLenum>> expected = {
        {hashedName("vsoutPos"), GL_FLOAT_VEC3},
        {hashedName("vsoutAtt0EmitterTraveledDist"), GL_FLOAT},
        {hashedName("vsoutAtt0Tint"), GL_FLOAT_VEC2}};
    GLint count = 0;
    glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    ASSERT_EQ(count, 3);
    for (GLuint i = 0; i < 3; ++i) {
        char name[64] = {};
        GLsizei size = 0;
        GLenum type = 0;
        glGetTransformFeedbackVarying(program, i, sizeof name, nullptr, &size, &type, name);
        EXPECT_EQ(name, expected[i].first) << i;
        EXPECT_EQ(type, expected[i].second) << i;
    }
    // Being attached adds nothing to the child's own record, which stays at the three words of
    // Pos. Its state is the distance and the two words of Tint.
    EXPECT_EQ(created.model->emitter(1).feedbackStride(), 12u);
    EXPECT_EQ(created.model->emitter(1).stateSize(), 3u);
}

TEST_F(EffectModelTest, ProgramsFollowTexturesAndSorting)
{
    struct Case {
        std::vector<std::string> textures;
        uint32_t sortingMode;
        bool render;
        bool depthLayers;
        bool ageLayers;
    };
    // Without a texture there is no render program and no layer program either, even at mode 1.
    // With one, modes 1 and 4 bring the depth layers, 5 and 6 the age layers, and 0, 2 and 3 only
    // the render program.
    const Case cases[] = {
        {{}, 1, false, false, false},       {{"a.png"}, 0, true, false, false},
        {{"a.png"}, 1, true, true, false},  {{"a.png", "b.png"}, 4, true, true, false},
        {{"a.png"}, 5, true, false, true},  {{"a.png"}, 6, true, false, true},
        {{"a.png"}, 2, true, false, false}, {{"a.png"}, 3, true, false, false},
    };
    for (const Case& c : cases) {
        FixtureEffect effect;
        effect.textures = c.textures;
        effect.sortingMode = c.sortingMode;
        const std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
        ASSERT_TRUE(model);
        EXPECT_EQ(model->renderMaterial() != nullptr, c.render) << c.sortingMode;
        EXPECT_EQ(model->depthLayersMaterial() != nullptr, c.depthLayers) << c.sortingMode;
        EXPECT_EQ(model->ageLayersMaterial() != nullptr, c.ageLayers) << c.sortingMode;
    }
}

TEST_F(EffectModelTest, FixedTimeStepComesFromTheRate)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // A rate of -1 is handed through as the step -1, which marks variable steps. Zero and the
    // other negative rates give an infinite step, which no gathered time can reach. The comparison
    // is exact, so a positive rate has to give the single-precision quotient 1 / rate.
    const std::pair<int32_t, float> cases[] = {{-1, -1.0f},   {30, 1.0f / 30.0f}, {60, 1.0f / 60.0f},
                                               {0, infinity}, {-2, infinity},     {-30, infinity}};
    for (const auto& [rate, step] : cases) {
        FixtureEffect effect;
        effect.fixedUpdateRate = rate;
        const std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
        ASSERT_TRUE(model);
        EXPECT_EQ(model->fixedTimeStep(), step) << rate;
    }
}

TEST_F(EffectModelTest, AFailedProgramNamesItsPlaceAndLeavesNoProgram)
{
    EffectDesc desc = Testing::patternDesc();
    desc.emitters.push_back(desc.emitters[0]);
    // The second emitter is a copy of the first and needs rows of its own, so its data starts at
    // row 2.
    desc.emitters[1].firstDataRow = 2;
    desc.emitters[1].isRoot = false;
    const std::vector<std::string> texture = {"a.png"};
    struct Case {
        const char* what;
        Testing::PatternOptions options;
        uint32_t sortingMode;
        // Each check gets the error and the effect's text; the text matters just to the case whose
        // message quotes it.
        std::function<void(const std::string&, const std::string&)> check;
    };
    const Case cases[] = {
        {"update of emitter 1",
         {.brokenEmitter = 1},
         0,
         [](const std::string& error, const std::string&) {
             // Searching backwards from position 0 can match at the start and nowhere else, so a
             // result of 0 means the error begins with this text. What the GL compiler says after
             // it differs between drivers and is left open.
             EXPECT_EQ(error.rfind(CreateError
                                       + "Error while initing emitter model.\nError while initing update "
                                         "material.\nError while compiling vertex shader:",
                                   0),
                       0u)
                 << error;
         }},
        {"depth layers",
         {.brokenLayers = true},
         1,
         [](const std::string& error, const std::string&) {
             // For the layer programs the compiler's message comes first and the place last, so
             // the end of the error is matched.
             EXPECT_TRUE(error.ends_with("\nError while initing depth material." + CreateError)) << error;
         }},
        {"age layers",
         {.brokenLayers = true},
         5,
         [](const std::string& error, const std::string&) {
             EXPECT_TRUE(error.ends_with("\nError while initing age layers material." + CreateError)) << error;
         }},
        {"render",
         {.brokenRender = true},
         0,
         [](const std::string& error, const std::string&) {
             EXPECT_EQ(error.rfind(CreateError + "Error while compiling vertex shader:", 0), 0u) << error;
             EXPECT_TRUE(error.ends_with("\nError while initing render material.")) << error;
         }},
        {"texture glue",
         {.withMarker = false},
         0,
         [](const std::string& error, const std::string& text) {
             // This message can be compared whole: no compiler has spoken, and it ends with the
             // complete source text.
             EXPECT_EQ(error, "Cannot insert texture mapping info for shader: \n" + text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desc.sortingMode = c.sortingMode;
        desc.maxSortingAge = c.sortingMode == 5 ? 1.0f : 0.0f;
        // Taken anew for each case, right before the creation. Comparing sets and not counts also
        // notices a program that was deleted although it belonged to someone else.
        const std::set<uint32_t> before = Testing::livePrograms();
        const std::string text = Testing::effectSourceText(desc, texture, Testing::patternBody(desc, c.options));
        const EffectModel::Created created = create(text);
        EXPECT_FALSE(created.model);
        c.check(created.error, text);
        EXPECT_EQ(Testing::livePrograms(), before);
    }
}

// A carrier whose source declares the copy of its record at birth captures the copy after the
// record, word for word, under the names the exporter gives it; its attached emitter keeps its own.
TEST_F(EffectModelTest, ACarrierCapturesTheBirthCopyItsSourceDeclares)
{
    // A parameter whose name starts with a digit is written with a leading '_'.
    EffectDesc desc = carrierAndAttached({{"flags", 1}, {"_1Pos", 3}}, {{"_2Tint", 2, {0.5f, 0.25f, 0, 0}}});
    // The record in capture order: the carrier's own attributes, then the state of its attached
    // emitter. In both parts a parameter's leading '_' stays in the varying's name.
    const std::vector<std::pair<std::string, GLenum>> record = {{"vsoutflags", GL_FLOAT},
                                                                {"vsout_1Pos", GL_FLOAT_VEC3},
                                                                {"vsoutAtt0EmitterTraveledDist", GL_FLOAT},
                                                                {"vsoutAtt0_2Tint", GL_FLOAT_VEC2}};
    // The prefix ends in '_' and a name that already starts with one gets no second: flags becomes
    // vsoutBirth_flags and _1Pos becomes vsoutBirth_1Pos.
    const std::vector<std::pair<std::string, GLenum>> copy = {{"vsoutBirth_flags", GL_FLOAT},
                                                              {"vsoutBirth_1Pos", GL_FLOAT_VEC3},
                                                              {"vsoutBirth_Att0EmitterTraveledDist", GL_FLOAT},
                                                              {"vsoutBirth_Att0_2Tint", GL_FLOAT_VEC2}};
    for (const bool declared : {false, true}) {
        SCOPED_TRACE(declared ? "with the copy" : "without it");
        // The description is the same in both rounds, and just the program's text differs. The
        // longer record must therefore come from what create finds in the source.
        const std::string text =
            Testing::effectSourceText(desc, {}, Testing::patternBody(desc, {.birthCopy = declared}));
        const EffectModel::Created created = create(text);
        ASSERT_TRUE(created.model) << created.error;
        std::vector<std::pair<std::string, GLenum>> expected = record;
        if (declared) {
            expected.insert(expected.end(), copy.begin(), copy.end());
        }
        const EffectModel::Emitter& parent = created.model->emitter(0);
        // The record has 1 + 3 + 1 + 2 = 7 words, which is 28 bytes; the copy repeats all of them
        // and makes it 56.
        EXPECT_EQ(parent.feedbackStride(), declared ? 56u : 28u);
        const GLuint program = parent.updateMaterial()->material().program();
        GLint count = 0;
        glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
        ASSERT_EQ(count, static_cast<GLint>(expected.size()));
        for (GLuint i = 0; i < expected.size(); ++i) {
            char name[64] = {};
            GLsizei size = 0;
            GLenum type = 0;
            glGetTransformFeedbackVarying(program, i, sizeof name, nullptr, &size, &type, name);
            EXPECT_EQ(name, hashedName(expected[i].first)) << expected[i].first;
            EXPECT_EQ(type, expected[i].second) << expected[i].first;
        }
        // The child's record is flags and _1Pos, 4 words, whether or not its carrier keeps a copy.
        EXPECT_EQ(created.model->emitter(1).feedbackStride(), 16u);
    }
}

TEST_F(EffectModelTest, NumbersThatDoNotFitAreRefusedBeforeAnythingIsBuilt)
{
    struct Case {
        const char* what;
        std::function<void(EffectDesc&)> change;
        std::string error;
        // The source declares the carriers' copies of their records at birth.
        bool birthCopy = false;
    };
    const Case cases[] = {
        {"a record of no words", [](EffectDesc& d) { d.emitters[0].attributes.clear(); },
         "The emitter at index 0 writes no particle data."},
        // 16 bytes a record fit 200 million slots in a buffer, not with the copy.
        {"a carrier's records with their copies past 4 GiB",
         [](EffectDesc& d) {
             // Four words make 16 bytes, and 200 million of them are 3.2 billion bytes, below the
             // 4294967296 of 4 GiB. With the copy a record has 32 bytes and the buffer would need
             // 6.4 billion.
             d.emitters[0].attributes = {{"flags", 1}, {"Pos", 3}};
             d.emitters[0].attachedEmitters = {1};
             d.emitters[0].capacity = 200'000'000;
             EffectDesc::Emitter& child = d.emitters.emplace_back();
             child.firstDataRow = 2;
             child.capacity = 1;
             child.attributes = {{"flags", 1}};
             d.particleDataHeight = 4;
         },
         "The emitter at index 0 has more particle data than a buffer can hold.", true},
        {"a buffer past 4 GiB",
         [](EffectDesc& d) {
             // At this many slots a record of 4 words is enough to pass the limit: 300 million
             // times 16 bytes is 4.8 billion.
             d.emitters[0].capacity = 300'000'000;
             d.particleDataHeight = 4;
         },
         "The emitter at index 0 has more particle data than a buffer can hold."},
        {"no room for the rotation",
         [](EffectDesc& d) {
             d.particleDataWidth = 4;
             d.globalStateRotation = true;
         },
         "The particle data image has no room for the effect's state."},
        {"no global rows",
         [](EffectDesc& d) {
             // The global state lives in the rows before the first emitter's data. Starting that
             // data at row 0 leaves none.
             d.emitters[0].firstDataRow = 0;
             d.emitters[0].stateOffset = 0;
         },
         "The particle data image has no room for the effect's state."},
        {"a negative vertex count", [](EffectDesc& d) { d.emitters[0].verticesPerParticle = -6; },
         "The emitter at index 0 has a negative particle capacity or vertex count."},
        {"no activity image", [](EffectDesc& d) { d.activityImageWidth = 0; },
         "The activity image must be 1 to 16384 texels wide and high."},
        {"a huge activity image", [](EffectDesc& d) { d.activityImageHeight = 16385; },
         "The activity image must be 1 to 16384 texels wide and high."},
        // A sorted draw numbers slot and vertex in one 32-bit index entry, 8 bits the vertex.
        {"sorted slots past 24 bits",
         [](EffectDesc& d) {
             // One slot more than the 24 bits left beside the vertex can number: 2^24 slots times
             // 2^8 vertices fill the 32 bits exactly.
             d.sortingMode = 1;
             d.emitters[0].capacity = (1 << 24) + 1;
         },
         "The effect has more particle slots than a sorted draw can number (16777216)."},
        {"sorted vertices past 8 bits",
         [](EffectDesc& d) {
             d.sortingMode = 5;
             d.pointSprites = false;
             d.emitters[0].verticesPerParticle = 257;
         },
         "The emitter at index 0 has more vertices per particle than a sorted draw can number (256)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectDesc desc = Testing::patternDesc();
        // The change has to come before the text is written, since the header and the program body
        // are both generated from the changed description.
        c.change(desc);
        // A broken program shows that nothing is built before the numbers are checked.
        const std::string text = Testing::effectSourceText(
            desc, {}, Testing::patternBody(desc, {.brokenEmitter = 0, .birthCopy = c.birthCopy}));
        std::shared_ptr<EffectSource> source = EffectSource::fromText(text);
        // If the reader turned the text down, the refusal would not be the one under test.
        ASSERT_TRUE(source) << "the reader takes it";
        const EffectModel::Created created = EffectModel::create(gpuContext(), source);
        EXPECT_FALSE(created.model);
        EXPECT_EQ(created.error, CreateError + c.error);
    }
}

TEST_F(EffectModelTest, ParticleSlotsAreWholeRecordsRoundedUp)
{
    struct Case {
        uint32_t rows;
        uint32_t width;
        uint32_t words;
        uint32_t slots;
    };
    // The count is rows times width divided by words, rounded up, and 0 for a record of no words.
    // 4 x 100 texels with 6 words give 66.67, so 67 slots; 7 texels with 3 words give 3. The last
    // three products lie above 2^24, where a float cannot hold every integer, so the division has
    // to be done in integers or double precision.
    const Case cases[] = {
        {4, 100, 4, 100},
        {4, 100, 6, 67},
        {1, 7, 3, 3},
        {0, 100, 4, 0},
        {3, 100, 0, 0},
        {16384, 16384, 16, 16777216},
        // Single precision gives 268402688, 89467560 and 53673984: the buffer would end before the rows.
        {16383, 16383, 1, 268402689},
        {16383, 16383, 3, 89467563},
        {16383, 16381, 5, 53673985},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(particleSlots(c.rows, c.width, c.words), c.slots) << c.rows << " x " << c.width << " / " << c.words;
    }
}

TEST_F(EffectModelTest, ReleaseDeletesEveryProgramOnce)
{
    const std::set<uint32_t> before = Testing::livePrograms();
    FixtureEffect effect;
    // Two emitters give two update programs, and sorting mode 1 adds the depth layers to the
    // render program.
    effect.emitters = {FixtureEmitter{}, FixtureEmitter{}};
    effect.sortingMode = 1;
    std::shared_ptr<EffectModel> model = makeModel(EffectFixture(effect).source());
    ASSERT_TRUE(model);
    EXPECT_EQ(Testing::livePrograms().size(), before.size() + 4) << "two update, one depth layer, one render";
    model->releaseGL();
    EXPECT_EQ(Testing::livePrograms(), before);
    // The material object outlives its program and reports the name 0, so it can still be asked
    // after the release.
    EXPECT_EQ(model->renderMaterial()->material().program(), 0u);
    // Neither a second release nor the destructor may delete again: GL can hand a freed name to a
    // new program, and a repeated delete would hit that one.
    model->releaseGL();
    model.reset();
    EXPECT_EQ(Testing::livePrograms(), before);
}

} // namespace
} // namespace GPU33
