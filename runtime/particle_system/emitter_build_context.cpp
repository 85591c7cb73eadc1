/*
 * Resolves the indices an emitter description uses for operations, outputs and other emitters, and
 * measures the storage its constant inputs take. Operations are appended to a table that
 * setOperationTable must supply first, and lookups reach only those already added. The static
 * measuring functions walk the same serialized layout as the header's read templates, but return
 * sizes instead of building objects, so both sides must change together.
 */
#include "particle_system/emitter_build_context.h"

#include "particle_system/system_build_context.h"

namespace Ps {

EmitterBuildContext::EmitterBuildContext(SystemBuildContext* system)
    : system_(system)
{
}

const OperationRegistry& EmitterBuildContext::registry() const
{
    return *system_->registry;
}

Operation& EmitterBuildContext::operation(uint32_t index) const
{
    // Checked against created_, not capacity_, because later entries are still unset: with 2 of 5
    // added, index 2 throws.
    if (index >= created_) {
        throw Sl::CorruptedDataException();
    }
    return *operations_[index];
}

Connection& EmitterBuildContext::output(uint32_t operationIndex, uint32_t outputIndex) const
{
    Connection* connection = operation(operationIndex).output(outputIndex);
    if (connection == nullptr) {
        throw Sl::CorruptedDataException();
    }
    return *connection;
}

const Emitter& EmitterBuildContext::emitter(uint32_t index) const
{
    // Needs system_, so it must not be called after detach().
    if (index >= system_->loaded) {
        throw Sl::CorruptedDataException();
    }
    return *system_->emitters[index];
}

EmitterBuildContext& EmitterBuildContext::emitterContext(uint32_t index) const
{
    if (index >= system_->loaded) {
        throw Sl::CorruptedDataException();
    }
    return *system_->contexts[index];
}

uint32_t EmitterBuildContext::measureInput(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    bool external = false;
    loader.readBool(&external);
    if (external) {
        skipConnection(loader);
        // A linked input reuses an existing operation's output, so it takes no storage of its own.
        return 0;
    }
    return measureConstant(loader);
}

void EmitterBuildContext::skipConnection(Sl::Loader& loader)
{
    loader.skipGroup();
}

EnumValueType EmitterBuildContext::readConstantType(Sl::Loader& loader)
{
    uint8_t code = 0;
    loader.readUInt8(&code);
    return code <= 3 ? static_cast<EnumValueType>(code) : EnumValueType::Vec3;
}

uint32_t EmitterBuildContext::measureConstant(Sl::Loader& loader)
{
    const EnumValueType type = readConstantType(loader);
    // The type code alone decides the size, so the value is passed over unread.
    loader.skipGroup();
    switch (type) {
    case EnumValueType::Float:
        return FuncDistrib<float>::objectSize();
    case EnumValueType::Vec2:
        return FuncDistrib<glm::vec2>::objectSize();
    case EnumValueType::Quat:
        return FuncDistrib<glm::quat>::objectSize();
    default:
        return FuncDistrib<glm::vec3>::objectSize();
    }
}

void EmitterBuildContext::setOperationTable(Operation** operations, uint32_t count)
{
    // The array stays the caller's; only the pointer is kept.
    operations_ = operations;
    capacity_ = count;
    created_ = 0;
}

void EmitterBuildContext::addOperation(Operation* operation)
{
    if (created_ >= capacity_) {
        throw Sl::CorruptedDataException();
    }
    // Insertion order fixes the index that later links use.
    operations_[created_++] = operation;
}

} // namespace Ps
