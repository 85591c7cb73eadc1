#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace Plm {

class Block;
class EmitterExportCompilerBase;
struct ConnectorRef;
struct Link;

// One operation of a chain: a block and the key of the block's operation (0 for most kinds).
using ExportOperation = std::pair<const Block*, unsigned int>;

// The context of one operation chain of an emitter compile. Blocks walk upstream along links and
// add their operations after their inputs; the builder keeps the chain in that order, the stack
// of operations being compiled (for cycles) and passes problems to the emitter compiler.
class ExportChainBuilder {
public:
    explicit ExportChainBuilder(std::weak_ptr<EmitterExportCompilerBase> compiler);

    ExportChainBuilder(const ExportChainBuilder&) = delete;
    ExportChainBuilder& operator=(const ExportChainBuilder&) = delete;

    // The emitter compiler, or null once it is gone.
    EmitterExportCompilerBase* compiler() const;

    // Adds the operation to the chain and to its used outputs, each only once.
    void addOperation(const Block& block, unsigned int key);
    // Adds the operation to the chain only (a root of the chain), once.
    void addRootOperation(const Block& block, unsigned int key);
    bool hasOperation(const Block& block, unsigned int key) const;

    // Reports to the emitter compiler, when it still exists.
    void markInvalid(const Block& block);
    void reportUnconnectedInput(const ConnectorRef& input);
    void reportCircularLink(const Link& link);

    void pushVisiting(const Block& block, unsigned int key);
    // Removes the lowest entry equal to the operation.
    void popVisiting(const Block& block, unsigned int key);
    bool isVisiting(const Block& block, unsigned int key) const;
    void clearVisiting();

    // Appends to list, in chain order, each operation of the chain that list lacks.
    void appendOperationsTo(std::vector<ExportOperation>& list) const;

    const std::vector<ExportOperation>& operations() const { return operations_; }
    size_t numOperations() const { return operations_.size(); }
    const ExportOperation& operationAt(size_t index) const { return operations_[index]; }
    const std::vector<ExportOperation>& usedOutputs() const { return usedOutputs_; }
    size_t numUsedOutputs() const { return usedOutputs_.size(); }
    const ExportOperation& usedOutputAt(size_t index) const { return usedOutputs_[index]; }

private:
    std::weak_ptr<EmitterExportCompilerBase> compiler_;
    std::vector<ExportOperation> visiting_;
    std::vector<ExportOperation> operations_;
    std::vector<ExportOperation> usedOutputs_;
};

} // namespace Plm
