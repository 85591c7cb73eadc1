/*
 * Decides where each word of an emitter's particle record and emitter state lies, and builds the
 * GLSL text that reads those words back. The constructor fixes the offsets while the compiled
 * operations add attributes and request state; a state value read later without its request gives
 * the missing-value name and a message. Between beginSection and endSection, the value getters
 * declare a local at first use and share it through valueCache_, while setOutputName and inputExpr
 * hand expressions from one block to the next. Reads that depend on a parent's or an attached
 * emitter's layout ask the builder for that emitter's writer, so that writer has to be laid out by
 * then.
 */
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/glsl_names.h"
#include "exporters/gpu33/writer/effect_source_builder.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/graph/block.h"

#include "utils/hash/hashed_string.h"

#include <fmt/format.h>

#include <algorithm>
#include <locale>
#include <optional>

namespace Plm::GPU33 {

namespace {

// The GLSL words for one read of emitter state, picked by component count: the local's type, the
// functions that read this step and the step before, and the blend, which is called with the
// previous value, the current value and "frameInterp" in that order.
struct StateRead {
    const char* type;
    const char* current;
    const char* previous;
    const char* blend;
};

// By component count, 1 to 4; a rotation (4) is blended on the sphere.
constexpr StateRead StateReads[] = {
    {"float", "dataFloat", "prevDataFloat", "mix"},
    {"vec2", "dataVec2", "prevDataVec2", "mix"},
    {"vec3", "dataVec3", "prevDataVec3", "mix"},
    {"vec4", "dataVec4", "prevDataVec4", "_Math_slerpq"},
};

// Serves only the missing-value messages, so the results are worded to follow "in". The return
// after the switch covers a value outside the listed sections.
const char* sectionName(Section section)
{
    switch (section) {
    case Section::Layout:
        return "the layout";
    case Section::Generate:
        return "the emitter's code";
    case Section::Init:
        return "a particle's start";
    case Section::Update:
        return "a particle's update";
    case Section::Construction:
        return "the render stage";
    }
    return "a section";
}

// Decides whether the constructor declares "Lifetime"; for other sortings lifetimeAttribute_ stays
// null unless an operation sets it.
bool sortsByAge(ParticlesSorting sorting)
{
    return sorting == ParticlesSorting::OlderFirst || sorting == ParticlesSorting::YoungerFirst;
}

// The name of the birth copy of an attribute, as the renderer derives it: "Birth_" and the name, a
// leading '_' of the name serving as the separator (GLSL reserves "__"). Other attribute names hold
// a '_' only in front of a leading digit or after "Att<slot>", so no copy takes the name of one.
std::string birthCopyName(const std::string& name)
{
    // "Position" gives "Birth_Position", and "_2Size" gives "Birth_2Size" rather than a name with
    // two underscores in a row.
    return name.starts_with('_') ? "Birth" + name : "Birth_" + name;
}

} // namespace

EmitterExportWriter::EmitterExportWriter(EffectSourceBuilder& builder, const EmitterExportCompiler& compiler,
                                         uint32_t emitterIndex)
    : builder_(&builder)
    , compiler_(&compiler)
    , emitterIndex_(emitterIndex)
{
    // Numbers in the side texts are written in the classic format.
    for (std::ostringstream* text : {&updateGlobalsText_, &wfdUpdateText_, &generateGlobalsText_}) {
        text->imbue(std::locale::classic());
    }
    // Set ahead of the operations, because reportsGenerationEnd() reads it and may be asked during
    // the layout pass.
    maxNumParticles_ = emitter().maxNumParticles();
    const Plm::SystemExportCompiler& systemCompiler = compiler.systemCompiler();
    for (const EmitterExportCompilerBase::AttachedEmitter& attached : compiler.attachedEmitters()) {
        // Kept in the compiler's order: attachedStateOffset(n) adds up the state sizes in this
        // same order.
        attachedEmitters_.push_back({systemCompiler.emitterIndex(attached.second), false});
    }
    // Takes the first word of the record for now; an operation can still shift it with
    // moveAttribute, so later code must ask the attribute for its offset.
    flagsAttribute_ = addAttribute(boost::none, "flags", 1, true, false);
    if (sortsByAge(emitter().effectiveSorting())) {
        lifetimeAttribute_ = addAttribute(boost::none, "Lifetime", 1, false, false);
    }

    // The operations run here with the section open but without a stream: out_ is still null, so
    // in this pass they may fill the side texts but must not use out().
    section_ = Section::Layout;
    sectionOpen_ = true;
    for (const ExportOperation& operation : compiler.operations()) {
        operation.first->writeExport(*this, operation.second);
    }
    sectionOpen_ = false;

    // The attached emitters of a particle born in a step start from its values at its init, in
    // that step: a copy of the record as init leaves it, the same words in the same order.
    if (!attachedEmitters_.empty()) {
        // Every original lies below this offset and every copy the same distance above its
        // original. With "flags" at word 0 and a three-word "Position" at 1, the copies start at 4
        // and 5, a shift of 4 for both. That constant shift is what previousStateRead adds to an
        // address, so no attribute may be moved or inserted once the copies exist. As "flags"
        // takes a word, the offset is never 0 here, which leaves 0 free to mean that there is no
        // copy.
        birthCopyOffset_ = particleDataSize_;
        // The originals are listed first because adding a copy appends to attributes_, which would
        // invalidate an iteration over it and would also visit the copies.
        std::vector<const ParticleAttribute*> originals;
        for (const std::unique_ptr<ParticleAttribute>& attribute : attributes_) {
            originals.push_back(attribute.get());
        }
        for (const ParticleAttribute* original : originals) {
            // Passed as child state, so that the copies do not count among the described
            // attributes.
            birthCopies_.emplace_back(original, addIdentifierAttribute(boost::none, birthCopyName(original->name),
                                                                       original->size, original->isUint, true));
        }
    }

    // The state layout has a fixed order, whatever the order of the requests.
    state_.size = 0;
    // Only requested values get room, and their placeholder offsets are replaced here. With
    // velocity and time requested but not the distance, velocity lies at 0, time at 3, and the
    // properties follow from 4.
    for (boost::optional<uint32_t>* offset : {&state_.velocityOffset, &state_.traveledDistOffset, &state_.timeOffset}) {
        if (*offset) {
            *offset = state_.size;
            // Velocity is a vec3 and takes three words; the distance and the time take one each.
            state_.size += offset == &state_.velocityOffset ? 3 : 1;
        }
    }
    for (auto& [id, prop] : state_.props) {
        prop.offset = state_.size;
        state_.size += prop.size;
    }

    updateFunctionName_ = fmt::format("emitter{0}Update", emitterIndex);
    constructionFunctionName_ = fmt::format("emitter{0}Construction", emitterIndex);
}

EmitterExportWriter::~EmitterExportWriter() = default;

const Emitter& EmitterExportWriter::emitter() const
{
    return compiler_->emitter();
}

// Finds only attributes declared with a key, so "flags", "Lifetime" and the birth copies are not
// reachable this way. The pointer stays valid when the record is reordered, since the attributes
// are held by unique_ptr.
const ParticleAttribute* EmitterExportWriter::attributeOfBlock(const boost::uuids::uuid& blockId) const
{
    const auto it = attributesByKey_.find(blockId);
    return it == attributesByKey_.end() ? nullptr : it->second;
}

ParticleAttribute* EmitterExportWriter::addAttribute(const boost::optional<boost::uuids::uuid>& key,
                                                     const std::string& name, uint32_t size, bool isUint,
                                                     bool isChildState)
{
    return addIdentifierAttribute(key, toGlslIdentifier(name), size, isUint, isChildState);
}

// Appends at the end of the record, at the offset equal to the size so far. The name may come back
// changed, so callers must use the one in the returned attribute.
ParticleAttribute* EmitterExportWriter::addIdentifierAttribute(const boost::optional<boost::uuids::uuid>& key,
                                                               const std::string& identifier, uint32_t size,
                                                               bool isUint, bool isChildState)
{
    // The count is used as the length of a leading run of attributes, so described ones have to
    // stand before those that hold child state.
    if (!isChildState) {
        ++describedAttributeCount_;
    }
    auto attribute = std::make_unique<ParticleAttribute>();
    attribute->name = attributeNames_.uniqueName(identifier);
    attribute->size = size;
    attribute->isUint = isUint;
    attribute->offset = particleDataSize_;
    ParticleAttribute* result = attribute.get();
    // Declaring a second attribute under the same key leaves the first in the record, but the
    // lookup then gives the second.
    if (key) {
        attributesByKey_[*key] = result;
    }
    attributes_.push_back(std::move(attribute));
    particleDataSize_ += size;
    return result;
}

// Puts the attribute in front of the one that stood at index to. Moving 0 to 2 in A, B, C first
// leaves B, C, lowers the target to 1 and gives B, A, C. An invalid from throws std::out_of_range
// before anything has changed.
void EmitterExportWriter::moveAttribute(size_t from, size_t to)
{
    std::unique_ptr<ParticleAttribute> moved = std::move(attributes_.at(from));
    attributes_.erase(attributes_.begin() + static_cast<std::ptrdiff_t>(from));
    // The removal shifted everything behind from down by one, the target included.
    if (from < to) {
        --to;
    }
    // A target past the end means the last place.
    to = std::min(to, attributes_.size());
    attributes_.insert(attributes_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    // Sizes do not change, so particleDataSize_ stays right; only the offsets have to be counted
    // again from 0.
    uint32_t offset = 0;
    for (const std::unique_ptr<ParticleAttribute>& attribute : attributes_) {
        attribute->offset = offset;
        offset += attribute->size;
    }
}

uint32_t EmitterExportWriter::flagsAttributeOffset() const
{
    return flagsAttribute_->offset;
}

// Only a standalone emitter passes the mark on to the builder.
void EmitterExportWriter::markEmitterStateUsed()
{
    state_.usesEmitterState = true;
    if (isStandalone()) {
        builder_->markWideEffectState();
    }
}

// The value stored is a mere placeholder that says "requested"; the constructor turns it into an
// offset when the operations are done. A request therefore belongs in the layout pass. The
// distance and the time work the same way.
void EmitterExportWriter::requestEmitterVelocity()
{
    if (!state_.velocityOffset) {
        state_.velocityOffset = 0xFFFFFFFF;
    }
}

void EmitterExportWriter::requestEmitterTraveledDist()
{
    if (!state_.traveledDistOffset) {
        state_.traveledDistOffset = 0xFFFFFFFF;
    }
}

void EmitterExportWriter::requestEmitterTime()
{
    if (!state_.timeOffset) {
        state_.timeOffset = 0xFFFFFFFF;
    }
}

// Searches the parameter blocks of every emitter in the system for one that names this emitter's
// id and fires on termination. Nothing is cached, so each call repeats the search; a standalone
// emitter skips it.
bool EmitterExportWriter::startedByCarrierEnd() const
{
    if (isStandalone()) {
        return false;
    }
    const Plm::SystemExportCompiler& system = builder_->compiler();
    for (uint32_t i = 0; i < system.numEmitters(); ++i) {
        const EmitterExportCompilerBase* compiler = system.emitterCompiler(i);
        if (!compiler) {
            continue;
        }
        for (const BlockParam& param : compiler->emitter().paramBlocks()) {
            const BlockParamEmitter* attaching = param.asParamEmitter();
            if (attaching && attaching->onTerminate() && attaching->emitterId() == emitter().id()) {
                return true;
            }
        }
    }
    return false;
}

bool EmitterExportWriter::reportsGenerationEnd() const
{
    return maxNumParticles_ != 0 && startedByCarrierEnd();
}

// Sums the state sizes of the attached emitters before the n-th: with a base of 10 and sizes 5 and
// 4, n = 0, 1 and 2 give 10, 15 and 19. An n beyond the count gives the end of the last one. The
// sizes come from the other emitters' writers and are final only once their constructors have
// returned.
uint32_t EmitterExportWriter::attachedStateOffset(uint32_t n) const
{
    uint32_t offset = attachedStateBase_;
    for (uint32_t k = 0; k < n && k < attachedEmitters_.size(); ++k) {
        offset += builder_->writer(attachedEmitters_[k].emitterIndex).state().size;
    }
    return offset;
}

bool EmitterExportWriter::isStandalone() const
{
    return emitter().isStandalone();
}

// Starts from the plain read of the step before and wraps it in up to two GLSL conditions, chosen
// from the instance paths of this emitter. The text may name "_parentNewborn" and "_parentEnded",
// so these must be in scope wherever it is used.
std::string EmitterExportWriter::previousStateRead(const char* previous, const char* current,
                                                   const std::string& address) const
{
    const std::string now = std::string(current) + "(" + address + ")";
    std::string before = std::string(previous) + "(" + address + ")";
    // The copy lies as far from each word in every parent; a chain with parents of other layouts
    // reads the step before.
    std::optional<uint32_t> shift;
    bool startsAtEnd = false;
    // One path that starts at its carrier's end is enough to add the outer condition; the GLSL
    // flag then decides for each instance.
    for (const InstancePath& path : ownInstancing().paths) {
        startsAtEnd = startsAtEnd || path.onTerminate;
        if (path.ancestors.empty()) {
            continue;
        }
        const uint32_t offset = builder_->writer(path.ancestors.back()).birthCopyOffset();
        // Once set to 0, the shift stays 0 for the remaining paths, since no other offset equals
        // it. Parents with copies at 12 and 12 give 12, while 12 and 20 give 0 and no newborn
        // case.
        if (offset == 0 || (shift && *shift != offset)) {
            shift = 0;
            continue;
        }
        shift = offset;
    }
    if (shift && *shift != 0) {
        // The copy is part of the current record, so it is read with the current function at the
        // shifted address.
        before = "(_parentNewborn ? " + std::string(current) + "(" + address + " + " + uintLiteral(*shift) + ") : "
                 + before + ")";
    }
    // Started by its carrier's end, it starts with a step of no length where the carrier ended.
    if (startsAtEnd) {
        // Wrapped last, so the end of the carrier is tested before its birth.
        before = "(_parentEnded ? " + now + " : " + before + ")";
    }
    return before;
}

// The local may get another name than the one asked for when that is taken in this section;
// callers must go on with the returned name.
std::string EmitterExportWriter::writeEmitterStateRead(const std::string& name, bool useBasePtr,
                                                       uint32_t componentCount, uint32_t offset, std::ostream& stream,
                                                       bool interpolate)
{
    const std::string local = localNames_.uniqueName(name);
    // A count of 0 reads as a float and one above 4 as a vec4, so the table is not overrun.
    const StateRead& read = StateReads[std::clamp<uint32_t>(componentCount, 1, 4) - 1];
    std::ostringstream addressText;
    addressText << (useBasePtr ? "pdiEmitterStateBasePtr" : "pdiEmitterStatePtr") << " + " << uintLiteral(offset);
    const std::string address = addressText.str();
    stream << indent_ << read.type << " " << local << " = ";
    // A blended read names "frameInterp", which the function being written must have in scope.
    if (interpolate) {
        stream << read.blend << "(\n"
               << indent_ << "\t" << previousStateRead(read.previous, read.current, address) << ", \n"
               << indent_ << "\t" << read.current << "(" << address << "),\n"
               << indent_ << "\tframeInterp);\n";
    } else {
        stream << read.current << "(" << address << ");\n";
    }
    return local;
}

// Runs make, which writes the declaration, only while the slot is empty; afterwards the name alone
// is returned. The slot does not record the interpolate choice, so the first request in a section
// settles it for the later ones.
template <typename Make>
std::string EmitterExportWriter::cachedValue(ValueSlot slot, Make make)
{
    // The reference holds while make fills other slots, as emitterFrameTraveledDistVar does: the
    // cache is a fixed array whose elements do not move.
    std::optional<std::string>& cached = valueCache_[static_cast<size_t>(slot)];
    if (!cached) {
        cached = make();
    }
    return *cached;
}

// Here components indexes the table directly, without the clamp of writeEmitterStateRead, so it
// has to be 1 to 4.
std::string EmitterExportWriter::emitterStateOffsetRead(const char* name, const boost::optional<uint32_t>& offset,
                                                        uint32_t components, std::ostream& stream, bool interpolate)
{
    if (!offset) {
        // Read without a request in the layout pass: nothing holds the value.
        const std::string local = localNames_.uniqueName(name);
        // Reads for example "the emitter's emitterTime is read in a particle's update but was
        // never asked for". The declaration below it still gives later statements a local to name.
        missingValues_.push_back(fmt::format("the emitter's {0} is read in {1} but was never asked for", name,
                                             sectionName(section_)));
        stream << indent_ << StateReads[components - 1].type << " " << local << " = " << MissingValue << ";\n";
        return local;
    }
    return writeEmitterStateRead(name, false, components, *offset, stream, interpolate);
}

// The position is in words 0 to 2 from the base pointer, a fixed place that needs no request in
// the layout pass.
std::string EmitterExportWriter::emitterPositionVar(std::ostream& stream, bool interpolate)
{
    return cachedValue(ValueSlot::EmitterPosition,
                       [&] { return writeEmitterStateRead("emitterPosition", true, 3, 0, stream, interpolate); });
}

std::string EmitterExportWriter::prevEmitterPositionVar(std::ostream& stream)
{
    return cachedValue(ValueSlot::PrevEmitterPosition, [&] {
        const std::string local = localNames_.uniqueName("prevEmitterPosition");
        stream << indent_ << "vec3 " << local << " = "
               << previousStateRead("prevDataVec3", "dataVec3", "pdiEmitterStateBasePtr + " + uintLiteral(0u))
               << "; \n";
        return local;
    });
}

// Both positions are fetched before this line is written, because their declarations must precede
// it in the GLSL. If the position was already declared in this section, its earlier choice of
// blending is the one measured here.
std::string EmitterExportWriter::emitterFrameTraveledDistVar(std::ostream& stream, bool interpolate)
{
    return cachedValue(ValueSlot::EmitterFrameTraveledDist, [&] {
        const std::string local = localNames_.uniqueName("emitterFrameTraveledDist");
        const std::string position = emitterPositionVar(stream, interpolate);
        const std::string previous = prevEmitterPositionVar(stream);
        stream << indent_ << "float " << local << " = _Math_length(" << position << " - " << previous << ");\n";
        return local;
    });
}

// Four words from the base pointer, directly behind the position: words 3 to 6.
std::string EmitterExportWriter::emitterRotationVar(std::ostream& stream, bool interpolate)
{
    return cachedValue(ValueSlot::EmitterRotation,
                       [&] { return writeEmitterStateRead("emitterRotation", true, 4, 3, stream, interpolate); });
}

std::string EmitterExportWriter::emitterVelocityVar(std::ostream& stream, bool)
{
    // The step's displacement over its time: one value for the whole step, as the runtime has
    // it, never blended with the step before by the particle's birth within it.
    return cachedValue(ValueSlot::EmitterVelocity, [&] {
        return emitterStateOffsetRead("emitterVelocity", state_.velocityOffset, 3, stream, false);
    });
}

std::string EmitterExportWriter::emitterTraveledDistVar(std::ostream& stream, bool)
{
    // The distance at the step's end, whatever the particle's birth within it: the runtime adds
    // the step's move before its generator shoots.
    return cachedValue(ValueSlot::EmitterTraveledDist, [&] {
        return emitterStateOffsetRead("emitterTraveledDist", state_.traveledDistOffset, 1, stream, false);
    });
}

std::string EmitterExportWriter::emitterTimeVar(std::ostream& stream, bool interpolate)
{
    return cachedValue(ValueSlot::EmitterTime, [&] {
        return emitterStateOffsetRead("emitterTime", state_.timeOffset, 1, stream, interpolate);
    });
}

// With a uniform of 2.0 and a step of 0.1, the update reads 1.9; a particle for which "_dt" is
// 0.03 reads 1.97 with interpolation.
std::string EmitterExportWriter::systemTimeVar(std::ostream& stream, bool interpolate)
{
    return cachedValue(ValueSlot::SystemTime, [&] {
        // The uniform is the time at the end of the step. The generator's inputs and the update
        // read the time the step starts at, as the CPU runtime's do; a particle born within the
        // step, its birth.
        if (!interpolate && section_ != Section::Update && section_ != Section::Generate) {
            // No local is declared in this case; the cache holds the name of the uniform itself.
            return std::string("uniSystemTime");
        }
        const std::string local = localNames_.uniqueName("systemTime");
        stream << indent_ << "float " << local << " = uniSystemTime - " << (interpolate ? "_dt" : "uniDt") << ";\n";
        return local;
    });
}

// Relies on the first attribute of the record being the position, a vec3. With "Position" in
// front, the line subtracts "_Position" from "vsoutPosition", so the new position has to be
// assigned before this is written.
std::string EmitterExportWriter::particleDisplaceVar(std::ostream& stream)
{
    return cachedValue(ValueSlot::ParticleDisplace, [&] {
        const std::string local = localNames_.uniqueName("particleDisplace");
        const std::string& position = attributes_.front()->name;
        stream << indent_ << "vec3 " << local << " = vsout" << position << " - _" << position << ";\n";
        return local;
    });
}

std::string EmitterExportWriter::particleTraveledDistVar(std::ostream& stream)
{
    return cachedValue(ValueSlot::ParticleTraveledDist, [&] {
        const std::string local = localNames_.uniqueName("particleTraveledDist");
        const std::string displace = particleDisplaceVar(stream);
        stream << indent_ << "float " << local << " = _Math_length(" << displace << ");\n";
        return local;
    });
}

void EmitterExportWriter::setOutputName(const Block& block, int32_t connectorKey, const std::string& expression)
{
    outputNames_.emplace(OutputKey{block.id(), connectorKey}, expression);
}

namespace {

// The link at the block's connector, or none.
boost::optional<Link> linkAt(const Emitter& emitter, const Block& block, int32_t connectorKey)
{
    const ConnectorRef ref = block.connectorRefByKey(connectorKey);
    // A nil block id is treated as no link, without a search.
    if (ref.blockId.is_nil()) {
        return boost::none;
    }
    const boost::optional<uint32_t> index = emitter.findLinkIndex(ref);
    if (!index) {
        return boost::none;
    }
    return emitter.linkAt(*index);
}

} // namespace

// Looks up what the linked source recorded in this section, so the source has to be written before
// its reader. A gap does not throw: it is added to missingValues_, which is mutable for this
// purpose, and writing goes on so that further gaps are collected too.
std::string EmitterExportWriter::inputExpr(const Block& block, int32_t connectorKey) const
{
    const boost::optional<Link> link = linkAt(emitter(), block, connectorKey);
    if (link) {
        // The key is the source block and its output index, which must be the connectorKey the
        // source gave to setOutputName.
        const auto it = outputNames_.find(OutputKey{link->output.blockId, link->output.connector.index});
        if (it != outputNames_.end()) {
            return it->second;
        }
    }
    const std::string reader = fmt::format("block {0} reads it in {1}", block.factoryName().text(), sectionName(section_));
    if (!link) {
        // Two kinds of gap are told apart: an input that nothing is linked to, and a link whose
        // source recorded no expression in this section.
        missingValues_.push_back(fmt::format("input {0} has no link, where {1}", connectorKey, reader));
    } else {
        const Block* source = emitter().findBlock(link->output.blockId);
        missingValues_.push_back(fmt::format("output {0} of block {1} has no value where {2}",
                                             link->output.connector.index,
                                             source ? source->factoryName().text() : std::string("(missing)"),
                                             reader));
    }
    return MissingValue;
}

bool EmitterExportWriter::isInputLinked(const Block& block, int32_t connectorKey) const
{
    return linkAt(emitter(), block, connectorKey).has_value();
}

// Keeps only a pointer to the stream, which must outlive the section. Nothing is cleared here;
// that is left to endSection, so each section has to be closed before the next one begins.
void EmitterExportWriter::beginSection(Section kind, std::ostream& stream)
{
    section_ = kind;
    out_ = &stream;
    sectionOpen_ = true;
    indent_.assign(1, '\t');
}

// The names and cached locals belong to the GLSL function just ended; if they stayed, the next
// function would use locals it never declares. The layout and missingValues_ are kept, so the
// messages gather over all sections.
void EmitterExportWriter::endSection()
{
    sectionOpen_ = false;
    out_ = nullptr;
    outputNames_.clear();
    localNames_.clear();
    valueCache_.fill(std::nullopt);
}

} // namespace Plm::GPU33
