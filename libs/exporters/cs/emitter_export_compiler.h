#pragma once

#include "exporters/cs/emitter_export_compiler_new.h"
#include "exporters/cs/format_version.h"

namespace Plm::Cs {

// The C# targets' answers on top of their emitter compile: strip constructors are refused, an
// expression block passes only when its formula also converts to C# of its output type, and
// version 1.0 refuses the approximate and even-periodic generators, recording an error of the
// kind's code and the block as invalid each time it is asked. Attached emitters and areas keep
// the framework's answers; every other kind is accepted.
template <FormatVersion Version>
class BasicEmitterExportCompiler : public EmitterExportCompilerNew {
public:
    using EmitterExportCompilerNew::EmitterExportCompilerNew;
    ~BasicEmitterExportCompiler() override;

    bool checkGenApproxManual(const BlockGenApproxManual& block) override;
    bool checkGenEvenPeriodic(const BlockGenEvenPeriodic& block) override;
    bool checkGenApproxDistance(const BlockGenApproxDistance& block) override;
    bool checkGenApproxRate(const BlockGenApproxRate& block) override;
    bool checkConstructStrip(const BlockConstructStrip& block) override;
    // The block's own compile first; then the formula over the block's inputs and "dt" (float)
    // must convert to C# of the block's output type.
    bool checkFuncExpression(const BlockFuncExpression& block) override;

private:
    // Version 1.0 records the refusal of a generator kind; version 1.1 takes every generator.
    bool checkGenerator(CSharpGeneratorCode code, const Block& block);
};

extern template class BasicEmitterExportCompiler<FormatVersion::V1_0>;
extern template class BasicEmitterExportCompiler<FormatVersion::V1_1>;

namespace V1_0 {
using EmitterExportCompiler = BasicEmitterExportCompiler<FormatVersion::V1_0>;
} // namespace V1_0

namespace V1_1 {
using EmitterExportCompiler = BasicEmitterExportCompiler<FormatVersion::V1_1>;
} // namespace V1_1

} // namespace Plm::Cs
