/*
 * Holds the formulas that the JavaScript conversion is tested with: two sets of named input
 * values, rows that pair a formula with the exact JavaScript and type expected of it, and a list
 * of formulas that must be refused. A row names its input set, since the same name can have
 * another type in the other set. The functions hand out the rows as views of static arrays and
 * reshape the chosen set into the input lists of the converter and of the CPU runtime, keeping its
 * order.
 */
#include "exporters/js/testing/formula_table.h"

namespace JsTest {

namespace {

constexpr Type F = Type::Float;
constexpr Type V2 = Type::Vec2;
constexpr Type V3 = Type::Vec3;
constexpr Type Q = Type::Quat;
constexpr InputSet Tree = InputSet::Tree;
constexpr InputSet Tables = InputSet::Tables;

// No value is a half, where rounding rules of languages part.
const std::vector<InputValue> TreeInputs = {
    {"a", F, {1.75f}},
    {"b", F, {-0.625f}},
    {"v", V3, {1.5f, -0.5f, 2.75f}},
    {"dt", F, {0.0625f}},
};

// Here v is a Vec2, while in the other set it is a Vec3, so a row moved between the sets can
// change its code: length2(v) must give ctx.lengthv2sq_ here. No component is zero, which keeps
// rows that divide by an input, such as a / p, finite. Every number is an exact binary fraction,
// so float and double hold the same value, and r has length 1: four times 0.25.
const std::vector<InputValue> TablesInputs = {
    {"a", F, {1.75f}},
    {"b", F, {-0.625f}},
    {"u", V2, {0.5f, -1.25f}},
    {"v", V2, {2.25f, 0.75f}},
    {"p", V3, {1.5f, -0.5f, 2.75f}},
    {"q", V3, {-0.75f, 1.25f, 0.375f}},
    {"r", Q, {0.5f, -0.5f, 0.5f, 0.5f}},
    {"dt", F, {0.0625f}},
};

// A row holds the formula, its JavaScript, its type and its input set; three rows add the same
// formula spelled without unary plus or without blanks inside a name. With a scalar on the left, +
// and * swap the operands, so a + u gives addv2scalar_(u, a). Minus has its own helper,
// subscalarv2_(a, u), and division repeats the scalar's code per component, so (b + 1) / u starts
// with [(b + 1), (b + 1)]. Numbers keep six significant digits: 1.234567e6 becomes 1.23457e+06.
const Formula Converted[] = {
    // Nodes and their JavaScript.
    {"a + b * 2", "(a + (b * 2))", F, Tree},
    {"a - b - 2", "((a - b) - 2)", F, Tree},
    {"-a", "(-a)", F, Tree},
    {"- -a", "(-(-a))", F, Tree},
    {"2 * -3", "(2 * -3)", F, Tree},
    {"a - -3", "(a - -3)", F, Tree},
    {"- 3", "(-3)", F, Tree},
    {"((a))", "a", F, Tree},
    {"0.5", "0.5", F, Tree},
    {"0.00001", "1e-05", F, Tree},
    {"100000", "100000", F, Tree},
    {"1000000", "1e+06", F, Tree},
    {"3.14159265", "3.14159", F, Tree},
    {"abs(a)", "Math.abs(a)", F, Tree},
    {"cross(v, v)", "ctx.crossv3_(v, v)", V3, Tree},
    {"vec3(a, 2, b)", "[a, 2, b]", V3, Tree},
    {"vec2(a, b * 2)", "[a, (b * 2)]", V2, Tree},
    {"x(v)", "v[0]", F, Tree},
    {"zxy(v)", "function(a){return[a[2],a[0],a[1]];}(v)", V3, Tree},
    {"a * a", "(a * a)", F, Tree},
    // Numbers, signs and grouping.
    {" 1 ", "1", F, Tree},
    {"1.0", "1", F, Tree},
    {"-0.5", "-0.5", F, Tree},
    {"-2", "-2", F, Tree},
    {"+2", "2", F, Tree},
    {"1.234567e6", "1.23457e+06", F, Tree},
    {"0.0001", "0.0001", F, Tree},
    {".5 + 5. + 1e3 + 1E+3 + 2.5e-2", "((((0.5 + 5) + 1000) + 1000) + 0.025)", F, Tree},
    {"2 - -3", "(2 - -3)", F, Tree},
    {"a*-2", "(a * -2)", F, Tree},
    {"a-2", "(a - 2)", F, Tree},
    {"(a + b) * 2", "((a + b) * 2)", F, Tree},
    {"a / b * 2", "((a / b) * 2)", F, Tree},
    {"--a", "(-(-a))", F, Tree},
    {"-+a", "(-a)", F, Tree, "-a"},
    {"+a", "a", F, Tree, "a"},
    {"   a   ", "a", F, Tree},
    {"a b s (a)", "Math.abs(a)", F, Tree, "abs(a)"},
    {"dt", "dt", F, Tree},
    {"x(v) * dt", "(v[0] * dt)", F, Tree},
    // A negated negative number keeps its minus signs apart.
    {"- -3", "(- -3)", F, Tree},
    {"-(-3)", "(- -3)", F, Tree},
    {"- -0.25 * a", "((- -0.25) * a)", F, Tree},
    // The function table.
    {"abs(b)", "Math.abs(b)", F, Tables},
    {"cross(p, q)", "ctx.crossv3_(p, q)", V3, Tables},
    {"dot(u, v)", "ctx.dotv2_(u, v)", F, Tables},
    {"dot(p, q)", "ctx.dotv3_(p, q)", F, Tables},
    {"norm(u)", "ctx.normalizev2_(u)", V2, Tables},
    {"norm(p)", "ctx.normalizev3_(p)", V3, Tables},
    {"length(u)", "ctx.lengthv2_(u)", F, Tables},
    {"length(p)", "ctx.lengthv3_(p)", F, Tables},
    {"length2(v)", "ctx.lengthv2sq_(v)", F, Tables},
    {"length2(q)", "ctx.lengthv3sq_(q)", F, Tables},
    {"vec2(a, 1)", "[a, 1]", V2, Tables},
    {"vec3(b, a, 0.25)", "[b, a, 0.25]", V3, Tables},
    {"round(a) + round(b)", "(Math.round(a) + Math.round(b))", F, Tables},
    {"floor(b)", "Math.floor(b)", F, Tables},
    {"ceil(b) + ceil(a)", "(Math.ceil(b) + Math.ceil(a))", F, Tables},
    {"sign(b) + sign(a) + sign(0)", "((Math.sign(b) + Math.sign(a)) + Math.sign(0))", F, Tables},
    {"lerp(a, b, 0.25)", "ctx.lerp_(a, b, 0.25)", F, Tables},
    {"lerp(u, v, a)", "ctx.lerpv2_(u, v, a)", V2, Tables},
    {"lerp(p, q, a)", "ctx.lerpv3_(p, q, a)", V3, Tables},
    {"x(u)", "u[0]", F, Tables},
    {"x(p)", "p[0]", F, Tables},
    {"y(u)", "u[1]", F, Tables},
    {"y(p)", "p[1]", F, Tables},
    {"z(p)", "p[2]", F, Tables},
    {"xy(p)", "function(a){return[a[0],a[1]];}(p)", V2, Tables},
    {"yx(u)", "function(a){return[a[1],a[0]];}(u)", V2, Tables},
    {"yx(p)", "function(a){return[a[1],a[0]];}(p)", V2, Tables},
    {"xz(p)", "function(a){return[a[0],a[2]];}(p)", V2, Tables},
    {"zx(p)", "function(a){return[a[2],a[0]];}(p)", V2, Tables},
    {"yz(p)", "function(a){return[a[1],a[2]];}(p)", V2, Tables},
    {"zy(p)", "function(a){return[a[2],a[1]];}(p)", V2, Tables},
    {"xzy(p)", "function(a){return[a[0],a[2],a[1]];}(p)", V3, Tables},
    {"yxz(p)", "function(a){return[a[1],a[0],a[2]];}(p)", V3, Tables},
    {"yzx(p)", "function(a){return[a[1],a[2],a[0]];}(p)", V3, Tables},
    {"zyx(p)", "function(a){return[a[2],a[1],a[0]];}(p)", V3, Tables},
    {"zxy(p)", "function(a){return[a[2],a[0],a[1]];}(p)", V3, Tables},
    {"x(zyx(p + q))", "function(a){return[a[2],a[1],a[0]];}(ctx.addv3_(p, q))[0]", F, Tables},
    // The operator tables.
    {"a + b", "(a + b)", F, Tables},
    {"u + v", "ctx.addv2_(u, v)", V2, Tables},
    {"a + u", "ctx.addv2scalar_(u, a)", V2, Tables},
    {"u + a", "ctx.addv2scalar_(u, a)", V2, Tables},
    {"p + q", "ctx.addv3_(p, q)", V3, Tables},
    {"a + p", "ctx.addv3scalar_(p, a)", V3, Tables},
    {"p + a", "ctx.addv3scalar_(p, a)", V3, Tables},
    {"a - b", "(a - b)", F, Tables},
    {"u - v", "ctx.subv2_(u, v)", V2, Tables},
    {"a - u", "ctx.subscalarv2_(a, u)", V2, Tables},
    {"u - a", "ctx.subv2scalar_(u, a)", V2, Tables},
    {"p - q", "ctx.subv3_(p, q)", V3, Tables},
    {"a - p", "ctx.subscalarv3_(a, p)", V3, Tables},
    {"p - a", "ctx.subv3scalar_(p, a)", V3, Tables},
    {"a * b", "(a * b)", F, Tables},
    {"a * u", "ctx.mulv2scalar_(u, a)", V2, Tables},
    {"u * a", "ctx.mulv2scalar_(u, a)", V2, Tables},
    {"a * p", "ctx.mulv3scalar_(p, a)", V3, Tables},
    {"p * a", "ctx.mulv3scalar_(p, a)", V3, Tables},
    {"u * v", "ctx.mulv2_(u, v)", V2, Tables},
    {"p * q", "ctx.mulv3_(p, q)", V3, Tables},
    {"a / b", "(a / b)", F, Tables},
    {"a / u", "ctx.divv2_([a, a], u)", V2, Tables},
    {"u / a", "ctx.divv2scalar_(u, a)", V2, Tables},
    {"a / p", "ctx.divv3_([a, a, a], p)", V3, Tables},
    {"p / a", "ctx.divv3scalar_(p, a)", V3, Tables},
    {"u / v", "ctx.divv2_(u, v)", V2, Tables},
    {"p / q", "ctx.divv3_(p, q)", V3, Tables},
    {"(b + 1) / u", "ctx.divv2_([(b + 1), (b + 1)], u)", V2, Tables},
    {"-a", "(-a)", F, Tables},
    {"-u", "ctx.negv2_(u)", V2, Tables},
    {"-p", "ctx.negv3_(p)", V3, Tables},
    {"a - b - u", "ctx.subscalarv2_((a - b), u)", V2, Tables},
    {"r", "r", Q, Tables},
    // Formulas as artists write them.
    {"lerp(p, q, a * dt) + norm(q) * length(u - v) / 2",
     "ctx.addv3_(ctx.lerpv3_(p, q, (a * dt)), "
     "ctx.divv3scalar_(ctx.mulv3scalar_(ctx.normalizev3_(q), ctx.lengthv2_(ctx.subv2_(u, v))), 2))",
     V3, Tables},
    {"vec3(x(u), y(v), -z(p)) - 1 / p * dot(p, q)",
     "ctx.subv3_([u[0], v[1], (-p[2])], ctx.mulv3scalar_(ctx.divv3_([1, 1, 1], p), ctx.dotv3_(p, q)))", V3, Tables},
    {"abs(b) * floor(a * 10) - 2 * -sign(b)", "((Math.abs(b) * Math.floor((a * 10))) - (2 * (-Math.sign(b))))", F,
     Tables},
};

// These belong with the Tables set, which alone has u, p, q and r; with the other set, u + p would
// hold unknown names and no longer test the clash of a Vec2 with a Vec3. The quaternion r converts
// on its own, yet arithmetic on it and x(r) are refused. Names are case-sensitive, so Abs(a) and A
// fail, and a component must exist in the argument: z(u) asks a Vec2 for a third one.
const char* const Refused[] = {
    "u + p", "Abs(a)", "abs()", "xy(u)", "z(u)", "abs(u)", "dot(u, q)", "vec3(u, a)", "vec2(a)", "lerp(p, q, p)",
    "lerp(u, p, a)", "xyz(p)", "xx(p)", "w(p)", "u * p", "u / p", "p - u", "-r", "r + r", "r - r", "r * r",
    "r * a", "a * r", "r / a", "a / r", "x(r)", "", "   ", "info", "1 +", "(a + b", "a.x", "a[0]", "a^2",
    "a % b", "2a", "a b", "1e39", "A", "sin(a)", "min(a, b)", "abs(a,)", "abs(a", "a + u * p",
    "length(a)", "norm(a)", "cross(u, v)", "dot(a, b)", "round(u)", "a\xC2\xA0",
};

} // namespace

const std::vector<InputValue>& inputValues(InputSet set)
{
    // Whatever is not Tree gets the Tables values. The reference stays valid while the program
    // runs, but a static initializer in another source file must not call this, since the vectors
    // may not be built yet.
    return set == InputSet::Tree ? TreeInputs : TablesInputs;
}

std::vector<Plm::ExprInput> converterInputs(InputSet set)
{
    std::vector<Plm::ExprInput> inputs;
    for (const InputValue& input : inputValues(set)) {
        // The name goes in twice, first and last, because the expected code spells an input as the
        // formula does: a stays a, dt stays dt.
        inputs.push_back({input.name, input.type, input.name});
    }
    return inputs;
}

std::vector<Ps::ExpressionInput> runtimeInputs(InputSet set)
{
    std::vector<Ps::ExpressionInput> inputs;
    for (const InputValue& input : inputValues(set)) {
        inputs.push_back({input.name, input.type});
    }
    return inputs;
}

std::span<const Formula> convertedFormulas()
{
    // The span copies no row and takes its length from the array, so a new row is included by
    // itself.
    return Converted;
}

std::span<const char* const> refusedFormulas()
{
    return Refused;
}

} // namespace JsTest
