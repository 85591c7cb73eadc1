// The texts of the update stages. The vertex stage simulates one particle per vertex and writes
// the particle's record by transform feedback; its generated functions (initPdiPtr,
// setupTargetActivity, generate, init, update, ...) come from the emitter writers.
#include "exporters/gpu33/library/library_bodies.h"

namespace Plm::GPU33::LibraryBodies {

// Simulates one particle per vertex and stores the result as a record. The header declares the
// shared uniforms and helpers and must precede the generated functions; the footer holds main and
// must follow them. Main reads the old flags first. A live particle runs noInit and then update, a
// free slot may run generate, init and update, and a waiting one goes through wfdUpdate where
// emitters are attached. While uniFreeFlags is set, main stops after marking free slots, so
// nothing is generated or aged in that pass. The carrier's state is compared between prevData and
// data to tell whether it was born or ended in this step.
const char* const UpdateVertexHeader = R"(uniform sampler2D uniActivityImage;
uniform float uniPrevDt;
uniform float uniDt;
uniform uint uniRandomBase;
uniform uint uniGlobPartIndexBase;
// Added to the rendered-frame count of every live particle.
uniform uint uniRenderHappened;
// Not 0: no particle is generated.
uniform uint uniGeneratorsPaused;

// The time step of the current particle.
float _dt;
// Whether the particle that carries this emitter was born in this step: the emitter starts from
// the carrier's values at its init.
bool _parentNewborn = false;
// Whether the particle that carries this emitter ended in this step, the emitter being one its end
// starts: the emitter starts with a step of no length, where the carrier ended.
bool _parentEnded = false;
// A flag of the records of an emitter that a carrier's end starts: its generator has ended, as
// the last step that ran it left it. The carrier waits while the flag is clear.
const uint GENERATION_ENDED_FLAG = 0x10u;
// The fourth word of the even periodic generator's state that each slot keeps: whether the
// generator has taken its phase and whether it has stopped.
const uint GENERATION_STARTED = 0x40000000u;
const uint GENERATION_STOPPED = 0x80000000u;

// The free slots of the effect, counted at the start of the step: for every 32 slots a word of
// their free flags (slot i at bit i % 32) and the free slots before the word (word w at
// (w % width, w / width)).
uniform usampler2D uniFreeRanks;
// While it is not (0, 0), the size of the image in which the draw only marks the free slots.
uniform uvec2 uniFreeFlags;

uint _bitCount(uint v)
{
    v = v - ((v >> 1u) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2u) & 0x33333333u);
    return (((v + (v >> 4u)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24u;
}

// The free slots of the effect before its slot.
uint _freeSlotsBefore(uint slot)
{
    uint width = uint(textureSize(uniFreeRanks, 0).x);
    uint word = slot / 32u;
    uvec2 counted = texelFetch(uniFreeRanks, ivec2(int(word % width), int(word / width)), 0).rg;
    return counted.y + _bitCount(counted.x & ((1u << (slot % 32u)) - 1u));
}

// The place of the effect's slot among the free slots of its instance, whose first slot lies
// localIndex slots before it: the shots of a step take the free slots in this order.
uint _freeRank(uint slot, uint localIndex)
{
    return _freeSlotsBefore(slot) - _freeSlotsBefore(slot - localIndex);
}

// Marks the effect's slot in the image of free slots when it is free.
void _markFreeSlot(uint slot, bool free)
{
    vec2 size = vec2(uniFreeFlags);
    gl_Position = free ? vec4((float(slot % uniFreeFlags.x) + 0.5) / size.x * 2.0 - 1.0,
                              (float(slot / uniFreeFlags.x) + 0.5) / size.y * 2.0 - 1.0, 0.0, 1.0)
                       : vec4(-2.0, -2.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}

// The whole shots of a share x: its whole part, and one more when its fraction exceeds the draw
// u; none for x not above 0 or not a number, at most limit.
uint _roundedCount(float x, float u, uint limit)
{
    if (!(x > 0.0))
        return 0u;
    if (x >= float(limit))
        return limit;
    float whole = trunc(x);
    return uint(whole) + (x - whole > u ? 1u : 0u);
}

// x after n additions of d, each rounded as one float addition is, or after the first sum above
// the bound; left is given the additions not made. The additions are made one at a time until
// the last two and the sum before them lie in one binade: the last moved the sum by as many units
// of it as every later addition does while the sums stay within it (a tie rounds to an even unit,
// from which the ties move it alike), and a run of those, short of its edge and of the bound, is
// taken at once. The run is counted in the units of the floats' bits, which no compiler rewrites
// as it may rewrite sums; each addition adds to the sum the loop carries, so that none is merged
// with another.
float _addRepeatedly(float x, float d, uint n, float bound, out uint left)
{
    // The bits of the sum before x; at first none (not a number).
    uint before = 0x7FC00000u;
    while (n > 0u)
    {
        float y = x + d;
        n -= 1u;
        uint pb = before;
        uint xb = floatBitsToUint(x);
        uint yb = floatBitsToUint(y);
        before = xb;
        x = y;
        // Once an addition leaves the sum where it is, none moves it.
        if (y > bound || yb == xb)
            break;
        // Sign and binade alike, a normal one below the largest.
        uint binade = yb & 0x7F800000u;
        if (n > 0u && (((pb ^ yb) | (xb ^ yb)) & 0xFF800000u) == 0u && binade != 0u && binade < 0x7F000000u)
        {
            // Units of the binade: what the last addition moved the sum by, and how far the edge
            // it moves towards lies, or a bound ahead within the binade.
            int stride = int(yb) - int(xb);
            uint magnitude = yb & 0x7FFFFFFFu;
            uint room = stride > 0 ? binade + 0x00800000u - magnitude : magnitude - binade;
            uint bb = floatBitsToUint(bound);
            if (y > uintBitsToFloat(xb) && (bb & 0xFF800000u) == (yb & 0xFF800000u))
                room = min(room, uint(abs(int(bb) - int(yb))));
            float run = floor(float(room) / float(abs(stride))) - 2.0;
            if (run >= 1.0)
            {
                uint taken = uint(min(run, float(n)));
                x = uintBitsToFloat(uint(int(yb) + int(taken) * stride));
                before = uint(int(yb) + int(taken - 1u) * stride);
                n -= taken;
            }
        }
    }
    left = n;
    return x;
}

// Puts the vertex outside the view.
void discardRender()
{
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
}

uint readActivity(uvec2 pos)
{
    return uint(texelFetch(uniActivityImage, ivec2(pos), 0).r * 1023.0);
}
)";

// Tests a segment against a box by way of the box's diagonals. IntersectTree_intersectAabbSegment
// first rejects segments that lie beyond one side, then accepts one whose end a is inside, and
// only then drops segments too short to divide by their length; a point inside the box is
// therefore still found. With neither end inside, a line that cuts the box must cross a diagonal.
// The main one serves when its half, projected on the segment's normal, reaches at least as far as
// the line's distance from the centre; otherwise the opposite one is tested. The comparisons with
// the sides are strict, so touching a side is no rejection.
const char* const IntersectTree = R"(struct IntersectTree_Node
{
    uint type;
    vec2 center;
    vec2 diag;
    float len;
};

const uint IntersectTree_NodeTypeIntermediate = 0u;
const uint IntersectTree_NodeTypeEndMainDiag = 1u;
const uint IntersectTree_NodeTypeEndOpposDiag = 2u;

// Whether the points ca and cb, relative to the centre of a box with the half-diagonal d, both
// lie beyond the same side of it.
bool IntersectTree_beyondOneSide(vec2 ca, vec2 cb, vec2 d)
{
    return (ca.x < -d.x && cb.x < -d.x) || (ca.x > d.x && cb.x > d.x) || (ca.y < -d.y && cb.y < -d.y)
           || (ca.y > d.y && cb.y > d.y);
}

// Whether the segment a-b crosses one diagonal of the box around center whose half-diagonal is
// normDiag * diagLength.
bool IntersectTree_intersectAabbDiagonalSegment(vec2 center, vec2 normDiag, float diagLength, vec2 a, vec2 b,)"
                                  "\n\tfloat abLength, bool mainDiagonal)"
                                  R"(
{
    vec2 ca = a - center;
    vec2 cb = b - center;
    vec2 d = normDiag * diagLength;
    if (abLength <= 0.00001)
        return false;
    if (IntersectTree_beyondOneSide(ca, cb, d))
        return false;
    vec2 n = (b - a) / abLength;
    vec2 p = vec2(-n.y, n.x);
    float dist = abs(dot(p, cb));
    if (mainDiagonal)
    {
        if (abs(dot(p, d)) >= dist)
        {
            vec2 q = vec2(-normDiag.y, normDiag.x);
            return dot(q, ca) * dot(q, cb) <= 0.0;
        }
    }
    else if (abs(dot(p, vec2(d.x, -d.y))) >= dist)
    {
        vec2 q = vec2(normDiag.y, normDiag.x);
        return dot(q, ca) * dot(q, cb) <= 0.0;
    }
    return false;
}

// Whether the segment a-b touches the box around center whose half-diagonal is
// normDiag * diagLength.
bool IntersectTree_intersectAabbSegment(vec2 center, vec2 normDiag, float diagLength, vec2 a, vec2 b, )"
                                  "\n\tfloat abLength)"
                                  R"(
{
    vec2 ca = a - center;
    vec2 cb = b - center;
    vec2 d = normDiag * diagLength;
    if (IntersectTree_beyondOneSide(ca, cb, d))
        return false;
    if (abs(ca.x) <= d.x && abs(ca.y) <= d.y)
        return true;
    if (abLength <= 0.00001)
        return false;
    if (abs(cb.x) <= d.x && abs(cb.y) <= d.y)
        return true;
    // The main diagonal, and only when the segment passes beyond its ends, the opposite one.
    vec2 n = (b - a) / abLength;
    vec2 p = vec2(-n.y, n.x);
    bool mainDiagonal = abs(dot(p, d)) >= abs(dot(p, cb));
    return IntersectTree_intersectAabbDiagonalSegment(center, normDiag, diagLength, a, b, abLength, mainDiagonal);
}
)";

// Each function of the emitter is called at one place: drivers inline every call, and Mesa's
// llvmpipe took minutes over a program that held the generator's loops several times over.
const char* const UpdateVertexFooter = R"(void main()
{
    uint globPartIndex = _EMITTER_GLOB_PART_INDEX_BASE + uint(gl_VertexID);
    uint flagsDisp = initPdiPtr(globPartIndex).y;
    _flags = prevDataUint(_pdiPtr + flagsDisp);
    uint state = _flags & 3u;
#ifdef _EMITTER_REPORTS_GENERATION_END
    // A live particle keeps the flags of its birth step.
    uint generationEnded = _flags & GENERATION_ENDED_FLAG;
#endif
    setupTargetActivity();
    initRandomGenerator(globPartIndex);
    EmitterStatePtr emitterStatePtr = calcEmitterStatePtr();
    if (state == PARTICLE_STATE_ALIVE || state == PARTICLE_STATE_WAITING_FOR_DEATH)
        noInit();
#ifdef _EMITTER_WITH_ATTACH
    // A particle that waits for its emitters is freed once they have ended, as they stood at the
    // end of the last step (their passes follow this one); its slot may then take a particle in
    // this step, as the CPU runtime frees it in the step its emitters end and shoots into it in
    // the next. The pass that marks the free slots frees it alike.
    if (state == PARTICLE_STATE_WAITING_FOR_DEATH)
    {
        wfdUpdate();
        state = _flags & 3u;
    }
#endif
    if (uniFreeFlags.x != 0u)
    {
        _markFreeSlot(globPartIndex, state == PARTICLE_STATE_DEAD);
        return;
    }
    uint renderedFrames = 0u;
    uint randomSalt = 0u;
    bool freeSlot = state == PARTICLE_STATE_DEAD;
    uint parentState = dataUint(emitterStatePtr.base + emitterStatePtr.flagsDisp) & 3u;
    float frameTime = uniDt;
    if (freeSlot)
    {
        uint parentStateBefore = prevDataUint(emitterStatePtr.base + emitterStatePtr.flagsDisp) & 3u;
        // A carrier born in this step was updated in it, its emitters' clocks with it: they start
        // in this step, from its values at its init. It may be born in a slot that waited until
        // this step.
        _parentNewborn = parentStateBefore == PARTICLE_STATE_DEAD
                         || (parentStateBefore == PARTICLE_STATE_WAITING_FOR_DEATH
                             && parentState == PARTICLE_STATE_ALIVE);
        // An emitter that a carrier's end starts runs a step of no length at that end, as the CPU
        // runtime starts it: only what falls on that instant is shot, and not aged.
        _parentEnded = parentState == PARTICLE_STATE_WAITING_FOR_DEATH
                       && parentStateBefore != PARTICLE_STATE_WAITING_FOR_DEATH;
        frameTime = _parentEnded ? 0.0 : uniDt;
#ifdef _EMITTER_KEEPS_GENERATION_STATE
        readGenerationState();
#endif
    }
    bool held = state == PARTICLE_STATE_ALIVE || state == PARTICLE_STATE_WAITING_FOR_DEATH;
    bool generating = uniGeneratorsPaused == 0u && parentState == particleStateToGenerate();
#ifdef _EMITTER_KEEPS_GENERATION_STATE
    // A slot that holds a particle runs the generator as a free slot does, without shooting, to
    // keep its state.
    bool runsGenerator = generating && (freeSlot || held);
#else
    bool runsGenerator = generating && freeSlot;
#endif
    float frameInterp = 0.0;
    bool generated = runsGenerator && generate(emitterStatePtr, frameTime, frameInterp, held);
#ifdef _EMITTER_REPORTS_GENERATION_END
    // The generator sets the flags when it runs; they are clear while the carrier lives or once it
    // is gone, and kept while the generators pause.
    if (freeSlot && generating)
        generationEnded = _generationEnded ? GENERATION_ENDED_FLAG : 0u;
    else if (freeSlot && parentState != particleStateToGenerate())
        generationEnded = 0u;
#endif
    if (generated)
    {
        // A step of no length ends where it starts.
        if (frameTime == 0.0)
            frameInterp = 1.0;
        _dt = frameTime * (1.0 - frameInterp);
        init(emitterStatePtr, frameInterp);
#ifdef _EMITTER_WITH_ATTACH
        // Its emitters start from the record as init leaves it.
        storeBirth();
#endif
        setParticleState(PARTICLE_STATE_ALIVE);
        // Born within a step, it is updated by the whole step it was born in, as the CPU runtime
        // does.
        _dt = frameTime;
    }
    if (generated || state == PARTICLE_STATE_ALIVE)
    {
        update(emitterStatePtr);
        bool ended = (_flags & 3u) == PARTICLE_STATE_DEAD;
#ifndef _EMITTER_WITH_ATTACH
        // One born in this step is drawn into the activity even when it ends in it.
        ended = ended && !generated;
#endif
        if (ended)
            discardRender();
        else if (!generated)
            renderedFrames = min(((_flags >> 2u) & 3u) + uniRenderHappened, 3u);
    }
    else if (freeSlot)
        discardRender();
    else if (held)
        renderedFrames = min(((_flags >> 2u) & 3u) + uniRenderHappened, 3u);
    if (freeSlot || held)
        randomSalt = RandomTauss88_genUint();

#ifdef _EMITTER_REPORTS_GENERATION_END
    _flags = (randomSalt & 0xFFFFFFC0u) | generationEnded | (renderedFrames << 2u) | (_flags & 3u);
#else
    _flags = (randomSalt & 0xFFFFFFF0u) | (renderedFrames << 2u) | (_flags & 3u);
#endif
    vsoutflags = _flags;
    gl_PointSize = 1.0;
}
)";

// The 1.01 keeps the count from being cut down: 1.01 / 1024 * 1023 is about 1.009, which uint() in
// readActivity truncates to 1, whereas 1.0 / 1024 would give about 0.999 and read as 0. Only the
// red channel carries the value. A vertex that discardRender has put at (-2, -2) is clipped and
// reaches no fragment, so it adds nothing here, yet its record is still written, because transform
// feedback captures vertices before clipping.
const char* const UpdateFragment = R"(out vec4 Activity;

// One particle: read back as 1 by readActivity (scaled by 1023).
void main()
{
    Activity = vec4(1.01 / 1024.0, 0.0, 0.0, 0.0);
}
)";

} // namespace Plm::GPU33::LibraryBodies
