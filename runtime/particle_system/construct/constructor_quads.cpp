/*
 * Turns an emitter's live particles into textured quads, four vertices each. create() reads the
 * inputs and picks a rotation and a texture operation, and measure() walks the same stream to size
 * that allocation. initEmitterData() then stores the addresses of the input values in the
 * emitter's record, which has to happen before any mesh is built, because the building methods
 * read their values through those addresses. buildMeshes() finds out which inputs differ from
 * particle to particle, works the others out once, and hands quads that differ only in position
 * and camera-facing angle to a vectorised path.
 */
#include "particle_system/construct/constructor_quads.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mesh.h"
#include "particle_system/render_types.h"
#include "particle_system/runtime_math.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Ps {

namespace {

constexpr float degreesToRadians = 0.017453292f;

// Nine 4-byte words without padding: three of position, three of normal, one of colour and two of
// texture, 36 bytes in all. The byte offsets used for the stores below come from this layout.
struct QuadVertex {
    glm::vec3 position;
    glm::vec3 normal;
    uint32_t colour;
    glm::vec2 texture;
};
static_assert(sizeof(QuadVertex) == 36, "quad vertex layout of MeshFactoryQuads");

// The record holds a pointer as raw bytes, so it is copied out with memcpy, which needs neither
// alignment nor a pointer object at that place. T has to be the type that bindValue stored there.
template <typename T>
const T* boundValue(const uint8_t* data)
{
    const T* value = nullptr;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

template <typename T>
void bindValue(uint8_t* data, const T* value)
{
    std::memcpy(data, &value, sizeof(value));
}

// Stores one float of a vertex.
[[gnu::always_inline]] inline void put(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof(value));
}

[[gnu::always_inline]] inline void put(uint8_t* at, const glm::vec3& v)
{
    put(at, v.x);
    put(at + 4, v.y);
    put(at + 8, v.z);
}

// The four vertices of a quad, float by float at the offsets of QuadVertex. The values are
// taken by value first, so that the stores through the mesh's bytes need not reload them, and
// stored one float at a time, so that no wider load waits on narrower stores.
[[gnu::always_inline]] inline void writeVertex(uint8_t* vertex, const glm::vec3& position, const glm::vec3& normal,
    uint32_t colour, const glm::vec2& texture)
{
    put(vertex + offsetof(QuadVertex, position), position);
    put(vertex + offsetof(QuadVertex, normal), normal);
    std::memcpy(vertex + offsetof(QuadVertex, colour), &colour, sizeof(uint32_t));
    put(vertex + offsetof(QuadVertex, texture), texture.x);
    put(vertex + offsetof(QuadVertex, texture) + 4, texture.y);
}

// The right and up vectors span the whole quad, and o is the fraction of it that lies left of and
// below the particle. With a width of 2 and o.x of 0.5 the sides lie 1 to either side of p; with
// o.x of 0 the left side passes through p. The corners go left-low, left-high, right-high,
// right-low, the order that the texture operations fill in as well.
[[gnu::always_inline]] inline void writeQuad(uint8_t* vertex, uint32_t stride, glm::vec3 p, glm::vec2 o,
    glm::vec3 right, glm::vec3 up, glm::vec3 normal, uint32_t colour, const glm::vec2 texture[4])
{
    const glm::vec2 t0 = texture[0];
    const glm::vec2 t1 = texture[1];
    const glm::vec2 t2 = texture[2];
    const glm::vec2 t3 = texture[3];
    writeVertex(vertex, p - right * o.x - up * o.y, normal, colour, t0);
    writeVertex(vertex + stride, p - right * o.x + up * (1.0f - o.y), normal, colour, t1);
    writeVertex(vertex + 2 * stride, p + right * (1.0f - o.x) + up * (1.0f - o.y), normal, colour, t2);
    writeVertex(vertex + 3 * stride, p + right * (1.0f - o.x) - up * o.y, normal, colour, t3);
}

// Angles whose cosines and sines are worked out together, ahead of their quads.
constexpr uint32_t trigonometryBlock = 64;

using Float4 = float __attribute__((vector_size(16)));
using Bits4 = int32_t __attribute__((vector_size(16)));

// Lanes i0 and i1 of a, then lanes i2 and i3 of b: one instruction where the processor has it.
template <int I0, int I1, int I2, int I3>
[[gnu::always_inline]] inline Float4 pick(const Float4& a, const Float4& b)
{
#if defined(__SSE__)
    // _MM_SHUFFLE takes the selector of the highest lane first, hence the reversed order. Its
    // upper two selectors pick from the second operand, as the template's last two do.
    return reinterpret_cast<Float4>(
        _mm_shuffle_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b), _MM_SHUFFLE(I3, I2, I1, I0)));
#else
    // The builtin numbers the lanes of b from 4 to 7, so b's own lane numbers are moved up by 4.
    return __builtin_shufflevector(a, b, I0, I1, I2 + 4, I3 + 4);
#endif
}

Float4 lanes(const glm::vec3& v)
{
    return Float4{v.x, v.y, v.z, 0.0f};
}

// Camera-facing quads of one look, each from its position and its angle's cosine and sine, with
// writeQuad's arithmetic (basisOf, then the corners) a vector at a time: x, y and z in lanes 0 to
// 2. A quad's 144 bytes (QuadVertex four times) go out as nine 16-byte stores, its normal, colour
// and texture corners shuffled in from vectors made once.
class FacedQuadWriter {
public:
    // Builds once everything that is the same for all quads of the look. The camera's third column
    // serves as the normal, since turning a quad about the view axis leaves it alone.
    FacedQuadWriter(const glm::mat3& camera, const glm::vec2& size, const glm::vec2& origin, uint32_t colour,
                    const glm::vec2 texture[4])
        : cameraRight_(lanes(camera[0]))
        , cameraUp_(lanes(camera[1]))
        , size_(size)
        , origin_(origin)
    {
        float colourLane;
        // The colour's bits travel in a float lane so that they can be shuffled together with the
        // normal. They are only moved, never computed with, so a pattern that is no ordinary
        // number, such as 0xFFFFFFFF, does no harm.
        std::memcpy(&colourLane, &colour, sizeof(colourLane));
        const glm::vec3& normal = camera[2];
        normal_ = Float4{normal.x, normal.y, normal.z, colourLane};
        corners01_ = Float4{texture[0].x, texture[0].y, texture[1].x, texture[1].y};
        corners23_ = Float4{texture[2].x, texture[2].y, texture[3].x, texture[3].y};
        // Words 4 to 7 of the quad: the normal's y and z, the colour and the first corner's x. The
        // first store ends with the normal's x, which is word 3.
        afterFirst_ = __builtin_shufflevector(normal_, corners01_, 1, 2, 3, 4);
        // The colour and texture of vertex 2 fill the first three lanes. The fourth is a filler
        // that write() replaces with the x of vertex 3.
        beforeLast_ = __builtin_shufflevector(normal_, corners23_, 3, 4, 5, 0);
        last_ = __builtin_shufflevector(normal_, corners23_, 2, 3, 6, 7);
    }

    // The quad's vertices at `vertex`, its particle's position read from `position` with the 4
    // bytes after it (the rest of the slot or the pool's next one), unused.
    [[gnu::always_inline]] void write(uint8_t* vertex, const uint8_t* position, float c, float s) const
    {
        Float4 p;
        std::memcpy(&p, position, sizeof(p));
        // The fourth lane is never stored; cleared, it holds no value slow to compute with.
        p = reinterpret_cast<Float4>(reinterpret_cast<Bits4>(p) & Bits4{-1, -1, -1, 0});
        // The same turn as basisOf, scaled by the size straight away; a change to either has to be
        // made in both, or quads would look different depending on the path taken.
        const Float4 right = (cameraRight_ * c - cameraUp_ * s) * size_.x;
        const Float4 up = (cameraRight_ * s + cameraUp_ * c) * size_.y;
        const Float4 leftDown = right * origin_.x;
        const Float4 down = up * origin_.y;
        const Float4 rightUp = right * (1.0f - origin_.x);
        const Float4 up2 = up * (1.0f - origin_.y);
        const Float4 v0 = p - leftDown - down;
        const Float4 v1 = p - leftDown + up2;
        const Float4 v2 = p + rightUp + up2;
        const Float4 v3 = p + rightUp - down;
        // Two picks bring a word of one vector next to three of another.
        store(vertex, pick<0, 1, 0, 2>(v0, pick<2, 2, 0, 0>(v0, normal_)));
        // Vertices are 36 bytes and stores 16, so vertex 1 starts one word into the third store at
        // byte 36, vertex 2 halfway through the fifth at 72, and vertex 3 in the last lane of the
        // seventh at 108. That is why each store mixes its lanes differently.
        store(vertex + 16, afterFirst_);
        store(vertex + 32, pick<0, 2, 1, 2>(pick<1, 1, 0, 0>(corners01_, v1), v1));
        store(vertex + 48, normal_);
        store(vertex + 64, pick<2, 3, 0, 1>(corners01_, v2));
        store(vertex + 80, pick<0, 2, 1, 2>(pick<2, 2, 0, 0>(v2, normal_), normal_));
        store(vertex + 96, pick<0, 1, 0, 2>(beforeLast_, pick<1, 1, 0, 0>(corners23_, v3)));
        store(vertex + 112, pick<1, 2, 0, 1>(v3, normal_));
        store(vertex + 128, last_);
    }

private:
    [[gnu::always_inline]] static void store(uint8_t* at, const Float4& words)
    {
        std::memcpy(at, &words, sizeof(words));
    }

    Float4 cameraRight_;
    Float4 cameraUp_;
    glm::vec2 size_;
    glm::vec2 origin_;
    // Lanes of the words that no particle changes: the normal and the colour; the texture
    // corners of vertices 0 and 1, and 2 and 3; the words after vertex 0's position, those
    // before vertex 3's, and the last four.
    Float4 normal_;
    Float4 corners01_;
    Float4 corners23_;
    Float4 afterFirst_;
    Float4 beforeLast_;
    Float4 last_;
};
static_assert(offsetof(QuadVertex, normal) == 12 && offsetof(QuadVertex, colour) == 24
                  && offsetof(QuadVertex, texture) == 28,
              "the words FacedQuadWriter stores");

} // namespace

ConstructorQuadsFacedRotationOp::ConstructorQuadsFacedRotationOp(const InputDesc<float>* angle)
    : angle_(angle)
{
}

// Keeps the address of the angle, not its present value, so later reads follow the value as it
// changes.
void ConstructorQuadsFacedRotationOp::bind(EmitterInst& inst, uint8_t* data) const
{
    bindValue(data, angle_->data(inst));
}

// Turns the camera's right and up axes about its third axis, which stays the normal. At 0 degrees
// the camera's basis comes back; at 90 degrees right becomes minus the camera's up, and up becomes
// the camera's right.
glm::mat3 ConstructorQuadsFacedRotationOp::basisOf(float degrees, const glm::mat3& camera)
{
    const SineCosine r = sineCosine(degrees * degreesToRadians);
    const float c = r.cosine;
    const float s = r.sine;
    return glm::mat3(camera[0] * c - camera[1] * s, camera[0] * s + camera[1] * c, camera[2]);
}

const float* ConstructorQuadsFacedRotationOp::angle(const uint8_t* data)
{
    return boundValue<float>(data);
}

glm::mat3 ConstructorQuadsFacedRotationOp::basis(const EmitterInst& inst, const uint8_t* data,
    const glm::mat3& camera) const
{
    return basisOf(inst.input(angle(data)), camera);
}

ConstructorQuadsFreeRotationOp::ConstructorQuadsFreeRotationOp(const InputDesc<glm::quat>* rotation)
    : rotation_(rotation)
{
}

void ConstructorQuadsFreeRotationOp::bind(EmitterInst& inst, uint8_t* data) const
{
    bindValue(data, rotation_->data(inst));
}

// The angle differs between particles exactly when its bound address lies in a particle's record;
// otherwise one reading serves the whole pass.
bool ConstructorQuadsFacedRotationOp::perParticle(const EmitterInst& inst, const uint8_t* data) const
{
    return inst.addressesRecord(boundValue<float>(data));
}

bool ConstructorQuadsFreeRotationOp::perParticle(const EmitterInst& inst, const uint8_t* data) const
{
    return inst.addressesRecord(boundValue<glm::quat>(data));
}

// The quaternion alone gives the axes, so the quad keeps its orientation in space whatever way the
// camera looks.
glm::mat3 ConstructorQuadsFreeRotationOp::basis(const EmitterInst& inst, const uint8_t* data, const glm::mat3&) const
{
    return glm::mat3_cast(inst.input(boundValue<glm::quat>(data)));
}

void ConstructorQuadsRectTexOp::bind(EmitterInst&, uint8_t*) const {}

bool ConstructorQuadsRectTexOp::perParticle(const EmitterInst&, const uint8_t*) const
{
    return false;
}

bool ConstructorQuadsGridTexOp::perParticle(const EmitterInst& inst, const uint8_t* data) const
{
    return inst.addressesRecord(boundValue<float>(data));
}

// The whole texture, with corners in the order of writeQuad's vertices: left-low, left-high,
// right-high, right-low.
void ConstructorQuadsRectTexOp::coordinates(const EmitterInst&, const uint8_t*, const TextureTransform& transform,
    glm::vec2 corners[4]) const
{
    corners[0] = transform.apply(0.0f, 0.0f);
    corners[1] = transform.apply(0.0f, 1.0f);
    corners[2] = transform.apply(1.0f, 1.0f);
    corners[3] = transform.apply(1.0f, 0.0f);
}

// Both counts have to be at least 1, which create() checks: they are divisors here, and cells_ - 1
// is taken as the last cell.
ConstructorQuadsGridTexOp::ConstructorQuadsGridTexOp(uint8_t columns, uint8_t rows, const InputDesc<float>* index)
    : columns_(columns)
    , cells_(uint32_t{columns} * rows)
    , columnWidth_(1.0f / static_cast<float>(columns))
    , rowHeight_(1.0f / static_cast<float>(rows))
    , index_(index)
{
}

void ConstructorQuadsGridTexOp::bind(EmitterInst& inst, uint8_t* data) const
{
    bindValue(data, index_->data(inst));
}

void ConstructorQuadsGridTexOp::coordinates(const EmitterInst& inst, const uint8_t* data,
    const TextureTransform& transform, glm::vec2 corners[4]) const
{
    const float index = inst.input(boundValue<float>(data));
    const float last = static_cast<float>(cells_ - 1);
    // Clamped before the conversion, because turning a negative or too large float into an
    // unsigned integer is undefined. Zero, negative and NaN indices fail the first test and give
    // cell 0, and anything from the last cell on gives the last cell.
    const uint32_t k = index > 0.0f ? static_cast<uint32_t>(index < last ? std::trunc(index) : last) : 0;
    const float left = static_cast<float>(k % columns_) * columnWidth_;
    // Cells are counted from the left and from the top row down, with the vertical coordinate
    // growing upwards. With 4 columns and 2 rows, index 5.7 becomes cell 5, which is column 1 of
    // row 1: left is 0.25 and low is 1 - 2 * 0.5 = 0.
    const float low = 1.0f - static_cast<float>(k / columns_ + 1) * rowHeight_;
    corners[0] = transform.apply(left, low);
    corners[1] = transform.apply(left, low + rowHeight_);
    corners[2] = transform.apply(left + columnWidth_, low + rowHeight_);
    corners[3] = transform.apply(left + columnWidth_, low);
}

// The reads follow the order of the stream: origin, rotation, size, colour, alpha, styles,
// texture. Each new read or allocation needs its counterpart in measure(), or the measured block
// no longer matches what is placed in it.
ConstructorQuads* ConstructorQuads::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    Inputs inputs;
    inputs.origin = context.readInput<glm::vec2>(loader, allocator);
    uint8_t rotationOp = 0;
    loader.readUInt8(&rotationOp);
    const ConstructorQuadsRotationOp* rotation = nullptr;
    // Operation 0 is the camera-facing angle; any other number is taken as a free rotation.
    if (rotationOp == 0) {
        rotation = allocator.construct<ConstructorQuadsFacedRotationOp>(context.readInput<float>(loader, allocator));
    } else {
        rotation = allocator.construct<ConstructorQuadsFreeRotationOp>(context.readConnection<glm::quat>(loader));
    }
    uint8_t sizeType = 0;
    loader.readUInt8(&sizeType);
    // Only one of size and size2 is set here. The methods below tell the two forms apart by
    // testing size for null.
    if (sizeType == 1) {
        inputs.size = context.readInput<float>(loader, allocator);
    } else {
        inputs.size2 = context.readInput<glm::vec2>(loader, allocator);
    }
    inputs.color = context.readInput<glm::vec3>(loader, allocator);
    inputs.alpha = context.readInput<float>(loader, allocator);
    const Styles styles = readStyles(loader, allocator);
    uint8_t texOp = 0;
    loader.readUInt8(&texOp);
    const ConstructorQuadsTexOp* texture = nullptr;
    if (texOp == 0) {
        texture = allocator.construct<ConstructorQuadsRectTexOp>();
    } else {
        uint8_t columns = 0;
        uint8_t rows = 0;
        loader.readUInt8(&columns);
        loader.readUInt8(&rows);
        // Refused before the grid operation is constructed, as it divides by both counts.
        if (columns == 0 || rows == 0) {
            throw Sl::CorruptedDataException();
        }
        texture = allocator.construct<ConstructorQuadsGridTexOp>(columns, rows, context.readConnection<float>(loader));
    }
    return allocator.construct<ConstructorQuads>(allocator, styles, inputs, rotation, texture);
}

// Consumes the same bytes as create() and adds up what create() allocates, each object rounded on
// its own just as the allocator rounds it. Values read as inputs add to the size, while plain
// connections are only skipped.
uint32_t ConstructorQuads::measure(Sl::Loader& loader)
{
    uint32_t size = EmitterBuildContext::measureInput(loader);
    uint8_t rotationOp = 0;
    loader.readUInt8(&rotationOp);
    if (rotationOp == 0) {
        size += EmitterBuildContext::measureInput(loader) + roundUpToGranularity(sizeof(ConstructorQuadsFacedRotationOp));
    } else {
        EmitterBuildContext::skipConnection(loader);
        size += roundUpToGranularity(sizeof(ConstructorQuadsFreeRotationOp));
    }
    // The size type can be skipped because either form is a single input, measured in the same
    // way. The three inputs that follow are size, colour and alpha.
    loader.skipUInt8();
    size += EmitterBuildContext::measureInput(loader);
    size += EmitterBuildContext::measureInput(loader);
    size += EmitterBuildContext::measureInput(loader);
    size += measureStyles(loader);
    uint8_t texOp = 0;
    loader.readUInt8(&texOp);
    if (texOp == 0) {
        size += roundUpToGranularity(sizeof(ConstructorQuadsRectTexOp));
    } else {
        loader.skipUInt8();
        loader.skipUInt8();
        EmitterBuildContext::skipConnection(loader);
        size += roundUpToGranularity(sizeof(ConstructorQuadsGridTexOp));
    }
    return size + roundUpToGranularity(sizeof(ConstructorQuads));
}

// The emitter's record is laid out as Data, then the rotation's bytes, then the texture
// operation's. The offsets used by initEmitterData(), textureCorners() and buildMeshes() have to
// keep to this order.
uint32_t ConstructorQuads::dataSize(const ConstructorQuadsTexOp& texture)
{
    return roundUpToGranularity(sizeof(Data) + ConstructorQuadsRotationOp::dataSize + texture.dataSize());
}

ConstructorQuads::ConstructorQuads(BlockAllocator& allocator, const Styles& styles, const Inputs& inputs,
    const ConstructorQuadsRotationOp* rotation, const ConstructorQuadsTexOp* texture)
    : Constructor(styles, dataSize(*texture), 0, allocator)
    , inputs_(inputs)
    , rotation_(rotation)
    , texture_(texture)
{
}

void ConstructorQuads::initEmitterData(EmitterInst& inst)
{
    uint8_t* record = inst.emitterData(*this);
    auto& d = inst.emitterRecord<Data>(*this);
    d.origin = inputs_.origin->data(inst);
    // A null address marks the form of size that is not in use, and later reads choose by it.
    d.size = inputs_.size != nullptr ? inputs_.size->data(inst) : nullptr;
    d.size2 = inputs_.size2 != nullptr ? inputs_.size2->data(inst) : nullptr;
    d.color = inputs_.color->data(inst);
    d.alpha = inputs_.alpha->data(inst);
    // Each operation gets only its own part of the record, and has to be given the same address
    // again when it is evaluated.
    rotation_->bind(inst, record + sizeof(Data));
    texture_->bind(inst, record + sizeof(Data) + ConstructorQuadsRotationOp::dataSize);
}

// Scales the first two basis vectors by the size and leaves the normal unscaled. A single size is
// used for both sides, which gives a square.
ConstructorQuads::Shape ConstructorQuads::shape(const EmitterInst& inst, const glm::mat3& camera) const
{
    const uint8_t* record = inst.emitterData(*this);
    const auto& d = inst.emitterRecord<const Data>(*this);
    const glm::vec2 size = d.size != nullptr ? glm::vec2(inst.input(d.size)) : inst.input(d.size2);
    const glm::mat3 basis = rotation_->basis(inst, record + sizeof(Data), camera);
    return {inst.input(d.origin), basis[0] * size.x, basis[1] * size.y, basis[2]};
}

uint32_t ConstructorQuads::colour(const EmitterInst& inst) const
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    return rgbaFromColor(glm::vec4(inst.input(d.color), inst.input(d.alpha)));
}

void ConstructorQuads::textureCorners(const EmitterInst& inst, const TextureTransform& transform,
    glm::vec2 corners[4]) const
{
    const uint8_t* record = inst.emitterData(*this);
    texture_->coordinates(inst, record + sizeof(Data) + ConstructorQuadsRotationOp::dataSize, transform, corners);
}

// Inlined: it is the whole of a quad's work once its shape is known.
[[gnu::always_inline]] inline void ConstructorQuads::write(Mesh& mesh, const glm::vec3& p, const Shape& shape,
    uint32_t colour, const glm::vec2 texture[4])
{
    writeQuad(mesh.vertex(mesh.vertexCount()), mesh.stride(), p, shape.origin, shape.right, shape.up, shape.normal,
        colour, texture);
    // Advanced after the writing, since the vertex address is taken from the present count.
    // Callers have to make sure of the room beforehand.
    mesh.advance(4, 6);
}

void ConstructorQuads::buildMesh(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera,
    const TextureTransform& transform)
{
    // Without room for a whole quad the particle is left out and the mesh stays as it is.
    if (!mesh.hasRoom(4, 6)) {
        return;
    }
    glm::vec2 texture[4];
    textureCorners(inst, transform, texture);
    write(mesh, inst.currentParticle()->position, shape(inst, camera), colour(inst), texture);
}

void ConstructorQuads::buildMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera,
    const TextureTransform& transform)
{
    // Everything below the room check relies on space for all the quads, so none of the loops
    // tests for it again.
    const uint32_t count = inst.aliveCount();
    // A mesh without room for all of them fills up particle by particle.
    if (count > (1u << 28) || !mesh.hasRoom(4 * count, 6 * count)) {
        // The bound of 2^28 particles keeps the products from wrapping: 6 * 2^28 is 1,610,612,736,
        // which still fits 32 bits. It has to be tested before the multiplication.
        Constructor::buildMeshes(inst, mesh, camera, transform);
        return;
    }
    // Nothing runs between the particles, so what reads no per-particle value is the same for all.
    const uint8_t* record = inst.emitterData(*this);
    const auto& d = inst.emitterRecord<const Data>(*this);
    const bool extentVaries = inst.addressesRecord(d.origin)
        || (d.size != nullptr ? inst.addressesRecord(d.size) : inst.addressesRecord(d.size2));
    const bool rotationVaries = rotation_->perParticle(inst, record + sizeof(Data));
    // Origin, size and rotation all enter the shape, so one of them varying is enough to work it
    // out again for each particle.
    const bool shapeVaries = extentVaries || rotationVaries;
    const bool colourVaries = inst.addressesRecord(d.color) || inst.addressesRecord(d.alpha);
    const bool textureVaries = texture_->perParticle(inst, record + sizeof(Data) + ConstructorQuadsRotationOp::dataSize);
    // Worked out ahead of the loop only if no input of it lies in a particle's record, as no
    // particle has been entered yet.
    Shape sh = shapeVaries ? Shape{} : shape(inst, camera);
    uint32_t col = colourVaries ? 0 : colour(inst);
    glm::vec2 texture[4] = {};
    if (!textureVaries) {
        textureCorners(inst, transform, texture);
    }
    const EmitterInst::OrderEntry* order = inst.order();
    // buildFacedMeshes() reads one float angle from each slot and takes the rest as shared, so the
    // rotation has to be the camera-facing kind and the only input that varies.
    if (rotationVaries && !extentVaries && !colourVaries && !textureVaries
        && dynamic_cast<const ConstructorQuadsFacedRotationOp*>(rotation_) != nullptr) {
        buildFacedMeshes(inst, mesh, camera, texture, col);
        return;
    }
    if (rotationVaries && !extentVaries && !colourVaries && !textureVaries) {
        // Only the rotation is the particle's own: origin and size are read once (shape() with
        // the same arithmetic).
        const glm::vec2 size = d.size != nullptr ? glm::vec2(inst.input(d.size)) : inst.input(d.size2);
        sh.origin = inst.input(d.origin);
        const uint8_t* rotationData = record + sizeof(Data);
        for (uint32_t i = 0; i < count; ++i) {
            // Makes this slot's particle the current one, so that the rotation and the position
            // read next are its own.
            inst.enterInPlace(order[i].slot);
            const glm::mat3 basis = rotation_->basis(inst, rotationData, camera);
            sh.right = basis[0] * size.x;
            sh.up = basis[1] * size.y;
            sh.normal = basis[2];
            write(mesh, inst.currentParticle()->position, sh, col, texture);
        }
        inst.leaveInPlace();
        return;
    }
    // The general case: each particle works out again only the parts that vary. If none do, the
    // position is all that changes from quad to quad.
    for (uint32_t i = 0; i < count; ++i) {
        inst.enterInPlace(order[i].slot);
        if (shapeVaries) {
            sh = shape(inst, camera);
        }
        if (colourVaries) {
            col = colour(inst);
        }
        if (textureVaries) {
            textureCorners(inst, transform, texture);
        }
        write(mesh, inst.currentParticle()->position, sh, col, texture);
    }
    inst.leaveInPlace();
}

// Needs an angle that lies in the particles' records and room for every live particle, both of
// which buildMeshes() has checked.
void ConstructorQuads::buildFacedMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera,
    const glm::vec2 texture[4], uint32_t colour) const
{
    // shape() with the same arithmetic; the angle and the position are read from each slot at
    // the offsets the current particle's record would give.
    const auto& d = inst.emitterRecord<const Data>(*this);
    const glm::vec2 size = d.size != nullptr ? glm::vec2(inst.input(d.size)) : inst.input(d.size2);
    const glm::vec2 origin = inst.input(d.origin);
    // Turns the bound address into an offset within a slot, so the angle can be read from any slot
    // without making its particle the current one.
    const uint32_t angleAt = inst.recordOffset(ConstructorQuadsFacedRotationOp::angle(inst.emitterData(*this) + sizeof(Data)));
    const uint32_t positionAt = inst.description()->particleDataSize() + offsetof(Particle, position);
    const glm::vec2 corners[4] = {texture[0], texture[1], texture[2], texture[3]};
    const uint32_t count = inst.aliveCount();
    const EmitterInst::OrderEntry* order = inst.order();
    // The address is taken once and stepped locally; the mesh's counts stay untouched until all
    // quads are written.
    uint8_t* vertex = mesh.vertex(mesh.vertexCount());
    const uint32_t stride = mesh.stride();
    // The writer stores 144 bytes on end, which is right only where vertices follow each other
    // without a gap. Any other stride goes through writeQuad, which places each vertex by itself.
    if (stride == sizeof(QuadVertex)) {
        const FacedQuadWriter writer(camera, size, origin, colour, corners);
        // The cosines and sines of a block of angles first, then its quads: the calls of the
        // trigonometry keep nothing of the quads' in registers.
        float radians[trigonometryBlock];
        float cosines[trigonometryBlock];
        float sines[trigonometryBlock];
        const uint8_t* positions[trigonometryBlock];
        for (uint32_t first = 0; first < count; first += trigonometryBlock) {
            // The last block may be short: 150 particles go through as 64, 64 and 22.
            const uint32_t n = std::min(trigonometryBlock, count - first);
            for (uint32_t k = 0; k < n; ++k) {
                const uint8_t* slot = inst.slotData(order[first + k].slot);
                // Remembered so that the second loop need not look up the slot again.
                positions[k] = slot + positionAt;
                float degrees;
                // Copied out of the slot's raw bytes, as with the bound pointers.
                std::memcpy(&degrees, slot + angleAt, sizeof(degrees));
                radians[k] = degrees * degreesToRadians;
            }
            sineCosines(radians, n, sines, cosines);
            for (uint32_t k = 0; k < n; ++k, vertex += 4 * stride) {
                writer.write(vertex, positions[k], cosines[k], sines[k]);
            }
        }
    } else {
        for (uint32_t i = 0; i < count; ++i, vertex += 4 * stride) {
            const uint8_t* slot = inst.slotData(order[i].slot);
            float degrees;
            glm::vec3 p;
            std::memcpy(&degrees, slot + angleAt, sizeof(degrees));
            std::memcpy(&p, slot + positionAt, sizeof(p));
            const glm::mat3 basis = ConstructorQuadsFacedRotationOp::basisOf(degrees, camera);
            writeQuad(vertex, stride, p, origin, basis[0] * size.x, basis[1] * size.y, basis[2], colour, corners);
        }
    }
    // Counts all quads in one go, with the same total as a call of write() for each particle.
    mesh.advance(4 * count, 6 * count);
    // The evaluation context ends as after a pass over the particles one at a time.
    for (uint32_t i = count > 2 ? count - 2 : 0; i < count; ++i) {
        // Enters only the last two particles, in order: entries 3 and 4 of five, the only one of
        // one, and none when there are no particles.
        inst.enterInPlace(order[i].slot);
    }
    inst.leaveInPlace();
}

} // namespace Ps
