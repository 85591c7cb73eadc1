// The GLSL functions of one emitter: its fields of the description line, the state pointer and
// activity cell of a particle slot through the emitter's instance paths, the particle variables,
// and generate, init, update and construction with the code of the emitter's operation chains.
#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/glsl_helpers.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "utils/scope/scope_guard.h"

#include <algorithm>
#include <ostream>

namespace Plm::GPU33 {

namespace {

// Writes the GLSL text of one emitter, function by function. Generate, init, update and
// construction follow one pattern: beginSection opens the section, the operation chains add their
// statements through this writer, and endSection closes it. An emitter can be reached through
// several instance paths, so path-dependent code goes through writePathDispatch, which branches on
// the particle index. Particle values go from the stored record or from init into "_" variables,
// and from there into the "vsout" outputs. Instance ranges and texture sizes come from the
// builder, which also gives access to the writers of parent and attached emitters.
std::string optionalOffset(const boost::optional<uint32_t>& offset)
{
    return offset ? std::to_string(*offset) : "-1";
}

// The statements of a function body, whatever was written before.
const std::string FunctionIndent = "\t";

// A slot on an onTerminate path is generated already waiting for death, so it never passes through
// the alive state at birth.
const char* stateToGenerate(const InstancePath& path)
{
    return path.onTerminate ? "PARTICLE_STATE_WAITING_FOR_DEATH" : "PARTICLE_STATE_ALIVE";
}

} // namespace

// Returns the builder's own entry, not a copy: a change made through the reference is seen by the
// other writers, even though this method is const.
EmitterInstancing& EmitterExportWriter::ownInstancing() const
{
    return builder_->instancing(emitterIndex_);
}

// Init fills the "_" variables, which update then reads as the particle's old values; the other
// sections name the "vsout" outputs.
const char* EmitterExportWriter::attributePrefix() const
{
    return section_ == Section::Init ? "_" : "vsout";
}

// A particle with attached emitters may not die at once, since their instances keep state in its
// record. It waits instead, and wfdUpdate() marks it dead later.
const char* EmitterExportWriter::terminatedState() const
{
    return attachedEmitters_.empty() ? "PARTICLE_STATE_DEAD" : "PARTICLE_STATE_WAITING_FOR_DEATH";
}

// The fields have no labels, so a reader depends on their order: each ends with a semicolon, a
// missing offset is written as -1, and a list is preceded by its count. Adding or moving a field
// changes the format for whoever parses the line.
void EmitterExportWriter::writeDescription(std::ostream& out) const
{
    const auto field = [&out](const auto& value) { out << value << ';'; };
    field(isStandalone() ? "1" : "0");
    field(std::to_string(ownInstancing().particleCount));
    field(std::to_string(static_cast<int32_t>(emitter().effectiveMaterial())));
    field(optionalOffset(state_.velocityOffset));
    field(optionalOffset(state_.traveledDistOffset));
    field(optionalOffset(state_.timeOffset));
    field(std::to_string(verticesPerParticle_));
    field(std::to_string(state_.props.size()));
    for (const auto& [id, prop] : state_.props) {
        field(prop.name);
        field(std::to_string(prop.size));
        // The initial array has four floats and only the first size of them count, so a property
        // of size 3 writes three literals after its size.
        for (uint32_t c = 0; c < prop.size && c < prop.initial.size(); ++c) {
            field(floatLiteral(prop.initial[c]));
        }
    }
    field(std::to_string(describedAttributeCount_));
    // Only the leading attributes are described, in the order of attributes_; the second condition
    // keeps the signed count from running past the vector.
    for (int32_t i = 0; i < describedAttributeCount_ && static_cast<size_t>(i) < attributes_.size(); ++i) {
        field(attributes_[static_cast<size_t>(i)]->name);
        field(std::to_string(attributes_[static_cast<size_t>(i)]->size));
    }
    field(std::to_string(attachedEmitters_.size()));
    for (const AttachedEmitterRef& attached : attachedEmitters_) {
        field(std::to_string(attached.emitterIndex));
    }
    field(lifetimeAttribute_ ? std::to_string(lifetimeAttribute_->offset) : std::string("-1"));
}

// Calls body once per path with the path and the GLSL text of the index within it. With two paths
// based at 0 and 100, the second body gets "index - " and the literal for 100, so vertex 130 is
// number 30 there. A single path gets plain "index", without subtracting a base. The enclosing
// GLSL function must have a variable called index.
void EmitterExportWriter::writePathDispatch(std::ostream& out,
                                            const std::function<void(const InstancePath&, const std::string&)>& body)
{
    const std::vector<InstancePath>& paths = ownInstancing().paths;
    if (paths.size() <= 1) {
        // An emitter that no path reaches is written as one root instance; it has no particles.
        body(paths.empty() ? InstancePath{} : paths.front(), "index");
        return;
    }
    // Kept parallel to paths: the number handed back by the dispatch picks both the path and its
    // start.
    std::vector<std::string> starts;
    for (const InstancePath& path : paths) {
        starts.push_back(uintLiteral(path.localBase));
    }
    writeRangeDispatch(out, indent_, "index", starts, {"\n", " \n", ""},
                       [&](size_t i) { body(paths[i], "index - " + starts[i]); });
}

// Writes the return statement for one path. A root emitter's state lies at a constant place; an
// attached emitter's state lies inside the record of the parent particle that owns the instance,
// so that record has to be found from the particle index.
void EmitterExportWriter::writeCalcEmitterStatePtrBody(std::ostream& out, const std::string& countText,
                                                       const InstancePath& path, const std::string& indexText)
{
    // The particle's index within its instance; an emitter without particles has none to divide.
    const std::string localIndex = maxNumParticles_ == 0 ? uintLiteral(0u)
                                                         : "_Math_modu(index - " + uintLiteral(path.localBase) + ", "
                                                               + countText + ")";
    // With no ancestors the base is 0, and the displacement alone leads to the emitter's state;
    // the index matters only for localIndex.
    if (path.ancestors.empty()) {
        out << indent_ << "return EmitterStatePtr(0u, " << uintLiteral(builder_->emitterStateBases().at(emitterIndex_))
            << ", " << uintLiteral(builder_->effectFlagsDisp()) << ", " << localIndex << "); \n";
        return;
    }
    const uint32_t parentIndex = path.ancestors.back();
    const EmitterExportWriter& parent = builder_->writer(parentIndex);
    const EmitterInstancing& parentInstancing = builder_->instancing(parentIndex);
    // Dropping the last ancestor gives the parent's own path. For ancestors {0, 3} the parent is
    // emitter 3, looked up under its path {0}.
    const std::vector<uint32_t> parentAncestors(path.ancestors.begin(), path.ancestors.end() - 1);
    const auto match = std::find_if(parentInstancing.paths.begin(), parentInstancing.paths.end(),
                                     [&](const InstancePath& p) { return p.ancestors == parentAncestors; });
    if (match == parentInstancing.paths.end()) {
        return;
    }
    const auto attached = std::find_if(parent.attachedEmitters().begin(), parent.attachedEmitters().end(),
                                       [this](const AttachedEmitterRef& ref) { return ref.emitterIndex == emitterIndex_; });
    // The slot is this emitter's position in the parent's list, so reordering that list changes
    // which state offset is asked for.
    const auto slot = static_cast<uint32_t>(attached - parent.attachedEmitters().begin());
    // The first word of the parent path's records; each parent particle owns maxNumParticles slots.
    const uint64_t base = uint64_t{builder_->pdiWidth()} * parentInstancing.firstRow
                          + uint64_t{parent.particleDataSize()} * match->localBase;
    // The sums are 64-bit so that the products cannot wrap at 32 bits. With width 1024, first row
    // 2, parent records of 10 words and a parent localBase of 5, the base is 2048 + 50 = 2098.
    // With 8 slots per instance, index 25 belongs to parent particle 25 / 8 = 3, whose record
    // starts at 2098 + 30 = 2128.
    out << indent_ << "return EmitterStatePtr(" << uintLiteral(base);
    if (maxNumParticles_ != 0) {
        out << " + (" << indexText << ") / " << uintLiteral(maxNumParticles_) << " * "
            << uintLiteral(parent.particleDataSize());
    }
    out << ", " << uintLiteral(parent.attachedStateOffset(slot)) << ", " << uintLiteral(parent.flagsAttributeOffset())
        << ", " << localIndex << "); \n";
}

// Each instance has its own run of cells, and its slots share them by remainder. With activityBase
// 100, 10 slots and 4 cells, index 27 is slot 7 of instance 2: 100 + 2 * 4 + 7 % 4 = 111. Slot 3
// of that instance lands in the same cell. The GLSL relies on division, product and remainder
// being evaluated from left to right.
void EmitterExportWriter::writeGlobActivityIndex(std::ostream& out, const EmitterInstancing& instancing,
                                                 const InstancePath& path, const std::string& indexText)
{
    out << indent_ << "globActivityIndex = " << uintLiteral(path.activityBase);
    // Either count being zero would put a division or remainder by zero in the shader, so only the
    // base is written then.
    if (maxNumParticles_ != 0 && instancing.activityCellsPerInstance != 0) {
        const std::string count = uintLiteral(maxNumParticles_);
        const std::string cells = uintLiteral(instancing.activityCellsPerInstance);
        out << " + (" << indexText << ") / " << count << " * " << cells << " + (" << indexText << ") % " << count
            << " % " << cells;
    }
    out << ";\n";
}

// The first axis keeps its direction, while the second only fixes the plane and is rebuilt at
// right angles. For (1,0,0) and (1,1,0) the third axis is (0,0,1) and the second becomes (0,1,0).
// With swapped set, both products change their order: the third becomes (0,0,-1) and the second is
// still (0,1,0). The x, y and z names choose which of the declared vectors goes to which argument
// of the conversion.
void EmitterExportWriter::writeAxesToQuat(std::ostream& out, const PropOrInput<glm::vec3>& firstAxis,
                                          const PropOrInput<glm::vec3>& secondAxis, const std::string& resultName,
                                          const std::string& xName, const std::string& yName,
                                          const std::string& zName, const std::string& firstName,
                                          const std::string& secondName, const std::string& thirdName, bool swapped)
{
    // Normalised and crossed with the sums written out in the runtime's order.
    out << indent_ << "vec3 " << firstName << " = _Math_normalize(" << firstAxis << ");\n";
    out << indent_ << "vec3 " << thirdName << " = _Math_cross(";
    if (swapped) {
        out << secondAxis << ", " << firstName;
    } else {
        out << firstName << ", " << secondAxis;
    }
    out << ");\n";
    out << indent_ << thirdName << " = _Math_normalize(" << thirdName << ");\n";
    // Both factors are unit vectors at right angles, so this product already has length one and is
    // not normalised again.
    out << indent_ << "vec3 " << secondName << " = _Math_cross("
        << (swapped ? firstName + ", " + thirdName : thirdName + ", " + firstName) << ");\n";
    out << indent_ << "vec4 " << resultName << " = _Math_axes2quat(" << xName << ", " << yName << ", " << zName
        << ");\n";
}

// The emitter index in the name lets the functions of several emitters stand in one shader. The
// argument counts from the emitter's own first particle, not from the effect's.
void EmitterExportWriter::writeCalcEmitterStatePtr(std::ostream& out)
{
    out << "EmitterStatePtr calcEmitterStatePtr" << std::to_string(emitterIndex_) << "(uint index)\n{\n";
    {
        const utils::ScopedValue<std::string> body(indent_, FunctionIndent);
        const std::string count = uintLiteral(maxNumParticles_);
        writePathDispatch(out, [&](const InstancePath& path, const std::string& index) {
            writeCalcEmitterStatePtrBody(out, count, path, index);
        });
    }
    out << "}\n\n";
}

// Places the vertex on the activity cell of its particle, so that drawing a point there marks the
// cell.
void EmitterExportWriter::writeSetupTargetActivity(std::ostream& out)
{
    out << "void setupTargetActivity()\n{\n";
    {
        const utils::ScopedValue<std::string> body(indent_, FunctionIndent);
        // Both names are fixed by other methods: writePathDispatch writes conditions on index, and
        // writeGlobActivityIndex assigns globActivityIndex.
        out << indent_ << "uint globActivityIndex;\n" << indent_ << "uint index = uint(gl_VertexID);\n\n";
        const EmitterInstancing& instancing = ownInstancing();
        writePathDispatch(out, [&](const InstancePath& path, const std::string& index) {
            writeGlobActivityIndex(out, instancing, path, index);
        });
        out << "\n";
        const std::string width = uintLiteral(builder_->activityWidth());
        const std::string height = uintLiteral(builder_->activityHeight());
        out << indent_ << "_targetActivityPos = uvec2(globActivityIndex % " << width << ", globActivityIndex / "
            << width << ");\n";
        // Adding one half aims at the texel centre. For width 64, cell 130 is column 2 of row 2,
        // and x becomes 2.5 / 64 * 2 - 1 = -0.921875.
        out << indent_ << "gl_Position = vec4(" << "(float(_targetActivityPos.x) + 0.5) / float(" << width
            << ") * 2.0 - 1.0, " << "(float(_targetActivityPos.y) + 0.5) / float(" << height << ") * 2.0 - 1.0, "
            << " 0, 1);\n";
    }
    out << "}\n\n";
}

void EmitterExportWriter::writeParticleStateToGenerate(std::ostream& out)
{
    out << "uint particleStateToGenerate()\n{\n";
    {
        const utils::ScopedValue<std::string> body(indent_, FunctionIndent);
        const std::vector<InstancePath>& paths = ownInstancing().paths;
        // With at most one path the answer is a constant, so no index is declared; an emitter
        // without paths answers alive.
        if (paths.size() <= 1) {
            out << indent_ << "return " << (paths.empty() ? "PARTICLE_STATE_ALIVE" : stateToGenerate(paths.front()))
                << ";\n";
        } else {
            out << indent_ << "uint index = uint(gl_VertexID);\n\n";
            writePathDispatch(out, [&](const InstancePath& path, const std::string&) {
                out << indent_ << "return " << stateToGenerate(path) << ";\n";
            });
        }
    }
    out << "}\n\n";
}

void EmitterExportWriter::writeParticleVariables(std::ostream& out) const
{
    // This copies the text gathered so far, so whatever adds to updateGlobalsText_ has to run
    // before this call.
    out << updateGlobalsText_.str() << "\n";
    for (const std::unique_ptr<ParticleAttribute>& attribute : attributes_) {
        out << glslTypeName(attribute->size, attribute->isUint) << " _" << attribute->name << ";\n";
    }
    out << "\n";
    // The outputs are flat because GLSL does not interpolate integers, and stored values must come
    // through unchanged.
    for (const std::unique_ptr<ParticleAttribute>& attribute : attributes_) {
        out << "flat out " << glslTypeName(attribute->size, attribute->isUint) << " vsout" << attribute->name << ";\n";
    }
}

// Turns the vertex number, counted within the emitter, into one counted over the whole effect:
// with firstParticle 300, vertex 5 is particle 305. Emitter 0 adds nothing.
void EmitterExportWriter::writeGlobPartIndex(std::ostream& out)
{
    out << "uint globPartIndex()\n{\n";
    if (emitterIndex_ == 0) {
        out << "\treturn uint(gl_VertexID);\n";
    } else {
        out << "\treturn uint(gl_VertexID) + " << uintLiteral(ownInstancing().firstParticle) << ";\n";
    }
    out << "}\n";
}

void EmitterExportWriter::writeInitRandomGenerator(std::ostream& out) const
{
    // The keys of the effect's particle slots spread over the 32-bit range, hashed into seeds; an
    // effect without slots divides by one.
    const uint32_t slots = std::max(builder_->totalParticleSlots(), 1u);
    // For 4 slots the step is 0x3FFFFFFF, so particle 2 gets 0x7FFFFFFE before the exclusive-ors.
    // The generated function reads _flags, which must hold the slot's flags before it is called.
    out << "void initRandomGenerator(uint globPartIndex)\n{\n"
        << "\tRandomTauss88_seedFromKey((0xFFFFFFFFu / " << uintLiteral(slots)
        << " * globPartIndex) ^ uniRandomBase ^ _flags);\n"
        << "}\n";
}

// Needs a GLSL variable pdiEmitterState in scope: a parameter in generate, init and update, a
// local from writeEmitterStateLocals in construction.
void EmitterExportWriter::writeEmitterStateLines(std::ostream& out) const
{
    out << indent_ << "uint pdiEmitterStateBasePtr = pdiEmitterState.base;\n"
        << indent_ << "uint pdiEmitterStatePtr = pdiEmitterState.base + pdiEmitterState.disp;\n\n";
}

// The operations receive no stream: they write to the section opened by beginSection, so this must
// be called before endSection. Their order in the list is the order of the statements.
void EmitterExportWriter::writeChain(const std::vector<ExportOperation>& operations)
{
    for (const ExportOperation& operation : operations) {
        operation.first->writeExport(*this, operation.second);
    }
}

void EmitterExportWriter::writeGeneratorChain(std::ostream& out)
{
    // The runtime evaluates the generator's inputs once a step, and its generators draw their shots
    // once: every slot of the instance draws those random numbers from one stream, keyed by the
    // step, the emitter and the instance, and then goes on with its own.
    std::vector<ExportOperation> inputs;
    std::vector<ExportOperation> generators;
    // Splits the chain into two lists and keeps the order within each, so inputs are computed
    // before a generator reads them.
    for (const ExportOperation& operation : compiler_->generatorChain().operations()) {
        (operation.first->asGenerator() ? generators : inputs).push_back(operation);
    }
    // When nothing draws from the shared stream, the slot's own stream is left alone and no save
    // or restore is written.
    const bool shared = !inputs.empty() || generatorDrawsShots_;
    std::string saved;
    if (shared) {
        saved = localNames_.uniqueName("slotRandom");
        // The product is taken in 64 bits and cut to 32, as unsigned GLSL arithmetic would do:
        // emitter 2 gives 0x10BD794EE, written as 0x0BD794EE. The state pointer in the key
        // separates the instances.
        out << indent_ << "uvec3 " << saved << " = RandomTauss88_state();\n"
            << indent_ << "RandomTauss88_seedFromKey(uniRandomBase ^ (pdiEmitterStatePtr * 0x9E3779B1u) ^ "
            << uintLiteral(uint64_t{emitterIndex_} * 0x85EBCA77u % 0x100000000u) << ");\n";
    }
    writeChain(inputs);
    writeChain(generators);
    if (shared) {
        // Without the restore, the birth moment that writeGenerate draws afterwards would be the
        // same for all slots of the instance.
        out << indent_ << "RandomTauss88_restore(" << saved << ");\n";
    }
}

// Writes generate() and the small helpers that go with it. The globals come first, since GLSL
// needs a declaration before its use.
void EmitterExportWriter::writeGenerate(std::ostream& out)
{
    out << generateGlobalsText_.str() << "\n";
    if (reportsGenerationEnd()) {
        out << "// Whether the generator has ended, as this step leaves it.\nbool _generationEnded = false;\n\n";
    }
    beginSection(Section::Generate, out);
    out << "bool generate(EmitterStatePtr pdiEmitterState, float frameTime, out float frameInterp, bool held)\n{\n";
    writeEmitterStateLines(out);
    // Without particles there are no slots to take: nothing is generated.
    if (ownInstancing().activityCellsPerInstance != 0) {
        // The generators take the free slots of the instance in turn, as many as each shoots in the
        // step: a slot fires for the generator whose shots reach its rank. A generator whose shots
        // fall at random moments draws the slot's moment from the slot's own stream. A slot that
        // holds a particle runs the generators as a free one does, without shooting, so that every
        // slot of the instance keeps the same generation state.
        for (const char* name : {"freeRank", "fired", "drawsInterp", "held"}) {
            // Reserved before the chain is written, so that a block asking for a local of the same
            // name gets another one.
            localNames_.uniqueName(name);
        }
        out << "\tuint freeRank = _freeRank(globPartIndex(), pdiEmitterState.localIndex);\n"
            << "\tbool fired = held;\n"
            << "\tbool drawsInterp = false;\n"
            << "\tframeInterp = 0.0;\n\n";
        writeGeneratorChain(out);
        // Drawn after the chain, once the flag is known and the slot's own stream is back. A held
        // slot starts with fired set, and the last test keeps it from being born again.
        out << "\tif (drawsInterp)\n\t\tframeInterp = RandomTauss88_genFloat();\n"
            << "\treturn fired && !held;\n";
    } else {
        out << "\treturn false;\n";
    }
    out << "}\n\n";
    endSection();
    if (generationStateAttribute_) {
        // Read for every free slot before its generator runs, and kept while it does not; a carrier
        // born in this step starts its emitter anew.
        const std::string& name = generationStateAttribute_->name;
        // The "_" form is what the generators work on; the output is set as well, so the state is
        // kept when no later function writes it.
        out << "void readGenerationState()\n{\n"
            << "\t_" << name << " = _parentNewborn ? uvec4(0u) : prevDataUVec4(_pdiPtr + "
            << uintLiteral(generationStateAttribute_->offset) << ");\n"
            << "\tvsout" << name << " = _" << name << ";\n"
            << "}\n\n";
    }
    // The state fills the two lowest bits of the flags, so it must lie between 0 and 3; the other
    // bits stay. Flags 0x16 with state 1 become 0x14 | 1 = 0x15.
    out << "void setParticleState(uint state)\n{\n" << "\t_flags = (_flags & 0xFFFFFFFCu) | state;\n" << "}\n\n";
    // A wrapper without arguments, so that code common to all emitters can call it without knowing
    // the emitter's number.
    out << "EmitterStatePtr calcEmitterStatePtr()\n{\n"
        << "\treturn calcEmitterStatePtr" << std::to_string(emitterIndex_) << "(uint(gl_VertexID));\n"
        << "}\n\n";
}

// Writes init() for a particle born in this step and noInit() for one that goes on from its stored
// record. Either way the "_" variables are filled before update reads them.
void EmitterExportWriter::writeInit(std::ostream& out)
{
    beginSection(Section::Init, out);
    out << "void init(EmitterStatePtr pdiEmitterState, float frameInterp)\n{\n";
    localNames_.uniqueName("pdiEmitterStatePtr");
    localNames_.uniqueName("frameInterp");
    writeEmitterStateLines(out);
    writeChain(compiler_->initChain().operations());
    // Tested after the chain, so that a lifetime written by a block is not reset to zero.
    if (lifetimeAttribute_ && !lifetimeWritten_) {
        out << indent_ << "_" << lifetimeAttribute_->name << " = 0.0;\n";
    }
    // The type is asked for as float, so zeroedAtBirth_ must hold float attributes only.
    for (const ParticleAttribute* attribute : zeroedAtBirth_) {
        out << indent_ << "_" << attribute->name << " = " << glslTypeName(attribute->size, false) << "(0.0);\n";
    }
    out << "}\n\n";
    out << "void noInit()\n{\n" << "\t_dt = uniDt;\n\n";
    for (const std::unique_ptr<ParticleAttribute>& attribute : attributes_) {
        // The flags are not reloaded here, which keeps any change already made to _flags in this
        // step.
        if (attribute.get() == flagsAttribute_) {
            continue;
        }
        out << "\t_" << attribute->name << " = prevData" << dataAccessorSuffix(attribute->size, attribute->isUint)
            << "(_pdiPtr + " << uintLiteral(attribute->offset) << ");\n";
    }
    out << "}\n";
    endSection();
}

// Update and construction are separate GLSL functions and cannot see the locals of generate(), so
// the generator blocks write their output 0 again in each, before the chain that may read it.
void EmitterExportWriter::writeGeneratorOutputs()
{
    for (const BlockGenerator& generator : emitter().generatorBlocks()) {
        generator.writeExport(*this, 0);
    }
}

void EmitterExportWriter::writeUpdate(std::ostream& out)
{
    beginSection(Section::Update, out);
    out << "void update(EmitterStatePtr pdiEmitterState)\n{\n";
    writeEmitterStateLines(out);
    writeGeneratorOutputs();
    writeChain(compiler_->updateChain().operations());
    // Without a block that writes the lifetime, it simply grows by the particle's time step: 0.5
    // with a _dt of 0.1 becomes 0.6.
    if (lifetimeAttribute_ && !lifetimeWritten_) {
        out << indent_ << "vsout" << lifetimeAttribute_->name << " = _" << lifetimeAttribute_->name << " + _dt;\n";
    }
    // Update changes nothing in this state, but the output needs a value or the stored one would
    // be lost.
    if (generationStateAttribute_) {
        out << indent_ << "vsout" << generationStateAttribute_->name << " = _" << generationStateAttribute_->name
            << ";\n";
    }
    out << "}\n\n";
    endSection();
    // Copies every attribute, the flags included, so the record passes through the step unchanged.
    out << "void noUpdate()\n{\n";
    for (const std::unique_ptr<ParticleAttribute>& attribute : attributes_) {
        out << "\tvsout" << attribute->name << " = _" << attribute->name << "; \n";
    }
    out << "}\n\n";
    // These two functions exist only for emitters with attached ones, so the calling shader code
    // must depend on the same condition.
    if (!attachedEmitters_.empty()) {
        out << "void storeBirth()\n{\n";
        // Reads the "_" values, which are those at birth, and keeps them in separate attributes
        // that later updates of the originals do not touch.
        for (const auto& [original, copy] : birthCopies_) {
            out << "\tvsout" << copy->name << " = _" << original->name << ";\n";
        }
        out << "}\n\n";
        writeWfdUpdate(out);
    }
}

// Keeps a waiting particle until its attached emitters are done. The generated function returns
// early while one of them still needs it, and otherwise reaches the last line, which marks it
// dead.
void EmitterExportWriter::writeWfdUpdate(std::ostream& out)
{
    const utils::ScopedValue<std::string> body(indent_, FunctionIndent);
    // noUpdate() comes first, so that an early return leaves a complete record behind.
    out << "void wfdUpdate()\n{\n" << indent_ << "noUpdate();\n\n" << wfdUpdateText_.str() << "\n"
        << indent_ << "uint emitterPartIndex = uint(gl_VertexID);\n\n";
    const std::vector<InstancePath>& paths = ownInstancing().paths;
    std::vector<std::string> starts;
    for (const InstancePath& path : paths) {
        starts.push_back(uintLiteral(path.localBase));
    }
    const auto branch = [&](size_t i) {
        out << indent_ << "uint indexInSection = emitterPartIndex - " << starts[i] << ";\n";
        // The instances of the attached emitters that belong to a particle of this path.
        std::vector<uint32_t> chain = paths[i].ancestors;
        // A child path belongs to this one when its ancestors are this path's ancestors followed
        // by this emitter: for path {0} of emitter 2, that is {0, 2}.
        chain.push_back(emitterIndex_);
        for (const AttachedEmitterRef& attached : attachedEmitters_) {
            const EmitterInstancing& child = builder_->instancing(attached.emitterIndex);
            const std::string cells = uintLiteral(child.activityCellsPerInstance);
            for (const InstancePath& childPath : child.paths) {
                if (childPath.ancestors != chain) {
                    continue;
                }
                const EmitterExportWriter& childWriter = builder_->writer(attached.emitterIndex);
                const bool reportsEnd = attached.onTerminate && childWriter.reportsGenerationEnd();
                // The instance's first slot is read: dead in the last step, it holds the flags as
                // that step left them; alive, the flags of its birth, which never tell of an end
                // not yet come, nor of a delay pending.
                const uint64_t firstSlot = uint64_t{builder_->pdiWidth()} * child.firstRow
                                           + uint64_t{childWriter.particleDataSize()} * childPath.localBase
                                           + childWriter.flagsAttributeOffset();
                // One instance per parent particle, stored one after another. With width 1024,
                // first row 1, records of 12 words, localBase 20 and flags at word 3, the first
                // word is 1024 + 240 + 3 = 1267. With 10 slots an instance takes 120 words, so
                // parent particle 4 reads word 1267 + 480 = 1747.
                const uint64_t instanceWords =
                    uint64_t{childWriter.particleDataSize()} * childWriter.maxNumParticles();
                const std::string firstFlags = "prevDataUint(" + uintLiteral(firstSlot) + " + indexInSection * "
                                               + uintLiteral(instanceWords) + ")";
                // The braces give each child path its own scope, so startIndex and endIndex can be
                // declared again for the next.
                out << indent_ << "{\n";
                // Must match the layout in writeGlobActivityIndex. With activityBase 50 and 4
                // cells, parent particle 3 checks cells 62 to 65, and one active cell is enough to
                // keep it waiting.
                out << indent_ << "\tuint startIndex = " << uintLiteral(childPath.activityBase)
                    << " + indexInSection * " << cells << ";\n"
                    << indent_ << "\tuint endIndex = startIndex + " << cells << ";\n"
                    << indent_ << "\tfor (uint i = startIndex; i < endIndex; ++i)\n"
                    << indent_ << "\t\tif (readActivity(i) > 0u) return;\n\n";
                if (reportsEnd) {
                    // Started by the end, the emitter also runs on while its generator has not
                    // ended, as the runtime keeps it.
                    out << indent_ << "\tif ((" << firstFlags << " & GENERATION_ENDED_FLAG) == 0u) return;\n";
                }
                out << indent_ << "}\n";
            }
        }
    };
    if (paths.size() == 1) {
        out << indent_ << "{ \n";
        {
            const utils::ScopedValue<std::string> inner(indent_, indent_ + '\t');
            branch(0);
        }
        out << indent_ << "}\n";
    } else {
        writeRangeDispatch(out, indent_, "emitterPartIndex", starts, {" { \n", " { \n", "}\n"}, branch);
    }
    out << indent_ << "setParticleState(PARTICLE_STATE_DEAD);\n" << "}\n\n";
}

// For functions that do not receive the emitter state as a parameter. The three names are reserved
// first, so blocks cannot declare them again.
void EmitterExportWriter::writeEmitterStateLocals(std::ostream& out, const std::string& indexExpr)
{
    for (const char* name : {"pdiEmitterState", "pdiEmitterStateBasePtr", "pdiEmitterStatePtr"}) {
        localNames_.uniqueName(name);
    }
    out << indent_ << "EmitterStatePtr pdiEmitterState = calcEmitterStatePtr" << std::to_string(emitterIndex_) << "("
        << indexExpr << ");\n";
    writeEmitterStateLines(out);
}

void EmitterExportWriter::writeConstruction(std::ostream& out)
{
    beginSection(Section::Construction, out);
    out << "void " << constructionFunctionName_ << "(uint globalPartIndex, uint vertexIndex)\n{\n";
    localNames_.uniqueName("globalPartIndex");
    localNames_.uniqueName("vertexIndex");
    bool drawn = false;
    // Without an exportable construct block there is nothing to draw, and the function only
    // discards its vertices. That early exit has to close the section too.
    for (const BlockConstruct& construct : emitter().constructBlocks()) {
        drawn = drawn || construct.isExportable();
    }
    if (!drawn) {
        out << indent_ << "discardVertex();\n" << "}\n";
        endSection();
        return;
    }
    // calcEmitterStatePtr counts from the emitter's first particle, so the offset added by
    // globPartIndex() is taken off again: 305 - 300 = 5.
    writeEmitterStateLocals(out, "globalPartIndex - " + uintLiteral(ownInstancing().firstParticle));
    localNames_.uniqueName("position");
    // Relies on the first attribute being the position, three floats wide; putting another
    // attribute ahead of it would break drawing.
    out << indent_ << "vec3 position = dataVec3(_pdiPtr + " << uintLiteral(attributes_.front()->offset) << ");\n";
    writeGeneratorOutputs();
    writeChain(compiler_->constructChain().operations());
    out << "}\n";
    endSection();
}

} // namespace Plm::GPU33
