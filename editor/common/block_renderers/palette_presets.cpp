/*
 * Lists the blocks the palette offers as a static table of group, variant and factory function,
 * and serves it in three forms: the table itself, a fresh block for each entry, and a text key for
 * one entry. The small helpers at the top are the factories the entries point to; they create a
 * block and give it the name, expression or curves it is offered with. The order of the entries
 * carries meaning, since both the table and the block list are handed out in it.
 */
#include "common/block_renderers/palette_presets.h"

#include "particle_layout_model/blocks/block_kinds.h"
#include "utils/curves/plot.h"
#include "utils/hash/hashed_string.h"

namespace Ple::Br {

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;
using BlockPtr = std::unique_ptr<Plm::Block>;
using enum PaletteGroup;

// The kind as it is made.
template <typename Kind>
BlockPtr kind()
{
    // Instantiated with a kind, this is a plain function whose address fits PalettePreset::make,
    // so kinds that need no set-up require no lambda.
    return Kind::create();
}

// The kind with its name set (the particle's properties, the emitter's custom properties).
template <typename Kind>
BlockPtr named(const char* name)
{
    // Held by its own pointer type until the return, where it converts to the pointer to the base.
    auto block = Kind::create();
    block->setName(std::string(name));
    return block;
}

// A user parameter with its initial value set, not fed through its input.
template <typename T>
BlockPtr userParam(const char* name)
{
    auto block = std::make_unique<Plm::BlockParamUserTyped<T>>();
    block->setName(std::string(name));
    // With the initial value not external, the block's face shows that value on a second line
    // under the name.
    block->setInitExternal(false);
    return block;
}

BlockPtr expression(const char* expression, unsigned int inputs)
{
    auto block = Plm::BlockFuncExpression::create();
    block->setExpression(std::string(expression));
    // The count is not derived from the text, so an entry must give both in step: "a + b" goes
    // with 2.
    block->setNumInputs(inputs);
    return block;
}

BlockPtr curves(unsigned int tracks)
{
    // One row per track, holding its value at time 0 and at time 1. With three rows, tracks may be
    // at most 3; a fourth track needs a new row here first, because the loop indexes without a
    // check.
    static const float Keys[][2] = {{0.0f, 1.0f}, {0.8f, 0.0f}, {0.3f, 0.7f}};
    auto block = Plm::BlockFuncCurves::create();
    block->setNumTracks(tracks);
    // For two tracks, the first rises from 0 to 1 and the second falls from 0.8 to 0, so the
    // curves can be told apart in the picture.
    for (unsigned int k = 0; k < tracks; ++k) {
        Plot plot;
        plot.addKey(PlotKeySmooth(0.0f, Keys[k][0]));
        plot.addKey(PlotKeySmooth(1.0f, Keys[k][1]));
        block->setTrack(k, plot);
    }
    return block;
}

// Entries are shown in this order, so moving a line moves the block in the palette. Presets made
// from the same kind, such as the four expressions or the two transforms, need different variants,
// or presetKey would give them the same key. Instantiations for different value types count as
// different kinds and leave the variant null. The lambdas that call create directly spell out
// BlockPtr as their return type, because the function pointer in PalettePreset must return exactly
// that type. They capture nothing, since a lambda with captures does not convert to a function
// pointer.
const PalettePreset Presets[] = {
    {ParticleProperties, nullptr, kind<Plm::BlockParamLifetime>},
    {ParticleProperties, nullptr, [] { return named<Plm::BlockParamPosition>("Position"); }},
    {ParticleProperties, nullptr, [] { return named<Plm::BlockParamVelocity>("Velocity"); }},
    {ParticleProperties, nullptr, [] { return userParam<float>("Property"); }},
    {ParticleProperties, nullptr, [] { return userParam<vec2>("Property2"); }},
    {ParticleProperties, nullptr, [] { return userParam<vec3>("Property3"); }},
    {ParticleProperties, nullptr, [] { return userParam<quat>("PropertyR"); }},
    {ParticleProperties, nullptr, kind<Plm::BlockParamEmitter>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncDistrib<float>>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncDistrib<vec2>>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncDistrib<vec3>>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncDirection<vec2>>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncDirection<vec3>>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncRotationAxis>},
    {ValueProviders, nullptr, kind<Plm::BlockFuncRotationFromAxes>},
    {Math, "a", [] { return expression("a", 1); }},
    {Math, "a + b", [] { return expression("a + b", 2); }},
    {Math, "a * b", [] { return expression("a * b", 2); }},
    {Math, "a / b", [] { return expression("a / b", 2); }},
    {Math, nullptr, kind<Plm::BlockFuncLerp<float>>},
    {Math, nullptr, kind<Plm::BlockFuncLerp<vec2>>},
    {Math, nullptr, kind<Plm::BlockFuncLerp<vec3>>},
    {Random, nullptr, kind<Plm::BlockFuncRandom>},
    {Random, "vec2", []() -> BlockPtr { return Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec2); }},
    {Random, "vec3", []() -> BlockPtr { return Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec3); }},
    {Converters, nullptr, kind<Plm::BlockFuncAxisFromRotation>},
    {Converters, nullptr, kind<Plm::BlockFuncConv2to3>},
    {Converters, nullptr, kind<Plm::BlockFuncSplitVec<vec2>>},
    {Converters, nullptr, kind<Plm::BlockFuncSplitVec<vec3>>},
    {Converters, nullptr, kind<Plm::BlockFuncRot2Vec>},
    {Converters, nullptr, kind<Plm::BlockFuncVec2Rot>},
    {CurvesAndAreas, "1 track", [] { return curves(1); }},
    {CurvesAndAreas, "2 tracks", [] { return curves(2); }},
    {CurvesAndAreas, "3 tracks", [] { return curves(3); }},
    {CurvesAndAreas, nullptr, kind<Plm::BlockFuncArea>},
    {CurvesAndAreas, nullptr, kind<Plm::BlockFuncPath>},
    {Move, "float", []() -> BlockPtr { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Float); }},
    {Move, "vec2", []() -> BlockPtr { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec2); }},
    {Move, "vec3", []() -> BlockPtr { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec3); }},
    {Move, nullptr, kind<Plm::BlockFuncForceMove<vec2>>},
    {Move, nullptr, kind<Plm::BlockFuncForceMove<vec3>>},
    {Transform, "direct", []() -> BlockPtr { return Plm::BlockFuncTransform::create(false); }},
    {Transform, "inverted", []() -> BlockPtr { return Plm::BlockFuncTransform::create(true); }},
    {Transform, nullptr, kind<Plm::BlockFuncTransform3>},
    {Noise, nullptr, kind<Plm::BlockFuncNoise>},
    {CustomProperties, nullptr, [] { return named<Plm::BlockGlobParamTyped<float>>("Property"); }},
    {CustomProperties, nullptr, [] { return named<Plm::BlockGlobParamTyped<vec2>>("Property2"); }},
    {CustomProperties, nullptr, [] { return named<Plm::BlockGlobParamTyped<vec3>>("Property3"); }},
    {CustomProperties, nullptr, [] { return named<Plm::BlockGlobParamTyped<quat>>("PropertyR"); }},
    {Globals, nullptr, kind<Plm::BlockGlobTime>},
    {Globals, nullptr, kind<Plm::BlockGlobSystemTime>},
    {Globals, nullptr, kind<Plm::BlockGlobEmitterPos>},
    {Globals, nullptr, kind<Plm::BlockGlobEmitterDir>},
    {Globals, nullptr, kind<Plm::BlockGlobEmitterRot>},
    {Globals, nullptr, kind<Plm::BlockGlobNumParticles>},
    {Globals, nullptr, kind<Plm::BlockGlobCameraDir>},
    {Globals, nullptr, kind<Plm::BlockGlobEmitterTraveledDist>},
    {Generators, nullptr, kind<Plm::BlockGenPeriodic>},
    {Generators, nullptr, kind<Plm::BlockGenDistance>},
    {Generators, nullptr, kind<Plm::BlockGenApproxRate>},
    {Generators, nullptr, kind<Plm::BlockGenApproxDistance>},
    {Generators, nullptr, kind<Plm::BlockGenEvenPeriodic>},
    {Generators, nullptr, kind<Plm::BlockGenApproxManual>},
    {Terminators, nullptr, kind<Plm::BlockTermLess>},
    {Terminators, nullptr, kind<Plm::BlockTermPath>},
    {Constructors, nullptr, kind<Plm::BlockConstructQuads>},
};

} // namespace

std::span<const PalettePreset> palettePresetTable()
{
    // The span views the static array, so it stays valid for the life of the program, and no block
    // is made until an entry's make is called.
    return Presets;
}

std::vector<std::unique_ptr<Plm::Block>> palettePresets()
{
    std::vector<std::unique_ptr<Plm::Block>> blocks;
    for (const PalettePreset& preset : Presets) {
        // Each call makes new blocks and gives them to the caller; the block at index i comes from
        // entry i of the table.
        blocks.push_back(preset.make());
    }
    return blocks;
}

std::string presetKey(const PalettePreset& preset)
{
    // The name is known only to a block, so one is made just to be asked. It lives until the end
    // of this statement, by which time the text has been copied into key.
    std::string key = preset.make()->factoryName().text();
    // The sum preset ends in " a + b", while a preset without a variant is keyed by the bare name.
    // Changing a variant therefore changes the key.
    if (preset.variant) {
        key += ' ';
        key += preset.variant;
    }
    return key;
}

} // namespace Ple::Br
