/*
 * Turns one emitter's blocks into four operation chains and one flat operation list. compile()
 * starts from empty results on each call and runs the emitter check before write(), which compiles
 * block by block into the chains. The list is filled from the chains, so its order follows the
 * order of the append calls.
 */
#include "exporters/cs/emitter_export_compiler_new.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"

namespace Plm::Cs {

EmitterExportCompilerNew::~EmitterExportCompilerNew() = default;

bool EmitterExportCompilerNew::compile()
{
    // The builders belong to this object; a shared pointer kept in them would form a cycle and
    // keep the compiler alive.
    const std::weak_ptr<EmitterExportCompilerBase> self = shared_from_this();
    for (std::unique_ptr<ExportChainBuilder>* chain : {&generator_, &init_, &initBurst_, &update_}) {
        *chain = std::make_unique<ExportChainBuilder>(self);
    }
    operations_.clear();
    checkEmitter(emitter());
    const bool written = write();
    if (!written) {
        markFailed();
    }
    return written;
}

bool EmitterExportCompilerNew::write()
{
    const Emitter& source = emitter();

    for (BlockGlob& glob : source.globBlocks()) {
        glob.compileAsGlobal(*generator_);
    }
    const IdList<BlockGenerator>& generators = source.generatorBlocks();
    for (BlockGenerator& generator : generators) {
        // A generator kind the target refuses records itself through its check.
        if (generator.checkExport(*this)) {
            generator.compileChainRoot(*generator_);
        } else {
            generator_->markInvalid(generator);
        }
    }
    // Appended first, so an operation that a later chain also holds keeps its place among the
    // generator's.
    generator_->appendOperationsTo(operations_);

    compileParticleBlocks(*init_, *initBurst_, *update_);
    compileAttachedEmitters(*init_, *initBurst_, *update_);
    for (BlockTerminator& terminator : source.terminatorBlocks()) {
        terminator.compileChain(*update_);
    }
    for (BlockConstruct& construct : source.constructBlocks()) {
        construct.compileChain(*update_);
    }
    init_->appendOperationsTo(operations_);
    initBurst_->appendOperationsTo(operations_);
    update_->appendOperationsTo(operations_);

    // Judged last, so an emitter lacking either kind still leaves its chains and operations
    // filled.
    return !generators.empty() && !source.positionerBlocks().empty();
}

} // namespace Plm::Cs
