/*
 * Holds the fixed vocabulary that steers the minifier: what it must leave alone, what marks a line
 * for hashed names and what short names are spelled with. The tables depend on one another, as a
 * word that marks a line must also be reserved to stay in the output itself. Matching is exact and
 * case-sensitive.
 */
#include "gpu33/v1.0/runtime/renderer/source/glsl_word_tables.h"

namespace Plm::GPU33 {

// Loaded into a set, so order does not matter and repeats such as "abs" do no harm. Directives
// carry their "#" because the minifier reads it as part of the word, which makes "if" and "#if"
// separate entries. A built-in that a shader uses must stand here or be registered with
// addReservedWord, or it is renamed like any identifier. The array size has to grow with the list,
// as surplus entries do not compile.
constexpr std::array<std::string_view, 260> glslReservedWords = {
    "abs", "abs", "acos", "acosh", "all", "any", "asin", "asinh", "atan", "atanh", "atomicAdd", "atomicAnd",
    "atomicCompSwap", "atomicCounter", "atomicCounterDecrement", "atomicCounterIncrement", "atomicExchange",
    "atomicMax", "atomicMin", "atomicOr", "atomicXor", "barrier", "bitCount", "bitfieldExtract", "bitfieldInsert",
    "bitfieldReverse", "bool", "break", "case", "ceil", "clamp", "const", "continue", "cos", "cosh", "cross",
    "default", "#define", "defined", "degrees", "determinant", "dFdx", "dFdxCoarse", "dFdxFine", "dFdy", "dFdyCoarse",
    "dFdyFine", "distance", "do", "dot", "#elif", "else", "#else", "EmitStreamVertex", "EmitVertex", "#endif",
    "EndPrimitive", "EndStreamPrimitive", "equal", "exp", "exp2", "faceforward", "false", "findLSB", "findMSB",
    "flat", "float", "floatBitsToInt", "floatBitsToUint", "floor", "fma", "for", "fract", "frexp", "fwidth",
    "fwidthCoarse", "fwidthFine", "gl_ClipDistance", "gl_CullDistance", "gl_FragCoord", "gl_FragDepth",
    "gl_FrontFacing", "gl_GlobalInvocationID", "gl_HelperInvocation", "gl_InstanceID", "gl_InvocationID", "gl_Layer",
    "gl_LocalInvocationID", "gl_LocalInvocationIndex", "gl_NumSamples", "gl_NumWorkGroups", "gl_PatchVerticesIn",
    "gl_PointCoord", "gl_PointSize", "gl_Position", "gl_PrimitiveID", "gl_PrimitiveIDIn", "gl_SampleID",
    "gl_SampleMask", "gl_SampleMaskIn", "gl_SamplePosition", "gl_TessCoord", "gl_TessLevelInner", "gl_TessLevelOuter",
    "gl_VertexID", "gl_VertexID", "gl_ViewportIndex", "gl_WorkGroupID", "gl_WorkGroupSize", "greaterThan",
    "greaterThanEqual", "groupMemoryBarrier", "highp", "if", "#if", "#ifdef", "#ifndef", "imageAtomicAdd",
    "imageAtomicAnd", "imageAtomicCompSwap", "imageAtomicExchange", "imageAtomicMax", "imageAtomicMin",
    "imageAtomicOr", "imageAtomicXor", "imageLoad", "imageSamples", "imageSize", "imageStore", "imulExtended", "in",
    "include", "inline", "int", "int", "intBitsToFloat", "interpolateAtCentroid", "interpolateAtOffset",
    "interpolateAtSample", "inverse", "inversesqrt", "isinf", "isnan", "ivec2", "ivec3", "ivec4", "layout", "ldexp",
    "length", "lessThan", "lessThanEqual", "log", "log2", "main", "mat2", "mat3", "mat3x2", "mat4", "matrixCompMult",
    "max", "mediump", "memoryBarrier", "memoryBarrierAtomicCounter", "memoryBarrierBuffer", "memoryBarrierImage",
    "memoryBarrierShared", "min", "mix", "mix", "mod", "modf", "noise", "noise1", "noise2", "noise3", "noise4",
    "normalize", "not", "notEqual", "out", "outerProduct", "packDouble2x32", "packHalf2x16", "packSnorm2x16",
    "packSnorm4x8", "packUnorm", "packUnorm2x16", "packUnorm4x8", "pow", "precision", "radians", "reflect", "refract",
    "removedTypes", "return", "round", "roundEven", "sampler2D", "sampler3D", "sign", "sin", "sinh", "sizeof",
    "smooth", "smoothstep", "sqrt", "std140", "step", "struct", "switch", "tan", "tanh", "texelFetch",
    "texelFetchOffset", "texture", "textureGather", "textureGatherOffset", "textureGatherOffsets", "textureGrad",
    "textureGradOffset", "textureLod", "textureLodOffset", "textureOffset", "textureProj", "textureProjGrad",
    "textureProjGradOffset", "textureProjLod", "textureProjLodOffset", "textureProjOffset", "textureQueryLevels",
    "textureQueryLod", "textureSamples", "textureSize", "transpose", "true", "trunc", "uaddCarry", "uint",
    "uintBitsToFloat", "umulExtended", "uniform", "unpackDouble2x32", "unpackHalf2x16", "unpackSnorm2x16",
    "unpackSnorm4x8", "unpackUnorm", "unpackUnorm2x16", "unpackUnorm4x8", "usampler2D", "usampler3D", "usubBorrow",
    "uvec2", "uvec3", "uvec4", "vec2", "vec3", "vec4", "version", "void", "while",
};

// Consulted only for words after a ".", so a variable named x is still renamed while the x in
// "uv.x" stays.
constexpr std::array<std::string_view, 2> glslSwizzleSets = {"xyzw", "rgba"};

// A character's position is its digit value: 0 gives "a", 52 gives "_" and 53 gives "ab".
// Characters must be distinct, or two identifiers could share a name. Decimal digits must stay
// out, since any character here can come first in a name.
constexpr std::string_view glslShortNameAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";

// One of these affects every new identifier after it on its line, not just the next: "uniform
// float a, b;" hashes both a and b. Identifiers named earlier keep the name they have.
constexpr std::array<std::string_view, 7> glslDeclarationWords = {"out", "in", "uniform", "#define", "#if", "#ifdef", "#elif"};

} // namespace Plm::GPU33
