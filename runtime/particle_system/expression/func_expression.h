#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
class ExpressionProgram;

// Runs a compiled expression over its linked inputs and the step time. Its single output has the
// program's result type. The program and its working memory are shared by every instance and
// particle of the loaded system, so evaluations must not overlap.
class FuncExpression final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 54; }

    // The output: a value in the operation's per-emitter record, behind the input pointers.
    template <typename T>
    class OwnOutputDesc final : public InputDesc<T> {
    public:
        OwnOutputDesc(const FuncExpression* operation, uint32_t offset)
            : operation_(operation)
            , offset_(offset)
        {
        }

        const T* data(EmitterInst& inst) const override
        {
            return reinterpret_cast<const T*>(inst.emitterData(*operation_) + offset_);
        }

    private:
        const FuncExpression* operation_;
        uint32_t offset_;
    };

    // Record: uint32 code size, the code blob, uint32 working-memory size, uint32 input count and
    // that many links. Throws Sl::CorruptedDataException when the code is not a usable program
    // for the record (damaged code, too little working memory, a different input count).
    static FuncExpression* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

    const ExpressionProgram& program() const { return *program_; }

private:
    FuncExpression(Connection** inputs, uint32_t numInputs, ExpressionProgram* program, BlockAllocator& allocator);

    Connection** inputs_;
    uint32_t numInputs_;
    ExpressionProgram* program_;
    uint32_t resultSize_;
};

using FuncExpressionFactory = OperationFactoryTyped<FuncExpression>;

} // namespace Ps
