/*
 * Lays out a mesh in one buffer: attribute table, vertices, indices. The size functions and the
 * constructor share one stride, so a block of requiredSize bytes holds what constructAt places in
 * it. Vertex and index contents stay unwritten here.
 */
#include "particle_system/mesh.h"

#include "particle_system/block_allocator.h"

#include <cstring>

namespace Ps {

uint32_t Mesh::stride(const Layout& layout)
{
    uint32_t floats = layout.positionComponents + (layout.colour ? 1 : 0);
    for (uint32_t i = 0; i < layout.attributeCount; ++i) {
        floats += layout.attributeSizes[i];
    }
    // Three position components, a colour, an extra and one attribute of 2 floats give 4 * 6 + 12
    // = 36 bytes.
    return 4 * floats + (layout.extra ? 12 : 0);
}

uint64_t Mesh::layoutSize(const Layout& layout)
{
    return static_cast<uint64_t>(layout.vertexCapacity) * stride(layout)
        + 4ull * layout.indexCapacity + 4ull * layout.attributeCount;
}

uint64_t Mesh::requiredSize(const Layout& layout)
{
    return roundUpToGranularity64(layoutSize(layout)) + roundUpToGranularity(sizeof(Mesh));
}

Mesh* Mesh::constructAt(void* at, const Layout& layout)
{
    uint8_t* buffer = static_cast<uint8_t*>(at) + roundUpToGranularity(sizeof(Mesh));
    return new (at) Mesh(buffer, layout);
}

Mesh::Mesh(void* buffer, const Layout& layout)
    : buffer_(static_cast<uint8_t*>(buffer))
    , size_(layoutSize(layout))
    , positionComponents_(layout.positionComponents)
    , extra_(layout.extra ? 1 : 0)
    , colour_(layout.colour ? 1 : 0)
    , attributes_(layout.attributeCount == 0 ? nullptr : buffer_)
    , attributeCount_(layout.attributeCount)
    , vertexCapacity_(layout.vertexCapacity)
    , stride_(stride(layout))
    , indexCapacity_(layout.indexCapacity)
{
    if (attributeCount_ != 0) {
        // Copies one byte per attribute, although the table reserves 4 each, which keeps the
        // vertices at a multiple of 4 from the buffer start.
        std::memcpy(attributes_, layout.attributeSizes, attributeCount_);
    }
    vertices_ = buffer_ + 4ull * attributeCount_;
    indices_ = reinterpret_cast<uint32_t*>(vertices_ + static_cast<uint64_t>(vertexCapacity_) * stride_);
}

} // namespace Ps
