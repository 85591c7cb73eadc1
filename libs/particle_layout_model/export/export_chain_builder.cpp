/*
 * Keeps the state of one operation chain while blocks compile themselves into it. An operation is
 * a block address with a key, and the chain, its used outputs and the stack of operations in
 * progress are plain vectors searched from the front, so insertion order is kept. Problems go
 * straight to the emitter compiler through a weak pointer and are dropped once it is gone.
 * Finished chains are merged by appendOperationsTo.
 */
#include "particle_layout_model/export/export_chain_builder.h"

#include "particle_layout_model/export/emitter_export_compiler_base.h"

#include <algorithm>

namespace Plm {

namespace {

bool contains(const std::vector<ExportOperation>& list, const ExportOperation& op)
{
    // Both halves of the pair count: key 0 and key 1 of the same block are two operations.
    return std::find(list.begin(), list.end(), op) != list.end();
}

void addUnique(std::vector<ExportOperation>& list, const ExportOperation& op)
{
    if (!contains(list, op)) {
        list.push_back(op);
    }
}

} // namespace

ExportChainBuilder::ExportChainBuilder(std::weak_ptr<EmitterExportCompilerBase> compiler)
    : compiler_(std::move(compiler))
{
}

EmitterExportCompilerBase* ExportChainBuilder::compiler() const
{
    // The temporary lock ends with this statement, so the raw pointer keeps nothing alive; it is
    // good only while another owner holds the compiler.
    return compiler_.lock().get();
}

void ExportChainBuilder::addOperation(const Block& block, unsigned int key)
{
    addUnique(operations_, {&block, key});
    // The two lists are tested separately: an operation already present as a root is not added to
    // the chain again, but still becomes a used output.
    addUnique(usedOutputs_, {&block, key});
}

void ExportChainBuilder::addRootOperation(const Block& block, unsigned int key)
{
    addUnique(operations_, {&block, key});
}

bool ExportChainBuilder::hasOperation(const Block& block, unsigned int key) const
{
    return contains(operations_, {&block, key});
}

void ExportChainBuilder::markInvalid(const Block& block)
{
    // The lock is held for the whole call, so the compiler cannot vanish between the test and the
    // use.
    if (const auto compiler = compiler_.lock()) {
        compiler->addInvalidBlock(block);
    }
}

void ExportChainBuilder::reportUnconnectedInput(const ConnectorRef& input)
{
    if (const auto compiler = compiler_.lock()) {
        compiler->addUnconnectedInput(input);
    }
}

void ExportChainBuilder::reportCircularLink(const Link& link)
{
    if (const auto compiler = compiler_.lock()) {
        compiler->addCircularLink(link);
    }
}

void ExportChainBuilder::pushVisiting(const Block& block, unsigned int key)
{
    visiting_.emplace_back(&block, key);
}

void ExportChainBuilder::popVisiting(const Block& block, unsigned int key)
{
    const auto it = std::find(visiting_.begin(), visiting_.end(), ExportOperation{&block, key});
    // An operation that is not on the stack is ignored. With A, B, A on the stack, popping A
    // leaves B, A.
    if (it != visiting_.end()) {
        visiting_.erase(it);
    }
}

bool ExportChainBuilder::isVisiting(const Block& block, unsigned int key) const
{
    return contains(visiting_, {&block, key});
}

void ExportChainBuilder::clearVisiting()
{
    visiting_.clear();
}

void ExportChainBuilder::appendOperationsTo(std::vector<ExportOperation>& list) const
{
    for (const ExportOperation& op : operations_) {
        // A list X, Y and a chain Y, Z give X, Y, Z: what the list already holds keeps its earlier
        // place.
        addUnique(list, op);
    }
}

} // namespace Plm
