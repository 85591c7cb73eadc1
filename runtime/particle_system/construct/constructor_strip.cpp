/*
 * Turns a list of particles into a ribbon mesh in two passes over the same list. The prepare pass
 * fills one record per particle with its anchor, sideways direction and texture position, linked
 * to the record of the particle before it. The build pass then reads only those records and writes
 * five vertices for each linked pair that fits the mesh. Preparing has to finish first and run in
 * list order, because a particle both reads its predecessor's record and changes that record's
 * side. Loading is split likewise: one function adds up the memory a serialized record needs, the
 * other builds the object from it.
 */
#include "particle_system/construct/constructor_strip.h"

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mesh.h"
#include "particle_system/render_types.h"
#include "particle_system/runtime_math.h"

#include "serializer/loader.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Ps {

namespace {

// Lengths at or below this count as zero, so nothing is divided by them.
constexpr float degenerate = 1.1920929e-7f;

// 12 bytes of position, 4 of colour and 8 of texture make 24 with no padding; the assertion below
// fails if a change to the fields alters that size.
struct StripVertex {
    glm::vec3 position;
    uint32_t colour;
    glm::vec2 texture;
};
static_assert(sizeof(StripVertex) == 24, "strip vertex layout of MeshFactoryStrip");

// One vertex in the mesh's layout at `at`.
void writeVertex(uint8_t* at, const glm::vec3& position, uint32_t colour, const glm::vec2& texture)
{
    // Copying field by field through memcpy puts no alignment demand on the byte pointer.
    std::memcpy(at + offsetof(StripVertex, position), &position, sizeof(position));
    std::memcpy(at + offsetof(StripVertex, colour), &colour, sizeof(colour));
    std::memcpy(at + offsetof(StripVertex, texture), &texture, sizeof(texture));
}

using Float4 = float __attribute__((vector_size(16)));

// The square roots of four values: the same (correctly rounded) results as std::sqrt of each.
Float4 squareRoots(Float4 v)
{
#if defined(__SSE__)
    return reinterpret_cast<Float4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    return Float4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// f(std::integral_constant<uint32_t, k>) for the lanes k of a Float4 in turn: with the lane known
// at compile time a vector is filled in its register rather than through memory.
template <typename F>
[[gnu::always_inline]] inline void forLanes(F&& f)
{
    f(std::integral_constant<uint32_t, 0>{});
    f(std::integral_constant<uint32_t, 1>{});
    f(std::integral_constant<uint32_t, 2>{});
    f(std::integral_constant<uint32_t, 3>{});
}

// v / d in one vector division: the same quotients as three scalar ones.
glm::vec3 divided(const glm::vec3& v, float d)
{
    // The fourth lane only fills the register and its quotient is dropped. Callers check d against
    // degenerate before they come here.
    const Float4 q = Float4{v.x, v.y, v.z, 1.0f} / Float4{d, d, d, d};
    return {q[0], q[1], q[2]};
}

// v normalised, or the fallback when v has (next to) no length.
glm::vec3 normalizedOr(const glm::vec3& v, const glm::vec3& fallback)
{
    // A NaN length fails the comparison, and an overflowed one fails isfinite: a component of 1e20
    // squares past the float range, the length becomes infinite and the fallback is returned.
    const float length = glm::length(v);
    return length > degenerate && std::isfinite(length) ? divided(v, length) : fallback;
}

// normalizedOr with the fallback worked out only when it is taken.
template <typename Fallback>
glm::vec3 normalizedOrElse(const glm::vec3& v, Fallback fallback)
{
    const float length = glm::length(v);
    return length > degenerate && std::isfinite(length) ? divided(v, length) : fallback();
}

// The unit y axis turned by q.
glm::vec3 turnedUp(const glm::quat& q)
{
    // This is the second column of q's rotation matrix, so the result has unit length only if q
    // has. The identity gives (0, 1, 0); a quarter turn about z (w = z = 0.7071) gives (-1, 0, 0).
    return {2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x)};
}

} // namespace

ConstructorStrip* ConstructorStrip::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    Inputs inputs;
    bool freeRotation = false;
    loader.readBool(&freeRotation);
    if (freeRotation) {
        // Without the flag the rotation stays null, and that null later selects sides computed
        // from the camera.
        inputs.rotation = context.readConnection<glm::quat>(loader);
    }
    inputs.size = context.readInput<float>(loader, allocator);
    inputs.color = context.readInput<glm::vec3>(loader, allocator);
    inputs.alpha = context.readInput<float>(loader, allocator);
    inputs.texRep = context.readInput<float>(loader, allocator);
    const Styles styles = readStyles(loader, allocator);
    return allocator.construct<ConstructorStrip>(allocator, styles, inputs);
}

// Has to consume the record in exactly the order create() reads it, or the later fields are read
// from the wrong place.
uint32_t ConstructorStrip::measure(Sl::Loader& loader)
{
    bool freeRotation = false;
    loader.readBool(&freeRotation);
    if (freeRotation) {
        EmitterBuildContext::skipConnection(loader);
    }
    uint32_t size = 0;
    // The four inputs are size, color, alpha and tex_rep. The rotation link above is skipped
    // without adding to the size.
    for (int i = 0; i < 4; ++i) {
        size += EmitterBuildContext::measureInput(loader);
    }
    size += measureStyles(loader);
    return size + roundUpToGranularity(sizeof(ConstructorStrip));
}

ConstructorStrip::ConstructorStrip(BlockAllocator& allocator, const Styles& styles, const Inputs& inputs)
    : Constructor(styles, roundUpToGranularity(sizeof(Data)), particleRecordSize(sizeof(DynData)), allocator)
    , inputs_(inputs)
{
}

void ConstructorStrip::initEmitterData(EmitterInst& inst)
{
    auto& d = inst.emitterRecord<Data>(*this);
    // Rotation is the one input that may be absent; the other four are dereferenced unchecked.
    d.rotation = inputs_.rotation != nullptr ? inputs_.rotation->data(inst) : nullptr;
    d.size = inputs_.size->data(inst);
    d.color = inputs_.color->data(inst);
    d.alpha = inputs_.alpha->data(inst);
    d.texRep = inputs_.texRep->data(inst);
}

// Reads the inputs for the current particle. The size is the full width, so a size of 3 puts the
// edges 1.5 to either side of the anchor.
ConstructorStrip::Look ConstructorStrip::look(const EmitterInst& inst) const
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    return {inst.input(d.texRep), rgbaFromColor(glm::vec4(inst.input(d.color), inst.input(d.alpha))),
        inst.input(d.size) * 0.5f};
}

void ConstructorStrip::prepare(EmitterInst& inst, const glm::mat3& camera)
{
    prepareWith(inst, camera, look(inst));
}

void ConstructorStrip::prepareAll(EmitterInst& inst, const glm::mat3& camera)
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    // If one of these four varies per particle, a shared Look would be wrong, so the base class
    // handles the list. Rotation is not tested because prepareWith reads it anew for each
    // particle.
    if (inst.addressesRecord(d.texRep) || inst.addressesRecord(d.color) || inst.addressesRecord(d.alpha)
        || inst.addressesRecord(d.size)) {
        Constructor::prepareAll(inst, camera);
        return;
    }
    const Look same = look(inst);
    if (d.rotation != nullptr) {
        inst.forEachAlive([&](uint32_t s) {
            inst.enterInPlace(s);
            prepareWith(inst, camera, same);
        });
        inst.leaveInPlace();
        return;
    }
    // prepareWith four particles at a time, their square roots and divisions side by side.
    const Float4 ones{1.0f, 1.0f, 1.0f, 1.0f};
    // A repeat of zero or less turns texturing off: the quotients by repeat are still computed in
    // the vector code, but the lanes then store 0 instead.
    const bool textured = same.repeat > 0.0f;
    const Float4 repeat{same.repeat, same.repeat, same.repeat, same.repeat};
    // The last particle of the preceding group, carried over so that lane 0 can link to it. It is
    // null only for the first group, which marks the newest particle.
    DynData* before = nullptr;
    glm::vec3 beforePosition(0.0f);
    DynData* lane[4];
    const glm::vec3* position[4];
    uint32_t n = 0;
    // Handles the n particles gathered so far, 1 to 4 of them, in three passes split by the vector
    // square roots and divisions. The results have to match prepareWith, so a change to one
    // belongs in the other.
    const auto flush = [&] {
        // Anchors, and the squared lengths of the pieces' normals and of the pieces.
        Float4 crossX = ones, crossY = ones, crossZ = ones, normalSquared = ones, pieceSquared = ones;
        forLanes([&](auto lanes) {
            constexpr uint32_t k = lanes;
            if (k >= n) {
                return;
            }
            DynData& me = *lane[k];
            DynData* const D = k == 0 ? before : lane[k - 1];
            if (D != nullptr) {
                const glm::vec3& q = k == 0 ? beforePosition : *position[k - 1];
                me.predecessor = D;
                me.anchor = q;
                // The cross product is at right angles to both the piece and the camera's third
                // axis, so the width lies across the view. A piece (0, -2, 0) with the axis (0, 0,
                // 1) gives (-2, 0, 0). D's anchor must already be set, which the lane order
                // ensures.
                const glm::vec3 c = glm::cross(q - D->anchor, camera[2]);
                crossX[k] = c.x;
                crossY[k] = c.y;
                crossZ[k] = c.z;
                normalSquared[k] = glm::dot(c, c);
            } else {
                me.predecessor = nullptr;
                me.anchor = inst.position();
                // The start of the texture slides back as the emitter travels, which offsets the
                // growth of the first piece and keeps the pattern in place on the ribbon. After 7
                // units with a repeat of 4, 7 / 4 = 1.75 leaves 0.75, so u is 0.25.
                me.u = textured ? 1.0f - std::fmod(inst.traveledDistance() / same.repeat, 1.0f) : 0.0f;
            }
            // The stretch from the anchor to the particle's own position, which is also the next
            // particle's anchor; its length is what the next u adds.
            const glm::vec3 piece = me.anchor - *position[k];
            pieceSquared[k] = glm::dot(piece, piece);
        });
        const Float4 normalLength = squareRoots(normalSquared);
        const Float4 sideX = crossX / normalLength;
        const Float4 sideY = crossY / normalLength;
        const Float4 sideZ = crossZ / normalLength;
        const Float4 uLength = squareRoots(pieceSquared) / repeat;
        // The sides (a piece that has none of its own keeps its neighbour's), and the sums with
        // the neighbours' sides that become those sides.
        Float4 sumX = ones, sumY = ones, sumZ = ones, sumSquared = ones;
        forLanes([&](auto lanes) {
            constexpr uint32_t k = lanes;
            if (k >= n) {
                return;
            }
            DynData& me = *lane[k];
            const DynData* const D = me.predecessor;
            me.uLength = textured ? uLength[k] : 0.0f;
            me.colour = same.colour;
            me.halfWidth = same.halfWidth;
            if (D == nullptr) {
                return;
            }
            const float length = normalLength[k];
            me.side = length > degenerate && std::isfinite(length) ? glm::vec3(sideX[k], sideY[k], sideZ[k])
                                                                   : normalizedOr(D->side, camera[0]);
            // D's side is still its own here, since joined sides are written only in the last
            // pass.
            const glm::vec3 sum = D->side + me.side;
            sumX[k] = sum.x;
            sumY[k] = sum.y;
            sumZ[k] = sum.z;
            sumSquared[k] = glm::dot(sum, sum);
            me.u = D->u + D->uLength;
        });
        const Float4 sumLength = squareRoots(sumSquared);
        const Float4 joinedX = sumX / sumLength;
        const Float4 joinedY = sumY / sumLength;
        const Float4 joinedZ = sumZ / sumLength;
        forLanes([&](auto lanes) {
            constexpr uint32_t k = lanes;
            if (k >= n) {
                return;
            }
            const DynData& me = *lane[k];
            if (me.predecessor == nullptr) {
                return;
            }
            // Lanes have to run in order: this one reads its own side before the next lane
            // replaces it with a joined one.
            DynData* const D = k == 0 ? before : lane[k - 1];
            const float length = sumLength[k];
            // The newest particle has no piece and takes this side as it is. Other sides become
            // the normalised sum, so that both pieces share one edge at the joint: (1, 0, 0) and
            // (0, 1, 0) give (0.707, 0.707, 0). Opposite sides cancel to no length, and this side
            // is used.
            D->side = D->predecessor == nullptr ? me.side
                : length > degenerate && std::isfinite(length) ? glm::vec3(joinedX[k], joinedY[k], joinedZ[k])
                                                               : me.side;
        });
        // Saved before the next group overwrites the lanes.
        before = lane[n - 1];
        beforePosition = *position[n - 1];
        n = 0;
    };
    inst.forEachAlive([&](uint32_t s) {
        inst.enterInPlace(s);
        // Addresses are held across several particles, which relies on the records being worked on
        // in place.
        lane[n] = &inst.particleRecord<DynData>(*this);
        position[n] = &inst.currentParticle()->position;
        if (++n == 4) {
            flush();
        }
    });
    // Ten particles make groups of 4, 4 and 2. The test also keeps an empty list out of flush,
    // which reads lane[n - 1].
    if (n != 0) {
        flush();
    }
    inst.leaveInPlace();
}

// Prepares the current particle alone; the particle before it must have been prepared already.
void ConstructorStrip::prepareWith(EmitterInst& inst, const glm::mat3& camera, const Look& look) const
{
    const auto& d = inst.emitterRecord<const Data>(*this);
    auto& me = inst.particleRecord<DynData>(*this);
    const float repeat = look.repeat;
    const bool textured = repeat > 0.0f;
    const glm::vec3& position = inst.currentParticle()->position;

    if (auto* before = inst.previousParticleRecord<DynData>(*this)) {
        DynData& D = *before;
        const glm::vec3& q = inst.previousParticle()->position;
        me.predecessor = before;
        me.anchor = q;
        if (d.rotation != nullptr) {
            // A side given by the rotation is final and is not blended with the neighbour's.
            me.side = turnedUp(inst.input(d.rotation));
        } else {
            // A piece along the view direction or without length keeps the neighbour's side.
            me.side = normalizedOrElse(glm::cross(q - D.anchor, camera[2]),
                [&] { return normalizedOr(D.side, camera[0]); });
            // Comes after me.side is set, because the fallback above needs D's side before it is
            // joined.
            D.side = D.predecessor == nullptr ? me.side : normalizedOr(D.side + me.side, me.side);
        }
        // Runs on past 1 along the ribbon: u 0.75 and length 0.5 give 1.25.
        me.u = D.u + D.uLength;
    } else {
        me.predecessor = nullptr;
        me.anchor = inst.position();
        me.u = textured ? 1.0f - std::fmod(inst.traveledDistance() / repeat, 1.0f) : 0.0f;
        if (d.rotation != nullptr) {
            me.side = turnedUp(inst.input(d.rotation));
        }
    }
    me.uLength = textured ? glm::length(me.anchor - position) / repeat : 0.0f;
    me.colour = look.colour;
    me.halfWidth = look.halfWidth;
}

void ConstructorStrip::buildMesh(EmitterInst& inst, Mesh& mesh, const glm::mat3&, const TextureTransform& transform)
{
    const auto& me = inst.particleRecord<const DynData>(*this);
    // The newest particle has nothing to join to, and a piece that does not fit is dropped whole.
    if (me.predecessor == nullptr || !mesh.hasRoom(5, 9)) {
        return;
    }
    const DynData& b = *me.predecessor;
    // The vertices go round the outline: two at the near end, then the far end's high edge, centre
    // and low edge. The camera is not needed, as the prepared sides already account for it.
    const StripVertex vertices[5] = {
        {me.anchor - me.side * me.halfWidth, me.colour, transform.apply(me.u, 0.0f)},
        {me.anchor + me.side * me.halfWidth, me.colour, transform.apply(me.u, 1.0f)},
        {b.anchor + b.side * b.halfWidth, b.colour, transform.apply(b.u, 1.0f)},
        {b.anchor, b.colour, transform.apply(b.u, 0.5f)},
        {b.anchor - b.side * b.halfWidth, b.colour, transform.apply(b.u, 0.0f)},
    };
    std::memcpy(mesh.vertex(mesh.vertexCount()), vertices, sizeof(vertices));
    // Only vertices are written here; the index count just moves on by the nine that belong to a
    // piece.
    mesh.advance(5, 9);
}

void ConstructorStrip::buildMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3&, const TextureTransform& transform)
{
    // In list order a piece's far end is the near end of the piece built before it: its two side
    // vertices are that piece's first two (the same values from the same record). Vertices are
    // written a field at a time: a staged vertex copied whole would wait on its own stores.
    const DynData* last = nullptr;
    glm::vec3 lastLow(0.0f);
    glm::vec3 lastHigh(0.0f);
    glm::vec2 lastLowTexture(0.0f);
    glm::vec2 lastHighTexture(0.0f);
    uint32_t lastColour = 0;
    // The pieces that fit, and the mesh's state, held in locals (the vertex stores may alias it).
    const uint32_t room = std::min((mesh.vertexCapacity() - mesh.vertexCount()) / 5,
        (mesh.indexCapacity() - mesh.indexCount()) / 9);
    uint8_t* at = mesh.vertex(mesh.vertexCount());
    uint32_t pieces = 0;
    const TextureTransform texture = transform;
    const uint32_t count = inst.aliveCount();
    const EmitterInst::OrderEntry* order = inst.order();
    for (uint32_t i = 0; i < count; ++i) {
        inst.enterInPlace(order[i].slot);
        const auto& me = inst.particleRecord<const DynData>(*this);
        // Worked out even for a particle that adds no piece, since the next one may reuse these
        // values as its far end.
        const glm::vec3 low = me.anchor - me.side * me.halfWidth;
        const glm::vec3 high = me.anchor + me.side * me.halfWidth;
        const glm::vec2 lowTexture = texture.apply(me.u, 0.0f);
        const glm::vec2 highTexture = texture.apply(me.u, 1.0f);
        const DynData* b = me.predecessor;
        // With 23 vertices and 30 indices free, room is the smaller of 23 / 5 = 4 and 30 / 9 = 3,
        // so a fourth piece is left out.
        if (b != nullptr && pieces < room) {
            writeVertex(at, low, me.colour, lowTexture);
            writeVertex(at + sizeof(StripVertex), high, me.colour, highTexture);
            // The kept values are valid only if the predecessor is the record visited just before;
            // otherwise the far end is computed from the predecessor itself.
            if (b == last) {
                writeVertex(at + 2 * sizeof(StripVertex), lastHigh, lastColour, lastHighTexture);
                writeVertex(at + 4 * sizeof(StripVertex), lastLow, lastColour, lastLowTexture);
            } else {
                writeVertex(at + 2 * sizeof(StripVertex), b->anchor + b->side * b->halfWidth, b->colour,
                    texture.apply(b->u, 1.0f));
                writeVertex(at + 4 * sizeof(StripVertex), b->anchor - b->side * b->halfWidth, b->colour,
                    texture.apply(b->u, 0.0f));
            }
            writeVertex(at + 3 * sizeof(StripVertex), b->anchor, b->colour, texture.apply(b->u, 0.5f));
            at += 5 * sizeof(StripVertex);
            ++pieces;
        }
        last = &me;
        lastLow = low;
        lastHigh = high;
        lastLowTexture = lowTexture;
        lastHighTexture = highTexture;
        lastColour = me.colour;
    }
    // The counts move once, after the loop, by the pieces actually written.
    mesh.advance(5 * pieces, 9 * pieces);
    inst.leaveInPlace();
}

} // namespace Ps
