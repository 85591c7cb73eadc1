/*
 * Loads a sampled curve from a record into tables of a block allocator, and separately works out
 * how many bytes those tables take. Both functions walk the same fields in the same order, so a
 * change to one needs the same change in the other, or the size no longer matches what the load
 * allocates.
 */
#include "particle_system/func/func_curves.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

namespace Ps {

void readSampledCurve(Sl::Loader& loader, BlockAllocator& allocator, SampledCurve& curve)
{
    Sl::LoaderGroup group(loader, 0);
    loader.readFloat(&curve.timeStart);
    loader.readFloat(&curve.timeEnd);
    loader.readBool(&curve.leftLooped);
    loader.readBool(&curve.rightLooped);
    loader.readUInt32(&curve.rowCount);
    SampleRow* rows = allocator.allocateTable<SampleRow>(curve.rowCount);
    for (uint32_t r = 0; r < curve.rowCount; ++r) {
        Sl::LoaderGroup rowGroup(loader, 0);
        SampleRow& row = rows[r];
        loader.readFloat(&row.start);
        loader.readFloat(&row.end);
        loader.readUInt32(&row.valueCount);
        if (row.valueCount == 0) {
            throw Sl::CorruptedDataException();
        }
        float* values = allocator.allocateTable<float>(row.valueCount);
        for (uint32_t v = 0; v < row.valueCount; ++v) {
            loader.readFloat(&values[v]);
        }
        row.values = values;
    }
    curve.rows = rows;
}

uint32_t measureSampledCurve(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    loader.skipFloat();
    loader.skipFloat();
    loader.skipBool();
    loader.skipBool();
    uint32_t rowCount = 0;
    loader.readUInt32(&rowCount);
    // With 2 rows of 3 and 5 values the sum is one table of 2 SampleRow entries, then float tables
    // of 3 and 5 entries; the SampledCurve itself is left to the caller.
    uint32_t size = tableSize(rowCount, sizeof(SampleRow));
    for (uint32_t r = 0; r < rowCount; ++r) {
        Sl::LoaderGroup rowGroup(loader, 0);
        loader.skipFloat();
        loader.skipFloat();
        uint32_t valueCount = 0;
        loader.readUInt32(&valueCount);
        if (valueCount == 0) {
            throw Sl::CorruptedDataException();
        }
        for (uint32_t v = 0; v < valueCount; ++v) {
            loader.skipFloat();
        }
        size = addSizes(size, tableSize(valueCount, sizeof(float)));
    }
    return size;
}

} // namespace Ps
