// The GLSL of the blocks that give a particle its attributes. The positioner puts the position
// first in the particle record (and the rotation second when an attached emitter reads it); a
// user parameter (and the position and velocity parameters) is a particle attribute set in the
// init section, carried through the update section and read back in the construction section; the
// lifetime counts the particle's age; a parameter-emitter block carries the state of the emitter it
// attaches in every particle.
#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/glsl_helpers.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace Plm::GPU33 {

// Emits the GLSL that creates, carries and reads back the attributes of a particle, one block and
// one section at a time. The Layout section writes no text: it reserves the attributes, and the
// later sections look them up by block id or block data, so it has to run first. Init then assigns
// the working variables, Update fills the outputs of the record, and Construction reads the stored
// words. Blocks hand values on by registering the name of the variable that holds their output.
// Emitter blocks also read the layout of the emitter they attach, whose writer must exist by then.
template <>
struct EmitterExportWriter::OfTypes<BlockParamUserTyped> {
    // The shared body of the user, position and velocity parameters; the three switches add what
    // the emitter contributes at birth. The component count must agree with T, since it sets the
    // attribute's size, from which the GLSL type is chosen later.
    template <typename T>
    static void write(EmitterExportWriter& writer, const BlockParamUserTyped<T>& block, uint32_t components,
                      bool addEmitterPosition, bool applyEmitterRotation, bool addEmitterVelocity)
    {
        // What the Init text will need of the emitter is requested already here, because the
        // layouts are settled before text is written and a carrier's layout looks at what its
        // attached emitters use.
        if (writer.section_ == Section::Layout) {
            if (applyEmitterRotation) {
                writer.markEmitterStateUsed();
            }
            if (addEmitterVelocity) {
                writer.requestEmitterVelocity();
            }
            writer.addAttribute(block.id(), block.name(), components, false, false);
            return;
        }
        // A block without an attribute writes nothing and registers no output name.
        const ParticleAttribute* attribute = writer.attributeOfBlock(block.id());
        if (writer.section_ == Section::Generate || !attribute) {
            return;
        }
        const std::string& name = attribute->name;
        switch (writer.section_) {
        case Section::Init: {
            std::ostringstream value;
            // The value goes into a string first, so that whatever the emitter helpers write to
            // the output stands before the assignment and not inside it.
            value << PropOrInput<T>{writer, block.initProp(), block, BlockParamUser::InitKey};
            if (applyEmitterRotation) {
                // The helper is given the output stream and may write lines of its own, so it is
                // called before the statement is begun. The zero vector as first argument makes
                // the transfer a pure rotation.
                const std::string rotation = writer.emitterRotationVar(writer.out(), true);
                // Turned as the runtime turns it (v + 2 (w u + q x u), u = q x v).
                writer.out() << writer.indent_ << "_" << name << " = _Math_transfer(vec3(0.0), " << rotation << ", "
                             << value.str() << ");\n";
            } else {
                writer.out() << writer.indent_ << "_" << name << " = " << value.str() << ";\n";
            }
            // Added after the rotation, so the value turns about the emitter's origin and is then
            // moved: (1, 0, 0) under a quarter turn about z becomes (0, 1, 0), and with the
            // emitter at (5, 0, 0) ends as (5, 1, 0).
            if (addEmitterPosition) {
                const std::string position = writer.emitterPositionVar(writer.out(), true);
                writer.out() << writer.indent_ << "_" << name << " += " << position << ";\n";
            }
            // Also added after the rotation: the emitter's velocity is not turned by the emitter's
            // own rotation.
            if (addEmitterVelocity) {
                const std::string velocity = writer.emitterVelocityVar(writer.out(), true);
                writer.out() << writer.indent_ << "_" << name << " += " << velocity << ";\n";
            }
            writer.setOutputName(block, BlockParamUser::OutputKey, "_" + name);
            break;
        }
        // The value is carried over unchanged, as the record is written anew in each step. An
        // updater block that targets this parameter assigns the same output, so its text has to
        // follow this line to take effect.
        case Section::Update:
            writer.out() << writer.indent_ << "vsout" << name << " = _" << name << ";\n";
            writer.setOutputName(block, BlockParamUser::OutputKey, "vsout" + name);
            break;
        case Section::Construction: {
            writer.out() << writer.indent_ << glslTypeName(attribute->size, false) << " _" << name << " = data"
                         << dataAccessorSuffix(attribute->size, false) << "(_pdiPtr + "
                         << uintLiteral(attribute->offset) << ");\n";
            writer.setOutputName(block, BlockParamUser::OutputKey, "_" + name);
            break;
        }
        case Section::Layout:
        case Section::Generate:
            break;
        }
    }
};

template <>
void EmitterExportWriter::writeBlock(const BlockParamVelocity& block, unsigned int)
{
    // The emitter's position is never added to a velocity; its rotation and velocity depend on the
    // block.
    OfTypes<BlockParamUserTyped>::write<glm::vec3>(*this, block, 3, false, block.applyRot(), block.addVel());
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamPosition& block, unsigned int)
{
    // The emitter's position is added in every case, the rotation only when the block asks for it,
    // and the emitter's velocity never.
    OfTypes<BlockParamUserTyped>::write<glm::vec3>(*this, block, 3, true, block.applyRot(), false);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::quat>& block, unsigned int)
{
    // Plain user parameters ignore the emitter's motion altogether; this and the three overloads
    // below differ only in the type and the component count.
    OfTypes<BlockParamUserTyped>::write(*this, block, 4, false, false, false);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec3>& block, unsigned int)
{
    OfTypes<BlockParamUserTyped>::write(*this, block, 3, false, false, false);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec2>& block, unsigned int)
{
    OfTypes<BlockParamUserTyped>::write(*this, block, 2, false, false, false);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<float>& block, unsigned int)
{
    OfTypes<BlockParamUserTyped>::write(*this, block, 1, false, false, false);
}

namespace {

// The index of the attribute in the record.
size_t indexOf(const std::vector<std::unique_ptr<ParticleAttribute>>& attributes, const ParticleAttribute* attribute)
{
    // Attributes are compared by address, so the pointer must come from this very list. For a
    // stranger the result is the list's size, which is no valid index.
    const auto it = std::find_if(attributes.begin(), attributes.end(),
                                 [attribute](const auto& candidate) { return candidate.get() == attribute; });
    return static_cast<size_t>(it - attributes.begin());
}

// What a parameter-emitter block keeps in its particles of the emitter it attaches: the emitter's
// motion and time, and its global parameters by block id.
struct AttachedStateData {
    // Each of these pointers stays null when the attached emitter's layout has no such value; the
    // code that writes text tests them before use.
    const ParticleAttribute* velocityAttribute = nullptr;
    const ParticleAttribute* traveledDistAttribute = nullptr;
    const ParticleAttribute* timeAttribute = nullptr;
    // Keyed by the id of the global parameter in the attached emitter, not by a block of the
    // carrier.
    std::map<boost::uuids::uuid, const ParticleAttribute*> paramAttributes;
};

} // namespace

template <>
void EmitterExportWriter::writeBlock(const BlockPositioner& block, unsigned int)
{
    if (section_ == Section::Layout) {
        const Emitter& source = emitter();
        // The emitter's first positioner decides the layout, whichever block is being written; the
        // block itself stands in only when the list is empty.
        const BlockPositioner* positioner =
            source.positionerBlocks().empty() ? &block : &source.positionerBlocks().get(0);
        // A position linked straight to a particle parameter is that parameter's attribute.
        const ParticleAttribute* position = nullptr;
        // Sharing needs an external position, a connected input, a link to it, and a parameter
        // block at the link's other end. If one of these is lacking, the position stays null and
        // gets an attribute of its own below.
        if (positioner->isPositionExternal()) {
            const ConnectorRef input = positioner->connectorRefByKey(BlockPositioner::PositionKey);
            const boost::optional<uint32_t> link = input.blockId.is_nil() ? boost::none : source.findLinkIndex(input);
            if (link) {
                const boost::uuids::uuid& sourceId = source.linkAt(*link).output.blockId;
                if (source.paramBlocks().findObject(sourceId)) {
                    // This finds the attribute only if the parameter's own Layout has already run;
                    // otherwise the result is null and a separate attribute is made.
                    position = attributeOfBlock(sourceId);
                }
            }
        }
        if (!position) {
            // Remembered for Init and Update: only an attribute of its own is written by the
            // positioner, while a shared one is filled by the parameter block that owns it.
            ownsPositionAttribute_ = true;
            position = addAttribute(positioner->id(), "Position", 3, false, false);
        }
        // The later sections reach the position through attributes_.front(), so nothing may be
        // moved ahead of it afterwards.
        moveAttribute(indexOf(attributes_, position), 0);
        for (const AttachedEmitterRef& attached : attachedEmitters_) {
            const bool laidOut = attached.emitterIndex < builder_->numWriters();
            // One rotation serves all attached emitters, so the loop ends at the first that uses
            // the emitter state. Emitters whose writer does not exist yet are passed over.
            if (laidOut && builder_->writer(attached.emitterIndex).state().usesEmitterState) {
                rotationAttribute_ = addAttribute(boost::none, "Rotation", 4, false, false);
                // The new attribute was appended last, hence the index size() - 1; it is moved to
                // directly behind the position.
                moveAttribute(attributes_.size() - 1, 1);
                break;
            }
        }
        // Taken after the position and rotation are in place: the words added for attached
        // emitters from here on lie behind this size.
        attachedStateBase_ = particleDataSize_;
        return;
    }
    if (section_ != Section::Init && section_ != Section::Update) {
        return;
    }
    if (ownsPositionAttribute_) {
        out() << indent_ << attributePrefix() << attributes_.front()->name << " = "
              << PropOrInput<glm::vec3>{*this, block.positionProp(), block, BlockPositioner::PositionKey} << ";\n";
    }
    // The identity quaternion: the particle itself turns nothing that an attached emitter reads
    // from it.
    if (rotationAttribute_) {
        out() << indent_ << attributePrefix() << rotationAttribute_->name << " = vec4(0, 0, 0, 1);\n";
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserUpdater& block, unsigned int)
{
    if (section_ != Section::Update) {
        return;
    }
    const BlockParamUser* target = block.targetParam();
    const ParticleAttribute* attribute = target ? attributeOfBlock(target->id()) : nullptr;
    if (attribute) {
        // Overwrites what the parameter's own Update text put there. No output name is registered,
        // and none is needed: the parameter's output already names this variable, so text after
        // this line reads the new value.
        out() << indent_ << "vsout" << attribute->name << " = " << inputExpr(block, BlockParamUserUpdater::InputKey)
              << ";\n";
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamLifetime& block, unsigned int)
{
    if (section_ == Section::Layout) {
        // With an age attribute already in the record, the block is only mapped to it, so the age
        // is not stored twice.
        if (lifetimeAttribute_) {
            // The age the sorting keeps is this block's value.
            attributesByKey_[block.id()] = lifetimeAttribute_;
            lifetimeWritten_ = true;
        } else {
            addAttribute(block.id(), "Lifetime", 1, false, false);
        }
        return;
    }
    const ParticleAttribute* attribute = attributeOfBlock(block.id());
    if (!attribute) {
        return;
    }
    const std::string& name = attribute->name;
    switch (section_) {
    case Section::Init:
        // The birth step adds its whole length in Update, wherever in the step the particle was
        // born: with a step of 0.02 a newborn ends it at the age 0.02.
        out() << indent_ << "_" << name << " = 0.0;\n";
        setOutputName(block, BlockParamLifetime::OutputKey, "_" + name);
        break;
    case Section::Update:
        out() << indent_ << "vsout" << name << " = _" << name << " + _dt; \n";
        setOutputName(block, BlockParamLifetime::OutputKey, "vsout" + name);
        break;
    case Section::Construction: {
        // The local takes its name from the scope, so a second use of the same name gets a suffix
        // and the GLSL does not declare a variable twice.
        const std::string local = localNames_.uniqueName(name);
        out() << indent_ << "float " << local << " = dataFloat(_pdiPtr + " << uintLiteral(attribute->offset)
              << ");\n";
        setOutputName(block, BlockParamLifetime::OutputKey, local);
        break;
    }
    case Section::Layout:
    case Section::Generate:
        break;
    }
}

namespace {

// Calls `visit` with the word and the property of each global parameter of the attached emitter
// that no input of the block sets (the inputs name the first parameters, in their order).
template <typename Visit>
void forEachUnsetParam(const BlockParamEmitter& block, const EmitterExportWriter& attached,
                       const AttachedStateData& data, const Visit& visit)
{
    const IdList<BlockGlobParam>& params = attached.emitter().globParamBlocks();
    // With 2 connectors and 5 parameters this visits the indices 2, 3 and 4; with at least as many
    // connectors as parameters it visits none.
    for (uint32_t i = block.numConnectors(); i < params.size(); ++i) {
        const auto word = data.paramAttributes.find(params.at(i));
        const auto prop = attached.state().props.find(params.at(i));
        // A parameter is skipped unless it has both a word in the particle and a property in the
        // attached emitter's state.
        if (word != data.paramAttributes.end() && prop != attached.state().props.end()) {
            visit(*word->second, prop->second);
        }
    }
}

} // namespace

template <>
void EmitterExportWriter::writeBlock(const BlockParamEmitter& block, unsigned int subStep)
{
    // Blocks whose slot is not among the attached emitters write nothing in any section.
    const unsigned int slot = compiler_->attachedEmitterIndex(block);
    if (slot >= attachedEmitters_.size()) {
        return;
    }
    const uint32_t attachedIndex = attachedEmitters_[slot].emitterIndex;
    if (attachedIndex >= builder_->numWriters()) {
        return;
    }
    const EmitterExportWriter& attached = builder_->writer(attachedIndex);
    if (section_ == Section::Layout) {
        // The block is written once for each sub-step; reserving in the attach step alone keeps
        // the attributes from being added again by the others.
        if (subStep != BlockParamEmitter::AttachOperation) {
            return;
        }
        attachedEmitters_[slot].onTerminate = block.onTerminate();
        auto data = std::make_shared<AttachedStateData>();
        const EmitterStateLayout& state = attached.state();
        // The slot in the name keeps several attached emitters apart within one particle: slot 1
        // gives Att1EmitterTime.
        const auto childState = [&](const char* what, uint32_t size) {
            return addAttribute(boost::none, fmt::format("Att{0}{1}", slot, what), size, false, true);
        };
        // Words are reserved only for what the attached emitter's layout contains, so the record
        // does not grow for values it does not keep.
        if (state.velocityOffset) {
            data->velocityAttribute = childState("EmitterVelocity", 3);
        }
        if (state.traveledDistOffset) {
            data->traveledDistAttribute = childState("EmitterTraveledDist", 1);
        }
        if (state.timeOffset) {
            data->timeAttribute = childState("EmitterTime", 1);
        }
        // The property's name is an identifier already, a leading '_' kept: the renderer names the
        // word "Att<slot>" and the name.
        for (const auto& [id, prop] : state.props) {
            data->paramAttributes[id] =
                addIdentifierAttribute(id, fmt::format("Att{0}{1}", slot, prop.name), prop.size, false, true);
        }
        // Must stand before the next statement, which moves data away.
        attachedEmitters_[slot].time = data->timeAttribute;
        setBlockData(block.id(), std::shared_ptr<const AttachedStateData>(std::move(data)));
        return;
    }
    if (section_ != Section::Init && section_ != Section::Update) {
        return;
    }
    // The type has to match the one stored in Layout exactly, const included, and Layout's attach
    // step must have run before.
    const auto data = getBlockData<std::shared_ptr<const AttachedStateData>>(block.id());
    if (subStep == BlockParamEmitter::AttachOperation) {
        // A newborn has not moved yet, so its emitter starts with no velocity, no distance and a
        // clock at zero.
        if (data->velocityAttribute) {
            out() << indent_ << "_" << data->velocityAttribute->name << " = vec3(0, 0, 0);\n";
        }
        for (const ParticleAttribute* attribute : {data->traveledDistAttribute, data->timeAttribute}) {
            if (attribute) {
                out() << indent_ << "_" << attribute->name << " = 0.0;\n";
            }
        }
        // A parameter of the attached emitter that no input of the block sets starts from its
        // value, as the runtime's instance starts, and keeps it.
        forEachUnsetParam(block, attached, *data, [&](const ParticleAttribute& attribute, const EmitterProp& prop) {
            std::string value;
            // Joins the components with commas; three of them are then wrapped as vec3(a, b, c),
            // while a single one stays a bare literal.
            for (uint32_t c = 0; c < prop.size && c < prop.initial.size(); ++c) {
                value += (c == 0 ? "" : ", ") + floatLiteral(prop.initial[c]);
            }
            if (prop.size > 1) {
                value = std::string(glslTypeName(prop.size, false)) + "(" + value + ")";
            }
            out() << indent_ << "_" << attribute.name << " = " << value << ";\n";
        });
    } else if (subStep == BlockParamEmitter::UpdateOperation) {
        // Without this copy the value set at birth would be missing from the record after the
        // step, since Update writes all of it again.
        forEachUnsetParam(block, attached, *data, [&](const ParticleAttribute& attribute, const EmitterProp&) {
            out() << indent_ << "vsout" << attribute.name << " = _" << attribute.name << ";\n";
        });
        if (data->velocityAttribute) {
            const std::string displace = particleDisplaceVar(out());
            // No velocity from a step without time or a move of no finite velocity, as the runtime.
            const std::string v = localNames_.uniqueName("attVelocity");
            // The division may yield an infinity or no number when _dt is 0; the next statement
            // filters that, as a comparison with not-a-number is false. A move of 0.2 in a step of
            // 0.02 gives 10.
            out() << indent_ << "vec3 " << v << " = " << displace << " / _dt;\n";
            out() << indent_ << "vsout" << data->velocityAttribute->name << " = _dt > 0.0 && all(lessThanEqual(abs("
                  << v << "), vec3(3.4028235e38))) ? " << v << " : vec3(0.0);\n";
        }
        if (const ParticleAttribute* distance = data->traveledDistAttribute) {
            const std::string displace = particleDisplaceVar(out());
            // Sums the length of every step's move, not the distance from the start: 3 forward and
            // 3 back make 6.
            out() << indent_ << "vsout" << distance->name << " = _" << distance->name << " + _Math_length(" << displace
                  << ");\n";
        }
        if (const ParticleAttribute* time = data->timeAttribute) {
            // The attached emitter's clock runs from the particle's birth, also while it waits
            // to start at the particle's end, and on after the end, as the runtime's.
            out() << indent_ << "vsout" << time->name << " = _" << time->name << " + _dt;\n";
            // The same line is kept for particles that wait for their emitters, because main runs
            // update only for newborn and live ones.
            wfdUpdateText_ << indent_ << "vsout" << time->name << " = _" << time->name << " + _dt;\n";
        }
    } else if (subStep >= BlockParamEmitter::FirstParamOperation) {
        // Sub-steps from FirstParamOperation on stand for one parameter each, so
        // FirstParamOperation + 2 is the parameter at index 2.
        const unsigned int param = subStep - BlockParamEmitter::FirstParamOperation;
        const IdList<BlockGlobParam>& params = attached.emitter().globParamBlocks();
        if (param >= params.size()) {
            return;
        }
        const auto found = data->paramAttributes.find(params.at(param));
        if (found == data->paramAttributes.end()) {
            return;
        }
        // Written in Init and in Update alike, so a parameter with an input follows that input in
        // every step, unlike the unset ones, which keep their value from birth.
        out() << indent_ << attributePrefix() << found->second->name << " = "
              << inputExpr(block, static_cast<int32_t>(block.attachedGlobalParamId(param))) << ";\n";
    }
}

} // namespace Plm::GPU33
