#include "utils/geometry/noise_lattice.h"

#include <algorithm>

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

// The table lives in static storage: building it allocates nothing on the heap.
struct Table {
    Table();

    glm::vec3 samples[NoiseLattice::sampleCount];
    const glm::vec3* slabs[N];
};

// One pass of the (1, 2, 1) kernel along the lines whose samples lie `stride` apart, wrapping
// around. The values are integers below 2^24 in magnitude, so float arithmetic is exact.
void blur(glm::vec3* samples, int32_t stride)
{
    const int32_t lineStarts[3][2] = {{N, N * N}, {1, N * N}, {1, N}}; // the other two axes
    const int axis = stride == 1 ? 0 : (stride == N ? 1 : 2);
    for (int32_t a = 0; a < N; ++a) {
        for (int32_t b = 0; b < N; ++b) {
            glm::vec3* line = samples + a * lineStarts[axis][0] + b * lineStarts[axis][1];
            glm::vec3 copy[N];
            for (int32_t i = 0; i < N; ++i) {
                copy[i] = line[i * stride];
            }
            for (int32_t i = 0; i < N; ++i) {
                line[i * stride] = copy[(i + N - 1) % N] + 2.0f * copy[i] + copy[(i + 1) % N];
            }
        }
    }
}

Table::Table()
{
    for (uint32_t i = 0; i < 3u * NoiseLattice::sampleCount; ++i) {
        samples[i / 3][i % 3] = static_cast<float>(static_cast<int32_t>(lowbias32(i + seed) >> 16) - 32768);
    }
    for (int32_t stride : {1, N, N * N}) {
        blur(samples, stride);
    }
    for (glm::vec3& sample : samples) {
        for (int c = 0; c < 3; ++c) {
            sample[c] = std::clamp(sample[c] * scale, -1.0f, 1.0f);
        }
    }
    for (int32_t z = 0; z < N; ++z) {
        slabs[z] = samples + z * N * N;
    }
}

const Table& table()
{
    static const Table instance;
    return instance;
}

} // namespace

const glm::vec3* NoiseLattice::samples()
{
    return table().samples;
}

const glm::vec3* const* NoiseLattice::slabs()
{
    return table().slabs;
}

} // namespace utils
