/*
 * Loads a path as segments of sampled points, has a direction table built for each, and evaluates
 * position and direction together for one float parameter. create fills the segment tables in the
 * allocator, the operation then only reads them, and initEmitterData has to bind the parameter's
 * pointer before evaluate uses it. measure repeats the same walk over the record and adds up the
 * same tables.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"
#include "particle_system/func/path_segment.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <cstddef>
#include <cstdint>

namespace Ps {

// The point on a sampled path at a parameter in [0, 1] and the direction of travel there.
template <typename T>
class FuncPath final : public Operation {
public:
    // The index terms cancel for vec2, which gets 52.
    static constexpr uint8_t operationTypeId() { return 52 + valueTypeIndex<T>() - valueTypeIndex<glm::vec2>(); }

    struct Data {
        const float* input;
        T position;
        T direction;
    };

    FuncPath(InputDesc<float>* input, const PathSegment<T>* segments, uint32_t segmentCount, float length,
        BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 2, allocator)
        , input_(input)
        , segments_(segments)
        , segmentCount_(segmentCount)
        , length_(length)
        , position_(this, offsetof(Data, position))
        , direction_(this, offsetof(Data, direction))
    {
        addOutput(&position_);
        addOutput(&direction_);
    }

    // Record: link "input"; uint32 "num_seg"; per segment float "seg_norm_start", float
    // "seg_norm_end", uint32 "num_values" and that many points; float "length". A segment
    // without points is refused with Sl::CorruptedDataException.
    static FuncPath* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        InputDesc<float>* input = context.readConnection<float>(loader);
        uint32_t segmentCount = 0;
        loader.readUInt32(&segmentCount);
        PathSegment<T>* segments = allocator.allocateTable<PathSegment<T>>(segmentCount);
        for (uint32_t s = 0; s < segmentCount; ++s) {
            PathSegment<T>& segment = segments[s];
            loader.readFloat(&segment.normStart);
            loader.readFloat(&segment.normEnd);
            loader.readUInt32(&segment.pointCount);
            // The count has to be checked before the two allocations, which add 1 to it.
            checkPointCount(segment.pointCount);
            // Both tables have one entry more than the record has points: 4 points give 5 entries
            // each. The loop below fills only the first 4, so the last entry of points is not
            // loaded from the record.
            segment.points = allocator.allocateTable<T>(segment.pointCount + 1);
            segment.directions = allocator.allocateTable<T>(segment.pointCount + 1);
            for (uint32_t p = 0; p < segment.pointCount; ++p) {
                loadValue(loader, segment.points[p]);
            }
            // Works from the loaded points, so it has to come after the loop.
            buildPathDirections(segment);
        }
        float length = 0.0f;
        loader.readFloat(&length);
        return allocator.construct<FuncPath>(input, segments, segmentCount, length, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        EmitterBuildContext::skipConnection(loader);
        uint32_t segmentCount = 0;
        loader.readUInt32(&segmentCount);
        uint32_t size = tableSize(segmentCount, sizeof(PathSegment<T>));
        for (uint32_t s = 0; s < segmentCount; ++s) {
            loader.skipFloat();
            loader.skipFloat();
            uint32_t pointCount = 0;
            loader.readUInt32(&pointCount);
            checkPointCount(pointCount);
            for (uint32_t p = 0; p < pointCount; ++p) {
                skipValue<T>(loader);
            }
            // The count is widened to 64 bits before 1 is added. The table counts twice, once for
            // points and once for directions: 4 vec2 points make 5 x 8 = 40 bytes of entries per
            // table.
            const uint32_t table = tableSize(uint64_t{pointCount} + 1, sizeof(T));
            size = addSizes(addSizes(size, table), table);
        }
        loader.skipFloat();
        return addSizes(size, operationSize<FuncPath>(2));
    }

    void initEmitterData(EmitterInst& inst) override { inst.emitterRecord<Data>(*this).input = input_->data(inst); }
    void evaluate(EmitterInst& inst, float) override
    {
        Data& data = inst.emitterRecord<Data>(*this);
        // One call fills both outputs, so position and direction belong to the same parameter
        // value.
        evaluatePath(segments_, segmentCount_, *data.input, data.position, data.direction);
    }

    uint32_t segmentCount() const { return segmentCount_; }
    const PathSegment<T>& segment(uint32_t s) const { return segments_[s]; }
    // The path's length as stored; evaluation does not use it.
    float length() const { return length_; }

private:
    static void checkPointCount(uint32_t pointCount)
    {
        // UINT32_MAX is refused because adding 1 to it in 32 bits wraps to 0: create would ask for
        // empty tables and then load points into them.
        if (pointCount == 0 || pointCount == UINT32_MAX) {
            throw Sl::CorruptedDataException();
        }
    }

    InputDesc<float>* input_;
    const PathSegment<T>* segments_;
    uint32_t segmentCount_;
    float length_;
    StaticOutputDesc<T, Data> position_;
    StaticOutputDesc<T, Data> direction_;
};

template <typename T>
using FuncPathFactory = OperationFactoryTyped<FuncPath<T>>;

} // namespace Ps
