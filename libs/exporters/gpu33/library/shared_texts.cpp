// The texts of every stage (SharedParticles) and of the shared vertex section.
#include "exporters/gpu33/library/library_bodies.h"

namespace Plm::GPU33::LibraryBodies {

// The four states fill the two low bits of a particle's flags word, which is why the layer passes
// mask it with 3u before comparing; a fifth state would not fit. Those passes accept
// PARTICLE_STATE_ALIVE alone, so a particle waiting for death gets the same key as a dead one. In
// EmitterStatePtr the two offsets are relative, so a read needs base + disp or base + flagsDisp as
// its word index, and base 0 makes them absolute for emitters that belong to the effect itself.
const char* const SharedParticles = R"(const uint PARTICLE_STATE_DEAD = 0u;
const uint PARTICLE_STATE_INITED = 1u;
const uint PARTICLE_STATE_ALIVE = 2u;
const uint PARTICLE_STATE_WAITING_FOR_DEATH = 3u;

// 3D noise of the noise blocks.
uniform sampler3D uniTurbulenceTexture;

// Where the state of an emitter instance lies in the particle data image: base is the record of
// the parent particle (0 for the effect), disp the emitter's state and flagsDisp the parent's
// flags word, both relative to base; localIndex is the particle's index among the parent's
// children.
struct EmitterStatePtr
{
    uint base;
    uint disp;
    uint flagsDisp;
    uint localIndex;
};
)";

// The three words start at 0 and a zero state yields nothing but zeros, so a seed must be set
// before the first draw. The lower limits 2, 8 and 16 in RandomTauss88_seed match the masks, which
// drop the lowest 1, 3 and 4 bits: a word below its limit would step to 0 and stay there. Seed 5
// gives 5, 13 and 21. In genFloat, 0xFFFFFF80u is 2^32 - 128, halfway between the largest float
// below 2^32 and 2^32, and can round up to 1.0; just 128 of the 2^32 values are drawn again, so
// the loop hardly ever repeats.
const char* const RandomTauss88 = R"(uint RandomTauss88_value0 = 0u;
uint RandomTauss88_value1 = 0u;
uint RandomTauss88_value2 = 0u;

void RandomTauss88_seed(uint s0)
{
    RandomTauss88_value0 = s0 < 2u ? s0 + 2u : s0;
    RandomTauss88_value1 = s0 < 8u ? s0 + 8u : s0;
    RandomTauss88_value2 = s0 < 16u ? s0 + 16u : s0;
}

// Seeds from a key scrambled by an integer hash: the generator is linear, so keys that differ in
// few bits (neighbouring particle slots) would otherwise draw related streams.
void RandomTauss88_seedFromKey(uint key)
{
    key ^= key >> 16u;
    key *= 0x7FEB352Du;
    key ^= key >> 15u;
    key *= 0x846CA68Bu;
    key ^= key >> 16u;
    RandomTauss88_seed(key);
}

uint RandomTauss88_genUint()
{
    uint b = ((RandomTauss88_value0 << 13u) ^ RandomTauss88_value0) >> 19u;
    RandomTauss88_value0 = ((RandomTauss88_value0 & 0xFFFFFFFEu) << 12u) ^ b;
    b = ((RandomTauss88_value1 << 2u) ^ RandomTauss88_value1) >> 25u;
    RandomTauss88_value1 = ((RandomTauss88_value1 & 0xFFFFFFF8u) << 4u) ^ b;
    b = ((RandomTauss88_value2 << 3u) ^ RandomTauss88_value2) >> 11u;
    RandomTauss88_value2 = ((RandomTauss88_value2 & 0xFFFFFFF0u) << 17u) ^ b;
    return RandomTauss88_value0 ^ RandomTauss88_value1 ^ RandomTauss88_value2;
}

// The generator's state, to go on from after drawing from another stream.
uvec3 RandomTauss88_state()
{
    return uvec3(RandomTauss88_value0, RandomTauss88_value1, RandomTauss88_value2);
}

void RandomTauss88_restore(uvec3 state)
{
    RandomTauss88_value0 = state.x;
    RandomTauss88_value1 = state.y;
    RandomTauss88_value2 = state.z;
}

// A value in [0, 1): a draw that rounds to 1.0 is drawn again.
float RandomTauss88_genFloat()
{
    for (;;)
    {
        uint u = RandomTauss88_genUint();
        if (u < 0xFFFFFF80u)
            return float(u) / 4294967296.0;
    }
}
)";

// Must follow RandomTauss88, whose genFloat it calls. Quaternions keep w last. _Math_axes2quat
// divides by a root built from the trace or largest diagonal element, keeping S away from 0.
// _Math_slerpq negates y when the dot product is negative, since q and -q are the same rotation.
// _Math_fmod floors, so -1 modulo 3 is 2, not -1. In _Math_forceMove, drag 100 and a velocity gap
// of 10 give rate 10; for dt 0.1 the product 1.0 exceeds 0.2, so h becomes 0.02 and the gap
// shrinks to 8. Velocity is updated before position, which uses the new value.
const char* const Math = R"(#define _Math_PI 3.1415926

uint _Math_modu(uint a, uint b)
{
    return a - b * (a / b);
}

// A count cut toward zero, held within uint: 0 for none, a negative one or one not a number.
uint _wholeCount(float value)
{
    if (!(value > 0.0))
        return 0u;
    if (value >= 4294967296.0)
        return 0xFFFFFFFFu;
    return uint(value);
}

vec2 _Math_randv2(float radius)
{
    float angle = RandomTauss88_genFloat() * _Math_PI * 2.0;
    return radius * vec2(cos(angle), sin(angle));
}

// A point on the sphere of the radius, uniformly distributed.
vec3 _Math_randv3(float radius)
{
    float theta = RandomTauss88_genFloat() * _Math_PI * 2.0;
    float z = -1.0 + RandomTauss88_genFloat() * 2.0;
    float k = radius * sqrt(1.0 - z * z);
    return vec3(k * cos(theta), k * sin(theta), radius * z);
}

vec2 _Math_addvscalar(vec2 a, float b)
{
    return a + vec2(b);
}

vec2 _Math_subscalarv(vec2 a, float b)
{
    return vec2(b) - a;
}

vec2 _Math_subvscalar(vec2 a, float b)
{
    return a - vec2(b);
}

vec3 _Math_addvscalar(vec3 a, float b)
{
    return a + vec3(b);
}

vec3 _Math_subscalarv(vec3 a, float b)
{
    return vec3(b) - a;
}

vec3 _Math_subvscalar(vec3 a, float b)
{
    return a - vec3(b);
}

// 1.0 above zero, -1.0 below, 0.0 for zero and NaN.
float _Math_sign(float x)
{
    return float(x > 0.0) - float(x < 0.0);
}

// (1 - t) a + t b, in this order: a at t = 0 and b at t = 1 exactly, whatever their sizes (mix may
// compute a + t (b - a), which gives neither).
float _Math_lerp(float a, float b, float t)
{
    return (1.0 - t) * a + t * b;
}

vec2 _Math_lerp(vec2 a, vec2 b, float t)
{
    return (1.0 - t) * a + t * b;
}

vec3 _Math_lerp(vec3 a, vec3 b, float t)
{
    return (1.0 - t) * a + t * b;
}

// By the runtime's factors, so that both turn by the same angle.
float _Math_deg2rad(float degrees)
{
    return degrees * 0.017453292;
}

float _Math_rad2deg(float radians)
{
    return radians * 57.29578;
}

// The rotation by a degrees about the axis x (not normalised).
vec4 _Math_axisangle2quat(vec3 x, float a)
{
    float h = _Math_deg2rad(a) * 0.5;
    return vec4(x * sin(h), cos(h));
}

// The rotation whose axes are x, y and z.
vec4 _Math_axes2quat(vec3 x, vec3 y, vec3 z)
{
    float tr = x.x + y.y + z.z;
    if (tr > 0.0)
    {
        float S = sqrt(tr + 1.0) * 2.0;
        return vec4((y.z - z.y) / S, (z.x - x.z) / S, (x.y - y.x) / S, S / 4.0);
    }
    if (x.x > y.y && x.x > z.z)
    {
        float S = sqrt(1.0 + x.x - y.y - z.z) * 2.0;
        return vec4(S / 4.0, (x.y + y.x) / S, (z.x + x.z) / S, (y.z - z.y) / S);
    }
    if (y.y > z.z)
    {
        float S = sqrt(1.0 + y.y - x.x - z.z) * 2.0;
        return vec4((x.y + y.x) / S, S / 4.0, (y.z + z.y) / S, (z.x - x.z) / S);
    }
    float S = sqrt(1.0 + z.z - x.x - y.y) * 2.0;
    return vec4((z.x + x.z) / S, (y.z + z.y) / S, S / 4.0, (x.y - y.x) / S);
}

// The axes of the rotation q.
void _Math_quat2axes(out vec3 x, out vec3 y, out vec3 z, vec4 q)
{
    float x2 = 2.0 * q.x * q.x;
    float y2 = 2.0 * q.y * q.y;
    float z2 = 2.0 * q.z * q.z;
    float xy = 2.0 * q.x * q.y;
    float xz = 2.0 * q.x * q.z;
    float yz = 2.0 * q.y * q.z;
    float wz = 2.0 * q.w * q.z;
    float wy = 2.0 * q.w * q.y;
    float wx = 2.0 * q.w * q.x;
    x = vec3(1.0 - y2 - z2, xy + wz, xz - wy);
    y = vec3(xy - wz, 1.0 - x2 - z2, yz + wx);
    z = vec3(xz + wy, yz - wx, 1.0 - x2 - y2);
}

vec2 _Math_randPointInBox(vec2 p, vec2 size)
{
    float xgen = RandomTauss88_genFloat();
    float ygen = RandomTauss88_genFloat();
    return p + vec2(xgen * size.x, ygen * size.y);
}

// Spherical interpolation along the shorter arc; nearly equal rotations are mixed linearly.
vec4 _Math_slerpq(vec4 x, vec4 y, float a)
{
    float c = dot(x, y);
    vec4 z = y;
    if (c < 0.0)
    {
        z = -y;
        c = -c;
    }
    if (1.0 - c < 0.000001)
        return mix(x, z, a);
    float angle = acos(c);
    return (sin((1.0 - a) * angle) * x + sin(a * angle) * z) / sin(angle);
}

// v rotated by the unit quaternion q.
vec3 _Math_applyv3quat(vec3 v, vec4 q)
{
    vec3 i = vec3(q.w * v.x + q.y * v.z - q.z * v.y,
                  q.w * v.y + q.z * v.x - q.x * v.z,
                  q.w * v.z + q.x * v.y - q.y * v.x);
    float iw = -q.x * v.x - q.y * v.y - q.z * v.z;
    return vec3(i.x * q.w - iw * q.x - i.y * q.z + i.z * q.y,
                i.y * q.w - iw * q.y - i.z * q.x + i.x * q.z,
                i.z * q.w - iw * q.z - i.x * q.y + i.y * q.x);
}

// The Hamilton product a b.
vec4 _Math_mulq(vec4 a, vec4 b)
{
    return vec4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// v rotated by degree, scaled and moved to pos.
vec2 _Math_transform2(vec2 pos, float degree, float scale, vec2 v)
{
    float r = _Math_deg2rad(degree);
    float c = cos(r) * scale;
    float s = sin(r) * scale;
    return vec2(pos.x + c * v.x - s * v.y, pos.y + s * v.x + c * v.y);
}

// Without scale there is no inverse: the origin.
vec2 _Math_invtransform2(vec2 pos, float degree, float scale, vec2 v)
{
    if (scale == 0.0)
        return vec2(0.0);
    float r = _Math_deg2rad(degree);
    float c = cos(r) / scale;
    float s = sin(r) / scale;
    return vec2(c * v.x + s * v.y - pos.x * c - pos.y * s, c * v.y - s * v.x + pos.x * s - pos.y * c);
}

// x modulo y for y other than 0, within [0, |y|) for x of 0 or more: the remainder the runtime's
// fmod gives where the quotient rounds below a whole multiple; x itself for an infinite y, and not
// a number for an infinite x, as fmod gives.
float _Math_fmod(float x, float y)
{
    y = abs(y);
    if (isinf(y))
        return isinf(x) ? uintBitsToFloat(0x7FC00000u) : x;
    float r = x - y * floor(x / y);
    if (r >= y)
        r -= y;
    if (r < 0.0)
        r += y;
    return r;
}

// The sums below are written out in the CPU runtime's order (x, then y, then z): the built-in
// functions may sum in another order, which differs where the terms cancel.
float _Math_dot(vec2 a, vec2 b)
{
    return a.x * b.x + a.y * b.y;
}

float _Math_dot(vec3 a, vec3 b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

float _Math_length(vec2 v)
{
    return sqrt(_Math_dot(v, v));
}

float _Math_length(vec3 v)
{
    return sqrt(_Math_dot(v, v));
}

vec3 _Math_normalize(vec3 v)
{
    return v * (1.0 / sqrt(_Math_dot(v, v)));
}

vec3 _Math_cross(vec3 a, vec3 b)
{
    return vec3(a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y);
}

// A vector of the length from `from` towards `to`; the zero vector when the points meet.
vec2 _Math_direction(vec2 from, vec2 to, float len)
{
    vec2 d = to - from;
    float dist = _Math_length(d);
    return dist > 0.0 ? d * (1.0 / dist) * len : vec2(0.0);
}

vec3 _Math_direction(vec3 from, vec3 to, float len)
{
    vec3 d = to - from;
    float dist = _Math_length(d);
    return dist > 0.0 ? d * (1.0 / dist) * len : vec3(0.0);
}

// The angle of v in degrees; 0 for a vector whose components are both below the smallest normal
// float (atan(0, 0) is undefined); NaN for a NaN component, which GLSL's atan need not pass on.
float _Math_angleOfVector(vec2 v)
{
    if (isnan(v.x) || isnan(v.y))
        return v.x + v.y;
    if (abs(v.x) < 1.1754944e-38 && abs(v.y) < 1.1754944e-38)
        return 0.0;
    return atan(v.y, v.x) * 57.29578;
}

// The rotation by `degrees` about the axis; none about an axis without length.
vec4 _Math_axisAngle(vec3 axis, float degrees)
{
    float h = degrees * 0.017453292 * 0.5;
    float len = _Math_length(axis);
    if (!(len > 0.0))
        return vec4(0.0, 0.0, 0.0, 1.0);
    vec3 n = axis / len;
    float s = sin(h);
    return vec4(n.x * s, n.y * s, n.z * s, cos(h));
}

// The point `shift` in the frame of q (w last) moved to `position`; q is used as given, unit or
// not.
vec3 _Math_transfer(vec3 position, vec4 q, vec3 shift)
{
    vec3 t = _Math_cross(q.xyz, shift);
    return position + shift + 2.0 * (q.w * t + _Math_cross(q.xyz, t));
}

// The 2D affine transform of p: columns x axis, y axis, translation.
vec2 _Math_affine2(vec2 x, vec2 y, vec2 t, vec2 p)
{
    return vec2(p.x * x.x + p.y * y.x + t.x, p.x * x.y + p.y * y.y + t.y);
}

// Position and velocity advanced by dt (into movedP and movedV) under a force and a drag towards a target velocity of
// 0.01 drag |target - v| squared. Explicit sub-steps keep the drag rate times the step at most
// 0.2; after 512 of them the rest is one implicit step. A drag not above the smallest normal
// float is none; a drag rate that is not finite is skipped; nothing moves for dt not above the
// smallest normal float.
void _Math_forceMove(vec2 p, vec2 v, vec2 force, vec2 target, float drag, float dt, out vec2 movedP,
    out vec2 movedV)
{
    bool hasDrag = drag > 1.1754944e-38;
    float remaining = dt;
    for (uint subStep = 1u; remaining > 1.1754944e-38; ++subStep)
    {
        float h = remaining;
        vec2 acceleration = force;
        if (hasDrag)
        {
            vec2 d = target - v;
            float m = _Math_dot(d, d);
            if (m > 1.1754944e-38)
            {
                float rate = drag * 0.01 * sqrt(m);
                if (rate <= 3.4028235e38)
                {
                    if (rate * remaining > 0.2)
                    {
                        if (subStep >= 512u)
                        {
                            v = (v + (force + rate * target) * remaining) / (1.0 + rate * remaining);
                            movedP = p + v * remaining;
                            movedV = v;
                            return;
                        }
                        h = 0.2 / rate;
                    }
                    acceleration = force + rate * d;
                }
            }
        }
        v += acceleration * h;
        p += v * h;
        remaining -= h;
    }
    movedP = p;
    movedV = v;
}

void _Math_forceMove(vec3 p, vec3 v, vec3 force, vec3 target, float drag, float dt, out vec3 movedP,
    out vec3 movedV)
{
    bool hasDrag = drag > 1.1754944e-38;
    float remaining = dt;
    for (uint subStep = 1u; remaining > 1.1754944e-38; ++subStep)
    {
        float h = remaining;
        vec3 acceleration = force;
        if (hasDrag)
        {
            vec3 d = target - v;
            float m = _Math_dot(d, d);
            if (m > 1.1754944e-38)
            {
                float rate = drag * 0.01 * sqrt(m);
                if (rate <= 3.4028235e38)
                {
                    if (rate * remaining > 0.2)
                    {
                        if (subStep >= 512u)
                        {
                            v = (v + (force + rate * target) * remaining) / (1.0 + rate * remaining);
                            movedP = p + v * remaining;
                            movedV = v;
                            return;
                        }
                        h = 0.2 / rate;
                    }
                    acceleration = force + rate * d;
                }
            }
        }
        v += acceleration * h;
        p += v * h;
        remaining -= h;
    }
    movedP = p;
    movedV = v;
}
)";

// The readers take an absolute word index, not one relative to _pdiPtr: callers add the record's
// start themselves, after initPdiPtr has set it. PDI_WIDTH has to be defined ahead of this text.
// With a width of 1024, word 2500 lies in column 452 of row 2. Vectors are fetched word by word,
// each with its own row and column, so one may run over a row's end: a vec3 at word 1023 takes its
// y and z from the start of row 1. Floats are stored as their bit patterns, so integers and floats
// can share a record without conversion.
const char* const SharedPDI = R"(// This frame's particle data and the previous frame's: PDI_WIDTH words per row.
uniform usampler2D uniParticlesDataImage;
uniform usampler2D uniPrevParticlesDataImage;

// The record of the current particle.
uint _pdiPtr = 0u;

uint dataUint(uint pbiPtr)
{
    return texelFetch(uniParticlesDataImage, ivec2(int(pbiPtr % PDI_WIDTH), int(pbiPtr / PDI_WIDTH)), 0).r;
}

uint prevDataUint(uint pbiPtr)
{
    return texelFetch(uniPrevParticlesDataImage, ivec2(int(pbiPtr % PDI_WIDTH), int(pbiPtr / PDI_WIDTH)), 0).r;
}

float dataFloat(uint pbiPtr)
{
    return uintBitsToFloat(dataUint(pbiPtr));
}

float prevDataFloat(uint pbiPtr)
{
    return uintBitsToFloat(prevDataUint(pbiPtr));
}

vec2 dataVec2(uint pbiPtr)
{
    return vec2(dataFloat(pbiPtr), dataFloat(pbiPtr + 1u));
}

vec2 prevDataVec2(uint pbiPtr)
{
    return vec2(prevDataFloat(pbiPtr), prevDataFloat(pbiPtr + 1u));
}

vec3 dataVec3(uint pbiPtr)
{
    return vec3(dataFloat(pbiPtr), dataFloat(pbiPtr + 1u), dataFloat(pbiPtr + 2u));
}

vec3 prevDataVec3(uint pbiPtr)
{
    return vec3(prevDataFloat(pbiPtr), prevDataFloat(pbiPtr + 1u), prevDataFloat(pbiPtr + 2u));
}

vec4 dataVec4(uint pbiPtr)
{
    return vec4(dataFloat(pbiPtr), dataFloat(pbiPtr + 1u), dataFloat(pbiPtr + 2u), dataFloat(pbiPtr + 3u));
}

vec4 prevDataVec4(uint pbiPtr)
{
    return vec4(prevDataFloat(pbiPtr), prevDataFloat(pbiPtr + 1u), prevDataFloat(pbiPtr + 2u),
                prevDataFloat(pbiPtr + 3u));
}

uvec4 prevDataUVec4(uint pbiPtr)
{
    return uvec4(prevDataUint(pbiPtr), prevDataUint(pbiPtr + 1u), prevDataUint(pbiPtr + 2u),
                 prevDataUint(pbiPtr + 3u));
}
)";

} // namespace Plm::GPU33::LibraryBodies
