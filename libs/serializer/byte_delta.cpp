#include "serializer/byte_delta.h"

#include "serializer/exceptions.h"
#include "serializer/stream_format.h"

#include <algorithm>
#include <cstring>

namespace Sl {

namespace {

// Equal runs shorter than this stay inside the new bytes around them: each run costs two
// counts.
constexpr size_t MinRepeatedRun = 4;

void appendVarint(std::vector<uint8_t>& out, uint64_t value)
{
    uint8_t buffer[MaxVarintBytes64];
    const uint32_t n = encodeUnsignedVarint(value, buffer);
    out.insert(out.end(), buffer, buffer + n);
}

class DeltaReader {
public:
    explicit DeltaReader(const std::vector<uint8_t>& bytes)
        : p_(bytes.data())
        , end_(bytes.data() + bytes.size())
    {
    }

    uint64_t varint()
    {
        // The shared decoder, once the whole integer is known to be there.
        const auto available = static_cast<uint32_t>(std::min<ptrdiff_t>(end_ - p_, MaxVarintBytes64));
        uint32_t n = 0;
        while (n < available && p_[n] >= 0x80) {
            ++n;
        }
        if (n == available) {
            throw CorruptedDataException();
        }
        const uint64_t value = decodeUnsignedVarint<uint64_t>(p_, n + 1);
        p_ += n + 1;
        return value;
    }
    const uint8_t* take(uint64_t n)
    {
        if (n > static_cast<uint64_t>(end_ - p_)) {
            throw CorruptedDataException();
        }
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    bool done() const { return p_ == end_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// The length of the common start of a and b, both n bytes long, compared a word at a time.
size_t sameForward(const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, sizeof(x));
        std::memcpy(&y, b + i, sizeof(y));
        if (x != y) {
            break;
        }
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// The length of the common end of a and b, each at least n bytes long before aEnd and bEnd,
// counted up to n and compared a word at a time.
size_t sameBackward(const uint8_t* aEnd, const uint8_t* bEnd, size_t n)
{
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, aEnd - i - sizeof(x), sizeof(x));
        std::memcpy(&y, bEnd - i - sizeof(y), sizeof(y));
        if (x != y) {
            break;
        }
    }
    while (i < n && aEnd[-1 - static_cast<ptrdiff_t>(i)] == bEnd[-1 - static_cast<ptrdiff_t>(i)]) {
        ++i;
    }
    return i;
}

} // namespace

std::optional<std::vector<uint8_t>> encodeDelta(const std::vector<uint8_t>& base, const std::vector<uint8_t>& target)
{
    const size_t limit = std::min(base.size(), target.size());
    const size_t prefix = sameForward(base.data(), target.data(), limit);
    const size_t suffix =
        sameBackward(base.data() + base.size(), target.data() + target.size(), limit - prefix);
    const size_t middle = target.size() - prefix - suffix;
    std::vector<uint8_t> out;
    out.reserve(64);
    appendVarint(out, prefix);
    appendVarint(out, suffix);
    appendVarint(out, middle);
    const uint8_t* t = target.data() + prefix;
    if (middle != base.size() - prefix - suffix) {
        if (middle != 0) {
            appendVarint(out, 0);
            appendVarint(out, middle);
            out.insert(out.end(), t, t + middle);
        }
    } else {
        // Same length: the middle repeats the base's middle in runs at the same places.
        const uint8_t* b = base.data() + prefix;
        size_t i = 0;
        while (i < middle) {
            const size_t same = sameForward(b + i, t + i, middle - i);
            // The change runs on to the next equal run of MinRepeatedRun bytes, or to the end.
            size_t k = i + same;
            while (k < middle) {
                if (t[k] != b[k]) {
                    ++k;
                    continue;
                }
                size_t run = 0;
                while (k + run < middle && run < MinRepeatedRun && t[k + run] == b[k + run]) {
                    ++run;
                }
                if (run == MinRepeatedRun || k + run == middle) {
                    break;
                }
                k += run;
            }
            const size_t changed = k - i - same;
            appendVarint(out, same);
            appendVarint(out, changed);
            out.insert(out.end(), t + i + same, t + i + same + changed);
            i += same + changed;
        }
    }
    if (out.size() + out.size() / 2 >= target.size()) {
        return std::nullopt;
    }
    return out;
}

std::vector<uint8_t> applyDelta(const std::vector<uint8_t>& base, const std::vector<uint8_t>& delta)
{
    DeltaReader in(delta);
    const uint64_t prefix = in.varint();
    const uint64_t suffix = in.varint();
    const uint64_t middle = in.varint();
    if (prefix > base.size() || suffix > base.size() - prefix) {
        throw CorruptedDataException();
    }
    const uint64_t baseMiddle = base.size() - prefix - suffix;
    std::vector<uint8_t> out;
    out.reserve(prefix + middle + suffix);
    out.insert(out.end(), base.begin(), base.begin() + static_cast<std::ptrdiff_t>(prefix));
    uint64_t at = 0;
    while (at < middle) {
        const uint64_t same = in.varint();
        const uint64_t changed = in.varint();
        if ((same == 0 && changed == 0) || same > middle - at || at + same > baseMiddle || changed > middle - at - same) {
            throw CorruptedDataException();
        }
        const uint8_t* from = base.data() + prefix + at;
        out.insert(out.end(), from, from + same);
        const uint8_t* fresh = in.take(changed);
        out.insert(out.end(), fresh, fresh + changed);
        at += same + changed;
    }
    if (!in.done()) {
        throw CorruptedDataException();
    }
    out.insert(out.end(), base.end() - static_cast<std::ptrdiff_t>(suffix), base.end());
    return out;
}

} // namespace Sl
