/*
 * Builds sample effects that put function blocks through the exporter, with their inputs held
 * constant in some places and linked in others. A builder function makes its emitters with
 * sourcedEmitter, adds the blocks under test, and wires them from the shared sources with feed and
 * link. The outputs end in particle parameters, through readAtBirth or readEachStep, or in
 * properties of the emitter's quad, so that a block is read from different sections of the
 * generated code. funcEffects pairs the builders with names, and funcKinds picks the function
 * kinds out of the list of block kinds.
 */
#include "exporters/gpu33/testing/func_effects.h"

#include "exporters/gpu33/testing/gpu33_effects.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/export_kinds.h"

#include "utils/area/area.h"
#include "utils/curves/plot.h"

#include <glm/gtc/quaternion.hpp>

#include <string>

namespace Gpu33Test {

namespace {

using namespace Plm;

// The sources every emitter of these effects reads: the particle's age and shared values of each
// type.
struct Sources {
    // These are references to blocks living in one emitter, so a Sources value must not be used
    // after that emitter or its blocks are gone.
    BlockParamLifetime& age;
    BlockGlobParamTyped<float>& scalar;
    BlockGlobParamTyped<glm::vec2>& planar;
    BlockGlobParamTyped<glm::vec3>& spatial;
    BlockGlobParamTyped<glm::quat>& turn;
};

// Adds a new global parameter block to the given emitter. sourcedEmitter calls this with the same
// names and defaults for its emitters, so blocks in different emitters of one effect carry the
// same name and agree on the value.
template <typename T>
BlockGlobParamTyped<T>& shared(Emitter& emitter, const std::string& name, const T& value)
{
    auto& param = add<BlockGlobParamTyped<T>>(emitter);
    param.setName(name);
    param.setDefaultValue(value);
    return param;
}

// A drawn emitter with its sources. Each emitter keeps its readers few, so that its particle record
// stays within what transform feedback carries.
Sources sourcedEmitter(PlmTest::EffectBuilder& builder, const std::string& name)
{
    Emitter& emitter = addEmitter(builder, name);
    emitter.setMaxNumParticles(40);
    // The builders later fetch construct block 0 and dereference it as quads without a check, so
    // this block has to stay the first construct block of the emitter.
    add(emitter, BlockConstructQuads::create()).setTexture(std::string("default.png"));
    // The list follows the order of the fields in Sources, and a braced list is evaluated left to
    // right, so the blocks are also added in that order. glm::quat takes w first, which makes the
    // default turn w = 0, z = 1: a half turn about z, not the identity.
    return {add<BlockParamLifetime>(emitter), shared<float>(emitter, "scalar", 2.0f),
            shared<glm::vec2>(emitter, "planar", glm::vec2(1.0f, -1.0f)),
            shared<glm::vec3>(emitter, "spatial", glm::vec3(0.0f, 1.0f, 2.0f)),
            shared<glm::quat>(emitter, "turn", glm::quat(0.0f, 0.0f, 0.0f, 1.0f))};
}

// The emitter is found through the lifetime block, so Sources needs no field for it. The pointer
// is dereferenced unchecked: the block must already belong to an emitter.
Emitter& emitterOf(const Sources& sources)
{
    return *sources.age.emitter();
}

// Constant, or fed by the source's output.
void constant(Block& block, PropBase& prop)
{
    // The flag is changed before updateConnectors, so that the block refreshes its connectors from
    // the new state.
    prop.setExternal(false);
    block.updateConnectors();
}

// Switches the property to external, refreshes the connectors and then links, in that order,
// because the link names a connector of the receiving block. The property and the key must stand
// for the same input, for example lengthProp() with LengthKey; nothing here checks that they
// match.
void feed(const Block& source, int32_t sourceKey, Block& block, PropBase& prop, int32_t key)
{
    prop.setExternal(true);
    block.updateConnectors();
    block.emitter()->connectBlocks(source, sourceKey, block, key);
}

// Makes the link alone and leaves the block's properties as they are. It suits inputs that already
// take a link, or those the caller has just switched with a setter such as setSpeedExternal(true).
void link(const Block& source, int32_t sourceKey, const Block& block, int32_t key)
{
    block.emitter()->connectBlocks(source, sourceKey, block, key);
}

// A particle parameter set from the output when the particle is born (init section).
template <typename T>
void readAtBirth(const Block& source, int32_t key, const std::string& name)
{
    // The parameter goes into the source's own emitter, so source and reader are always in the
    // same one. Its init flag is left as the block was created, and the link goes straight to
    // InitKey.
    Emitter& emitter = *source.emitter();
    auto& param = add<BlockParamUserTyped<T>>(emitter);
    param.setName(name);
    emitter.connectBlocks(source, key, param, BlockParamUser::InitKey);
}

// A particle parameter set from the output in every step (update section).
template <typename T>
void readEachStep(const Block& source, int32_t key, const std::string& name)
{
    Emitter& emitter = *source.emitter();
    auto& param = add<BlockParamUserTyped<T>>(emitter);
    param.setName(name);
    // The initial value is made constant, so the parameter needs no link at InitKey and the source
    // is read through the updater alone.
    param.setInitExternal(false);
    // The updater is built around the parameter, which must therefore exist first. The source is
    // linked to the updater's input, not to the parameter.
    auto& updater = add(emitter, std::make_unique<BlockParamUserUpdater>(param));
    emitter.connectBlocks(source, key, updater, BlockParamUserUpdater::InputKey);
}

// Covers the conversion, move, transform, distribution and random blocks in three emitters.
// Splitting them keeps the number of particle parameters per emitter low, and the braces let each
// part reuse the same local names.
void formulas(PlmTest::EffectBuilder& builder)
{
    {
        const Sources s = sourcedEmitter(builder, "angles");
        Emitter& e = emitterOf(s);
        auto& fixedAngle = add<BlockFuncVec2Rot>(e);
        constant(fixedAngle, fixedAngle.inputProp());
        fixedAngle.setInput(glm::vec2(-1.0f, 1.0f));
        readAtBirth<float>(fixedAngle, BlockFuncVec2Rot::OutputKey, "a1");
        auto& angle = add<BlockFuncVec2Rot>(e);
        feed(s.planar, BlockGlobParam::OutputKey, angle, angle.inputProp(), BlockFuncVec2Rot::InputKey);
        readEachStep<float>(angle, BlockFuncVec2Rot::OutputKey, "a2");

        auto& fixedVector = add<BlockFuncRot2Vec>(e);
        constant(fixedVector, fixedVector.angleProp());
        constant(fixedVector, fixedVector.lengthProp());
        // Only the angle is given here; the length is constant too and keeps the block's default.
        fixedVector.setAngle(-30.0f);
        readAtBirth<glm::vec2>(fixedVector, BlockFuncRot2Vec::OutputKey, "v1");
        auto& vector = add<BlockFuncRot2Vec>(e);
        feed(s.age, BlockParamLifetime::OutputKey, vector, vector.angleProp(), BlockFuncRot2Vec::AngleKey);
        feed(s.scalar, BlockGlobParam::OutputKey, vector, vector.lengthProp(), BlockFuncRot2Vec::LengthKey);
        // A function feeding another function: the rotated vector becomes the first input of the
        // conversion, while the age drives both the vector's angle and the added z.
        auto& lifted = add<BlockFuncConv2to3>(e);
        link(vector, BlockFuncRot2Vec::OutputKey, lifted, BlockFuncConv2to3::InputKey);
        feed(s.age, BlockParamLifetime::OutputKey, lifted, lifted.zProp(), BlockFuncConv2to3::ZKey);
        readEachStep<glm::vec3>(lifted, BlockFuncConv2to3::OutputKey, "v3");
        // Takes the same fixed vector that is read as "v1", so one output has two readers, one of
        // them through another function.
        auto& flat = add<BlockFuncConv2to3>(e);
        link(fixedVector, BlockFuncRot2Vec::OutputKey, flat, BlockFuncConv2to3::InputKey);
        constant(flat, flat.zProp());
        readAtBirth<glm::vec3>(flat, BlockFuncConv2to3::OutputKey, "v4");
    }
    {
        const Sources s = sourcedEmitter(builder, "moves");
        Emitter& e = emitterOf(s);
        // The move blocks are made by value type. The scalar and spatial ones have a constant
        // speed and are read in every step; the planar one has a linked speed and is read at
        // birth.
        auto& scalar = add(e, BlockFuncMove::create(EnumConnectorType::Float));
        link(s.age, BlockParamLifetime::OutputKey, scalar, BlockFuncMove::InputKey);
        scalar.setSpeedExternal(false);
        scalar.setSpeed(boost::optional<float>(-2.0f));
        readEachStep<float>(scalar, BlockFuncMove::OutputKey, "m1");
        auto& planar = add(e, BlockFuncMove::create(EnumConnectorType::Vec2));
        link(s.planar, BlockGlobParam::OutputKey, planar, BlockFuncMove::InputKey);
        planar.setSpeedExternal(true);
        // The same global value serves as both the input and the speed, so one output feeds two
        // inputs of a single block.
        link(s.planar, BlockGlobParam::OutputKey, planar, BlockFuncMove::SpeedKey);
        readAtBirth<glm::vec2>(planar, BlockFuncMove::OutputKey, "m2");
        auto& spatial = add(e, BlockFuncMove::create(EnumConnectorType::Vec3));
        link(s.spatial, BlockGlobParam::OutputKey, spatial, BlockFuncMove::InputKey);
        spatial.setSpeedExternal(false);
        spatial.setSpeed(boost::optional<glm::vec3>(glm::vec3(0.0f, 0.0f, 1.0f)));
        readEachStep<glm::vec3>(spatial, BlockFuncMove::OutputKey, "m3");
        // Written into the construction of each vertex, where no step time exists.
        auto& shrink = add(e, BlockFuncMove::create(EnumConnectorType::Float));
        link(s.scalar, BlockGlobParam::OutputKey, shrink, BlockFuncMove::InputKey);
        BlockConstructQuads& quad = *e.constructBlocks().get(0).asConstructQuads();
        feed(shrink, BlockFuncMove::OutputKey, quad, quad.sizeProp(), BlockConstructQuads::SizeKey);

        // Both passes use the same position, rotation and scale, so "t1" and "t2" come from the
        // plain and the inverted form of one transform.
        for (const bool inverted : {false, true}) {
            auto& transform = add(e, BlockFuncTransform::create(inverted));
            transform.setPosition(glm::vec2(3.0f, -4.0f));
            transform.setRotation(45.0f);
            transform.setScale(2.0f);
            link(s.planar, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
            readAtBirth<glm::vec2>(transform, BlockFuncTransform::OutputKey, inverted ? "t2" : "t1");
        }
    }
    {
        const Sources s = sourcedEmitter(builder, "values");
        Emitter& e = emitterOf(s);
        auto& scalar = add<BlockFuncDistrib<float>>(e);
        constant(scalar, scalar.component(0));
        scalar.setValue(0, 0.5f);
        readAtBirth<float>(scalar, BlockFuncDistrib<float>::OutputKey, "d1");
        auto& planar = add<BlockFuncDistrib<glm::vec2>>(e);
        constant(planar, planar.component(0));
        // Component i of a distribution block has input key i + 1: component 1 is linked at key 2
        // here, and below component 0 uses key 1 and component 2 uses key 3. The property index
        // and the key must be changed together.
        feed(s.age, BlockParamLifetime::OutputKey, planar, planar.component(1), 2);
        readEachStep<glm::vec2>(planar, BlockFuncDistrib<glm::vec2>::OutputKey, "d2");
        // Constant and linked components are mixed within one vector: x comes from the scalar, y
        // is constant and z comes from the age.
        auto& spatial = add<BlockFuncDistrib<glm::vec3>>(e);
        feed(s.scalar, BlockGlobParam::OutputKey, spatial, spatial.component(0), 1);
        constant(spatial, spatial.component(1));
        feed(s.age, BlockParamLifetime::OutputKey, spatial, spatial.component(2), 3);
        readAtBirth<glm::vec3>(spatial, BlockFuncDistrib<glm::vec3>::OutputKey, "d3");

        auto& fixedRandom = add<BlockFuncRandom>(e);
        constant(fixedRandom, fixedRandom.startProp());
        constant(fixedRandom, fixedRandom.endProp());
        // The start is set to -1 and the end keeps its default, with neither of them linked.
        fixedRandom.setStart(-1.0f);
        readAtBirth<float>(fixedRandom, BlockFuncRandom::OutputKey, "r1");
        auto& random = add<BlockFuncRandom>(e);
        feed(s.age, BlockParamLifetime::OutputKey, random, random.startProp(), BlockFuncRandom::StartKey);
        feed(s.scalar, BlockGlobParam::OutputKey, random, random.endProp(), BlockFuncRandom::EndKey);
        readEachStep<float>(random, BlockFuncRandom::OutputKey, "r2");
        // The vector type is chosen at creation. The planar block has a constant radius of 3, and
        // the spatial one takes its radius from the shared scalar.
        auto& planarRandom = add(e, BlockFuncRandomVec::create(EnumVectorTypes::Vec2));
        planarRandom.setRadiusExternal(false);
        planarRandom.setRadius(3.0f);
        readAtBirth<glm::vec2>(planarRandom, BlockFuncRandomVec::OutputKey, "r3");
        auto& spatialRandom = add(e, BlockFuncRandomVec::create(EnumVectorTypes::Vec3));
        spatialRandom.setRadiusExternal(true);
        link(s.scalar, BlockGlobParam::OutputKey, spatialRandom, BlockFuncRandomVec::RadiusKey);
        readAtBirth<glm::vec3>(spatialRandom, BlockFuncRandomVec::OutputKey, "r4");
        BlockConstructQuads& quad = *e.constructBlocks().get(0).asConstructQuads();
        // The random block already read in every step as "r2" gets a second reader in the quad's
        // alpha.
        feed(random, BlockFuncRandom::OutputKey, quad, quad.alphaProp(), BlockConstructQuads::AlphaKey);
    }
}

void rotations(PlmTest::EffectBuilder& builder)
{
    using Type = BlockFuncRotationFromAxes::EnumType;
    // The six axis orders are shared out between two emitters, three to each, by the index half *
    // 3 + i. With half = 1 and i = 2 that is 5, the last entry, ZY.
    const Type types[] = {Type::XY, Type::XZ, Type::YX, Type::YZ, Type::ZX, Type::ZY};
    for (int half = 0; half < 2; ++half) {
        const Sources s = sourcedEmitter(builder, "axes " + std::to_string(half));
        for (int i = 0; i < 3; ++i) {
            auto& block = add<BlockFuncRotationFromAxes>(emitterOf(s));
            block.setType(types[half * 3 + i]);
            // The index i also picks which axes are linked: none for 0, both for 1 and only the
            // second for 2. So XY and YZ are fully constant, XZ and ZX fully linked, and YX and ZY
            // mixed.
            block.setFirstAxisExternal(i == 1);
            block.setSecondAxisExternal(i != 0);
            // The constants are set even where the axis is linked. The first one is not of unit
            // length, so the block is given an axis that still needs normalizing.
            block.setFirstAxis(glm::vec3(1.0f, 1.0f, 0.0f));
            block.setSecondAxis(glm::vec3(0.0f, 0.0f, 1.0f));
            if (i == 1) {
                // When i is 1 the link below takes the same value for the second axis, so both
                // axes are then one vector, (0, 1, 2) by default, and the second adds no direction
                // of its own.
                link(s.spatial, BlockGlobParam::OutputKey, block, BlockFuncRotationFromAxes::FirstAxisKey);
            }
            if (i != 0) {
                link(s.spatial, BlockGlobParam::OutputKey, block, BlockFuncRotationFromAxes::SecondAxisKey);
            }
            readAtBirth<glm::quat>(block, BlockFuncRotationFromAxes::OutputKey, "q" + std::to_string(i));
        }
    }
    const Sources s = sourcedEmitter(builder, "axis and angle");
    Emitter& e = emitterOf(s);
    auto& axes = add<BlockFuncAxisFromRotation>(e);
    link(s.turn, BlockGlobParam::OutputKey, axes, BlockFuncAxisFromRotation::InputKey);
    // The three output axes have consecutive keys starting at FirstOutputKey, so an axis is picked
    // by adding its index.
    for (int32_t axis = 0; axis < 3; ++axis) {
        readAtBirth<glm::vec3>(axes, BlockFuncAxisFromRotation::FirstOutputKey + axis, "axis" + std::to_string(axis));
    }
    auto& fixedTurn = add<BlockFuncRotationAxis>(e);
    fixedTurn.setAxisExternal(false);
    fixedTurn.setAngleExternal(false);
    // This axis has the length of the square root of 2, not 1, and here it is a constant of the
    // block.
    fixedTurn.setAxis(glm::vec3(0.0f, 1.0f, 1.0f));
    fixedTurn.setAngle(90.0f);
    readAtBirth<glm::quat>(fixedTurn, BlockFuncRotationAxis::OutputKey, "fixed turn");
    auto& turn = add<BlockFuncRotationAxis>(e);
    turn.setAxisExternal(true);
    turn.setAngleExternal(true);
    // The second output axis of the block above becomes the axis of this turn, so the quaternion
    // is taken apart and one of its axes goes into a new rotation. The age gives the angle.
    link(axes, BlockFuncAxisFromRotation::FirstOutputKey + 1, turn, BlockFuncRotationAxis::AxisKey);
    link(s.age, BlockParamLifetime::OutputKey, turn, BlockFuncRotationAxis::AngleKey);
    readEachStep<glm::quat>(turn, BlockFuncRotationAxis::OutputKey, "turning");
}

// The chain of shifts and turns, one without steps, and the typed kinds.
void chains(PlmTest::EffectBuilder& builder)
{
    using O = BlockFuncTransform3::EnumOperType;
    {
        const Sources s = sourcedEmitter(builder, "chains");
        Emitter& e = emitterOf(s);
        auto& chain = add<BlockFuncTransform3>(e);
        // The number of operations is set before the types, since the setters below address
        // operations by index 0 to 3.
        chain.setNumOpers(4u);
        const O types[] = {O::Rotation, O::Shift, O::Rotation, O::Shift};
        for (unsigned int i = 0; i < 4; ++i) {
            chain.setOperType(i, types[i]);
        }
        chain.setOperShift(1, glm::vec3(1.0f, 0.0f, 0.0f));
        // Operations 0 and 1 are constant, 2 and 3 linked, so rotation and shift each occur in
        // both forms. glm::angleAxis takes radians: 0.5 is about 28.6 degrees.
        chain.setOperRotation(0, glm::angleAxis(0.5f, glm::vec3(0.0f, 0.0f, 1.0f)));
        chain.setOperShiftExternal(3, true);
        // Operation i is linked at FirstOperKey + i, whatever its type: the shift at index 3 here
        // and the rotation at index 2 just below.
        link(s.spatial, BlockGlobParam::OutputKey, chain, BlockFuncTransform3::FirstOperKey + 3);
        feed(s.turn, BlockGlobParam::OutputKey, chain, chain.operRotationProp(2),
             BlockFuncTransform3::FirstOperKey + 2);
        readAtBirth<glm::vec3>(chain, BlockFuncTransform3::PositionKey, "p");
        readEachStep<glm::quat>(chain, BlockFuncTransform3::RotationKey, "q");

        auto& still = add<BlockFuncTransform3>(e);
        // The empty chain: no operation is applied, and both outputs are still read. The start
        // position is linked, while the start rotation is left as the block has it.
        still.setNumOpers(0u);
        feed(s.spatial, BlockGlobParam::OutputKey, still, still.startPosProp(), BlockFuncTransform3::StartPosKey);
        readAtBirth<glm::vec3>(still, BlockFuncTransform3::PositionKey, "still p");
        readAtBirth<glm::quat>(still, BlockFuncTransform3::RotationKey, "still q");
    }
    {
        const Sources s = sourcedEmitter(builder, "typed");
        Emitter& e = emitterOf(s);
        // The three interpolations differ in what is linked: the factor alone, all three inputs,
        // and the end value alone.
        auto& scalar = add<BlockFuncLerp<float>>(e);
        constant(scalar, scalar.fromProp());
        constant(scalar, scalar.toProp());
        link(s.age, BlockParamLifetime::OutputKey, scalar, BlockFuncLerp<float>::InterpKey);
        readEachStep<float>(scalar, BlockFuncLerp<float>::OutputKey, "l1");
        auto& planar = add<BlockFuncLerp<glm::vec2>>(e);
        // Both ends read the same global value, so interpolating between them gives that value for
        // any factor, even the default 2, which lies outside 0 to 1.
        link(s.planar, BlockGlobParam::OutputKey, planar, BlockFuncLerp<glm::vec2>::FromKey);
        link(s.planar, BlockGlobParam::OutputKey, planar, BlockFuncLerp<glm::vec2>::ToKey);
        link(s.scalar, BlockGlobParam::OutputKey, planar, BlockFuncLerp<glm::vec2>::InterpKey);
        auto& split2 = add<BlockFuncSplitVec<glm::vec2>>(e);
        link(planar, BlockFuncLerp<glm::vec2>::OutputKey, split2, BlockFuncSplitVec<glm::vec2>::InputKey);
        // Split outputs have consecutive keys, so adding 1 selects the second component, y. Below,
        // the first and third components of the spatial split are read, in different sections.
        readAtBirth<float>(split2, BlockFuncSplitVec<glm::vec2>::FirstOutputKey + 1, "s1");
        auto& spatial = add<BlockFuncLerp<glm::vec3>>(e);
        constant(spatial, spatial.fromProp());
        link(s.spatial, BlockGlobParam::OutputKey, spatial, BlockFuncLerp<glm::vec3>::ToKey);
        constant(spatial, spatial.interpProp());
        auto& split3 = add<BlockFuncSplitVec<glm::vec3>>(e);
        link(spatial, BlockFuncLerp<glm::vec3>::OutputKey, split3, BlockFuncSplitVec<glm::vec3>::InputKey);
        readAtBirth<float>(split3, BlockFuncSplitVec<glm::vec3>::FirstOutputKey, "s2");
        readEachStep<float>(split3, BlockFuncSplitVec<glm::vec3>::FirstOutputKey + 2, "s3");

        // The spatial direction has a linked start with a constant target and length. The planar
        // one below is the reverse: a constant start with a linked target and length.
        auto& towards = add<BlockFuncDirection<glm::vec3>>(e);
        link(s.spatial, BlockGlobParam::OutputKey, towards, BlockFuncDirection<glm::vec3>::FromKey);
        constant(towards, towards.toProp());
        constant(towards, towards.lengthProp());
        towards.setTo(glm::vec3(5.0f, 0.0f, 0.0f));
        readAtBirth<glm::vec3>(towards, BlockFuncDirection<glm::vec3>::OutputKey, "dir3");
        auto& flatTowards = add<BlockFuncDirection<glm::vec2>>(e);
        constant(flatTowards, flatTowards.fromProp());
        link(s.planar, BlockGlobParam::OutputKey, flatTowards, BlockFuncDirection<glm::vec2>::ToKey);
        link(s.age, BlockParamLifetime::OutputKey, flatTowards, BlockFuncDirection<glm::vec2>::LengthKey);
        readEachStep<glm::vec2>(flatTowards, BlockFuncDirection<glm::vec2>::OutputKey, "dir2");
    }
    {
        const Sources s = sourcedEmitter(builder, "forces");
        Emitter& e = emitterOf(s);
        auto& dragged = add<BlockFuncForceMove<glm::vec3>>(e);
        // Only the counts are given, two forces and one velocity, so their values stay at the
        // block's defaults. Position and velocity come from the same global value, and both
        // outputs are read in every step.
        dragged.setNumForces(2u);
        dragged.setNumVels(1u);
        dragged.setDrag(0.5f);
        link(s.spatial, BlockGlobParam::OutputKey, dragged, BlockFuncForceMove<glm::vec3>::PositionKey);
        link(s.spatial, BlockGlobParam::OutputKey, dragged, BlockFuncForceMove<glm::vec3>::VelocityKey);
        readEachStep<glm::vec3>(dragged, BlockFuncForceMove<glm::vec3>::MovedPositionKey, "fp");
        readEachStep<glm::vec3>(dragged, BlockFuncForceMove<glm::vec3>::NewVelocityKey, "fv");
        // The planar form sets neither a drag nor a count of velocities, which leaves both at
        // their defaults.
        auto& free = add<BlockFuncForceMove<glm::vec2>>(e);
        free.setNumForces(1u);
        link(s.planar, BlockGlobParam::OutputKey, free, BlockFuncForceMove<glm::vec2>::PositionKey);
        link(s.planar, BlockGlobParam::OutputKey, free, BlockFuncForceMove<glm::vec2>::VelocityKey);
        readEachStep<glm::vec2>(free, BlockFuncForceMove<glm::vec2>::MovedPositionKey, "gp");
        BlockConstructQuads& quad = *e.constructBlocks().get(0).asConstructQuads();
        // The moved position is read a second time, as the origin of the quad, in addition to the
        // particle parameter "gp".
        feed(free, BlockFuncForceMove<glm::vec2>::MovedPositionKey, quad, quad.originProp(),
             BlockConstructQuads::OriginKey);
    }
}

// Turbulence at birth and in every step, constant and linked.
void noise(PlmTest::EffectBuilder& builder)
{
    const Sources s = sourcedEmitter(builder, "noise");
    Emitter& e = emitterOf(s);
    auto& fixed = add<BlockFuncNoise>(e);
    link(s.spatial, BlockGlobParam::OutputKey, fixed, BlockFuncNoise::InputKey);
    fixed.setAnimation(glm::vec3(0.0f, -1.0f, 0.5f));
    readAtBirth<glm::vec3>(fixed, BlockFuncNoise::OutputKey, "n1");
    auto& moving = add<BlockFuncNoise>(e);
    // Builds the noise input from a planar value and the age as z, so the sampled place moves
    // along z as the particle gets older.
    auto& place = add<BlockFuncConv2to3>(e);
    link(s.planar, BlockGlobParam::OutputKey, place, BlockFuncConv2to3::InputKey);
    link(s.age, BlockParamLifetime::OutputKey, place, BlockFuncConv2to3::ZKey);
    link(place, BlockFuncConv2to3::OutputKey, moving, BlockFuncNoise::InputKey);
    moving.setAdditive(true);
    feed(s.scalar, BlockGlobParam::OutputKey, moving, moving.smoothnessProp(), BlockFuncNoise::SmoothnessKey);
    feed(s.age, BlockParamLifetime::OutputKey, moving, moving.outputScaleProp(), BlockFuncNoise::OutputScaleKey);
    readEachStep<glm::vec3>(moving, BlockFuncNoise::OutputKey, "n2");
    // Tinted by the turbulence at each vertex.
    BlockConstructQuads& quad = *e.constructBlocks().get(0).asConstructQuads();
    feed(fixed, BlockFuncNoise::OutputKey, quad, quad.colorProp(), BlockConstructQuads::ColorKey);
}

void expressions(PlmTest::EffectBuilder& builder)
{
    const Sources s = sourcedEmitter(builder, "expressions");
    Emitter& e = emitterOf(s);
    // Inputs and sources are matched by position, so both lists must have the same length and
    // order. The return type is written out because a lambda would otherwise deduce a value, not a
    // reference to the block in the emitter.
    const auto expression = [&](const char* text, const std::vector<std::pair<const char*, EnumConnectorType>>& inputs,
                                const std::vector<const Block*>& sources) -> BlockFuncExpression& {
        auto& block = add(e, PlmTest::expressionBlock(text, inputs));
        for (size_t i = 0; i < sources.size(); ++i) {
            // Output key 0 is used for each source, and input i has the key i + 1: the first name
            // in the list is linked at key 1.
            link(*sources[i], 0, block, static_cast<int32_t>(i) + 1);
        }
        return block;
    };
    using T = EnumConnectorType;
    // One expression with a reader at birth and another in every step, so its text, dt included,
    // is written into both sections. For an age of 1 and dt = 0.1 it gives 0.1 + 1.5 = 1.6.
    auto& scalar = expression("abs(a) * dt + lerp(a, 2, 0.5)", {{"a", T::Float}}, {&s.age});
    readAtBirth<float>(scalar, BlockFuncExpression::OutputKey, "e1");
    readEachStep<float>(scalar, BlockFuncExpression::OutputKey, "e2");
    // Mixes vector and scalar operands. With the defaults v = (1, -1) and b = 2 the result is (2,
    // -2) - (dt, 1) = (2 - dt, -3).
    auto& planar = expression("v * b - vec2(dt, 1)", {{"v", T::Vec2}, {"b", T::Float}}, {&s.planar, &s.scalar});
    readEachStep<glm::vec2>(planar, BlockFuncExpression::OutputKey, "e3");
    // For the default p = (0, 1, 2) the cross product is (-1, 2, -1), and dot / length is 5 /
    // 2.236 = 2.236, so the sum is about (-1, 4.236, 3.472). The division needs a p that is not
    // zero.
    auto& spatial = expression("cross(p, vec3(1, 2, 3)) + p * dot(p, p) / length(p)", {{"p", T::Vec3}}, {&s.spatial});
    readAtBirth<glm::vec3>(spatial, BlockFuncExpression::OutputKey, "e4");
    // The whole expression is its input, which passes a quaternion through without any operator.
    auto& turn = expression("q", {{"q", T::Quat}}, {&s.turn});
    readAtBirth<glm::quat>(turn, BlockFuncExpression::OutputKey, "e5");
    // Written into the construction of each vertex.
    auto& fade = expression("1 - dt", {}, {});
    BlockConstructQuads& quad = *e.constructBlocks().get(0).asConstructQuads();
    quad.setAlphaExternal(true);
    link(fade, BlockFuncExpression::OutputKey, quad, BlockConstructQuads::AlphaKey);
}

// Curves read at birth, in every step, into the vertices and into the generator's rate.
void curvesEffect(PlmTest::EffectBuilder& builder)
{
    const Sources s = sourcedEmitter(builder, "curves");
    Emitter& e = emitterOf(s);
    Plot bent;
    bent.addKey(PlotKeySmooth(0.0f, 0.0f));
    // The segment is passed along with the key that ends it, which is why the first key has none.
    // Both directions are of unit length (0.36 + 0.64 = 1), and the second points back towards the
    // first key.
    bent.addKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.3f, {-0.6f, -0.8f}, 0.3f));
    // The number of tracks goes with the type of the reader: one track is read as a float, the two
    // below as a vec2 and the three after them as a colour. The keys start at -1, before the
    // youngest age.
    auto& one = addCurves(e, {linearCurve({{-1.0f, 0.0f}, {0.5f, 2.0f}, {2.0f, 1.0f}}, true, true)});
    link(s.age, BlockParamLifetime::OutputKey, one, BlockFuncCurves::InputKey);
    readEachStep<float>(one, BlockFuncCurves::OutputKey, "c1");
    // The second track has a single key and is looped in front, so its loop has no length.
    auto& two = addCurves(e, {bent, linearCurve({{0.0f, 4.0f}}, false, true)});
    link(s.age, BlockParamLifetime::OutputKey, two, BlockFuncCurves::InputKey);
    readAtBirth<glm::vec2>(two, BlockFuncCurves::OutputKey, "c2");
    // The three tracks are a plain slope, two keys at the same time 0.5 that make a jump from 0.2
    // to 0.9, and a track without any key.
    auto& colour = addCurves(
        e, {linearCurve({{0.0f, 1.0f}, {1.0f, 0.0f}}), linearCurve({{0.5f, 0.2f}, {0.5f, 0.9f}}), linearCurve({})});
    link(s.age, BlockParamLifetime::OutputKey, colour, BlockFuncCurves::InputKey);
    BlockConstructQuads& quad = *e.constructBlocks().get(0).asConstructQuads();
    quad.setColorExternal(true);
    link(colour, BlockFuncCurves::OutputKey, quad, BlockConstructQuads::ColorKey);

    // Between its corner keys the rate rises from 10 at time 0 to 30 at time 2, so it is 20 at
    // time 1. It is read from the system time, as a generator has no particle age to use.
    auto& rate = addCurves(e, {linearCurve({{0.0f, 10.0f}, {2.0f, 30.0f}}, false, true)});
    link(add<BlockGlobSystemTime>(e), 0, rate, BlockFuncCurves::InputKey);
    // The generator is the one already in the emitter from addEmitter. The cast is to a reference,
    // so a generator of another kind throws std::bad_cast here.
    auto& generator = dynamic_cast<BlockGenApproxRate&>(e.generatorBlocks().get(0));
    feed(rate, BlockFuncCurves::OutputKey, generator, generator.fixedRateProp(), BlockGenApproxRate::FixedRateKey);
}

// Paints 40 by 24 one-byte pixels, row by row, at index y * 40 + x. The first ten columns are
// zero; the rest follow (x * 7 + y * 3) % 256, which is 70 at x = 10, y = 0, and wraps to 0 again
// at x = 31, y = 13, where the sum is 256.
Area paintedArea()
{
    std::vector<uint8_t> pixels(40 * 24);
    for (size_t y = 0; y < 24; ++y) {
        for (size_t x = 0; x < 40; ++x) {
            pixels[y * 40 + x] = static_cast<uint8_t>(x < 10 ? 0 : (x * 7 + y * 3) % 256);
        }
    }
    // The width and height must agree with the buffer, 40 * 24 = 960 bytes, as the pointer carries
    // no size.
    return Area(-20, 5, 40, 24, pixels.data());
}

// Areas and paths with both their operations, fed by random numbers and ages.
void areasAndPaths(PlmTest::EffectBuilder& builder)
{
    // The same area is built once for each pixel size option, 0 and 6, in separate emitters, so
    // the two results differ in that setting alone.
    for (const unsigned int factor : {0u, 6u}) {
        const Sources s = sourcedEmitter(builder, "area " + std::to_string(factor));
        Emitter& e = emitterOf(s);
        auto& area = add<BlockFuncArea>(e);
        area.setArea(paintedArea());
        area.setOptPixSize(factor);
        auto& random = add<BlockFuncRandom>(e);
        constant(random, random.startProp());
        constant(random, random.endProp());
        // A random number with constant bounds picks the place in the area, and both the point and
        // the size are read at birth.
        link(random, BlockFuncRandom::OutputKey, area, BlockFuncArea::InputKey);
        readAtBirth<glm::vec2>(area, BlockFuncArea::PointKey, "point");
        readAtBirth<float>(area, BlockFuncArea::SizeKey, "measure");
    }
    const Sources s = sourcedEmitter(builder, "paths");
    Emitter& e = emitterOf(s);
    // No path is set, so the block's default path is used, followed by age and read for both point
    // and direction.
    auto& curved = add<BlockFuncPath>(e);
    link(s.age, BlockParamLifetime::OutputKey, curved, BlockFuncPath::PositionKey);
    readEachStep<glm::vec2>(curved, BlockFuncPath::PointKey, "on path");
    readEachStep<glm::vec2>(curved, BlockFuncPath::DirectionKey, "along path");
    auto& straight = add<BlockFuncPath>(e);
    Path<glm::vec2> corner;
    corner.pushBackLinear({false, glm::vec2(0.0f, 0.0f)});
    // The repeated point makes a first segment of zero length. The other two are 10 long each, so
    // the whole path measures 20.
    corner.pushBackLinear({false, glm::vec2(0.0f, 0.0f)});
    corner.pushBackLinear({false, glm::vec2(10.0f, 0.0f)});
    corner.pushBackLinear({false, glm::vec2(10.0f, -10.0f)});
    straight.setPath(corner);
    straight.setSubdiv(3u);
    link(s.scalar, BlockGlobParam::OutputKey, straight, BlockFuncPath::PositionKey);
    readAtBirth<glm::vec2>(straight, BlockFuncPath::PointKey, "corner point");
    readAtBirth<float>(straight, BlockFuncPath::LengthKey, "length");
}

} // namespace

// Adds the keys in the order given, each as a corner key, so callers list them by time. Two keys
// may share a time, and an empty list gives a plot without keys.
Plot linearCurve(std::initializer_list<std::pair<float, float>> keys, bool loopedBack, bool loopedFront)
{
    Plot plot;
    for (const auto& [time, value] : keys) {
        plot.addKey(PlotKeyCorner(time, value));
    }
    plot.setLoopedBack(loopedBack);
    plot.setLoopedFront(loopedFront);
    return plot;
}

Plm::BlockFuncCurves& addCurves(Plm::Emitter& emitter, const std::vector<Plot>& tracks)
{
    auto& block = add<Plm::BlockFuncCurves>(emitter);
    // The track count is set before the tracks, because setTrack addresses them by index.
    block.setNumTracks(static_cast<unsigned int>(tracks.size()));
    for (unsigned int i = 0; i < tracks.size(); ++i) {
        block.setTrack(i, tracks[i]);
    }
    return block;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// may be kept. It holds functions, not finished effects: a builder runs when a caller invokes it,
// and a new builder has to be listed here to be found.
const std::vector<SampleEffect>& funcEffects()
{
    static const std::vector<SampleEffect> effects = {
        {"Formulas", formulas},
        {"Rotations", rotations},
        {"Chains", chains},
        {"Noise", noise},
        {"Expressions", expressions},
        {"Curves", curvesEffect},
        {"AreasAndPaths", areasAndPaths},
    };
    return effects;
}

const std::vector<PlmTest::KindEntry>& funcKinds()
{
    // The lambda is called at once, which lets a constant static be filled by a loop, a single
    // time.
    static const std::vector<PlmTest::KindEntry> kinds = [] {
        std::vector<PlmTest::KindEntry> found;
        for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
            // A kind is classified by making a block of it and asking whether that block is a
            // function; the block itself serves no further purpose. The entry is copied, so the
            // result does not depend on the list it came from.
            if (kind.make()->asFunc()) {
                found.push_back(kind);
            }
        }
        return found;
    }();
    return kinds;
}

} // namespace Gpu33Test
