/*
 * Turns one emitter into seven operation chains and one merged operation list. compile sets up
 * fresh chain builders, asks the emitter-level check and then runs write, which lets the blocks of
 * each family add their operations to the family's chain and appends the chain to the merged list.
 * An operation that several chains share stands in that list once, at the place of the first chain
 * that has it, so the order of the steps in write fixes the order of the result.
 */
#include "particle_layout_model/export/emitter_export_compiler_old.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/emitter/emitter.h"

namespace Plm {

void EmitterExportCompilerOld::compile()
{
    // The builders are owned by this object, so they get a weak pointer; a shared one would form a
    // cycle and keep the compiler alive for good.
    const std::weak_ptr<EmitterExportCompilerBase> self = shared_from_this();
    for (std::unique_ptr<ExportChainBuilder>* chain :
         {&globals_, &generator_, &init_, &initBurst_, &update_, &terminator_, &construct_}) {
        *chain = std::make_unique<ExportChainBuilder>(self);
    }
    checkEmitter(emitter());
    if (!write()) {
        markFailed();
    }
}

bool EmitterExportCompilerOld::write()
{
    const Emitter& source = emitter();

    const IdList<BlockGlob>& globs = source.globBlocks();
    for (BlockGlob& glob : globs) {
        glob.compileAsGlobal(*globals_);
    }
    globals_->appendOperationsTo(operations_);

    const IdList<BlockGenerator>& generators = source.generatorBlocks();
    for (BlockGenerator& generator : generators) {
        generator.compileChainRoot(*generator_);
    }
    generator_->appendOperationsTo(operations_);

    compileParticleBlocks(*init_, *initBurst_, *update_);
    // Runs after the particle blocks, so operations first added by attached emitters follow theirs
    // in the same three chains.
    compileAttachedEmitters(*init_, *initBurst_, *update_);
    init_->appendOperationsTo(operations_);
    initBurst_->appendOperationsTo(operations_);
    update_->appendOperationsTo(operations_);

    const IdList<BlockTerminator>& terminators = source.terminatorBlocks();
    for (BlockTerminator& terminator : terminators) {
        terminator.compileChain(*terminator_);
    }
    terminator_->appendOperationsTo(operations_);

    const IdList<BlockConstruct>& constructs = source.constructBlocks();
    for (BlockConstruct& construct : constructs) {
        construct.compileChain(*construct_);
    }
    construct_->appendOperationsTo(operations_);

    // Tested only after every chain has been compiled, so problems in the other blocks are
    // recorded even when the generator or positioner is absent.
    return !generators.empty() && !source.positionerBlocks().empty();
}

} // namespace Plm
