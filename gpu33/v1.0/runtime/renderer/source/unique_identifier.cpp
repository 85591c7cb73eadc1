/*
 * Hashes a byte string to 64 bits and spells the result as a 17-character identifier. komihash
 * seeds a two-word state, picks a path by message length, folds the input in through 64 by 64 bit
 * multiplications, and ends each path in State::finish. The outcome must stay bit-exact, because
 * names made from it have to match names already written into effect sources.
 */
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

namespace Plm::GPU33 {

namespace {

// Little-endian 64-bit word at p.
uint64_t load64(const unsigned char* p)
{
    // Building the word bytewise gives the same value on any host byte order and needs no
    // alignment, but all 8 bytes must be readable.
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// The last 0 to 7 bytes of a message as one little-endian word, with a padding bit above them.
uint64_t loadTail(const unsigned char* p, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i) {
        value = (value << 8) | p[i - 1];
    }
    // The padding bit keeps "a" (0x0161) apart from "a" plus a zero byte (0x010061). A count of 0
    // reads nothing and gives 1; a count of 8 would shift by 64, which is undefined.
    return value | (uint64_t{1} << (8 * count));
}

// The two halves of the 128-bit product.
void multiply128(uint64_t a, uint64_t b, uint64_t& low, uint64_t& high)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    low = static_cast<uint64_t>(product);
    high = static_cast<uint64_t>(product >> 64);
}

struct State {
    uint64_t seed1;
    uint64_t seed5;

    void round(uint64_t a, uint64_t b)
    {
        uint64_t low = 0;
        uint64_t high = 0;
        multiply128(a, b, low, high);
        seed5 += high;
        // Uses the seed5 just updated, so these two lines cannot be swapped.
        seed1 = seed5 ^ low;
    }
    void hash16(const unsigned char* p) { round(seed1 ^ load64(p), seed5 ^ load64(p + 8)); }
    uint64_t finish(uint64_t low, uint64_t high)
    {
        round(low, high);
        round(seed1, seed5);
        return seed1;
    }
};

} // namespace

uint64_t komihash(std::string_view bytes, uint64_t seed)
{
    const auto* msg = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t length = bytes.size();

    // The first mantissa bits of pi.
    State s{0x243F6A8885A308D3ull ^ (seed & 0x5555555555555555ull), 0x452821E638D01377ull ^ (seed & 0xAAAAAAAAAAAAAAAAull)};
    s.round(s.seed1, s.seed5);

    if (length < 16) {
        uint64_t low = s.seed1;
        uint64_t high = s.seed5;
        // With 8 bytes the tail is empty and adds only its padding bit. An empty message skips
        // both branches, so its pointer is never read.
        if (length > 7) {
            high ^= loadTail(msg + 8, length - 8);
            low ^= load64(msg);
        } else if (length > 0) {
            low ^= loadTail(msg, length);
        }
        return s.finish(low, high);
    }

    if (length < 32) {
        s.hash16(msg);
        if (length > 23) {
            return s.finish(s.seed1 ^ load64(msg + 16), s.seed5 ^ loadTail(msg + 24, length - 24));
        }
        return s.finish(s.seed1 ^ loadTail(msg + 16, length - 16), s.seed5);
    }

    if (length > 63) {
        uint64_t seeds[8] = {s.seed1,
                             0x13198A2E03707344ull ^ s.seed1,
                             0xA4093822299F31D0ull ^ s.seed1,
                             0x082EFA98EC4E6C89ull ^ s.seed1,
                             s.seed5,
                             0xBE5466CF34E90C6Cull ^ s.seed5,
                             0xC0AC29B7C97C50DDull ^ s.seed5,
                             0x3F84D5B5B5470917ull ^ s.seed5};
        do {
            uint64_t low[4];
            uint64_t high[4];
            // All four products are taken before any seed changes; lane 0 pairs bytes 0 to 7 with
            // bytes 32 to 39.
            for (int lane = 0; lane < 4; ++lane) {
                multiply128(seeds[lane] ^ load64(msg + 8 * lane), seeds[lane + 4] ^ load64(msg + 8 * lane + 32),
                            low[lane], high[lane]);
            }
            msg += 64;
            length -= 64;
            for (int lane = 0; lane < 4; ++lane) {
                seeds[lane + 4] += high[lane];
            }
            // Each lane's low half meets the high seed of the lane before it, the first lane's the last's.
            seeds[1] = seeds[4] ^ low[1];
            seeds[2] = seeds[5] ^ low[2];
            seeds[3] = seeds[6] ^ low[3];
            seeds[0] = seeds[7] ^ low[0];
        } while (length > 63);
        s.seed5 = seeds[4] ^ seeds[5] ^ seeds[6] ^ seeds[7];
        s.seed1 = seeds[0] ^ seeds[1] ^ seeds[2] ^ seeds[3];
    }

    // Also takes what the loop left: 112 bytes arrive here as 48, then lose 32 and 16, ending with
    // an empty tail.
    if (length > 31) {
        s.hash16(msg);
        s.hash16(msg + 16);
        msg += 32;
        length -= 32;
    }
    if (length > 15) {
        s.hash16(msg);
        msg += 16;
        length -= 16;
    }
    if (length > 7) {
        return s.finish(s.seed1 ^ load64(msg), s.seed5 ^ loadTail(msg + 8, length - 8));
    }
    return s.finish(s.seed1 ^ loadTail(msg, length), s.seed5);
}

std::string makeUniqueIdentifier(std::string_view text, uint64_t seed)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const uint64_t hash = komihash(text, seed);
    // The first character stays an underscore, so a hash starting with a digit still gives a valid
    // GLSL identifier.
    std::string result(17, '_');
    for (int i = 0; i < 16; ++i) {
        result[1 + i] = Digits[(hash >> (4 * i)) & 15];
    }
    return result;
}

} // namespace Plm::GPU33

namespace GPU33 {

std::string hashedName(std::string_view name)
{
    return Plm::GPU33::makeUniqueIdentifier(name, 0);
}

} // namespace GPU33
