/*
 * Builds a fixed table of smoothed pseudo-random vectors on a cube that wraps around at its edges.
 * Hashed integers fill the field, three blur passes, one for each axis, smooth it, and only then
 * are the values scaled to floats. The table is made on the first call to samples and kept; slabs
 * points into that same table.
 */
#include "utils/noise_lattice.h"

#include <algorithm>
#include <array>
#include <vector>

namespace utils {

namespace {

constexpr int32_t N = NoiseLattice::size;
constexpr uint32_t seed = 0x5EED1A77u;
constexpr float scale = 1.0f / 571000.0f;

uint32_t lowbias32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// x runs fastest, then y, then z. The mask wraps only if N is a power of two; were N 8, x = -1
// would give 7.
int32_t index(int32_t x, int32_t y, int32_t z)
{
    return (x & (N - 1)) + N * ((y & (N - 1)) + N * (z & (N - 1)));
}

// One pass of the (1, 2, 1) kernel along one axis (0 x, 1 y, 2 z), wrapping around.
void blurAxis(std::vector<int32_t>& field, int axis)
{
    const int32_t dx = axis == 0, dy = axis == 1, dz = axis == 2;
    // Neighbours must be read unblurred, so the pass writes to a separate buffer.
    std::vector<int32_t> out(field.size());
    for (int32_t z = 0; z < N; ++z) {
        for (int32_t y = 0; y < N; ++y) {
            for (int32_t x = 0; x < N; ++x) {
                const int32_t i = index(x, y, z);
                const int32_t lo = index(x - dx, y - dy, z - dz);
                const int32_t hi = index(x + dx, y + dy, z + dz);
                for (int c = 0; c < 3; ++c) {
                    out[3 * i + c] = field[3 * lo + c] + 2 * field[3 * i + c] + field[3 * hi + c];
                }
            }
        }
    }
    field.swap(out);
}

std::vector<glm::vec3> generate()
{
    std::vector<int32_t> field(3 * NoiseLattice::sampleCount);
    for (uint32_t i = 0; i < field.size(); ++i) {
        // The hash's upper 16 bits, shifted to -32768..32767. Each blur pass multiplies the bound
        // by 4, so after three it is 64 * 32768 = 2097152, well within int32_t.
        field[i] = static_cast<int32_t>(lowbias32(i + seed) >> 16) - 32768;
    }
    for (int axis = 0; axis < 3; ++axis) {
        blurAxis(field, axis);
    }
    std::vector<glm::vec3> samples(NoiseLattice::sampleCount);
    for (int32_t i = 0; i < NoiseLattice::sampleCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            // The clamp is needed: 2097152 * scale would be about 3.67.
            samples[i][c] = std::clamp(static_cast<float>(field[3 * i + c]) * scale, -1.0f, 1.0f);
        }
    }
    return samples;
}

} // namespace

const glm::vec3* NoiseLattice::samples()
{
    static const std::vector<glm::vec3> table = generate();
    return table.data();
}

const glm::vec3* const* NoiseLattice::slabs()
{
    static const auto table = [] {
        std::array<const glm::vec3*, size> starts{};
        for (int32_t z = 0; z < size; ++z) {
            // Layer z starts after z full layers of size * size samples, matching the order of
            // index.
            starts[z] = samples() + z * size * size;
        }
        return starts;
    }();
    return table.data();
}

} // namespace utils
