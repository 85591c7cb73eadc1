#pragma once

#include <cstdint>

namespace Ps {

// A vertex and index buffer that geometry constructors fill and renderers upload. A vertex holds
// the position, 12 extra bytes (a normal) when hasExtra, a 4-byte colour when hasColour, then the
// attributes in table order (each its size in floats). Indices are written once by the mesh
// factory; a build appends vertices and raises both counts, so the first indexCount indices
// always describe the triangles built so far.
class Mesh {
public:
    struct Layout {
        uint32_t vertexCapacity = 0;
        uint32_t positionComponents = 3;
        bool extra = false;
        bool colour = false;
        const uint8_t* attributeSizes = nullptr;
        uint32_t attributeCount = 0;
        uint32_t indexCapacity = 0;
    };

    // Bytes per vertex of the layout.
    static uint32_t stride(const Layout& layout);
    // Bytes of the buffer: the attribute table (4 per attribute), the vertices, the indices.
    static uint64_t layoutSize(const Layout& layout);
    // layoutSize and the header, each rounded up to the allocation granularity.
    static uint64_t requiredSize(const Layout& layout);
    // Places the header at `at` and its buffer right behind the rounded header.
    static Mesh* constructAt(void* at, const Layout& layout);

    // A mesh over a buffer of layoutSize bytes that the caller owns.
    Mesh(void* buffer, const Layout& layout);

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    uint8_t* buffer() const { return buffer_; }
    uint64_t bufferSize() const { return size_; }
    uint8_t* vertices() const { return vertices_; }
    uint8_t* vertex(uint32_t i) const { return vertices_ + static_cast<uint64_t>(i) * stride_; }
    uint32_t positionComponents() const { return positionComponents_; }
    bool hasExtra() const { return extra_ != 0; }
    bool hasColour() const { return colour_ != 0; }
    const uint8_t* attributeSizes() const { return attributes_; }
    uint32_t attributeCount() const { return attributeCount_; }
    uint32_t vertexCount() const { return vertexCount_; }
    uint32_t vertexCapacity() const { return vertexCapacity_; }
    uint32_t stride() const { return stride_; }
    uint32_t* indices() const { return indices_; }
    uint32_t indexCount() const { return indexCount_; }
    uint32_t indexCapacity() const { return indexCapacity_; }

    // Whether `vertices` more vertices and `indices` more indices fit.
    bool hasRoom(uint32_t vertices, uint32_t indices) const
    {
        return vertexCapacity_ - vertexCount_ >= vertices && indexCapacity_ - indexCount_ >= indices;
    }
    // Raises both counts after a constructor wrote its vertices.
    void advance(uint32_t vertices, uint32_t indices)
    {
        vertexCount_ += vertices;
        indexCount_ += indices;
    }
    void clear()
    {
        vertexCount_ = 0;
        indexCount_ = 0;
    }

private:
    uint8_t* buffer_;
    uint64_t size_;
    uint8_t* vertices_;
    uint32_t positionComponents_;
    uint8_t extra_;
    uint8_t colour_;
    uint8_t* attributes_;
    uint32_t attributeCount_;
    uint32_t vertexCount_ = 0;
    uint32_t vertexCapacity_;
    uint32_t stride_;
    uint32_t* indices_;
    uint32_t indexCount_ = 0;
    uint32_t indexCapacity_;
};

} // namespace Ps
