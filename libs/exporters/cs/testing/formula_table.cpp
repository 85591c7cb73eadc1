/*
 * Holds the expected outcome of converting formulas to C#, as two constant tables handed out
 * through spans. One pairs each formula with its exact C# text and value type, the other lists
 * formulas that must be refused. A formula means nothing without its input set, because the same
 * letter can have another type in another set: "v" is a Vec2 under Letters, where "-v" gives
 * "negv2_", but a Vec3 under Tree, where "cross(v, v)" is accepted. A change to the converter's
 * wording, even to blanks or parentheses, has to be matched here.
 */
#include "exporters/cs/testing/formula_table.h"

namespace CsTest {

namespace {

using namespace FormulaTest::Short;

// Each row gives formula, C# text, result type and input set; a fifth entry, where present, spells
// the formula more plainly, as "-a" for "-+a". Every infix operation has its own parentheses, so
// grouping shows: "a - b - c" gives "((a - b) - c)". A minus touching a number belongs to the
// literal ("-2" gives "-2F"), while "- 3" is a negation and gives "(-3F)". A scalar moves behind
// the vector for sums and products, but "1 - v" needs "subscalarv2_" because order matters there.
// Long texts are adjacent string literals joined by the language, so blanks at the seams count.
const Formula Converted[] = {
    // The examples of the operations and their C#.
    {"a + b * c", "(a + (b * c))", F, Letters},
    {"(a + b) * c", "((a + b) * c)", F, Letters},
    {"a - b - c", "((a - b) - c)", F, Letters},
    {"a / 2", "(a / 2F)", F, Letters},
    {"-a", "(-a)", F, Letters},
    {"-a * b", "((-a) * b)", F, Letters},
    {"- -a", "(-(-a))", F, Letters},
    {"-(2)", "(-2F)", F, Letters},
    {"a - -2", "(a - -2F)", F, Letters},
    {"+a", "a", F, Letters, "a"},
    {"-v", "_math.negv2_(v)", V2, Letters},
    {"2 * v", "_math.mulv2scalar_(v, 2F)", V2, Letters},
    {"v * 2", "_math.mulv2scalar_(v, 2F)", V2, Letters},
    {"1 - v", "_math.subscalarv2_(1F, v)", V2, Letters},
    {"v - 1", "_math.subv2scalar_(v, 1F)", V2, Letters},
    {"v + w", "_math.addv2_(v, w)", V2, Letters},
    {"p / 4", "_math.divv3scalar_(p, 4F)", V3, Letters},
    {"x(v) * 2", "(v.x * 2F)", F, Letters},
    {"xy(p)", "p.xy()", V2, Letters},
    {"zyx(p) + q", "_math.addv3_(p.zyx(), q)", V3, Letters},
    {"vec2(a, 1)", "_math.vec2_(a, 1F)", V2, Letters},
    {"vec3(x(v), y(v), 0)", "_math.vec3_(v.x, v.y, 0F)", V3, Letters},
    {"abs(-2.5)", "(float)Math.Abs(-2.5F)", F, Letters},
    {"lerp(v, w, a)", "_math.lerpv2_(v, w, a)", V2, Letters},
    {"length2(p)", "_math.lengthv3sq_(p)", F, Letters},
    {"x(-v)", "_math.negv2_(v).x", F, Letters},
    {"r", "r", Q, Letters},
    {"0.1", "0.1F", F, Letters},
    // Nodes and their C#.
    {"a + b * 2", "(a + (b * 2F))", F, Tree},
    {"a - b - 2", "((a - b) - 2F)", F, Tree},
    {"2 * -3", "(2F * -3F)", F, Tree},
    {"a - -3", "(a - -3F)", F, Tree},
    {"- 3", "(-3F)", F, Tree},
    {"((a))", "a", F, Tree},
    {"0.5", "0.5F", F, Tree},
    {"0.00001", "1e-05F", F, Tree},
    {"100000", "100000F", F, Tree},
    {"1000000", "1e+06F", F, Tree},
    {"3.14159265", "3.1415927F", F, Tree},
    {"abs(a)", "(float)Math.Abs(a)", F, Tree},
    {"cross(v, v)", "_math.crossv3_(v, v)", V3, Tree},
    {"vec3(a, 2, b)", "_math.vec3_(a, 2F, b)", V3, Tree},
    {"vec2(a, b * 2)", "_math.vec2_(a, (b * 2F))", V2, Tree},
    {"x(v)", "v.x", F, Tree},
    {"zxy(v)", "v.zxy()", V3, Tree},
    {"a * a", "(a * a)", F, Tree},
    // Numbers, signs and grouping.
    {" 1 ", "1F", F, Tree},
    {"1.0", "1F", F, Tree},
    {"-0.5", "-0.5F", F, Tree},
    {"-2", "-2F", F, Tree},
    {"+2", "2F", F, Tree},
    {"1.234567e6", "1234567F", F, Tree},
    {"0.0001", "0.0001F", F, Tree},
    {".5 + 5. + 1e3 + 1E+3 + 2.5e-2", "((((0.5F + 5F) + 1000F) + 1000F) + 0.025F)", F, Tree},
    {"2 - -3", "(2F - -3F)", F, Tree},
    {"a*-2", "(a * -2F)", F, Tree},
    {"a-2", "(a - 2F)", F, Tree},
    {"a / b * 2", "((a / b) * 2F)", F, Tree},
    {"--a", "(-(-a))", F, Tree},
    {"-+a", "(-a)", F, Tree, "-a"},
    {"   a   ", "a", F, Tree},
    {"a b s (a)", "(float)Math.Abs(a)", F, Tree, "abs(a)"},
    {"dt", "dt", F, Tree},
    {"x(v) * dt", "(v.x * dt)", F, Tree},
    // A negated negative number keeps its minus signs apart.
    {"- -2", "(- -2F)", F, Tree},
    {"-(-3)", "(- -3F)", F, Tree},
    {"- -0.25 * a", "(-(-0.25F * a))", F, Tree},
    {"- - -2", "(-(- -2F))", F, Tree},
    // The function table.
    {"abs(b)", "(float)Math.Abs(b)", F, Tables},
    {"cross(p, q)", "_math.crossv3_(p, q)", V3, Tables},
    {"dot(u, v)", "_math.dotv2_(u, v)", F, Tables},
    {"dot(p, q)", "_math.dotv3_(p, q)", F, Tables},
    {"norm(u)", "_math.normalizev2_(u)", V2, Tables},
    {"norm(p)", "_math.normalizev3_(p)", V3, Tables},
    {"length(u)", "_math.lengthv2_(u)", F, Tables},
    {"length(p)", "_math.lengthv3_(p)", F, Tables},
    {"length2(v)", "_math.lengthv2sq_(v)", F, Tables},
    {"length2(q)", "_math.lengthv3sq_(q)", F, Tables},
    {"vec2(a, 1)", "_math.vec2_(a, 1F)", V2, Tables},
    {"vec3(b, a, 0.25)", "_math.vec3_(b, a, 0.25F)", V3, Tables},
    {"round(a) + round(b)", "((float)Math.Floor((a + 0.5F)) + (float)Math.Floor((b + 0.5F)))", F, Tables},
    {"floor(b)", "(float)Math.Floor(b)", F, Tables},
    {"ceil(b) + ceil(a)", "((float)Math.Ceiling(b) + (float)Math.Ceiling(a))", F, Tables},
    {"sign(b) + sign(a) + sign(0)",
     "((((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))(b) + "
     "((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))(a)) + "
     "((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))(0F))",
     F, Tables},
    {"lerp(a, b, 0.25)", "_math.lerp_(a, b, 0.25F)", F, Tables},
    {"lerp(u, v, a)", "_math.lerpv2_(u, v, a)", V2, Tables},
    {"lerp(p, q, a)", "_math.lerpv3_(p, q, a)", V3, Tables},
    {"x(u)", "u.x", F, Tables},
    {"x(p)", "p.x", F, Tables},
    {"y(u)", "u.y", F, Tables},
    {"y(p)", "p.y", F, Tables},
    {"z(p)", "p.z", F, Tables},
    {"xy(p)", "p.xy()", V2, Tables},
    {"yx(u)", "u.yx()", V2, Tables},
    {"yx(p)", "p.yx()", V2, Tables},
    {"xz(p)", "p.xz()", V2, Tables},
    {"zx(p)", "p.zx()", V2, Tables},
    {"yz(p)", "p.yz()", V2, Tables},
    {"zy(p)", "p.zy()", V2, Tables},
    {"xzy(p)", "p.xzy()", V3, Tables},
    {"yxz(p)", "p.yxz()", V3, Tables},
    {"yzx(p)", "p.yzx()", V3, Tables},
    {"zyx(p)", "p.zyx()", V3, Tables},
    {"zxy(p)", "p.zxy()", V3, Tables},
    {"x(zyx(p + q))", "_math.addv3_(p, q).zyx().x", F, Tables},
    {"xy(zyx(p))", "p.zyx().xy()", V2, Tables},
    // The operator tables.
    {"a + b", "(a + b)", F, Tables},
    {"u + v", "_math.addv2_(u, v)", V2, Tables},
    {"a + u", "_math.addv2scalar_(u, a)", V2, Tables},
    {"u + a", "_math.addv2scalar_(u, a)", V2, Tables},
    {"p + q", "_math.addv3_(p, q)", V3, Tables},
    {"a + p", "_math.addv3scalar_(p, a)", V3, Tables},
    {"p + a", "_math.addv3scalar_(p, a)", V3, Tables},
    {"a - b", "(a - b)", F, Tables},
    {"u - v", "_math.subv2_(u, v)", V2, Tables},
    {"a - u", "_math.subscalarv2_(a, u)", V2, Tables},
    {"u - a", "_math.subv2scalar_(u, a)", V2, Tables},
    {"p - q", "_math.subv3_(p, q)", V3, Tables},
    {"a - p", "_math.subscalarv3_(a, p)", V3, Tables},
    {"p - a", "_math.subv3scalar_(p, a)", V3, Tables},
    {"a * b", "(a * b)", F, Tables},
    {"a * u", "_math.mulv2scalar_(u, a)", V2, Tables},
    {"u * a", "_math.mulv2scalar_(u, a)", V2, Tables},
    {"a * p", "_math.mulv3scalar_(p, a)", V3, Tables},
    {"p * a", "_math.mulv3scalar_(p, a)", V3, Tables},
    {"u * v", "_math.mulv2_(u, v)", V2, Tables},
    {"p * q", "_math.mulv3_(p, q)", V3, Tables},
    {"a / b", "(a / b)", F, Tables},
    {"a / u", "_math.divv2_(_math.vec2_(a, a), u)", V2, Tables},
    {"u / a", "_math.divv2scalar_(u, a)", V2, Tables},
    {"a / p", "_math.divv3_(_math.vec3_(a, a, a), p)", V3, Tables},
    {"p / a", "_math.divv3scalar_(p, a)", V3, Tables},
    {"u / v", "_math.divv2_(u, v)", V2, Tables},
    {"p / q", "_math.divv3_(p, q)", V3, Tables},
    {"(b + 1) / u", "_math.divv2_(_math.vec2_((b + 1F), (b + 1F)), u)", V2, Tables},
    {"-u", "_math.negv2_(u)", V2, Tables},
    {"-p", "_math.negv3_(p)", V3, Tables},
    {"a - b - u", "_math.subscalarv2_((a - b), u)", V2, Tables},
    {"r", "r", Q, Tables},
    // Formulas as artists write them.
    {"lerp(p, q, a * dt) + norm(q) * length(u - v) / 2",
     "_math.addv3_(_math.lerpv3_(p, q, (a * dt)), "
     "_math.divv3scalar_(_math.mulv3scalar_(_math.normalizev3_(q), _math.lengthv2_(_math.subv2_(u, v))), 2F))",
     V3, Tables},
    {"vec3(x(u), y(v), -z(p)) - 1 / p * dot(p, q)",
     "_math.subv3_(_math.vec3_(u.x, v.y, (-p.z)), "
     "_math.mulv3scalar_(_math.divv3_(_math.vec3_(1F, 1F, 1F), p), _math.dotv3_(p, q)))",
     V3, Tables},
    {"abs(b) * floor(a * 10) - 2 * -sign(b)",
     "(((float)Math.Abs(b) * (float)Math.Floor((a * 10F))) - "
     "(2F * (-((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))(b))))",
     F, Tables},
};

// These rely on the types under Letters: a and b are Float, v is Vec2, p is Vec3 and r is of type
// Q. "v + p", "p * v" and "dot(v, p)" mix vector sizes, and "r * 2" and "-r" ask for arithmetic
// that type Q lacks. "z(v)" wants a component a Vec2 does not have, while "xy(v)" and "xyz(p)"
// would leave the vector unchanged. "ABS(a)" shows that case matters, "lerp(a, b, v)" has a vector
// as its weight, and "vec2(a)" and "vec3(a, b)" are short of arguments. Empty and blank texts
// contain no expression.
const char* const RefusedLetters[] = {
    "v + p", "p * v", "r * 2", "-r", "xy(v)", "z(v)", "xyz(p)", "abs(v)", "ABS(a)", "lerp(a, b, v)",
    "vec2(a)", "vec3(a, b)", "dot(v, p)", "", "   ",
};

} // namespace

// The span takes its length from the array, so a new row is picked up without a count to maintain.
// The array has static storage, so the view stays valid after the call; callers must not free or
// change the rows.
std::span<const Formula> convertedFormulas()
{
    return Converted;
}

// The entries are bare texts with no input set of their own, so the caller has to convert them
// with the Letters inputs. Under Tree, where "v" is a Vec3, "xy(v)" and "z(v)" would be valid
// formulas and the expected refusal would not come.
std::span<const char* const> refusedLetterFormulas()
{
    return RefusedLetters;
}

} // namespace CsTest
