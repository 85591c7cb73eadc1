/*
 * Reads or measures the style tail of a constructor record and supplies the default loops that run
 * prepare and buildMesh over an instance's particles. Both loops enter each particle's slot before
 * the per-particle call and leave in-place evaluation once at the end. The style table lives in
 * the allocator and is shared by pointer.
 */
#include "particle_system/constructor.h"

#include "particle_system/emitter_inst.h"

#include "particle_system/block_allocator.h"

#include "serializer/loader.h"

namespace Ps {

Constructor::Styles Constructor::readStyles(Sl::Loader& loader, BlockAllocator& allocator)
{
    Styles styles;
    uint8_t mesh = 0;
    uint8_t style = 0;
    uint16_t count = 0;
    loader.readUInt8(&mesh);
    loader.readUInt8(&style);
    loader.readUInt16(&count);
    auto* table = allocator.allocateTable<uint32_t>(count);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t value = 0;
        loader.readUInt16(&value);
        // Stored styles are 16 bits wide and are widened here, which is why measureStyles sizes
        // the table with 32-bit entries.
        table[i] = value;
    }
    styles.meshIndex = mesh;
    styles.renderStyle = style;
    styles.materialStyles = table;
    styles.materialStyleCount = count;
    return styles;
}

// Must consume exactly the fields that readStyles reads, in the same order.
uint32_t Constructor::measureStyles(Sl::Loader& loader)
{
    loader.skipUInt8();
    loader.skipUInt8();
    uint16_t count = 0;
    loader.readUInt16(&count);
    for (uint16_t i = 0; i < count; ++i) {
        loader.skipUInt16();
    }
    return tableSize(count, sizeof(uint32_t));
}

Constructor::Constructor(const Styles& styles, uint32_t emitterDataSize, uint32_t particleDataSize,
    BlockAllocator& allocator)
    : Operation(emitterDataSize, particleDataSize, 0, allocator)
    , meshIndex_(styles.meshIndex)
    , renderStyle_(styles.renderStyle)
    , materialStyles_(styles.materialStyles)
    , materialStyleCount_(styles.materialStyleCount)
{
}

bool Constructor::needsPreparePass() const
{
    return false;
}

void Constructor::prepare(EmitterInst&, const glm::mat3&) {}

void Constructor::prepareAll(EmitterInst& inst, const glm::mat3& camera)
{
    inst.forEachAlive([&](uint32_t s) {
        inst.enterInPlace(s);
        prepare(inst, camera);
    });
    inst.leaveInPlace();
}

void Constructor::buildMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const TextureTransform& transform)
{
    const EmitterInst::OrderEntry* order = inst.order();
    for (uint32_t i = 0; i < inst.aliveCount(); ++i) {
        // The order array decides which slot comes next, so geometry is appended in sorted order,
        // not slot order.
        inst.enterInPlace(order[i].slot);
        buildMesh(inst, mesh, camera, transform);
    }
    inst.leaveInPlace();
}

void Constructor::setMaterialStyles(const uint32_t* styles, uint32_t count)
{
    // Keeps the pointer without copying, so the table must outlive its use here and hold count
    // entries.
    materialStyles_ = styles;
    materialStyleCount_ = count;
}

} // namespace Ps
