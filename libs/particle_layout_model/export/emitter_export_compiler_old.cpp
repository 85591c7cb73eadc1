#include "particle_layout_model/export/emitter_export_compiler_old.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/system_export_compiler.h"

namespace Plm {

void EmitterExportCompilerOld::compile()
{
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
    for (uint32_t i = 0; i < globs.size(); ++i) {
        globs.get(i).compileAsGlobal(*globals_);
    }
    globals_->appendOperationsTo(operations_);

    const IdList<BlockGenerator>& generators = source.generatorBlocks();
    for (uint32_t i = 0; i < generators.size(); ++i) {
        generators.get(i).compileChainRoot(*generator_);
    }
    generator_->appendOperationsTo(operations_);

    const IdList<BlockParam>& params = source.paramBlocks();
    for (uint32_t i = 0; i < params.size(); ++i) {
        const BlockParam& param = params.get(i);
        if (!param.asParamEmitter()) {
            param.compileInit(*init_, *initBurst_);
            param.compileUpdate(*update_);
        }
    }

    const IdList<BlockPositioner>& positioners = source.positionerBlocks();
    if (!positioners.empty()) {
        positioners.get(0).compileInit(*init_, *initBurst_);
        positioners.get(0).compileUpdate(*update_);
    }

    const System& effect = systemCompiler().system();
    for (uint32_t i = 0; i < params.size(); ++i) {
        const BlockParamEmitter* attaching = params.get(i).asParamEmitter();
        if (!attaching || !checkParamEmitter(*attaching)) {
            continue;
        }
        const boost::optional<boost::uuids::uuid> attachedId = attachedEmitterId(*attaching);
        const Emitter* attached = attachedId ? effect.findEmitter(*attachedId) : nullptr;
        if (attached && systemCompiler().isEmitterCompiled(attached)) {
            params.get(i).compileInit(*init_, *initBurst_);
            params.get(i).compileUpdate(*update_);
            addAttachedEmitter({attaching, attached});
        }
    }
    init_->appendOperationsTo(operations_);
    initBurst_->appendOperationsTo(operations_);
    update_->appendOperationsTo(operations_);

    const IdList<BlockTerminator>& terminators = source.terminatorBlocks();
    for (uint32_t i = 0; i < terminators.size(); ++i) {
        terminators.get(i).compileChain(*terminator_);
    }
    terminator_->appendOperationsTo(operations_);

    const IdList<BlockConstruct>& constructs = source.constructBlocks();
    for (uint32_t i = 0; i < constructs.size(); ++i) {
        constructs.get(i).compileChain(*construct_);
    }
    construct_->appendOperationsTo(operations_);

    return !generators.empty() && !positioners.empty();
}

} // namespace Plm
