/*
 * Builds the binary stream in a list of memory chunks, through a write window that in-line writes
 * and this class both advance. Opening a group leaves a reserve for its varint header; closing it
 * fills the reserve, moves small content to fit, or records a patch that copyOut applies when the
 * stream is read out. Positions count bytes as written, while window_.adjust adds what the patched
 * headers will change. A change of chunk must be followed by updateOrigin and updateEnd, and the
 * finished stream can be taken only while no group is open.
 */
#include "serializer/saver_bin_flex.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_with.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace Sl {

namespace {
constexpr uint32_t MinChunkSize = 16;
constexpr uint32_t MaxChunkSize = 64u << 20;
// Closing a group with at most this much content whose header does not fit its reserve moves
// the content at once; a larger group, or one that spans chunks, leaves the header as a patch.
constexpr size_t MaxMovedContent = 4096;
// The window reaches at most this far past where it starts, so that a group opened in it (whose
// content may take up to INT32_MAX bytes) never limits it: the outermost group opens and closes
// in line without looking at the limit.
constexpr uint64_t MaxWindowSpan = uint64_t{1} << 30;
static_assert(2 * MaxWindowSpan - 1 <= INT32_MAX);

} // namespace

SaverBinFlex::SaverBinFlex(EnumByteOrder order, bool noTags, uint32_t firstChunkSize)
{
    const uint32_t size = std::clamp(firstChunkSize, MinChunkSize, MaxChunkSize);
    chunks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(size), size, 0, 0});
    groups_.resize(InitialGroups);
    // The window's pointers must be set first, because setUp writes the flags byte through
    // writeRaw.
    startStream();
    setUp(order, noTags);
    if (!typeTags() && !swapBytes() && !hostIsBigEndian()) {
        // In-line writes store untagged host-order words, so the window is offered only when the
        // stream has exactly that form; otherwise calls go through the virtual functions.
        setWindow(&window_);
    }
}

SaverBinFlex::~SaverBinFlex() = default;

void SaverBinFlex::startStream()
{
    for (WindowGroup& group : groups_) {
        // One byte holds the header of up to 63 bytes of content: 2 * 63 + 1 = 127, the largest
        // one-byte varint.
        group.nextReserve = 1;
    }
    window_.groups = window_.top = groups_.data();
    window_.groupsEnd = groups_.data() + groups_.size();
    window_.adjust = 0;
    patches_.clear();
    current_ = 0;
    Chunk& first = chunks_.front();
    first.used = 0;
    first.start = 0;
    begin_ = window_.next = first.data.get();
    chunkEnd_ = begin_ + first.size;
    start_ = 0;
    updateOrigin();
    updateEnd();
}

size_t SaverBinFlex::heldBytes() const
{
    size_t total = 0;
    for (const Chunk& chunk : chunks_) {
        total += chunk.size;
    }
    return total;
}

void SaverBinFlex::reset()
{
    // The chunks become one of their whole size, so that a stream like the last lies in one piece.
    if (chunks_.size() > 1) {
        const auto size = static_cast<uint32_t>(std::min<size_t>(heldBytes(), UINT32_MAX));
        chunks_.clear();
        chunks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(size), size, 0, 0});
    }
    // Writing restarts at the front of the first chunk, and the flags byte kept since setUp is
    // written again, so byte order and tagging carry over.
    startStream();
    writeStreamFlags();
}

void SaverBinFlex::updateOrigin()
{
    // Chosen so that origin plus the address of next gives the bytes written: with start_ 100 and
    // next 8 bytes past begin_, the sum is 108. It must be recomputed whenever begin_ or start_
    // changes.
    window_.origin = int64_t{start_} - static_cast<int64_t>(reinterpret_cast<intptr_t>(begin_));
}

uint32_t SaverBinFlex::limit() const
{
    // The whole stream stays below 4 GiB and every group's content below 2 GiB.
    if (depth() == 0) {
        return UINT32_MAX;
    }
    // Inner groups lie within the outermost one, so its position alone bounds them all.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{window_.groups->position} + INT32_MAX, UINT32_MAX));
}

void SaverBinFlex::updateEnd()
{
    const auto written = static_cast<uint64_t>(window_.next - begin_);
    // Room is counted from begin_, not from next, and the nearest of three bounds wins: the
    // chunk's end, the stream or group limit, and the window span.
    const uint64_t room = std::min(
        {static_cast<uint64_t>(chunkEnd_ - begin_), uint64_t{limit()} - start_, written + MaxWindowSpan});
    window_.end = begin_ + room;
}

void SaverBinFlex::checkLimit(uint32_t size) const
{
    // Added in 64 bits, since the sum can pass UINT32_MAX.
    if (uint64_t{total()} + size > limit()) {
        throw EndOfBufferException();
    }
}

void SaverBinFlex::nextChunk()
{
    const uint32_t start = total();
    if (current_ + 1 == chunks_.size()) {
        const uint32_t size = std::min(2 * chunks_.back().size, MaxChunkSize);
        // Allocated before the window moves on, so a failed allocation leaves the current chunk in
        // use.
        chunks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(size), size, 0, 0});
    }
    // The fill is recorded because it may be less than the chunk's size, when a reserve did not
    // fit at the end; copyOut must not read that tail.
    chunks_[current_].used = static_cast<uint32_t>(window_.next - begin_);
    Chunk& next = chunks_[++current_];
    next.used = 0;
    next.start = start;
    begin_ = window_.next = next.data.get();
    chunkEnd_ = begin_ + next.size;
    start_ = start;
    updateOrigin();
    updateEnd();
}

void SaverBinFlex::writeRaw(const void* data, uint32_t size)
{
    if (size <= static_cast<size_t>(window_.end - window_.next)) [[likely]] {
        std::memcpy(window_.next, data, size);
        window_.next += size;
        return;
    }
    writeRawSlow(static_cast<const uint8_t*>(data), size);
}

void SaverBinFlex::writeRawSlow(const uint8_t* data, uint32_t size)
{
    // The window may have been left short by a group closed in line.
    updateEnd();
    // The whole size is checked before the first byte is copied, so a run over the limit leaves
    // the stream unchanged.
    checkLimit(size);
    for (;;) {
        const auto room = static_cast<uint32_t>(chunkEnd_ - window_.next);
        if (size <= room) {
            std::memcpy(window_.next, data, size);
            window_.next += size;
            return;
        }
        // Fills the chunk and carries on in the next: with 10 bytes of room, a run of 30 puts 10
        // here and 20 there.
        std::memcpy(window_.next, data, room);
        window_.next += room;
        data += room;
        size -= room;
        nextChunk();
    }
}

// Takes the next group slot and skips its reserve, which stays unwritten until the group closes.
// The caller must have made sure of a free slot and of room for the reserve. contentStart includes
// adjust because lengths are measured in the final stream, while position does not, because
// patches are matched against the bytes as written.
inline void SaverBinFlex::recordGroup(bool hasVersion)
{
    WindowGroup& group = *window_.top++;
    const uint8_t reserve = group.nextReserve;
    const uint32_t position = total();
    group.reserve = window_.next;
    group.contentStart = int64_t{position} + reserve + window_.adjust;
    group.position = position;
    group.reserveSize = reserve;
    group.hasVersion = hasVersion;
    window_.next += reserve;
}

void SaverBinFlex::pushGroup(bool hasVersion)
{
    if (window_.top == window_.groupsEnd || window_.end - window_.next < static_cast<ptrdiff_t>(MaxHeaderSize)) [[unlikely]] {
        pushGroupSlow(hasVersion);
        return;
    }
    // The limit an outermost group sets lies beyond the window (MaxWindowSpan).
    recordGroup(hasVersion);
}

inline bool SaverBinFlex::pushGroupWithVersion(uint32_t version)
{
    if (window_.top == window_.groupsEnd || window_.end - window_.next < static_cast<ptrdiff_t>(MaxHeaderSize + ItemBytes)) [[unlikely]] {
        // Nothing has changed yet, so the caller can still open the group and write the version
        // separately.
        return false;
    }
    recordGroup(version != 0);
    if (version != 0) {
        window_.next += encodeUnsignedVarint(version, window_.next);
    }
    return true;
}

[[gnu::noinline]] void SaverBinFlex::pushGroupSlow(bool hasVersion)
{
    updateEnd();
    if (window_.top == window_.groupsEnd) {
        // The depth is taken before the resize, which may move the slots and leave top pointing
        // into freed memory.
        const size_t depth = this->depth();
        WindowGroup fresh{};
        fresh.nextReserve = 1;
        groups_.resize(2 * groups_.size(), fresh);
        window_.groups = groups_.data();
        window_.top = window_.groups + depth;
        window_.groupsEnd = window_.groups + groups_.size();
    }
    const uint8_t reserve = window_.top->nextReserve;
    // A reserve never spans two chunks: when it does not fit, the chunk's last bytes stay unused.
    if (window_.end - window_.next < reserve) {
        // After updateEnd the window is this short only because of the limit or the chunk's end:
        // the first throws here, the second is solved by moving to the next chunk. The group is
        // recorded last, so a throw leaves none half open.
        checkLimit(reserve);
        if (chunkEnd_ - window_.next < reserve) {
            nextChunk();
        }
    }
    recordGroup(hasVersion);
}

// Computes the header from the distance to contentStart and remembers its size as the reserve of
// the next group at this depth. For example, 300 bytes of content with a version give 601, a
// two-byte varint: a one-byte reserve sends this group to closeGroupSlow, and the next one
// reserves two.
void SaverBinFlex::popGroup()
{
    WindowGroup& group = *--window_.top;
    const auto content = static_cast<uint32_t>(total() + window_.adjust - group.contentStart);
    const uint32_t header = 2 * content + (group.hasVersion ? 1 : 0);
    const uint32_t n = varintSize32(header);
    group.nextReserve = static_cast<uint8_t>(n);
    if (n == group.reserveSize) [[likely]] {
        encodeUnsignedVarint(header, group.reserve);
    } else {
        closeGroupSlow(group, header);
    }
    // With no group open the limit is that of the whole stream again, so the window may reach
    // further.
    if (window_.top == window_.groups && window_.end != chunkEnd_) [[unlikely]] {
        updateEnd();
    }
}

[[gnu::noinline]] void SaverBinFlex::closeGroupSlow(const WindowGroup& group, uint32_t header)
{
    const uint32_t n = varintSize32(header);
    // Negative when the header needs less than its reserve: 5 bytes of content behind a two-byte
    // reserve need one byte, so the shift is -1.
    const auto shift = static_cast<ptrdiff_t>(n) - group.reserveSize;
    uint8_t* content = group.reserve + group.reserveSize;
    const auto contentSize = static_cast<size_t>(window_.next - content);
    // The position test comes first because contentSize means something only when the reserve lies
    // in the current chunk.
    if (group.position >= start_ && contentSize <= MaxMovedContent && shift <= window_.end - window_.next) {
        // The group lies in the current chunk and is small: its content moves while it is still
        // in the cache, and so do the headers of the groups inside it that wait to be put in.
        std::memmove(content + shift, content, contentSize);
        encodeUnsignedVarint(header, group.reserve);
        window_.next += shift;
        // Patches are added as groups close, so those inside this group are the last ones, and the
        // walk can stop at the first that lies before it.
        for (auto p = patches_.rbegin(); p != patches_.rend() && p->position > group.position; ++p) {
            p->position = static_cast<uint32_t>(p->position + shift);
        }
        return;
    }
    Patch patch{group.position, group.reserveSize, static_cast<uint8_t>(n), {}};
    encodeUnsignedVarint(header, patch.header.data());
    patches_.push_back(patch);
    // The bytes stay where they are, so later stream positions take in the difference here, and
    // enclosing groups count this header at its final size.
    window_.adjust += static_cast<int64_t>(n) - group.reserveSize;
}

// Hands the finished stream to out piece by piece, putting each patch's header in place of its
// reserve. With a one-byte reserve at position 10 and a two-byte header, out gets bytes 0 to 9,
// the two header bytes, then the rest from 11. An open group is refused because its header is not
// written yet.
template <typename Out>
void SaverBinFlex::copyOut(Out&& out) const
{
    if (depth() != 0) {
        throw std::logic_error("SaverBinFlex: the stream is taken while a group is open");
    }
    // Groups are recorded as they close, inner ones first.
    std::vector<const Patch*> patches;
    patches.reserve(patches_.size());
    for (const Patch& patch : patches_) {
        patches.push_back(&patch);
    }
    std::sort(patches.begin(), patches.end(), [](const Patch* a, const Patch* b) { return a->position < b->position; });
    size_t next = 0;
    for (size_t i = 0; i <= current_; ++i) {
        const Chunk& chunk = chunks_[i];
        const uint8_t* data = chunk.data.get();
        // The current chunk's used is not kept up to date while writing, so its fill comes from
        // the window.
        const uint32_t used = i == current_ ? static_cast<uint32_t>(window_.next - begin_) : chunk.used;
        uint32_t from = 0;
        // The difference is unsigned and earlier patches are already consumed, so a patch of a
        // later chunk gives at least used and ends the loop.
        for (; next < patches.size() && patches[next]->position - chunk.start < used; ++next) {
            const Patch& patch = *patches[next];
            const uint32_t at = patch.position - chunk.start;
            out(data + from, at - from);
            out(patch.header.data(), patch.headerSize);
            from = at + patch.reserveSize;
        }
        out(data + from, used - from);
    }
}

// Leaves out the reserves of open groups, whose headers have no final size yet: 50 bytes written,
// an adjust of 1 and one open one-byte reserve give 50.
uint32_t SaverBinFlex::size() const
{
    int64_t reserves = 0;
    for (const WindowGroup* group = window_.groups; group != window_.top; ++group) {
        reserves += group->reserveSize;
    }
    return static_cast<uint32_t>(int64_t{total()} + window_.adjust - reserves);
}

std::vector<uint8_t> SaverBinFlex::bytes() const
{
    std::vector<uint8_t> result;
    result.reserve(size());
    copyOut([&result](const uint8_t* data, uint32_t n) { result.insert(result.end(), data, data + n); });
    return result;
}

// Returns the stream in one piece, without copying when it already lies in a single chunk with no
// patches. The span points into the saver's own memory, so a later reset or join invalidates what
// it shows.
std::span<const uint8_t> SaverBinFlex::view()
{
    if (current_ != 0 || !patches_.empty()) {
        joinChunks();
    } else if (depth() != 0) {
        throw std::logic_error("SaverBinFlex: the stream is taken while a group is open");
    }
    return {begin_, static_cast<size_t>(window_.next - begin_)};
}

void SaverBinFlex::joinChunks()
{
    const uint32_t size = this->size();
    // The memory held, in one piece.
    const auto chunkSize = static_cast<uint32_t>(
        std::clamp<size_t>(heldBytes(), size + size_t{MinChunkSize}, UINT32_MAX));
    Chunk joined{std::make_unique_for_overwrite<uint8_t[]>(chunkSize), chunkSize, 0, 0};
    uint8_t* out = joined.data.get();
    // This must run before the chunks are cleared, since it reads them; if it throws over an open
    // group, the saver is unchanged.
    copyOut([&out](const uint8_t* data, uint32_t n) {
        std::memcpy(out, data, n);
        out += n;
    });
    chunks_.clear();
    chunks_.push_back(std::move(joined));
    patches_.clear();
    current_ = 0;
    begin_ = chunks_.front().data.get();
    window_.next = begin_ + size;
    // The headers now stand in the bytes at their final size, so written and stream positions
    // agree again.
    window_.adjust = 0;
    chunkEnd_ = begin_ + chunkSize;
    start_ = 0;
    updateOrigin();
    updateEnd();
}

void SaverBinFlex::writeTo(std::ostream& stream) const
{
    // Writes from the chunks directly, so the stream is neither joined nor changed.
    copyOut([&stream](const uint8_t* data, uint32_t n) {
        stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    });
}

template class SaverBinWith<SaverBinFlex>;

} // namespace Sl
