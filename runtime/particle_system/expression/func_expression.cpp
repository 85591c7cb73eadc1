/*
 * Loads a compiled expression from a description and runs it as an operation. measure walks the
 * record first to add up the block memory, and create then reads the same fields and allocates the
 * same pieces, so the two must change together. initEmitterData stores the addresses of the linked
 * values in the emitter's record. evaluate copies those values and the step time into the shared
 * program, runs it and copies the result back into the record, where the output descriptor finds
 * it.
 */
#include "particle_system/expression/func_expression.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/expression/expression_program.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstring>
#include <vector>

namespace Ps {

namespace {

// Per-emitter record: one value pointer per linked input, then the output value. The record is
// only 4-byte aligned, so the pointers are copied byte-wise.
constexpr uint32_t InputPointerSize = sizeof(const void*);

uint32_t outputOffset(uint32_t numInputs)
{
    // With 8-byte pointers and two inputs the output starts at byte 16; a vec3 result then makes
    // the record 28 bytes before rounding.
    return InputPointerSize * numInputs;
}

// Every OwnOutputDesc has the same size, so measure need not know the result type.
constexpr uint32_t OutputDescSize = sizeof(FuncExpression::OwnOutputDesc<float>);
// makeOutput allocates OutputDescSize bytes for each result type, so a descriptor of another size
// would not match its storage.
static_assert(sizeof(FuncExpression::OwnOutputDesc<glm::vec2>) == OutputDescSize);
static_assert(sizeof(FuncExpression::OwnOutputDesc<glm::vec3>) == OutputDescSize);
static_assert(sizeof(FuncExpression::OwnOutputDesc<glm::quat>) == OutputDescSize);

Connection* readTypedConnection(const EmitterBuildContext& context, Sl::Loader& loader, ExpressionValueType type)
{
    // The default covers Vec3 and unknown types, in line with expressionValueSize.
    switch (type) {
    case ExpressionValueType::Float:
        return context.readConnection<float>(loader);
    case ExpressionValueType::Vec2:
        return context.readConnection<glm::vec2>(loader);
    case ExpressionValueType::Quat:
        return context.readConnection<glm::quat>(loader);
    default:
        return context.readConnection<glm::vec3>(loader);
    }
}

template <typename T>
Connection* makeOutput(const FuncExpression* operation, uint32_t offset, BlockAllocator& allocator)
{
    void* at = allocator.allocate(OutputDescSize);
    return new (at) FuncExpression::OwnOutputDesc<T>(operation, offset);
}

} // namespace

// The program must already be prepared, because its result type decides the size of the emitter
// record.
FuncExpression::FuncExpression(Connection** inputs, uint32_t numInputs, ExpressionProgram* program,
    BlockAllocator& allocator)
    : Operation(roundUpToGranularity(outputOffset(numInputs) + expressionValueSize(program->resultType())), 0, 1,
        allocator)
    , inputs_(inputs)
    , numInputs_(numInputs)
    , program_(program)
    , resultSize_(expressionValueSize(program->resultType()))
{
}

FuncExpression* FuncExpression::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    uint32_t codeSize = 0;
    loader.readUInt32(&codeSize);
    // The length is stored twice, and the two must agree before the blob is read into a buffer of
    // codeSize bytes.
    if (loader.readBlobSize() != codeSize) {
        throw Sl::CorruptedDataException();
    }
    auto* code = static_cast<uint8_t*>(allocator.allocate(codeSize));
    loader.readBlobData(code);
    // Has to precede expressionDataSize and prepare, which take the header and instructions as
    // they are.
    if (!expressionCodeWellFormed(code, codeSize)) {
        throw Sl::CorruptedDataException();
    }

    // The working memory is what the program needs: a larger stored size would only take room
    // nothing uses, a smaller one is damage.
    uint32_t poolSize = 0;
    loader.readUInt32(&poolSize);
    const uint32_t needed = expressionDataSize(code);
    if (needed > poolSize) {
        throw Sl::CorruptedDataException();
    }
    void* workingMemory = allocator.allocate(needed);
    auto* program = allocator.construct<ExpressionProgram>();
    program->prepare(workingMemory, code);

    // The program's last input is the step time; the others are linked, in order.
    uint32_t numInputs = 0;
    loader.readUInt32(&numInputs);
    // A program with three inputs needs two stored links, and its input 2 must be a float because
    // evaluate copies dt into it.
    if (program->numInputs() != numInputs + 1
        || program->inputType(numInputs) != ExpressionValueType::Float) {
        throw Sl::CorruptedDataException();
    }
    Connection** inputs = allocator.allocateTable<Connection*>(numInputs);
    for (uint32_t i = 0; i < numInputs; ++i) {
        // The record does not store the link types; they come from the program, which is why it is
        // prepared before the links are read.
        inputs[i] = readTypedConnection(context, loader, program->inputType(i));
    }

    // The constructor is private, so allocator.construct cannot call it; the object is built in
    // place here instead.
    void* at = allocator.allocate(sizeof(FuncExpression));
    auto* operation = new (at) FuncExpression(inputs, numInputs, program, allocator);
    const uint32_t offset = outputOffset(numInputs);
    switch (program->resultType()) {
    case ExpressionValueType::Float:
        operation->addOutput(makeOutput<float>(operation, offset, allocator));
        break;
    case ExpressionValueType::Vec2:
        operation->addOutput(makeOutput<glm::vec2>(operation, offset, allocator));
        break;
    case ExpressionValueType::Quat:
        operation->addOutput(makeOutput<glm::quat>(operation, offset, allocator));
        break;
    default:
        operation->addOutput(makeOutput<glm::vec3>(operation, offset, allocator));
        break;
    }
    return operation;
}

// Must consume exactly the fields create reads, and count each of its allocations with the same
// rounding.
uint32_t FuncExpression::measure(Sl::Loader& loader)
{
    uint32_t codeSize = 0;
    loader.readUInt32(&codeSize);
    if (loader.readBlobSize() != codeSize) {
        throw Sl::CorruptedDataException();
    }
    // A temporary copy is enough here: the code is needed only to check it and to learn its
    // working memory size.
    std::vector<uint8_t> code(codeSize);
    loader.readBlobData(code.data());
    if (!expressionCodeWellFormed(code.data(), codeSize)) {
        throw Sl::CorruptedDataException();
    }
    // The stored working memory size is skipped because create allocates what the program needs,
    // not what is stored.
    loader.skipUInt32();
    uint32_t numInputs = 0;
    loader.readUInt32(&numInputs);
    for (uint32_t i = 0; i < numInputs; ++i) {
        EmitterBuildContext::skipConnection(loader);
    }
    uint32_t size = addSizes(roundUpToGranularity(codeSize), roundUpToGranularity(expressionDataSize(code.data())));
    size = addSizes(size, tableSize(numInputs, sizeof(Connection*)));
    size = addSizes(size, roundUpToGranularity(sizeof(ExpressionProgram)));
    size = addSizes(size, roundUpToGranularity(sizeof(FuncExpression)));
    size = addSizes(size, outputsSize(1));
    return addSizes(size, roundUpToGranularity(OutputDescSize));
}

void FuncExpression::initEmitterData(EmitterInst& inst)
{
    uint8_t* data = inst.emitterData(*this);
    for (uint32_t i = 0; i < numInputs_; ++i) {
        // Only the address is kept, so later changes of the linked value are seen by evaluate; the
        // value itself must stay where it is.
        const void* value = inputs_[i]->value(inst);
        std::memcpy(data + InputPointerSize * i, &value, InputPointerSize);
    }
}

void FuncExpression::evaluate(EmitterInst& inst, float dt)
{
    uint8_t* data = inst.emitterData(*this);
    for (uint32_t i = 0; i < numInputs_; ++i) {
        const void* value;
        std::memcpy(&value, data + InputPointerSize * i, InputPointerSize);
        program_->setInput(i, value, expressionValueSize(program_->inputType(i)));
    }
    // The step time takes the slot after the linked inputs, at index numInputs_.
    program_->setInput(numInputs_, &dt, sizeof(dt));
    program_->run();
    // The result lies in working memory shared by all instances, so it is copied out before
    // another evaluation overwrites it.
    std::memcpy(data + outputOffset(numInputs_), program_->result(), resultSize_);
}

} // namespace Ps
