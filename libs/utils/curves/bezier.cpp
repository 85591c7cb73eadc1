/*
 * Evaluates cubic Bezier and Hermite curves and finds the parameter at which a Bezier's time
 * coordinate reaches a target. The search turns the four times into a polynomial and goes by its
 * leading coefficient: a vanishing one leads to the quadratic solver, otherwise the cubic is
 * solved in closed form for one or three real roots. Where several roots are possible, candidates
 * pass through a common range test that also clamps them.
 */
#include "utils/curves/bezier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Roots this close outside [0, 1] come from rounding and are taken as the nearer end.
constexpr double RangeSlack = 1e-6;
// Relative size below which a polynomial coefficient counts as zero.
constexpr double DegenerateRatio = 1e-6;

bool takeInRange(double u, BezierTimeSolution& out)
{
    // Written as a negated test so that NaN is rejected too.
    if (!(u >= -RangeSlack && u <= 1.0 + RangeSlack)) {
        return false;
    }
    out.found = true;
    out.u = static_cast<float>(std::clamp(u, 0.0, 1.0));
    return true;
}

// Solves qa u^2 + qb u + qc = 0 for the first root within [0, 1].
BezierTimeSolution solveQuadratic(double qa, double qb, double qc, double span)
{
    BezierTimeSolution out;
    if (std::abs(qa) <= DegenerateRatio * span) {
        if (std::abs(qb) > 0.0) {
            takeInRange(-qc / qb, out);
        }
        return out;
    }
    double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) {
        // At a double root rounding can push the discriminant slightly below zero; such a value
        // counts as zero, and only a clearly negative one means no root.
        if (disc < -DegenerateRatio * qb * qb) {
            return out;
        }
        disc = 0.0;
    }
    const double root = std::sqrt(disc);
    const double u0 = (-qb - root) / (2.0 * qa);
    const double u1 = (-qb + root) / (2.0 * qa);
    // The sign of qa decides which of u0 and u1 is smaller, hence the min and max.
    if (!takeInRange(std::min(u0, u1), out)) {
        takeInRange(std::max(u0, u1), out);
    }
    return out;
}

} // namespace

float bezierValue(float p0, float p1, float p2, float p3, float u)
{
    const float v = 1.0f - u;
    return v * v * v * p0 + 3.0f * u * v * v * p1 + 3.0f * u * u * v * p2 + u * u * u * p3;
}

glm::vec2 bezierPoint(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3, float u)
{
    return {bezierValue(p0.x, p1.x, p2.x, p3.x, u), bezierValue(p0.y, p1.y, p2.y, p3.y, u)};
}

glm::vec2 hermiteTangent(const glm::vec2& p0, const glm::vec2& m0, const glm::vec2& p1, const glm::vec2& m1, float u)
{
    const float u2 = u * u;
    return (6.0f * u2 - 6.0f * u) * p0 + (3.0f * u2 - 4.0f * u + 1.0f) * m0 + (6.0f * u - 6.0f * u2) * p1
        + (3.0f * u2 - 2.0f * u) * m1;
}

BezierTimeSolution solveBezierTime(float a, float b, float c, float d, float target)
{
    // The time polynomial a + 3(b - a) u + 3(a - 2b + c) u^2 + A u^3, solved in double precision.
    const double da = a, db = b, dc = c, dd = d, t = target;
    const double span = std::max({std::abs(db - da), std::abs(dc - db), std::abs(dd - dc), std::abs(dd - da)});
    BezierTimeSolution out;
    // Four equal times have a span of 0 and determine no parameter.
    if (!(span > 0.0) || !std::isfinite(span) || !std::isfinite(t)) {
        return out;
    }
    const double cubic = 3.0 * (db - dc) + dd - da;
    // Times 0, 1, 2, 3 give cubic = 3 × (1 - 2) + 3 = 0, and the quadratic term vanishes too;
    // target 1.5 then yields u = 1.5 / 3 = 0.5.
    if (std::abs(cubic) <= DegenerateRatio * span) {
        return solveQuadratic(3.0 * (da - 2.0 * db + dc), 3.0 * (db - da), da - t, span);
    }
    const double p = 3.0 * (da - 2.0 * db + dc) / cubic;
    const double q = 3.0 * (db - da) / cubic;
    const double r = (da - t) / cubic;
    const double Q = (p * p - 3.0 * q) / 9.0;
    const double R = (2.0 * p * p * p - 9.0 * p * q + 27.0 * r) / 54.0;
    const double Q3 = Q * Q * Q;
    if (R * R >= Q3) {
        const double sign = R >= 0.0 ? 1.0 : -1.0;
        // S gets the sign opposite to R, so the two terms under the cube root add up and do not
        // cancel. At a triple root S is 0, and the next line avoids dividing by it.
        const double S = -sign * std::cbrt(std::abs(R) + std::sqrt(R * R - Q3));
        const double T = std::abs(S) < 1.1754944e-38 ? 0.0 : Q / S;
        const double u = S + T - p / 3.0;
        // This root skips the range test, so u may lie outside [0, 1].
        if (std::isfinite(u)) {
            out.found = true;
            out.u = static_cast<float>(u);
        }
        return out;
    }
    const double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
    const double m = -2.0 * std::sqrt(Q);
    const double third = 2.0 * std::numbers::pi / 3.0;
    // theta / 3 lies in [0, pi / 3] and m is negative, so the roots are tried in the order
    // smallest, largest, middle.
    for (const double angle : {theta / 3.0, theta / 3.0 + third, theta / 3.0 - third}) {
        if (takeInRange(m * std::cos(angle) - p / 3.0, out)) {
            break;
        }
    }
    return out;
}
