#include "utils/hash/crc32.h"
#include "utils/geometry/noise_lattice.h"

#include <gtest/gtest.h>

#include <cmath>

using utils::NoiseLattice;

namespace {

// Correlation of each component with its neighbour one step along `axis`, wrapping around.
double neighbourCorrelation(int axis)
{
    double sum = 0, sumSq = 0, sumProd = 0;
    const int n = NoiseLattice::size;
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const glm::vec3& a = NoiseLattice::sample(x, y, z);
                const glm::vec3& b = NoiseLattice::sample(x + (axis == 0), y + (axis == 1), z + (axis == 2));
                for (int c = 0; c < 3; ++c) {
                    sum += a[c];
                    sumSq += a[c] * a[c];
                    sumProd += a[c] * b[c];
                }
            }
        }
    }
    const double count = 3.0 * NoiseLattice::sampleCount;
    const double mean = sum / count;
    return (sumProd / count - mean * mean) / (sumSq / count - mean * mean);
}

} // namespace

TEST(NoiseLattice, IsTheOnePinnedTable)
{
    static_assert(sizeof(glm::vec3) == 12);
    const glm::vec3* samples = NoiseLattice::samples();
    EXPECT_EQ(samples, NoiseLattice::samples());
    // Any change of the generator changes the look of every effect on every path: keep this value.
    EXPECT_EQ(utils::crc32(samples, NoiseLattice::sampleCount * sizeof(glm::vec3)), 0x86FD1083u);
    EXPECT_EQ(&NoiseLattice::sample(1, 2, 3), &samples[1 + 64 * 2 + 64 * 64 * 3]);
    EXPECT_EQ(&NoiseLattice::sample(-1, 64, 65), &NoiseLattice::sample(63, 0, 1));
    EXPECT_EQ(NoiseLattice::slabs()[0], samples);
    EXPECT_EQ(&NoiseLattice::slabs()[63][5 + 64 * 7], &NoiseLattice::sample(5, 7, 63));
}

TEST(NoiseLattice, IsASmoothBoundedField)
{
    const glm::vec3* samples = NoiseLattice::samples();
    int saturated = 0;
    double sum = 0;
    for (int i = 0; i < NoiseLattice::sampleCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float v = samples[i][c];
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << i;
            saturated += std::fabs(v) == 1.0f;
            sum += v;
        }
    }
    const double count = 3.0 * NoiseLattice::sampleCount;
    EXPECT_NEAR(saturated / count, 0.04, 0.01);
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    // Smooth along every axis, across the wrap as well (the correlation includes the wrapped pairs).
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(neighbourCorrelation(axis), 0.67, 0.03) << axis;
    }
}
