/*
 * Builds a set of named effects through calls on a test builder, and turns an effect into its
 * GPU33 source text. Small helpers add blocks to an emitter and return references to them, so that
 * the effect functions can go on to set and link those blocks. The functions stand in a static
 * table and run only when a caller hands one its builder; the effect built there can then go to
 * the text function. A link names a source block with its output key and a target block with its
 * input key, so both blocks are added before they are linked.
 */
#include "exporters/gpu33/testing/sample_effects.h"

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"

#include <glm/gtc/quaternion.hpp>

#include <sstream>

namespace Gpu33Test {

namespace {

using namespace Plm;

// An emitter that the target takes, with its capacity and a quad of the texture.
Emitter& drawnEmitter(PlmTest::EffectBuilder& builder, const std::string& name, uint32_t capacity,
                      const std::string& texture = "default.png")
{
    // addEmitter brings the generator and the positioner; the quads block added here is what makes
    // the emitter draw. An emitter made by addEmitter alone has no construct block.
    Emitter& emitter = addEmitter(builder, name);
    emitter.setMaxNumParticles(capacity);
    add(emitter, BlockConstructQuads::create()).setTexture(texture);
    return emitter;
}

// Takes the first construct block and expects quads there, which holds for emitters from
// drawnEmitter as long as no other construct block is put before its quad.
BlockConstructQuads& quadOf(const Emitter& emitter)
{
    return *emitter.constructBlocks().get(0).asConstructQuads();
}

template <typename T>
BlockParamUserTyped<T>& userParam(Emitter& emitter, const std::string& name)
{
    // The start value is the parameter's own, set with setInit where a sample needs a certain one,
    // so the init input is switched off external and needs no link.
    auto& param = add<BlockParamUserTyped<T>>(emitter);
    param.setName(name);
    param.setInitExternal(false);
    return param;
}

// A user parameter whose initial value is the output.
template <typename T>
BlockParamUserTyped<T>& reader(Emitter& emitter, const Block& source, int32_t key, const std::string& name)
{
    // Unlike userParam, this leaves the external setting of the init alone, since the start value
    // comes in over the link to InitKey.
    auto& param = add<BlockParamUserTyped<T>>(emitter);
    param.setName(name);
    emitter.connectBlocks(source, key, param, BlockParamUser::InitKey);
    return param;
}

template <typename T>
BlockGlobParamTyped<T>& globParam(Emitter& emitter, const std::string& name, const T& value)
{
    auto& param = add<BlockGlobParamTyped<T>>(emitter);
    param.setName(name);
    param.setDefaultValue(value);
    return param;
}

// The particle dies when its age reaches the limit.
void dieAt(Emitter& emitter, const BlockParamLifetime& lifetime, float limit)
{
    // Only the lesser side is linked; the greater side is the constant limit. With a limit of 0.5,
    // a particle of age 0.4 still passes the comparison and one of age 0.5 no longer does.
    auto& less = add<BlockTermLess>(emitter);
    emitter.connectBlocks(lifetime, BlockParamLifetime::OutputKey, less, BlockTermLess::LesserKey);
    less.setGreater(limit);
}

void quads(PlmTest::EffectBuilder& builder)
{
    drawnEmitter(builder, "quads", 100);
}

// Two drawn emitters of different records and shapes, and one that draws nothing.
void mixedEmitters(PlmTest::EffectBuilder& builder)
{
    Emitter& first = drawnEmitter(builder, "first", 100, "a.png");
    userParam<glm::vec2>(first, "offset").setInit(glm::vec2(1.0f, 2.0f));
    Emitter& second = drawnEmitter(builder, "second", 50, "b.png");
    quadOf(second).setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    Emitter& hidden = addEmitter(builder, "hidden");
    hidden.setMaxNumParticles(10);
}

// Attached emitters that read their parent particle's motion, rotation and time and a parameter
// the parent sets, one of them started when the parent particle ends.
void attachedEmitters(PlmTest::EffectBuilder& builder)
{
    // The children are built before the parent because attach reads the child's id.
    Emitter& follower = drawnEmitter(builder, "follower", 30);
    // Not standalone, so this emitter runs only through a parent that attaches it.
    follower.setStandalone(false);
    auto& rotation = add<BlockGlobEmitterRot>(follower);
    reader<glm::quat>(follower, rotation, BlockGlobEmitterRot::OutputKey, "turn");
    reader<glm::vec3>(follower, add<BlockGlobEmitterDir>(follower), BlockGlobEmitterDir::OutputKey, "dir");
    reader<float>(follower, add<BlockGlobEmitterTraveledDist>(follower), 0, "way");
    reader<float>(follower, add<BlockGlobTime>(follower), 0, "clock");
    // The parameter passes through two links: the parent writes its particle's age into "speed",
    // and "pace" takes the value of "speed" as its start value. The default of 1.0 is given for
    // the parameter itself, apart from any parent.
    auto& speed = globParam<float>(follower, "speed", 1.0f);
    reader<float>(follower, speed, BlockGlobParam::OutputKey, "pace");

    Emitter& afterglow = drawnEmitter(builder, "afterglow", 8, "glow.png");
    afterglow.setStandalone(false);
    auto& age = add<BlockParamLifetime>(afterglow);
    dieAt(afterglow, age, 0.5f);
    reader<float>(afterglow, add<BlockGlobTime>(afterglow), 0, "since");

    Emitter& parent = drawnEmitter(builder, "parent", 20);
    auto& lifetime = add<BlockParamLifetime>(parent);
    dieAt(parent, lifetime, 1.5f);
    auto& carrying = attach(parent, follower, false);
    // The parent's block offers an input for a global parameter of the attached emitter. Index 0
    // is "speed", the one such parameter the follower has, and the id exists only once the
    // follower is attached, so attach comes first.
    parent.connectBlocks(lifetime, BlockParamLifetime::OutputKey, carrying,
                         static_cast<int32_t>(carrying.attachedGlobalParamId(0)));
    // Attached with the terminate flag: a parent particle ends at age 1.5, and the afterglow
    // started then has particles that end at age 0.5.
    attach(parent, afterglow, true);
}

// Every generator kind the target writes, with linked inputs and burst outputs.
void generators(PlmTest::EffectBuilder& builder)
{
    Emitter& manual = addEmitter(builder, "manual");
    // addEmitter has already put in an approx-rate generator. It is removed so that the manual one
    // is the emitter's sole generator; the positioner stays. The next two emitters do the same.
    manual.removeBlock(manual.generatorBlocks().at(0));
    auto& keys = add<BlockGenApproxManual>(manual);
    keys.setLooped(true);
    // The key count is set before key 1 is touched, so that index 1 is in range for the two calls
    // that follow.
    keys.setNumKeys(2u);
    keys.setKeyTime(1, 0.25f);
    keys.setKeyValue(1, 40.0f);
    auto& share = globParam<float>(manual, "share", 30.0f);
    // Key 0 takes its value from the "share" parameter, 30 by default, while key 1 keeps the
    // constants 0.25 and 40. The connector right after the first key's time is that key's value,
    // hence FirstKeyTimeKey + 1.
    keys.keyValueProp(0).setExternal(true);
    manual.connectBlocks(share, BlockGlobParam::OutputKey, keys, BlockGenApproxManual::FirstKeyTimeKey + 1);

    Emitter& trail = addEmitter(builder, "trail");
    trail.removeBlock(trail.generatorBlocks().at(0));
    add<BlockGenApproxDistance>(trail).setDistance(10.0f);

    Emitter& bursts = addEmitter(builder, "bursts");
    bursts.setMaxNumParticles(60);
    bursts.removeBlock(bursts.generatorBlocks().at(0));
    auto& periodic = add<BlockGenEvenPeriodic>(bursts);
    periodic.setFixedTimeEnabled(true);
    periodic.setFixedShotsEnabled(true);
    periodic.setStartDelay(0.5f);
    // The burst size is made external and then linked, so the count comes from the global
    // parameter, 3 by default, and not from a constant in the block.
    periodic.burstProp().setExternal(true);
    auto& burst = globParam<float>(bursts, "burst", 3.0f);
    bursts.connectBlocks(burst, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::BurstKey);
    // The generator's own outputs serve as start values here, so each particle keeps its place in
    // the burst and the size of that burst.
    reader<float>(bursts, periodic, BlockGenEvenPeriodic::BurstPositionKey, "position in burst");
    reader<float>(bursts, periodic, BlockGenEvenPeriodic::BurstSizeKey, "burst size");

    Emitter& limited = addEmitter(builder, "limited");
    // This emitter keeps the generator from addEmitter. The cast to a reference throws
    // std::bad_cast if the first generator is of another type, so a change in addEmitter shows up
    // here at once.
    auto& approx = dynamic_cast<BlockGenApproxRate&>(limited.generatorBlocks().get(0));
    approx.setFixedTimeEnabled(true);
    approx.setFixedTime(2.0f);
    // A constant burst below one particle writes nothing.
    add<BlockGenEvenPeriodic>(limited).setBurst(0.5f);
}

// Parameters set from the emitter, updated from the system time, and particles that end on
// crossing paths; quads turned, tinted and cut from a grid by their values.
void parameters(PlmTest::EffectBuilder& builder)
{
    Emitter& emitter = drawnEmitter(builder, "params", 64, "grid.png");
    auto& position = add<BlockParamPosition>(emitter);
    position.setInitExternal(false);
    position.setApplyRot(true);
    auto& velocity = add<BlockParamVelocity>(emitter);
    velocity.setInitExternal(false);
    velocity.setApplyRot(true);
    velocity.setAddVel(true);
    auto& spin = userParam<float>(emitter, "spin");
    // The updater is constructed on the parameter it updates, so "spin" has to exist first. Its
    // input is the system time, and the quad below reads the result twice, as rotation and as grid
    // index.
    auto& updater = add(emitter, std::make_unique<BlockParamUserUpdater>(spin));
    emitter.connectBlocks(add<BlockGlobSystemTime>(emitter), 0, updater, BlockParamUserUpdater::InputKey);
    userParam<glm::quat>(emitter, "q");
    reader<glm::vec3>(emitter, add<BlockGlobEmitterPos>(emitter), 0, "origin");
    reader<glm::vec3>(emitter, add<BlockGlobCameraDir>(emitter), 0, "view");

    // The positioner takes the position parameter's attribute.
    BlockPositioner& positioner = emitter.positionerBlocks().get(0);
    // The positioner from addEmitter is a fixed one; its position has to be external for the link
    // from the parameter to supply it.
    positioner.positionProp().setExternal(true);
    emitter.connectBlocks(position, BlockParamUser::OutputKey, positioner, BlockPositioner::PositionKey);

    // Two path terms: this one keeps the path its block is created with, the other gets a path of
    // its own with one straight and one curved segment.
    add<BlockTermPath>(emitter);
    Path<glm::vec2> bend;
    bend.pushBackLinear({false, glm::vec2(-100.0f, 0.0f)});
    bend.pushBackLinear({false, glm::vec2(0.0f, 100.0f)});
    // The curve leads from (0, 100) to (100, 0) with the control points (30, 100) and (100, 30),
    // so it leaves the straight segment's end horizontally and arrives vertically.
    bend.pushBackBezier({false, glm::vec2(100.0f, 0.0f)},
                        PathSegment<glm::vec2>::bezier(glm::vec2(30.0f, 100.0f), glm::vec2(100.0f, 30.0f)));
    add<BlockTermPath>(emitter).setPath(bend);

    BlockConstructQuads& quad = quadOf(emitter);
    quad.setFacedRotationExternal(true);
    emitter.connectBlocks(spin, BlockParamUser::OutputKey, quad, BlockConstructQuads::FacedRotationKey);
    quad.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
    // Four columns by two rows give a grid of 8 cells.
    quad.setTexOpGridCols(4u);
    quad.setTexOpGridRows(2u);
    emitter.connectBlocks(spin, BlockParamUser::OutputKey, quad, BlockConstructQuads::GridIndexKey);
    quad.setColorExternal(true);
    // The linked types have to fit: the camera direction is a vec3, as a colour is, and the system
    // time a single float, as alpha is.
    emitter.connectBlocks(add<BlockGlobCameraDir>(emitter), 0, quad, BlockConstructQuads::ColorKey);
    quad.setAlphaExternal(true);
    emitter.connectBlocks(add<BlockGlobSystemTime>(emitter), 0, quad, BlockConstructQuads::AlphaKey);

    Emitter& free = drawnEmitter(builder, "free", 16);
    auto& turn = userParam<glm::quat>(free, "turn");
    // The quaternion's w comes first, as in Identity, so this is w = 0 and y = 1: a half turn
    // about the y axis.
    turn.setInit(glm::quat(0.0f, 0.0f, 1.0f, 0.0f));
    BlockConstructQuads& freeQuad = quadOf(free);
    // Free rotation takes a whole quaternion, where the faced rotation of the emitter above takes
    // one float.
    freeQuad.setRotationType(Ps::EnumConstructorQuadsRotationOp::Free);
    free.connectBlocks(turn, BlockParamUser::OutputKey, freeQuad, BlockConstructQuads::FreeRotationKey);
}

void depthSorted(PlmTest::EffectBuilder& builder)
{
    // The sorting is set on the whole effect, so neither emitter chooses its own. They differ in
    // capacity and in material instead.
    builder.effect().setSortingOverride(SystemSorting::DepthCorrect);
    drawnEmitter(builder, "a", 40);
    drawnEmitter(builder, "b", 20).setMaterial(Ps::EnumMaterial::Add);
}

void ageSorted(PlmTest::EffectBuilder& builder)
{
    // PerEmitter leaves the order to the emitters, which then ask for opposite ones. Both have the
    // same capacity, and only the older-first emitter ends its particles by age.
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    Emitter& older = drawnEmitter(builder, "older", 40);
    older.setSorting(ParticlesSorting::OlderFirst);
    dieAt(older, add<BlockParamLifetime>(older), 2.0f);
    drawnEmitter(builder, "younger", 40).setSorting(ParticlesSorting::YoungerFirst);
}

void perEmitterDepth(PlmTest::EffectBuilder& builder)
{
    // Sorting and blending are both left to the emitters. Only one asks for depth order; the other
    // keeps its default, so sorted and unsorted particles meet in one effect.
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    builder.effect().setBlendingOverride(SystemBlending::PerEmitter);
    drawnEmitter(builder, "deep", 40).setSorting(ParticlesSorting::DepthCorrect);
    drawnEmitter(builder, "flat", 40);
}

// An emitter without particles, one that no instance path reaches (its parent is refused) and
// settings of the description line.
void edges(PlmTest::EffectBuilder& builder)
{
    System& effect = builder.effect();
    effect.setFixedFpsOverride(true);
    effect.setFpsOverride(60.0f);
    effect.setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    effect.setFixedSeedOverride(12345u);
    effect.setPresimTimeOverride(0.5f);
    drawnEmitter(builder, "none", 0);
    Emitter& orphan = drawnEmitter(builder, "orphan", 10);
    orphan.setStandalone(false);
    // Made by the builder directly and not by addEmitter, so it has neither generator nor
    // positioner. It is the one refused emitter that the table counts for this sample, and the
    // orphan's only parent.
    Emitter& refused = builder.addEmitter(true, "no generator");
    attach(refused, orphan, false);
    // The name holds a letter outside ASCII and double quotes, which matter wherever a name is
    // placed inside quoted text.
    drawnEmitter(builder, "Étincelle \"1\"", 5);
}

} // namespace

const std::vector<SampleEffect>& sampleEffects()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. A row without a third value has refused = 0; a sample whose emitters are refused on
    // purpose must state their number.
    static const std::vector<SampleEffect> effects = {
        {"Quads", quads},
        {"MixedEmitters", mixedEmitters},
        {"AttachedEmitters", attachedEmitters},
        {"Generators", generators},
        {"Parameters", parameters},
        {"DepthSorted", depthSorted},
        {"AgeSorted", ageSorted},
        {"PerEmitterDepth", perEmitterDepth},
        {"Edges", edges, 1},
    };
    return effects;
}

std::string effectSource(Plm::System& effect, bool noMinify, bool skipTextCleanup)
{
    // Each call compiles the effect afresh, so changes made to it since an earlier call reach the
    // text.
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(effect);
    std::ostringstream out;
    Plm::GPU33::writeEffectSource(out, *compiler, noMinify, skipTextCleanup);
    return out.str();
}

} // namespace Gpu33Test
