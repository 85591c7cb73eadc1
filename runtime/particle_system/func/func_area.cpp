/*
 * Loads a painted mask and gives each emitter a random point from it. create reads the coverage
 * bytes, turns them into running sums in the block and hands these to an AreaMask; measure counts
 * the same tables in advance. At run time the linked selector chooses the cell and two random
 * numbers place the point inside it.
 */
#include "particle_system/func/func_area.h"

#include "particle_system/emitter_build_context.h"
#include "particle_system/func/func_support.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <cstddef>

namespace Ps {

namespace {

// The size of the stored mask; a mask without cells is refused.
void readMaskSize(Sl::Loader& loader, uint16_t& columns, uint16_t& rows)
{
    loader.readUInt16(&columns);
    loader.readUInt16(&rows);
    if (columns == 0 || rows == 0) {
        throw Sl::CorruptedDataException();
    }
}

// The running sums take 8-byte entries; one spare granule lets the table start 8-byte aligned.
uint32_t cumulativeTableSize(uint32_t cellCount)
{
    return addSizes(tableSize(cellCount, sizeof(uint64_t)), allocationGranularity);
}

} // namespace

// The output descriptor holds the offset of Data::output, so it reads the point straight from the
// emitter's record.
FuncArea::FuncArea(InputDesc<float>* selector, const AreaMask& mask, BlockAllocator& allocator)
    : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
    , selector_(selector)
    , mask_(mask)
    , output_(this, offsetof(Data, output))
{
    addOutput(&output_);
}

FuncArea* FuncArea::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<float>* selector = context.readConnection<float>(loader);
    int32_t x = 0, y = 0;
    loader.readInt32(&x);
    loader.readInt32(&y);
    uint16_t width = 0, height = 0;
    loader.readUInt16(&width);
    loader.readUInt16(&height);
    uint16_t columns = 0, rows = 0;
    readMaskSize(loader, columns, rows);
    // Widened before multiplying: 65535 x 65535 does not fit an int but does fit a uint32_t.
    const uint32_t cellCount = uint32_t{columns} * rows;
    auto* coverage = allocator.allocateTable<uint8_t>(cellCount);
    // The blob must match the table exactly, since it is read straight into it.
    if (loader.readBlobSize() != cellCount) {
        throw Sl::CorruptedDataException();
    }
    loader.readBlobData(coverage);
    auto* spaced = static_cast<uint8_t*>(allocator.allocate(cumulativeTableSize(cellCount)));
    // Moves a block that is only 4-byte aligned up to a multiple of 8: a start at 20 becomes 24,
    // while 24 stays. The spare granule in cumulativeTableSize pays for the shift.
    auto* cumulative = reinterpret_cast<uint64_t*>(spaced + (reinterpret_cast<uintptr_t>(spaced) & 4));
    // Has to run before the mask is built, because the AreaMask constructor reads the last sum.
    // The coverage bytes are not used after this.
    AreaMask::accumulate(coverage, cellCount, cumulative);
    const AreaMask mask(glm::vec2(x, y), glm::vec2(width, height), columns, rows, cumulative);
    return allocator.construct<FuncArea>(selector, mask, allocator);
}

uint32_t FuncArea::measure(Sl::Loader& loader)
{
    EmitterBuildContext::skipConnection(loader);
    loader.skipInt32();
    loader.skipInt32();
    loader.skipUInt16();
    loader.skipUInt16();
    uint16_t columns = 0, rows = 0;
    readMaskSize(loader, columns, rows);
    const uint32_t cellCount = uint32_t{columns} * rows;
    loader.skipBlob();
    // Both tables are counted, the coverage bytes as well as the sums, because create takes both
    // from the block.
    const uint32_t tables = addSizes(tableSize(cellCount, 1), cumulativeTableSize(cellCount));
    return addSizes(tables, operationSize<FuncArea>(1));
}

void FuncArea::initEmitterData(EmitterInst& inst)
{
    // Stores the address, so evaluate reads the selector's current value each time.
    inst.emitterRecord<Data>(*this).selector = selector_->data(inst);
}

void FuncArea::evaluate(EmitterInst& inst, float)
{
    Data& data = inst.emitterRecord<Data>(*this);
    const uint32_t cell = mask_.pickCell(*data.selector);
    // Separate statements fix the order of the two draws; as call arguments their order would be
    // unspecified. The first goes down the cell's height, the second across its width.
    const float u1 = inst.random();
    const float u2 = inst.random();
    data.output = mask_.pointInCell(cell, u1, u2);
}

} // namespace Ps
