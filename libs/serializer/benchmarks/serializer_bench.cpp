// Writing and reading a few MB of mixed items, beside a plain memcpy of the same bytes.
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times the binary saver and loader on a generated stream, with two memory copies of that stream
// for scale. writeStream and readStream mirror each other: the reads pass no names, so a change to
// the order, type or nesting of items in one needs the same change in the other. The read and copy
// runs prepare their input before the timed loop, while the write run builds the stream anew in
// each iteration.
constexpr int Records = 40000;
const std::string Name = "emitter_block_name";

// Three levels of groups holding integers, floats, bools and short blobs.
void writeStream(Sl::Saver& s)
{
    for (int r = 0; r < Records; ++r) {
        Sl::SaverGroup outer("record", s, 3);
        s.writeUInt32("index", static_cast<uint32_t>(r));
        {
            // The inner braces end props before the name is written, so name and stamp belong to
            // the record's group; readStream keeps the same scope.
            Sl::SaverGroup props("props", s, 1);
            for (int p = 0; p < 4; ++p) {
                Sl::SaverGroup prop("prop", s, 0);
                s.writeFloat("x", static_cast<float>(p) * 0.5f);
                s.writeFloat("y", static_cast<float>(r));
                s.writeBool("ext", (p & 1) != 0);
                s.writeInt32("offset", -p * 1000);
            }
        }
        Sl::saveString("name", s, Name);
        // Widened before the shift, because from record 4096 on the result no longer fits in 32
        // bits.
        s.writeUInt64("stamp", static_cast<uint64_t>(r) << 20);
    }
}

void readStream(Sl::Loader& l, benchmark::State& state)
{
    uint32_t u32;
    float f;
    bool b;
    int32_t i32;
    uint64_t u64;
    std::string text;
    for (int r = 0; r < Records; ++r) {
        Sl::LoaderGroup outer(l, 3);
        l.readUInt32(&u32);
        {
            Sl::LoaderGroup props(l, 1);
            for (int p = 0; p < 4; ++p) {
                Sl::LoaderGroup prop(l, 0);
                l.readFloat(&f);
                l.readFloat(&f);
                l.readBool(&b);
                l.readInt32(&i32);
            }
        }
        Sl::loadString(l, text);
        l.readUInt64(&u64);
    }
    // After the loop u32 holds the last record's index, 39999 for 40000 records; the other items
    // are read but not compared.
    if (u32 != Records - 1) {
        state.SkipWithError("stream misread");
    }
}

std::vector<uint8_t> sampleStream()
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writeStream(saver);
    return saver.bytes();
}

void BM_SaverBinFlexWrite(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
        writeStream(saver);
        // Taking the bytes counts towards the measured time, as do creating and destroying the
        // saver.
        auto out = saver.bytes();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaverBinFlexWrite)->Unit(benchmark::kMillisecond);

void BM_LoaderBinArrayRead(benchmark::State& state)
{
    const auto stream = sampleStream();
    for (auto _ : state) {
        // A new loader in each iteration starts again at the first byte.
        Sl::LoaderBinArray loader(stream.data(), static_cast<uint32_t>(stream.size()));
        readStream(loader, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_LoaderBinArrayRead)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state)
{
    const auto stream = sampleStream();
    // Allocated and zero-filled before timing, so the loop measures copying into memory already in
    // use.
    std::vector<uint8_t> copy(stream.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

// A saver writes into memory it has just allocated; this is the memory's own speed for that.
void BM_MemcpyIntoFreshBuffer(benchmark::State& state)
{
    const auto stream = sampleStream();
    for (auto _ : state) {
        // Allocating and freeing the buffer are timed along with the copy.
        std::vector<uint8_t> copy(stream.begin(), stream.end());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_MemcpyIntoFreshBuffer)->Unit(benchmark::kMillisecond);

} // namespace
