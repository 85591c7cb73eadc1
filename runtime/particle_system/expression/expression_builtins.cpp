/*
 * Defines what the operators and functions of the expression language compute and lists them in
 * constant tables. Each one is an ordinary typed function; Builtin wraps it in a uniform call that
 * fetches operands through a pointer list, and derives the overload's type description from the
 * function's signature. The compiler searches the tables by name and argument types, while a
 * prepared program reaches the same entries by index. The tables are built at compile time and
 * never change.
 */
#include "particle_system/expression/expression_builtins.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstring>
#include <utility>

namespace Ps {

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;

// Only declared here, so a built-in that uses a type without a specialization below does not
// compile.
template <typename T>
constexpr ExpressionValueType exprTypeOf();
template <>
constexpr ExpressionValueType exprTypeOf<float>()
{
    return ExpressionValueType::Float;
}
template <>
constexpr ExpressionValueType exprTypeOf<vec2>()
{
    return ExpressionValueType::Vec2;
}
template <>
constexpr ExpressionValueType exprTypeOf<vec3>()
{
    return ExpressionValueType::Vec3;
}
template <>
constexpr ExpressionValueType exprTypeOf<quat>()
{
    return ExpressionValueType::Quat;
}

// Follows two steps: reads pointer number `index` from the list, then copies the value out of the
// slot it points to. Both use memcpy because neither address has to be aligned for its type.
template <typename T>
T loadOperand(ExprOperands operands, size_t index)
{
    const void* slot;
    std::memcpy(&slot, operands + index * sizeof(slot), sizeof(slot));
    T value;
    std::memcpy(&value, slot, sizeof(T));
    return value;
}

// Turns a plain typed function into a built-in and describes it as an overload.
template <auto F>
struct Builtin;

// Matches a function pointer and takes the result and argument types apart, so an overload's
// description cannot disagree with the function it calls.
template <typename R, typename... A, R (*F)(A...)>
struct Builtin<F> {
    // The upper bound is the size of the args array in ExprOverload.
    static_assert(sizeof...(A) >= 1 && sizeof...(A) <= MaxExprOverloadArgs);

    static void call(void* result, ExprOperands operands) { invoke(result, operands, std::index_sequence_for<A...>()); }

    template <size_t... I>
    static void invoke(void* result, ExprOperands operands, std::index_sequence<I...>)
    {
        // All operands are loaded by value before the result is stored, so the function never sees
        // a partly written slot.
        const R value = F(loadOperand<A>(operands, I)...);
        std::memcpy(result, &value, sizeof(R));
    }

    static constexpr ExprOverload overload()
    {
        // With fewer than three arguments the rest of args is zero-filled, which is also a
        // valid-looking value, so readers must stop at numArgs.
        return ExprOverload{exprTypeOf<R>(), static_cast<uint8_t>(sizeof...(A)), {exprTypeOf<A>()...}, &call};
    }
};

template <auto F>
constexpr ExprOverload builtin()
{
    return Builtin<F>::overload();
}

// Operators.

template <typename T>
T negate(T a)
{
    return -a;
}

// The result type follows from the operand types, so float with vec2 gives vec2 and the table
// entry records that without being told.
template <typename A, typename B>
auto add(A a, B b) -> decltype(a + b)
{
    return a + b;
}
template <typename A, typename B>
auto subtract(A a, B b) -> decltype(a - b)
{
    return a - b;
}
template <typename A, typename B>
auto multiply(A a, B b) -> decltype(a * b)
{
    return a * b;
}
template <typename A, typename B>
auto divide(A a, B b) -> decltype(a / b)
{
    return a / b;
}

// The result takes the sign of the dividend: -7 % 3 gives -1. A zero divisor gives NaN.
float remainder(float a, float b)
{
    return std::fmod(a, b);
}

// The seven arithmetic overloads of a binary operator, in table order.
#define CORVANE_EXPR_ARITHMETIC(op)                                                                   \
    builtin<&op<float, float>>(), builtin<&op<vec2, vec2>>(), builtin<&op<float, vec2>>(),           \
        builtin<&op<vec2, float>>(), builtin<&op<vec3, vec3>>(), builtin<&op<float, vec3>>(),        \
        builtin<&op<vec3, float>>()

// There is no quaternion overload, so a minus in front of a quaternion fails to compile.
constexpr ExprOverload NegateOverloads[] = {builtin<&negate<float>>(), builtin<&negate<vec2>>(),
                                            builtin<&negate<vec3>>()};
constexpr ExprOverload AddOverloads[] = {CORVANE_EXPR_ARITHMETIC(add)};
constexpr ExprOverload SubtractOverloads[] = {CORVANE_EXPR_ARITHMETIC(subtract)};
// The quaternion product follows the seven shared overloads and so has index 7. It depends on the
// order of its operands, unlike the componentwise products.
constexpr ExprOverload MultiplyOverloads[] = {CORVANE_EXPR_ARITHMETIC(multiply),
                                              builtin<&multiply<quat, quat>>()};
constexpr ExprOverload DivideOverloads[] = {CORVANE_EXPR_ARITHMETIC(divide)};
constexpr ExprOverload RemainderOverloads[] = {builtin<&remainder>()};

#undef CORVANE_EXPR_ARITHMETIC

// Functions.

float fnAbs(float x)
{
    return std::fabs(x);
}
vec3 fnCross(vec3 a, vec3 b)
{
    return glm::cross(a, b);
}
template <typename V>
float fnDot(V a, V b)
{
    return glm::dot(a, b);
}
// The squared length, without the square root: (3, 4) gives 25, where fnLength gives 5.
template <typename V>
float fnLength2(V v)
{
    return glm::dot(v, v);
}
template <typename V>
float fnLength(V v)
{
    return std::sqrt(glm::dot(v, v));
}
// Scales by the inverse length: (3, 4) is multiplied by 0.2 and gives (0.6, 0.8). A zero vector
// gives NaN components, because 0 is multiplied by infinity.
template <typename V>
V fnNorm(V v)
{
    return v * (1.0f / fnLength(v));
}
vec2 fnVec2(float a, float b)
{
    return vec2(a, b);
}
vec3 fnVec3(float a, float b, float c)
{
    return vec3(a, b, c);
}
// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, whereas std::round would
// give -3.
float fnRound(float x)
{
    return std::floor(x + 0.5f);
}
float fnFloor(float x)
{
    return std::floor(x);
}
float fnCeil(float x)
{
    return std::ceil(x);
}
// Zero gives 0, and so does NaN, for which both comparisons are false.
float fnSign(float x)
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}
// t is not clamped, so values outside 0 to 1 extrapolate: from 10 to 20 with t = 1.5 gives -5 + 30
// = 25.
template <typename T>
T fnLerp(T a, T b, float t)
{
    return (1.0f - t) * a + t * b;
}
template <typename V>
float fnX(V v)
{
    return v.x;
}
template <typename V>
float fnY(V v)
{
    return v.y;
}
float fnZ(vec3 v)
{
    return v.z;
}
// In this and the following functions the letters of the name give the source components in order;
// fnZxy turns (1, 2, 3) into (3, 1, 2).
vec2 fnXy(vec3 v)
{
    return vec2(v.x, v.y);
}
template <typename V>
vec2 fnYx(V v)
{
    return vec2(v.y, v.x);
}
vec2 fnXz(vec3 v)
{
    return vec2(v.x, v.z);
}
vec2 fnZx(vec3 v)
{
    return vec2(v.z, v.x);
}
vec2 fnYz(vec3 v)
{
    return vec2(v.y, v.z);
}
vec2 fnZy(vec3 v)
{
    return vec2(v.z, v.y);
}
vec3 fnXzy(vec3 v)
{
    return vec3(v.x, v.z, v.y);
}
vec3 fnYxz(vec3 v)
{
    return vec3(v.y, v.x, v.z);
}
vec3 fnYzx(vec3 v)
{
    return vec3(v.y, v.z, v.x);
}
vec3 fnZyx(vec3 v)
{
    return vec3(v.z, v.y, v.x);
}
vec3 fnZxy(vec3 v)
{
    return vec3(v.z, v.x, v.y);
}

// The table entries hold spans over these arrays, not copies, so the arrays must live as long as
// the tables.
constexpr ExprOverload AbsOverloads[] = {builtin<&fnAbs>()};
constexpr ExprOverload CrossOverloads[] = {builtin<&fnCross>()};
constexpr ExprOverload DotOverloads[] = {builtin<&fnDot<vec2>>(), builtin<&fnDot<vec3>>()};
constexpr ExprOverload NormOverloads[] = {builtin<&fnNorm<vec2>>(), builtin<&fnNorm<vec3>>()};
constexpr ExprOverload LengthOverloads[] = {builtin<&fnLength<vec2>>(), builtin<&fnLength<vec3>>()};
constexpr ExprOverload Length2Overloads[] = {builtin<&fnLength2<vec2>>(), builtin<&fnLength2<vec3>>()};
constexpr ExprOverload Vec2Overloads[] = {builtin<&fnVec2>()};
constexpr ExprOverload Vec3Overloads[] = {builtin<&fnVec3>()};
constexpr ExprOverload RoundOverloads[] = {builtin<&fnRound>()};
constexpr ExprOverload FloorOverloads[] = {builtin<&fnFloor>()};
constexpr ExprOverload CeilOverloads[] = {builtin<&fnCeil>()};
constexpr ExprOverload SignOverloads[] = {builtin<&fnSign>()};
constexpr ExprOverload LerpOverloads[] = {builtin<&fnLerp<float>>(), builtin<&fnLerp<vec2>>(),
                                          builtin<&fnLerp<vec3>>()};
constexpr ExprOverload XOverloads[] = {builtin<&fnX<vec2>>(), builtin<&fnX<vec3>>()};
constexpr ExprOverload YOverloads[] = {builtin<&fnY<vec2>>(), builtin<&fnY<vec3>>()};
constexpr ExprOverload ZOverloads[] = {builtin<&fnZ>()};
constexpr ExprOverload XyOverloads[] = {builtin<&fnXy>()};
constexpr ExprOverload YxOverloads[] = {builtin<&fnYx<vec2>>(), builtin<&fnYx<vec3>>()};
constexpr ExprOverload XzOverloads[] = {builtin<&fnXz>()};
constexpr ExprOverload ZxOverloads[] = {builtin<&fnZx>()};
constexpr ExprOverload YzOverloads[] = {builtin<&fnYz>()};
constexpr ExprOverload ZyOverloads[] = {builtin<&fnZy>()};
constexpr ExprOverload XzyOverloads[] = {builtin<&fnXzy>()};
constexpr ExprOverload YxzOverloads[] = {builtin<&fnYxz>()};
constexpr ExprOverload YzxOverloads[] = {builtin<&fnYzx>()};
constexpr ExprOverload ZyxOverloads[] = {builtin<&fnZyx>()};
constexpr ExprOverload ZxyOverloads[] = {builtin<&fnZxy>()};

// The parser uses entry 0 directly for unary minus, so it has to stay first.
constexpr ExprTableEntry UnaryOperators[] = {
    {"-", 0, NegateOverloads},
};

// The minus sign is also in the unary table. Which one applies depends on the position: this table
// is searched only after a complete operand.
constexpr ExprTableEntry BinaryOperators[] = {
    {"+", 1, AddOverloads},      {"-", 1, SubtractOverloads},  {"*", 0, MultiplyOverloads},
    {"/", 0, DivideOverloads},   {"%", 0, RemainderOverloads},
};

// Inserting or reordering entries changes the meaning of existing programs; appending keeps their
// indices valid. The level is unused here, since only reduce reads it, for binary operators.
constexpr ExprTableEntry Functions[] = {
    {"abs", 0, AbsOverloads},     {"cross", 0, CrossOverloads},   {"dot", 0, DotOverloads},
    {"norm", 0, NormOverloads},   {"length", 0, LengthOverloads}, {"length2", 0, Length2Overloads},
    {"vec2", 0, Vec2Overloads},   {"vec3", 0, Vec3Overloads},     {"round", 0, RoundOverloads},
    {"floor", 0, FloorOverloads}, {"ceil", 0, CeilOverloads},     {"sign", 0, SignOverloads},
    {"lerp", 0, LerpOverloads},   {"x", 0, XOverloads},           {"y", 0, YOverloads},
    {"z", 0, ZOverloads},         {"xy", 0, XyOverloads},         {"yx", 0, YxOverloads},
    {"xz", 0, XzOverloads},       {"zx", 0, ZxOverloads},         {"yz", 0, YzOverloads},
    {"zy", 0, ZyOverloads},       {"xzy", 0, XzyOverloads},       {"yxz", 0, YxzOverloads},
    {"yzx", 0, YzxOverloads},     {"zyx", 0, ZyxOverloads},       {"zxy", 0, ZxyOverloads},
};

// Evaluated at compile time by the assertion below, over every overload in the table.
constexpr bool allTake(std::span<const ExprTableEntry> table, uint8_t numArgs)
{
    for (const ExprTableEntry& entry : table) {
        for (const ExprOverload& overload : entry.overloads) {
            if (overload.numArgs != numArgs) {
                return false;
            }
        }
    }
    return true;
}

static_assert(std::size(Functions) == 27);
// The compiler emits one operand for a unary and two for a binary instruction, while the loader
// reads as many as numArgs says. The two must agree or the loader would lose its place in the
// code.
static_assert(allTake(UnaryOperators, 1) && allTake(BinaryOperators, 2));

} // namespace

// constinit guarantees that the spans are set before any dynamic initialization runs, so static
// objects in other files can use them.
constinit const std::span<const ExprTableEntry> exprUnaryOperators{UnaryOperators};
constinit const std::span<const ExprTableEntry> exprBinaryOperators{BinaryOperators};
constinit const std::span<const ExprTableEntry> exprFunctions{Functions};

std::span<const ExprTableEntry> exprTable(ExprInstructionKind kind)
{
    switch (kind) {
    case ExprInstructionKind::Unary:
        return exprUnaryOperators;
    case ExprInstructionKind::Binary:
        return exprBinaryOperators;
    // Any value other than Unary or Binary lands here, so a kind read from program bytes has to be
    // range-checked first.
    default:
        return exprFunctions;
    }
}

ExpressionValueType exprOverloadResultType(ExprInstructionKind kind, uint32_t tableIndex, uint32_t overload)
{
    return exprTable(kind)[tableIndex].overloads[overload].result;
}

} // namespace Ps
