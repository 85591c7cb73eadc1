#include "common/scheme/scheme_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ple::Scheme {

namespace {

// The push aims a little past the spacing, so that a pushed pair is not found too close again.
constexpr float SpreadOvershoot = 1.01f;

// The curve's pull: a third of the distance between its ends, at most 70 pixels.
constexpr float PullFraction = 3.0f;
constexpr float MaxPull = 70.0f;

// t wrapped once onto [0, 1].
float wrapOnce(float t)
{
    if (t < 0.0f) {
        return t + 1.0f;
    }
    if (t > 1.0f) {
        return t - 1.0f;
    }
    return t;
}

void moveTo(float& param, float t)
{
    if (std::fabs(t - param) > FLT_MIN) {
        param = t;
    }
}

} // namespace

QPointF roundAwayFromZero(const QPointF& point)
{
    return QPointF(std::round(point.x()), std::round(point.y()));
}

float linkPull(const QPointF& a, const QPointF& b)
{
    const float distance = std::hypot(static_cast<float>(b.x() - a.x()), static_cast<float>(b.y() - a.y()));
    return std::min(distance / PullFraction, MaxPull);
}

int spreadAlongOutline(std::vector<float>& params, float spacing)
{
    const size_t n = params.size();
    if (n < 2) {
        return 0;
    }
    // Also a spacing that is not finite (an outline of no length) cannot be kept.
    if (!(static_cast<float>(n) * spacing < 1.0f)) {
        const float first = params.front();
        for (size_t i = 1; i < n; ++i) {
            moveTo(params[i], wrapOnce(first + static_cast<float>(i) / static_cast<float>(n)));
        }
        return 0;
    }
    std::vector<float> delta(n);
    for (int pass = 1; pass <= MaxSpreadPasses; ++pass) {
        std::fill(delta.begin(), delta.end(), 0.0f);
        bool inRun = false;
        bool pushed = false;
        size_t runStart = 0;
        for (size_t j = 0; j < n; ++j) {
            const size_t k = (j + 1) % n;
            float gap = params[k] - params[j];
            if (gap < 0.0f) {
                gap += 1.0f;
            }
            if (gap < spacing && !(inRun && k == runStart)) {
                if (!inRun) {
                    runStart = j;
                    inRun = true;
                }
                pushed = true;
                const float push = (spacing * SpreadOvershoot - gap) * 0.5f;
                delta[j] -= push;
                delta[k] += push;
            } else {
                inRun = false;
            }
        }
        if (!pushed) {
            return pass;
        }
        for (size_t i = 0; i < n; ++i) {
            moveTo(params[i], wrapOnce(params[i] + delta[i]));
        }
    }
    return MaxSpreadPasses;
}

} // namespace Ple::Scheme
