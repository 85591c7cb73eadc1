#include "exporters/cs/emitter_export_compiler_new.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"

namespace Plm::Cs {

EmitterExportCompilerNew::~EmitterExportCompilerNew() = default;

bool EmitterExportCompilerNew::compile()
{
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
    generator_->appendOperationsTo(operations_);

    const IdList<BlockParam>& params = source.paramBlocks();
    for (const BlockParam& param : params) {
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
    for (const BlockParam& param : params) {
        const BlockParamEmitter* attaching = param.asParamEmitter();
        if (!attaching || !checkParamEmitter(*attaching)) {
            continue;
        }
        const boost::optional<boost::uuids::uuid> attachedId = attachedEmitterId(*attaching);
        const Emitter* attached = attachedId ? effect.findEmitter(*attachedId) : nullptr;
        if (attached && systemCompiler().isEmitterCompiled(attached)) {
            param.compileInit(*init_, *initBurst_);
            param.compileUpdate(*update_);
            addAttachedEmitter({attaching, attached});
        }
    }

    for (BlockTerminator& terminator : source.terminatorBlocks()) {
        terminator.compileChain(*update_);
    }
    for (BlockConstruct& construct : source.constructBlocks()) {
        construct.compileChain(*update_);
    }
    init_->appendOperationsTo(operations_);
    initBurst_->appendOperationsTo(operations_);
    update_->appendOperationsTo(operations_);

    return !generators.empty() && !positioners.empty();
}

} // namespace Plm::Cs
