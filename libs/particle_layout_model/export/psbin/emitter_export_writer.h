#pragma once

#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/graph/block.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace Sl {
class Saver;
}

namespace Plm {
class BlockConstruct;
class EmitterExportCompilerOld;
class ExportChainBuilder;
class SystemExportCompiler;
template <typename T>
class BlockGlobParamTyped;
template <typename T>
class BlockParamUserTyped;
} // namespace Plm

namespace Plm::PSBin {

// Writes one compiled emitter of the binary effect description: its operation records in the
// compile's order, its chains, its own values and its attached emitters. A record declares which
// of its block's output connectors it serves (addOutput) before later records refer to them.
//
// What the description cannot hold (a count or index beyond its field, a reference that no
// earlier operation serves) is written as 0 and makes failed() true; the emitter compiler's trial
// write refuses such an emitter, so a real write never meets it.
class EmitterExportWriter final : public EmitterExportWriterBase {
public:
    struct Operation {
        const Block* block = nullptr;
        unsigned int key = 0;
        // Block output connector key -> output index of this operation.
        std::map<unsigned int, unsigned int> outputs;
    };

    EmitterExportWriter(const SystemExportCompiler& systemWriter, const EmitterExportCompilerOld& compiler,
                        Sl::Saver& saver);

    // Writes the emitter description.
    void write();
    bool failed() const { return failed_; }
    const std::vector<Operation>& operations() const { return operations_; }

    void writeKind(size_t slot, const Block& block, unsigned int key) override;
    // The record of a block of the kind, one for every kind of the list.
    template <typename Kind>
    void writeBlock(const Kind& block, unsigned int key);

    // Declares that the current operation serves the block's output connector under the output
    // index; an earlier declaration of the key stays.
    void addOutput(int32_t connectorKey, unsigned int outputIndex);
    // Position of the first operation of the block with the key, or the number of operations.
    unsigned int operationIndex(const Block& block, unsigned int key) const;
    // Group name {[bool "ext" = true; group name] {u8 "oper"; u8 "output"}} for the first
    // operation of the source block that serves the connector.
    void writeOutputRef(const Block& source, int32_t connectorKey, const char* name, bool external);
    // The reference to what feeds the block's input connector.
    void writeLinkedInput(const Block& block, const char* name, int32_t inputKey);
    // An input record: a reference to what feeds the connector when external, else the constant
    // (T: float, glm::vec2, glm::vec3, glm::quat).
    template <typename T>
    void writeInput(const Block& block, const char* name, bool external, const T& value, int32_t inputKey);
    // The chain's operations; the generator chain also runs the steps that scale linked rates.
    void writeChain(const ExportChainBuilder& chain, bool withRateScales = false);

    // u8 "factory" and the record's group are written around every record by write(); a record
    // calls this first to name its runtime operation type.
    void beginRecord(uint8_t typeId);
    // The emitter being written and its compiled form.
    const EmitterExportCompilerOld& compiler() const { return *compiler_; }
    const SystemExportCompiler& systemWriter() const { return *systemWriter_; }
    Sl::Saver& saver() const { return *saver_; }
    // A record this writer cannot write: the emitter is refused.
    void markFailed() { failed_ = true; }

private:
    template <typename T>
    void writeParamUser(const BlockParamUserTyped<T>& block);
    template <typename T>
    void writeGlobParam(const BlockGlobParamTyped<T>& block);
    uint8_t toUInt8(unsigned int value);
    // u8 "vis_mesh_index", u8 "rend_style_index", u16 "num_propagated_rsi" and the "prop_rsi"
    // list of a constructor.
    void writeStyles(const BlockConstruct& block);
    // An input record that refers to the output of an earlier step of the same 3D transform block.
    void writeStepInput(const Block& block, const char* name, int32_t stepOutputKey);
    void writeGlobal(uint8_t typeId);
    void writeFixedSwitch(const char* name, bool enabled, float value);
    void writeFixedSwitch(const char* name, bool enabled, uint32_t value);

    const SystemExportCompiler* systemWriter_;
    const EmitterExportCompilerOld* compiler_;
    Sl::Saver* saver_;
    std::vector<Operation> operations_;
    Operation* current_ = nullptr;
    bool recordOpen_ = false;
    bool failed_ = false;
};

} // namespace Plm::PSBin
