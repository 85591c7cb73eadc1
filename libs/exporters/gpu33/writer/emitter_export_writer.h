#pragma once

#include "exporters/gpu33/name_scope.h"
#include "exporters/gpu33/writer/emitter_layout.h"

#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include <boost/any.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Plm {
class Emitter;
} // namespace Plm

namespace Plm::GPU33 {

class EffectSourceBuilder;
class EmitterExportCompiler;
struct EmitterInstancing;
struct InstancePath;
template <typename T>
struct PropOrInput;

// Turns one compiled emitter into its GLSL: the visitor that the emitter's blocks write themselves
// into, one writeBlock per block kind. The constructor runs the layout pass, in which every
// compiled operation declares what the emitter stores (particle attributes, emitter state, side
// texts, per-block data); afterwards each GLSL function of the emitter is written as a section
// (beginSection, the operations of its chain, endSection), in which the blocks write statements
// and pass their outputs on by name. Made and owned by the effect source builder.
class EmitterExportWriter final : public EmitterExportWriterBase, private boost::noncopyable {
public:
    // What a missing value reads as: no GLSL declares it, so the shader fails with its name.
    static constexpr const char* MissingValue = "_export_error";

    // Lays the emitter out: the "flags" attribute, "Lifetime" for the age sortings, then every
    // compiled operation in order, then the emitter state offsets.
    EmitterExportWriter(EffectSourceBuilder& builder, const EmitterExportCompiler& compiler, uint32_t emitterIndex);
    ~EmitterExportWriter() override;

    EffectSourceBuilder& builder() const { return *builder_; }
    const EmitterExportCompiler& compiler() const { return *compiler_; }
    const Emitter& emitter() const;
    uint32_t emitterIndex() const { return emitterIndex_; }

    // The section being written, and the indent of its statements.
    Section section() const { return section_; }
    bool isSectionOpen() const { return sectionOpen_; }
    const std::string& indent() const { return indent_; }

    // The layout, final once the constructor returns.
    uint32_t maxNumParticles() const { return maxNumParticles_; }
    // Words per particle record: the sum of the attribute sizes.
    uint32_t particleDataSize() const { return particleDataSize_; }
    // The particle record in storage order.
    const std::vector<std::unique_ptr<ParticleAttribute>>& attributes() const { return attributes_; }
    // The attributes that the emitter's description lists (the first ones): those that hold no
    // state of an attached emitter.
    int32_t describedAttributeCount() const { return describedAttributeCount_; }
    // The attribute declared under the block's id, or null.
    const ParticleAttribute* attributeOfBlock(const boost::uuids::uuid& blockId) const;
    const ParticleAttribute* flagsAttribute() const { return flagsAttribute_; }
    const ParticleAttribute* lifetimeAttribute() const { return lifetimeAttribute_; }
    bool lifetimeWritten() const { return lifetimeWritten_; }
    // The "Rotation" attribute that the positioner declares when an attached emitter reads this
    // emitter's rotation, or null.
    const ParticleAttribute* rotationAttribute() const { return rotationAttribute_; }
    // The positioner declared "Position" itself, rather than taking a parameter's attribute.
    bool ownsPositionAttribute() const { return ownsPositionAttribute_; }
    const EmitterStateLayout& state() const { return state_; }
    const std::vector<AttachedEmitterRef>& attachedEmitters() const { return attachedEmitters_; }
    uint32_t attachedStateBase() const { return attachedStateBase_; }
    // Where the copy of the record as its init left it starts (a particle carrying emitters keeps
    // it for them in the step of its birth), or 0.
    uint32_t birthCopyOffset() const { return birthCopyOffset_; }
    uint32_t verticesPerParticle() const { return verticesPerParticle_; }
    // Side texts that the layout pass filled: the update shader's declarations and support
    // functions, the statements of "wfdUpdate()", the declarations before the generate function.
    std::string updateGlobalsText() const { return updateGlobalsText_.str(); }
    std::string wfdUpdateText() const { return wfdUpdateText_.str(); }
    std::string generateGlobalsText() const { return generateGlobalsText_.str(); }
    // "emitter<index>Update" and "emitter<index>Construction".
    const std::string& updateFunctionName() const { return updateFunctionName_; }
    const std::string& constructionFunctionName() const { return constructionFunctionName_; }

    // Particle data layout (layout pass). The name is made a unique GLSL identifier ("Position",
    // then "Positiona"); a key files the attribute under that block id.
    ParticleAttribute* addAttribute(const boost::optional<boost::uuids::uuid>& key, const std::string& name,
                                    uint32_t size, bool isUint, bool isChildState);
    // The same with a name that is an identifier already and is kept as it is, as the renderer
    // derives it (an attached emitter's property, a birth copy); made unique only on a clash.
    ParticleAttribute* addIdentifierAttribute(const boost::optional<boost::uuids::uuid>& key,
                                              const std::string& identifier, uint32_t size, bool isUint,
                                              bool isChildState);
    // Moves the attribute at index from to index to (read before the removal) and recomputes every
    // offset.
    void moveAttribute(size_t from, size_t to);
    uint32_t flagsAttributeOffset() const;

    // Emitter state layout (layout pass). A request engages the value once; its offset is valid
    // once the layout pass has ended.
    void markEmitterStateUsed();
    void requestEmitterVelocity();
    void requestEmitterTraveledDist();
    void requestEmitterTime();
    // Whether a particle's end starts this emitter (a parameter-emitter block "on_terminate").
    bool startedByCarrierEnd() const;
    // Whether its particle records tell the carrier that waits for them whether the generator has
    // ended (a flag bit the generate pass sets): an emitter a particle's end starts, with slots.
    bool reportsGenerationEnd() const;
    // Whether each slot keeps the state of the emitter's generator in its record, every slot of
    // an instance alike: every slot runs the generator, only the free ones shoot.
    bool keepsGenerationState() const { return generationStateAttribute_ != nullptr; }
    // Where, in this emitter's particle record, the state of its n-th attached emitter begins.
    uint32_t attachedStateOffset(uint32_t n) const;
    bool isStandalone() const;

    // Declares a local read of componentCount words at the offset from the emitter state
    // ("pdiEmitterStatePtr") or its base ("pdiEmitterStateBasePtr"), blended between the previous
    // and the current frame by "frameInterp" when asked; returns the local's name.
    std::string writeEmitterStateRead(const std::string& name, bool useBasePtr, uint32_t componentCount,
                                      uint32_t offset, std::ostream& stream, bool interpolate);
    // Emitter and system values, each declared at its first use in a section; later uses name the
    // same local whatever they ask.
    std::string emitterPositionVar(std::ostream& stream, bool interpolate);
    std::string prevEmitterPositionVar(std::ostream& stream);
    // A read of the emitter state of the step before; of a carrier born in this step, its values
    // at its init; of one whose end starts the emitter in this step, its values now.
    std::string previousStateRead(const char* previous, const char* current, const std::string& address) const;
    std::string emitterFrameTraveledDistVar(std::ostream& stream, bool interpolate);
    std::string emitterRotationVar(std::ostream& stream, bool interpolate);
    // The step's velocity, one value over the step: never blended, whatever is asked.
    std::string emitterVelocityVar(std::ostream& stream, bool interpolate);
    // The distance at the step's end: never blended, whatever is asked.
    std::string emitterTraveledDistVar(std::ostream& stream, bool interpolate);
    std::string emitterTimeVar(std::ostream& stream, bool interpolate);
    // "uniSystemTime" itself (the end of the step), in the update a local of the time the step
    // starts at, or with interpolation a local of the time at the particle's birth.
    std::string systemTimeVar(std::ostream& stream, bool interpolate);
    // The particle's displacement in this step (a vec3 local) and its length (a float local).
    std::string particleDisplaceVar(std::ostream& stream);
    std::string particleTraveledDistVar(std::ostream& stream);

    // Wiring within a section. The first expression recorded for an output stays.
    void setOutputName(const Block& block, int32_t connectorKey, const std::string& expression);
    // The expression of the output linked to the block's connector; "_export_error" when it has
    // no link or its source wrote nothing in this section (a GLSL error then names the gap).
    std::string inputExpr(const Block& block, int32_t connectorKey) const;
    bool isInputLinked(const Block& block, int32_t connectorKey) const;
    // Each read that inputExpr answered with the stand-in, described for a message: the output
    // (or the input without a link), the reading block and the section. writeEffectSource refuses
    // a text that holds the stand-in with them.
    const std::vector<std::string>& missingValues() const { return missingValues_; }

    // One GLSL function: its statements go to the stream, indented by one tab.
    void beginSection(Section kind, std::ostream& stream);
    // Forgets the section's outputs, locals and cached values.
    void endSection();

    // The block's private data of the layout pass. Throws boost::bad_any_cast when the block has
    // none or data of another type.
    template <typename T>
    T getBlockData(const boost::uuids::uuid& blockId) const
    {
        const auto it = blockData_.find(blockId);
        if (it == blockData_.end()) {
            throw boost::bad_any_cast();
        }
        return boost::any_cast<T>(it->second);
    }
    // Replaces the block's data.
    template <typename T>
    void setBlockData(const boost::uuids::uuid& blockId, T value)
    {
        blockData_[blockId] = std::move(value);
    }

    // The emitter's fields of the effect description line, each followed by ";".
    void writeDescription(std::ostream& out) const;
    // The GLSL functions of the emitter, in the order the effect text places them: the state
    // pointer of the shared vertex section; the update vertex shader's functions; the construction
    // function of the render vertex shader.
    void writeCalcEmitterStatePtr(std::ostream& out);
    void writeSetupTargetActivity(std::ostream& out);
    void writeParticleStateToGenerate(std::ostream& out);
    void writeParticleVariables(std::ostream& out) const;
    void writeGlobPartIndex(std::ostream& out);
    void writeInitRandomGenerator(std::ostream& out) const;
    void writeGenerate(std::ostream& out);
    void writeInit(std::ostream& out);
    void writeUpdate(std::ostream& out);
    void writeConstruction(std::ostream& out);

    // The return statement of the emitter's state pointer for one instance path: where the
    // parent's record (or the effect's block), this emitter's state and the parent's flags lie,
    // and the particle's index within its instance. `countText` is the capacity's literal,
    // `indexText` the path-local particle index.
    void writeCalcEmitterStatePtrBody(std::ostream& out, const std::string& countText, const InstancePath& path,
                                      const std::string& indexText);
    // The assignment of "globActivityIndex" for one instance path: each instance owns its cells,
    // which its particles use in turn.
    void writeGlobActivityIndex(std::ostream& out, const EmitterInstancing& instancing, const InstancePath& path,
                                const std::string& indexText);
    // The statements that declare the three axes (the normalized first axis, the second made
    // orthogonal to it, their normal) under the names given and the quaternion of the x, y and z
    // axes; swapped reverses the operands of both cross products.
    void writeAxesToQuat(std::ostream& out, const PropOrInput<glm::vec3>& firstAxis,
                         const PropOrInput<glm::vec3>& secondAxis, const std::string& resultName,
                         const std::string& xName, const std::string& yName, const std::string& zName,
                         const std::string& firstName, const std::string& secondName, const std::string& thirdName,
                         bool swapped);

private:
    // The section's output stream.
    std::ostream& out() const { return *out_; }
    EmitterInstancing& ownInstancing() const;
    // The body once per instance path with the path-local index expression: alone for one path,
    // else in an if chain on "index" that ends in a plain else.
    void writePathDispatch(std::ostream& out,
                           const std::function<void(const InstancePath&, const std::string&)>& body);
    // The operations of a chain, each written into the open section.
    void writeChain(const std::vector<ExportOperation>& operations);
    // The generator chain: its inputs with random numbers shared by the instance's slots, then the
    // generator.
    void writeGeneratorChain(std::ostream& out);
    void writeEmitterStateLines(std::ostream& out) const;
    // The generator is in no chain of the update and the render stage, whose particles read what
    // it kept after its last shot: its writer names those outputs in the open section.
    void writeGeneratorOutputs();
    void writeEmitterStateLocals(std::ostream& out, const std::string& indexExpr);
    void writeWfdUpdate(std::ostream& out);
    // A global block's output: what the layout pass asks for (none when null), and the value a
    // section reads.
    void writeGlobalValue(const Block& block, int32_t outputKey, void (EmitterExportWriter::*request)(),
                          std::string (EmitterExportWriter::*value)(std::ostream&, bool));
    void markUsesSystemTime();
    // "_" in the init section, "vsout" in the others: how a particle attribute is assigned.
    const char* attributePrefix() const;
    // Dead, or waiting for death while attached emitters may still have particles.
    const char* terminatedState() const;
    // The cached local of the slot, or the declaration written by make and then cached.
    template <typename Make>
    std::string cachedValue(ValueSlot slot, Make make);
    std::string emitterStateOffsetRead(const char* name, const boost::optional<uint32_t>& offset, uint32_t components,
                                       std::ostream& stream, bool interpolate);

    // Hands the block on to writeBlock for its kind (writer/kind_writers.cpp).
    void writeKind(size_t slot, const Block& block, unsigned int subStep) override;
    // The GLSL of a block of a kind: specialised for every kind of the list in the source of the
    // kind's family (func/formula_writers.cpp), declared where the dispatch reads the list
    // (writer/kind_writers.cpp).
    template <typename Kind>
    void writeBlock(const Kind& block, unsigned int subStep);
    // What a kind of several value types writes for every one of them, given the class template of
    // the kind: specialised beside the kind's writers (func/func_writers.cpp,
    // OfTypes<BlockFuncLerp>::write), whose writeBlock of each type calls it; a member, so that it
    // writes as the writer does.
    template <template <typename> class Kind>
    struct OfTypes;

    EffectSourceBuilder* builder_;
    const EmitterExportCompiler* compiler_;
    uint32_t emitterIndex_;
    bool sectionOpen_ = false;
    Section section_ = Section::Layout;
    std::ostream* out_ = nullptr;
    std::string indent_;
    std::ostringstream updateGlobalsText_;
    std::ostringstream wfdUpdateText_;
    std::ostringstream generateGlobalsText_;
    std::map<boost::uuids::uuid, boost::any> blockData_;
    NameScope globalNames_;
    NameScope localNames_;
    std::map<OutputKey, std::string> outputNames_;
    mutable std::vector<std::string> missingValues_;
    std::array<std::optional<std::string>, NumValueSlots> valueCache_;
    ParticleAttribute* flagsAttribute_ = nullptr;
    ParticleAttribute* lifetimeAttribute_ = nullptr;
    bool lifetimeWritten_ = false;
    // The words of keepsGenerationState(), all 0 before the generator's first step.
    const ParticleAttribute* generationStateAttribute_ = nullptr;
    // A generator draws its step's shots at random (layout pass): from the stream that every slot
    // of the instance draws alike.
    bool generatorDrawsShots_ = false;
    // Hidden attributes that start at zero with every particle (the path terminators' last
    // tested places).
    std::vector<const ParticleAttribute*> zeroedAtBirth_;
    std::vector<std::unique_ptr<ParticleAttribute>> attributes_;
    std::map<boost::uuids::uuid, ParticleAttribute*> attributesByKey_;
    int32_t describedAttributeCount_ = 0;
    NameScope attributeNames_;
    uint32_t particleDataSize_ = 0;
    uint32_t attachedStateBase_ = 0;
    uint32_t birthCopyOffset_ = 0;
    // Each attribute and its copy at birth.
    std::vector<std::pair<const ParticleAttribute*, const ParticleAttribute*>> birthCopies_;
    uint32_t maxNumParticles_ = 0;
    EmitterStateLayout state_;
    NameScope emitterPropNames_;
    ParticleAttribute* rotationAttribute_ = nullptr;
    bool ownsPositionAttribute_ = false;
    uint32_t verticesPerParticle_ = 0;
    std::string updateFunctionName_;
    std::string constructionFunctionName_;
    std::vector<AttachedEmitterRef> attachedEmitters_;
};

} // namespace Plm::GPU33
