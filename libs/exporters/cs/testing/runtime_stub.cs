// The runtime types and helpers that converted formulas use, with the names, argument orders and
// types the converter writes: vectors with component fields and swizzle methods, the "_math"
// helpers, and a quaternion passed through.
using System;

public struct vec2
{
    public float x, y;
    public vec2(float x, float y) { this.x = x; this.y = y; }
    public vec2 yx() { return new vec2(y, x); }
}

public struct vec3
{
    public float x, y, z;
    public vec3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
    public vec2 xy() { return new vec2(x, y); }
    public vec2 yx() { return new vec2(y, x); }
    public vec2 xz() { return new vec2(x, z); }
    public vec2 zx() { return new vec2(z, x); }
    public vec2 yz() { return new vec2(y, z); }
    public vec2 zy() { return new vec2(z, y); }
    public vec3 xzy() { return new vec3(x, z, y); }
    public vec3 yxz() { return new vec3(y, x, z); }
    public vec3 yzx() { return new vec3(y, z, x); }
    public vec3 zyx() { return new vec3(z, y, x); }
    public vec3 zxy() { return new vec3(z, x, y); }
}

public struct quat
{
    public float x, y, z, w;
    public quat(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
}

public static class _math
{
    public static vec2 vec2_(float x, float y) { return new vec2(x, y); }
    public static vec3 vec3_(float x, float y, float z) { return new vec3(x, y, z); }

    public static vec2 addv2_(vec2 a, vec2 b) { return new vec2(a.x + b.x, a.y + b.y); }
    public static vec2 subv2_(vec2 a, vec2 b) { return new vec2(a.x - b.x, a.y - b.y); }
    public static vec2 mulv2_(vec2 a, vec2 b) { return new vec2(a.x * b.x, a.y * b.y); }
    public static vec2 divv2_(vec2 a, vec2 b) { return new vec2(a.x / b.x, a.y / b.y); }
    public static vec2 addv2scalar_(vec2 v, float s) { return new vec2(v.x + s, v.y + s); }
    public static vec2 subv2scalar_(vec2 v, float s) { return new vec2(v.x - s, v.y - s); }
    public static vec2 subscalarv2_(float s, vec2 v) { return new vec2(s - v.x, s - v.y); }
    public static vec2 mulv2scalar_(vec2 v, float s) { return new vec2(v.x * s, v.y * s); }
    public static vec2 divv2scalar_(vec2 v, float s) { return new vec2(v.x / s, v.y / s); }
    public static vec2 negv2_(vec2 v) { return new vec2(-v.x, -v.y); }
    public static float dotv2_(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
    public static float lengthv2sq_(vec2 v) { return dotv2_(v, v); }
    public static float lengthv2_(vec2 v) { return (float)Math.Sqrt(dotv2_(v, v)); }
    public static vec2 normalizev2_(vec2 v) { return divv2scalar_(v, lengthv2_(v)); }
    public static vec2 lerpv2_(vec2 a, vec2 b, float s) { return new vec2(lerp_(a.x, b.x, s), lerp_(a.y, b.y, s)); }

    public static vec3 addv3_(vec3 a, vec3 b) { return new vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
    public static vec3 subv3_(vec3 a, vec3 b) { return new vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
    public static vec3 mulv3_(vec3 a, vec3 b) { return new vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
    public static vec3 divv3_(vec3 a, vec3 b) { return new vec3(a.x / b.x, a.y / b.y, a.z / b.z); }
    public static vec3 addv3scalar_(vec3 v, float s) { return new vec3(v.x + s, v.y + s, v.z + s); }
    public static vec3 subv3scalar_(vec3 v, float s) { return new vec3(v.x - s, v.y - s, v.z - s); }
    public static vec3 subscalarv3_(float s, vec3 v) { return new vec3(s - v.x, s - v.y, s - v.z); }
    public static vec3 mulv3scalar_(vec3 v, float s) { return new vec3(v.x * s, v.y * s, v.z * s); }
    public static vec3 divv3scalar_(vec3 v, float s) { return new vec3(v.x / s, v.y / s, v.z / s); }
    public static vec3 negv3_(vec3 v) { return new vec3(-v.x, -v.y, -v.z); }
    public static float dotv3_(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    public static float lengthv3sq_(vec3 v) { return dotv3_(v, v); }
    public static float lengthv3_(vec3 v) { return (float)Math.Sqrt(dotv3_(v, v)); }
    public static vec3 normalizev3_(vec3 v) { return divv3scalar_(v, lengthv3_(v)); }
    public static vec3 lerpv3_(vec3 a, vec3 b, float s)
    {
        return new vec3(lerp_(a.x, b.x, s), lerp_(a.y, b.y, s), lerp_(a.z, b.z, s));
    }
    public static vec3 crossv3_(vec3 a, vec3 b)
    {
        return new vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }

    public static float lerp_(float a, float b, float s) { return (1 - s) * a + s * b; }
}
