/*
 * Compiles an emitter into operation chains through the base compiler, then checks that the result
 * fits the binary description. The operation count is tested first, then the length of each chain,
 * and last the emitter is written once into a saver of its own. Each stage ends the compile at its
 * first problem, so these checks add at most one error.
 */
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/emitter_export_writer.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "serializer/saver_bin_flex.h"

#include <limits>

namespace Plm::PSBin {

namespace {

// A count of 255 passes and 256 does not, since counts are written as one byte.
constexpr size_t MaxCount = std::numeric_limits<uint8_t>::max();

const char* message(ExportCode code)
{
    switch (code) {
    case ExportCode::TooManyOperations:
        return "Too many operations (>255). Remove blocks or split the emitter.";
    case ExportCode::ChainTooLong:
        return "An operation chain is too long (>255 steps). Remove blocks or split the emitter.";
    case ExportCode::UnresolvedReference:
        return "A block refers to a value that is not exported. Reconnect or remove the block.";
    }
    return "";
}

} // namespace

const char* const EmitterExportCompiler::Target = "Preview";

EmitterExportCompiler::EmitterExportCompiler(SystemExportWriter& systemWriter, Emitter& emitter)
    : EmitterExportCompilerOld(systemWriter, emitter)
    , systemWriter_(&systemWriter)
{
}

EmitterExportCompiler::~EmitterExportCompiler() = default;

ExportError EmitterExportCompiler::error(ExportCode code, const boost::uuids::uuid& emitterId)
{
    ExportError result;
    result.code = static_cast<int32_t>(code);
    result.target = Target;
    result.message = std::string(Target) + ": " + message(code);
    result.emitterId = emitterId;
    return result;
}

bool EmitterExportCompiler::checkParamEmitter(const BlockParamEmitter& block)
{
    return EmitterExportCompilerOld::checkParamEmitter(block);
}

void EmitterExportCompiler::compile()
{
    EmitterExportCompilerOld::compile();
    if (hasErrors()) {
        return;
    }
    if (operations().size() > MaxCount) {
        addEmitterError(error(ExportCode::TooManyOperations, emitter().id()));
        return;
    }
    for (const ExportChainBuilder* chain : {&generatorChain(), &initChain(), &initBurstChain(), &updateChain(),
                                            &terminatorChain(), &constructChain()}) {
        // The rate steps that the writer adds to the generator chain are not counted here: 255
        // steps plus one such step pass this test and fail in the trial write.
        if (chain->numUsedOutputs() > MaxCount) {
            addEmitterError(error(ExportCode::ChainTooLong, emitter().id()));
            return;
        }
    }
    // What fits the counts may still hold an index or reference the description cannot carry.
    Sl::SaverBinFlex trial(Sl::EnumByteOrder::Host, true);
    EmitterExportWriter writer(*systemWriter_, *this, trial);
    // The bytes are dropped; what counts is whether the writer met a problem, and each kind of
    // problem is reported under the same code.
    writer.write();
    if (writer.failed()) {
        addEmitterError(error(ExportCode::UnresolvedReference, emitter().id()));
    }
}

} // namespace Plm::PSBin
