/*
 * Decides whether one emitter can be exported to GLSL and, if so, lays its blocks out as ordered
 * operations. Creation runs everything: emitter checks, then block checks and notes, and the
 * chains are filled only while no error stands. Refusals are not thrown: they gather as errors and
 * invalid blocks, which a caller reads afterwards beside the operations. The check overrides share
 * one way of refusing a block, which keeps repeated questions about it from repeating the message.
 */
#include "exporters/gpu33/compile/emitter_export_compiler.h"

#include "exporters/expression/block_formula.h"
#include "exporters/gpu33/compile/formula_notes.h"
#include "exporters/gpu33/expression_converter.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/expression_type_conversion.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include "utils/hash/hashed_string.h"

#include <algorithm>
#include <vector>

namespace Plm::GPU33 {

namespace {

bool sortsByAge(ParticlesSorting sorting)
{
    return sorting == ParticlesSorting::OlderFirst || sorting == ParticlesSorting::YoungerFirst;
}

// A name that would end its field in the effect text's texture list (";") or its line.
bool splitsTextureList(const std::string& name)
{
    return name.find_first_of(";\r\n") != std::string::npos;
}

} // namespace

std::shared_ptr<EmitterExportCompilerBase> EmitterExportCompiler::create(Plm::SystemExportCompiler& systemCompiler,
                                                                         Emitter& emitter)
{
    // The constructor has to be public for make_shared, and the private key type keeps outside
    // code from calling it and skipping init.
    auto compiler = std::make_shared<EmitterExportCompiler>(PassKey{}, systemCompiler, emitter);
    compiler->init();
    return compiler;
}

EmitterExportCompiler::EmitterExportCompiler(PassKey, Plm::SystemExportCompiler& systemCompiler, Emitter& emitter)
    : EmitterExportCompilerBase(systemCompiler, emitter)
{
}

EmitterExportCompiler::~EmitterExportCompiler() = default;

void EmitterExportCompiler::init()
{
    // Needs an owning shared_ptr, so this cannot move into the constructor, where shared_from_this
    // throws. The chains are members of this object: handing them a shared_ptr instead of a weak
    // one could make the compiler own itself and never be freed.
    const std::weak_ptr<EmitterExportCompilerBase> self = shared_from_this();
    for (std::optional<ExportChainBuilder>* chain :
         {&generatorChain_, &initChain_, &initBurstChain_, &updateChain_, &constructChain_}) {
        chain->emplace(self);
    }

    const Emitter& source = emitter();
    // The returned value is dropped here, since the recorded errors decide below. Checking goes on
    // after a refusal, so one run reports as many problems as it can: an emitter with neither
    // generator nor positioner gets both messages.
    checkEmitter(source);
    if (source.generatorBlocks().empty()) {
        addError(makeExportError(ExportErrorKind::NoGenerator, Target, source.id()));
    }
    if (source.positionerBlocks().empty()) {
        addError(makeExportError(ExportErrorKind::NoPositioner, Target, source.id()));
    }
    for (const BlockGenerator& generator : source.generatorBlocks()) {
        generator.checkExport(*this);
    }
    // The constructor chain never asks the target; a constructor that would be drawn is checked
    // here, like the generators.
    for (const BlockConstruct& construct : source.constructBlocks()) {
        if (construct.isExportable()) {
            construct.checkExport(*this);
        }
    }
    noteDifferences(source);
    // Compiling can itself record refusals, through checkParamEmitter, so errors may still appear
    // after this test. Filled chains are therefore no proof of a clean emitter; read the errors
    // too.
    if (!hasErrors()) {
        compile();
    }
}

bool EmitterExportCompiler::compile()
{
    const Emitter& source = emitter();

    for (const BlockGenerator& generator : source.generatorBlocks()) {
        generator.compileChainRoot(*generatorChain_);
    }

    const IdList<BlockParam>& params = source.paramBlocks();
    for (const BlockParam& param : params) {
        // Blocks that attach emitters wait for the pass after the positioner, so their operations
        // are requested after those of the plain parameters and the position.
        if (!param.asParamEmitter()) {
            param.compileInit(*initChain_, *initBurstChain_);
            param.compileUpdate(*updateChain_);
        }
    }

    const IdList<BlockPositioner>& positioners = source.positionerBlocks();
    if (!positioners.empty()) {
        // Only the first positioner is compiled; further ones add nothing to the chains.
        const BlockPositioner& positioner = positioners.get(0);
        positioner.compileInit(*initChain_, *initBurstChain_);
        positioner.compileUpdate(*updateChain_);
    }

    const System& effect = systemCompiler().system();
    for (const BlockParam& param : params) {
        const BlockParamEmitter* attaching = param.asParamEmitter();
        if (!attaching || !checkParamEmitter(*attaching)) {
            continue;
        }
        const boost::optional<boost::uuids::uuid> attachedId = attaching->emitterId();
        const Emitter* attached = attachedId ? effect.findEmitter(*attachedId) : nullptr;
        // An attaching block with no id, an id the effect does not hold, or an emitter the system
        // compiler does not count as compiled is skipped without an error here. The result thus
        // depends on the attached emitter being compiled before its parent.
        if (attached && systemCompiler().isEmitterCompiled(attached)) {
            param.compileInit(*initChain_, *initBurstChain_);
            param.compileUpdate(*updateChain_);
            addAttachedEmitter({attaching, attached});
        }
    }

    // Terminators join the update chain last, behind the updates of parameters, positioner and
    // attached emitters.
    for (const BlockTerminator& terminator : source.terminatorBlocks()) {
        terminator.compileChain(*updateChain_);
    }
    for (const BlockConstruct& construct : source.constructBlocks()) {
        construct.compileChain(*constructChain_);
    }

    // The chains are independent: merging them at the end gives the order of merging each as it
    // is done.
    const std::initializer_list<const ExportChainBuilder*> chains = {&*generatorChain_, &*initChain_, &*initBurstChain_,
                                                                     &*updateChain_, &*constructChain_};
    // An upper bound, as an operation shared by chains is counted in each but kept once: chains of
    // 4 and 6 operations sharing 2 reserve 10 places and fill 8.
    size_t total = 0;
    for (const ExportChainBuilder* chain : chains) {
        total += chain->numOperations();
    }
    operations_.reserve(total);
    for (const ExportChainBuilder* chain : chains) {
        chain->appendOperationsTo(operations_);
    }
    return !source.generatorBlocks().empty() && !positioners.empty();
}

void EmitterExportCompiler::noteDifferences(const Emitter& emitter)
{
    for (const Block& block : emitter.allBlocks()) {
        std::vector<NoteCode> codes = kindNotes(block.factoryName().text());
        if (const auto* expression = dynamic_cast<const BlockFuncExpression*>(&block)) {
            // Replaces the notes of the block's kind rather than adding to them: an expression is
            // judged by its own formula.
            codes = formulaNotes(expression->expression(), Expression::blockInputs(*expression));
        }
        for (const NoteCode code : codes) {
            addNote(makeNote(code, emitter.id(), block.id()));
        }
    }
}

void EmitterExportCompiler::refuseBlock(ValidationCode code, const Block& block)
{
    // The same block may be asked about more than once. Code, target and block together identify a
    // refusal, so one strip constructor refused twice leaves one error, while two strip
    // constructors leave two.
    const ExportError error = makeValidationError(code, emitter().id(), block.id());
    const bool recorded = std::any_of(errors().begin(), errors().end(), [&](const ExportError& e) {
        return e.target == error.target && e.code == error.code && e.blockId == error.blockId;
    });
    if (!recorded) {
        addError(error);
    }
    // Done even when the error was already recorded.
    addInvalidBlock(block);
}

bool EmitterExportCompiler::checkEmitter(const Emitter& emitter)
{
    // The conditions are tested independently, so an emitter can collect several errors: a
    // stand-alone one with attached emitters, a sorting override and unpropagated blending gets
    // two or more.
    bool result = true;
    if (emitter.sortingOverride()) {
        addEmitterError(makeValidationError(ValidationCode::SortingOverride, emitter.id()));
        result = false;
    }
    // The next two rules concern only a stand-alone emitter that has attaching blocks. Age sorting
    // is refused only when the system sorts per emitter; under another system sorting the same
    // emitter passes.
    const bool attaches = emitter.isStandalone() && !emitter.paramEmitterBlocks().empty();
    if (attaches && systemCompiler().system().sorting() == SystemSorting::PerEmitter
        && sortsByAge(emitter.effectiveSorting())) {
        addEmitterError(makeValidationError(ValidationCode::AgeSortingWithAttached, emitter.id()));
        result = false;
    }
    if (attaches && !emitter.propagateBlendingToAttached()) {
        addEmitterError(makeValidationError(ValidationCode::BlendingPropagation, emitter.id()));
        result = false;
    }
    return result;
}

bool EmitterExportCompiler::checkParamEmitter(const BlockParamEmitter& block)
{
    // The common check goes first, and where it refuses, no draw order error is added.
    if (!EmitterExportCompilerBase::checkParamEmitter(block)) {
        return false;
    }
    if (block.drawOrder() != BlockParamEmitter::EnumDrawOrder::BeforeParent) {
        return true;
    }
    refuseBlock(ValidationCode::DrawOrder, block);
    return false;
}

bool EmitterExportCompiler::checkGlobNumParticles(const BlockGlobNumParticles& block)
{
    // Refused whatever the block's settings, as are both generator kinds and the strip constructor
    // below.
    refuseBlock(ValidationCode::ParticleCount, block);
    return false;
}

bool EmitterExportCompiler::checkGenDistance(const BlockGenDistance& block)
{
    refuseBlock(ValidationCode::GeneratorType, block);
    return false;
}

bool EmitterExportCompiler::checkGenPeriodic(const BlockGenPeriodic& block)
{
    refuseBlock(ValidationCode::GeneratorType, block);
    return false;
}

bool EmitterExportCompiler::checkConstructStrip(const BlockConstructStrip& block)
{
    refuseBlock(ValidationCode::ConstructorType, block);
    return false;
}

bool EmitterExportCompiler::checkConstructQuads(const BlockConstructQuads& block)
{
    // A texture named "smoke;fire.png" is refused, while an empty name holds no separator and
    // passes.
    if (!splitsTextureList(block.texture())) {
        return true;
    }
    refuseBlock(ValidationCode::TextureName, block);
    return false;
}

bool EmitterExportCompiler::checkFuncExpression(const BlockFuncExpression& block)
{
    if (!EmitterExportCompilerBase::checkFuncExpression(block)) {
        return false;
    }
    // Conversion alone is not enough: a formula that yields a three-component vector in a block
    // whose output is declared as two components converts, yet the answer is false.
    const auto converted = ExpressionConverter::convert(block.expression(), Expression::blockInputs(block));
    return converted && exprTypeToConnectorType(converted->first) == block.outputType();
}

} // namespace Plm::GPU33
