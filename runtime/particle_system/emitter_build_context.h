#pragma once

#include "particle_system/connection.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/operation.h"
#include "particle_system/value_type.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <cstdint>

namespace Ps {

class BlockAllocator;
class Constructor;
class Emitter;
class Generator;
class Terminator;
class OperationRegistry;
struct SystemBuildContext;

// Per-emitter loading context (kept in the system block): the operations created so far and the
// readers through which operation factories resolve their inputs. Every index read from the
// description is checked; a bad one throws Sl::CorruptedDataException.
class EmitterBuildContext {
public:
    explicit EmitterBuildContext(SystemBuildContext* system);

    // The system load in progress; null once the system is loaded.
    SystemBuildContext* system() const { return system_; }
    void detach() { system_ = nullptr; }
    const OperationRegistry& registry() const;

    // Operations created so far (those an operation being created may refer to).
    uint32_t operationCount() const { return created_; }
    Operation& operation(uint32_t index) const;
    // Operation `index`, which must be of class Op (or derived from it).
    template <typename Op>
    Op& operationOf(uint32_t index) const
    {
        auto* op = dynamic_cast<Op*>(&operation(index));
        if (op == nullptr) {
            throw Sl::CorruptedDataException();
        }
        return *op;
    }
    Connection& output(uint32_t operationIndex, uint32_t outputIndex) const;

    // An emitter loaded before this one, and its context.
    const Emitter& emitter(uint32_t index) const;
    EmitterBuildContext& emitterContext(uint32_t index) const;

    // Input reference: group {bool ext; a link group when ext, else a constant record}.
    template <typename T>
    InputDesc<T>* readInput(Sl::Loader& loader, BlockAllocator& allocator) const
    {
        Sl::LoaderGroup group(loader, 0);
        bool external = false;
        loader.readBool(&external);
        if (external) {
            return readConnection<T>(loader);
        }
        return readConstant<T>(loader, allocator);
    }
    // Link: group {uint8 operation index, uint8 output index}; the output must be of type T.
    template <typename T>
    InputDesc<T>* readConnection(Sl::Loader& loader) const
    {
        Sl::LoaderGroup group(loader, 0);
        uint8_t op = 0;
        uint8_t out = 0;
        loader.readUInt8(&op);
        loader.readUInt8(&out);
        auto* typed = dynamic_cast<InputDesc<T>*>(&output(op, out));
        if (typed == nullptr) {
            throw Sl::CorruptedDataException();
        }
        return typed;
    }
    // Constant record: uint8 type code, then a group holding the value; the code must be T's.
    template <typename T>
    FuncDistrib<T>* readConstant(Sl::Loader& loader, BlockAllocator& allocator) const
    {
        if (readConstantType(loader) != valueTypeOf<T>()) {
            throw Sl::CorruptedDataException();
        }
        T value{};
        {
            Sl::LoaderGroup group(loader, 0);
            loadValue(loader, value);
        }
        return FuncDistrib<T>::make(value, allocator);
    }

    static uint32_t measureInput(Sl::Loader& loader);
    static void skipConnection(Sl::Loader& loader);
    static uint32_t measureConstant(Sl::Loader& loader);

    // Filled by the emitter loader.
    void setOperationTable(Operation** operations, uint32_t count);
    void addOperation(Operation* operation);
    Generator* generator = nullptr;
    Terminator** terminators = nullptr;
    uint32_t terminatorCount = 0;
    Constructor* constructor = nullptr;

private:
    // Codes above 3 read as vec3.
    static EnumValueType readConstantType(Sl::Loader& loader);

    SystemBuildContext* system_;
    Operation** operations_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t created_ = 0;
};

} // namespace Ps
