/*
 * Advances an incoming position and velocity by one time step, with force and target velocity each
 * summed over a variable number of inputs. create reads the record and keeps the input descriptors
 * in allocator tables; initEmitterData resolves them to value pointers for one emitter, and
 * evaluate reads through those pointers, so binding has to come first. measure follows the same
 * record without building anything and has to stay in step with create.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/func/force_integration.h"
#include "particle_system/func/func_support.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include "serializer/loader.h"

#include <cstddef>
#include <cstdint>

namespace Ps {

// Position and velocity under a sum of forces and a drag towards a sum of target velocities.
template <typename T>
class FuncForceMove final : public Operation {
public:
    // For vec2 the two index terms cancel and the id is 66; another type is offset by its distance
    // from vec2 in the value type order.
    static constexpr uint8_t operationTypeId() { return 66 + valueTypeIndex<T>() - valueTypeIndex<glm::vec2>(); }

    // Followed in the per-emitter data by forceCount pointers to the forces, then velocityCount
    // pointers to the target velocities.
    struct Data {
        const T* inPosition;
        const T* inVelocity;
        const float* drag;
        T position;
        T velocity;
    };

    FuncForceMove(InputDesc<T>* inPosition, InputDesc<T>* inVelocity, InputDesc<T>** forces, uint32_t forceCount,
        InputDesc<T>** velocities, uint32_t velocityCount, InputDesc<float>* drag, BlockAllocator& allocator)
        : Operation(recordSize(forceCount, velocityCount), 0, 2, allocator)
        , inPosition_(inPosition)
        , inVelocity_(inVelocity)
        , forces_(forces)
        , forceCount_(forceCount)
        , velocities_(velocities)
        , velocityCount_(velocityCount)
        , drag_(drag)
        , position_(this, offsetof(Data, position))
        , velocity_(this, offsetof(Data, velocity))
    {
        addOutput(&position_);
        addOutput(&velocity_);
    }

    // Record: link "in_position"; link "in_velocity"; uint8 "num_forces" and that many input
    // references "force"; uint8 "num_velocities" and that many input references "velocity";
    // input reference "drag".
    static FuncForceMove* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<T>* inPosition = context.readConnection<T>(loader);
        InputDesc<T>* inVelocity = context.readConnection<T>(loader);
        uint8_t forceCount = 0;
        loader.readUInt8(&forceCount);
        // The count is a uint8, so the table holds at most 255 pointers; a count of 0 leaves the
        // loop idle and the force sum in evaluate at zero.
        auto** forces = allocator.allocateTable<InputDesc<T>*>(forceCount);
        for (uint32_t i = 0; i < forceCount; ++i) {
            forces[i] = context.readInput<T>(loader, allocator);
        }
        uint8_t velocityCount = 0;
        loader.readUInt8(&velocityCount);
        auto** velocities = allocator.allocateTable<InputDesc<T>*>(velocityCount);
        for (uint32_t i = 0; i < velocityCount; ++i) {
            velocities[i] = context.readInput<T>(loader, allocator);
        }
        InputDesc<float>* drag = context.readInput<float>(loader, allocator);
        return allocator.construct<FuncForceMove>(
            inPosition, inVelocity, forces, forceCount, velocities, velocityCount, drag, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        EmitterBuildContext::skipConnection(loader);
        EmitterBuildContext::skipConnection(loader);
        uint32_t size = operationSize<FuncForceMove>(2);
        // The two passes cover the forces and then the target velocities, which are stored alike:
        // a count, then that many inputs.
        for (int table = 0; table < 2; ++table) {
            uint8_t count = 0;
            loader.readUInt8(&count);
            size = addSizes(size, tableSize(count, sizeof(InputDesc<T>*)));
            for (uint32_t i = 0; i < count; ++i) {
                size = addSizes(size, EmitterBuildContext::measureInput(loader));
            }
        }
        return addSizes(size, EmitterBuildContext::measureInput(loader));
    }

    void initEmitterData(EmitterInst& inst) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        data.inPosition = inPosition_->data(inst);
        data.inVelocity = inVelocity_->data(inst);
        const T** pointers = inputPointers(data);
        for (uint32_t i = 0; i < forceCount_; ++i) {
            pointers[i] = forces_[i]->data(inst);
        }
        for (uint32_t i = 0; i < velocityCount_; ++i) {
            // Target velocities follow the forces in one array: with 2 forces and 1 velocity,
            // slots 0 and 1 hold the forces and slot 2 the velocity.
            pointers[forceCount_ + i] = velocities_[i]->data(inst);
        }
        data.drag = drag_->data(inst);
    }
    void evaluate(EmitterInst& inst, float dt) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        const T** pointers = inputPointers(data);
        T force(0.0f);
        for (uint32_t i = 0; i < forceCount_; ++i) {
            force += *pointers[i];
        }
        T target(0.0f);
        for (uint32_t i = 0; i < velocityCount_; ++i) {
            target += *pointers[forceCount_ + i];
        }
        // The outputs are overwritten from the inputs before integrating, so each evaluation
        // starts from the linked values and not from what the last one left in the record.
        data.position = *data.inPosition;
        data.velocity = *data.inVelocity;
        integrateForceMove(data.position, data.velocity, force, target, *data.drag, dt);
    }

private:
    // Bytes of per-emitter data: the rounded Data plus one pointer per force and target velocity.
    // 2 forces and 1 velocity add 3 pointers, 24 bytes where a pointer takes 8.
    static uint32_t recordSize(uint32_t forceCount, uint32_t velocityCount)
    {
        return roundUpToGranularity(sizeof(Data)) + (forceCount + velocityCount) * sizeof(const T*);
    }
    // The offset has to use the same rounding as recordSize, or the pointers would overlap Data or
    // run past the end of the record.
    static const T** inputPointers(Data& data)
    {
        return reinterpret_cast<const T**>(reinterpret_cast<uint8_t*>(&data) + roundUpToGranularity(sizeof(Data)));
    }

    InputDesc<T>* inPosition_;
    InputDesc<T>* inVelocity_;
    InputDesc<T>** forces_;
    uint32_t forceCount_;
    InputDesc<T>** velocities_;
    uint32_t velocityCount_;
    InputDesc<float>* drag_;
    StaticOutputDesc<T, Data> position_;
    StaticOutputDesc<T, Data> velocity_;
};

template <typename T>
using FuncForceMoveFactory = OperationFactoryTyped<FuncForceMove<T>>;

} // namespace Ps
