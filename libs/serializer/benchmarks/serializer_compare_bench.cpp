// The serializer beside cereal's binary archive and streamed protobuf on the same records: the
// records of serializer_bench (three levels of groups with integers, floats, bools and a short
// text), through SaverBinFlex/LoaderBinArray, through cereal's binary archive over string streams
// and as length-delimited protobuf messages through one coded stream (one message filled from
// each record in turn). After the runs, prints the other's CPU time divided by ours for each pair
// (above 1: faster than it). With --benchmark_repetitions the medians are compared, and each
// round's ratio follows (round i: the i-th repetition of each; with
// --benchmark_enable_random_interleaving=true a round runs every benchmark once, side by side).
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"

#include "records.pb.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <algorithm>
#include <array>
#include <malloc.h>
#include <cstdio>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Records = 40000;

struct Prop {
    float x = 0;
    float y = 0;
    bool ext = false;
    int32_t offset = 0;
};

struct Record {
    uint32_t index = 0;
    std::array<Prop, 4> props;
    std::string name;
    uint64_t stamp = 0;
};

template <class Archive>
void serialize(Archive& archive, Prop& prop, const std::uint32_t)
{
    archive(prop.x, prop.y, prop.ext, prop.offset);
}

template <class Archive>
void serialize(Archive& archive, Record& record, const std::uint32_t)
{
    archive(record.index, record.props, record.name, record.stamp);
}

const std::vector<Record>& sampleRecords()
{
    static const std::vector<Record> records = [] {
        std::vector<Record> out(Records);
        for (int r = 0; r < Records; ++r) {
            Record& record = out[static_cast<size_t>(r)];
            record.index = static_cast<uint32_t>(r);
            for (int p = 0; p < 4; ++p) {
                Prop& prop = record.props[static_cast<size_t>(p)];
                prop.x = static_cast<float>(p) * 0.5f;
                prop.y = static_cast<float>(r);
                prop.ext = (p & 1) != 0;
                prop.offset = -p * 1000;
            }
            record.name = "emitter_block_name";
            record.stamp = static_cast<uint64_t>(r) << 20;
        }
        return out;
    }();
    return records;
}

// The records as the model would write them: a count, then a versioned group per record.
void saveRecords(Sl::Saver& s, const std::vector<Record>& records)
{
    s.writeUInt32("count", static_cast<uint32_t>(records.size()));
    for (const Record& record : records) {
        Sl::SaverGroup outer("record", s, 3);
        s.writeUInt32("index", record.index);
        {
            Sl::SaverGroup props("props", s, 1);
            for (const Prop& p : record.props) {
                Sl::SaverGroup prop("prop", s, 0);
                s.writeFloat("x", p.x);
                s.writeFloat("y", p.y);
                s.writeBool("ext", p.ext);
                s.writeInt32("offset", p.offset);
            }
        }
        Sl::saveString("name", s, record.name);
        s.writeUInt64("stamp", record.stamp);
    }
}

void loadRecords(Sl::Loader& l, std::vector<Record>& records)
{
    uint32_t count = 0;
    l.readUInt32(&count);
    records.resize(count);
    for (Record& record : records) {
        Sl::LoaderGroup outer(l, 3);
        l.readUInt32(&record.index);
        {
            Sl::LoaderGroup props(l, 1);
            for (Prop& p : record.props) {
                Sl::LoaderGroup prop(l, 0);
                l.readFloat(&p.x);
                l.readFloat(&p.y);
                l.readBool(&p.ext);
                l.readInt32(&p.offset);
            }
        }
        Sl::loadString(l, record.name);
        l.readUInt64(&record.stamp);
    }
}

void checkRecords(const std::vector<Record>& records, benchmark::State& state)
{
    if (records.size() != Records || records.back().stamp != sampleRecords().back().stamp
        || records.back().name != sampleRecords().back().name) {
        state.SkipWithError("records misread");
    }
}

// One save or load each; kept out of line so that a profiler can count them alone
// (valgrind --tool=callgrind --toggle-collect='*writeSerializer*').
[[gnu::noinline]] std::vector<uint8_t> writeSerializer(Sl::SaverBinFlex& saver, const std::vector<Record>& records)
{
    saveRecords(saver, records);
    return saver.bytes();
}

[[gnu::noinline]] std::span<const uint8_t> writeSerializerInPlace(Sl::SaverBinFlex& saver,
                                                                  const std::vector<Record>& records)
{
    saveRecords(saver, records);
    return saver.view();
}

[[gnu::noinline]] std::string writeCereal(std::ostringstream& stream, const std::vector<Record>& records)
{
    {
        cereal::BinaryOutputArchive archive(stream);
        archive(const_cast<std::vector<Record>&>(records));
    }
    return stream.str();
}

// A count, then each record's length and message: one message, filled from each record in turn
// (its sub-messages and text keep their memory), as a writer streams records through protobuf.
[[gnu::noinline]] void writeProtobuf(std::string& out, corvane_bench::Record& message,
                                     const std::vector<Record>& records)
{
    google::protobuf::io::StringOutputStream raw(&out);
    google::protobuf::io::CodedOutputStream coded(&raw);
    coded.WriteVarint32(static_cast<uint32_t>(records.size()));
    corvane_bench::Props& props = *message.mutable_props();
    for (const Record& record : records) {
        message.set_index(record.index);
        for (size_t p = 0; p < record.props.size(); ++p) {
            corvane_bench::Prop& prop = static_cast<int>(p) < props.prop_size()
                                            ? *props.mutable_prop(static_cast<int>(p))
                                            : *props.add_prop();
            prop.set_x(record.props[p].x);
            prop.set_y(record.props[p].y);
            prop.set_ext(record.props[p].ext);
            prop.set_offset(record.props[p].offset);
        }
        message.set_name(record.name);
        message.set_stamp(record.stamp);
        coded.WriteVarint32(static_cast<uint32_t>(message.ByteSizeLong()));
        message.SerializeWithCachedSizes(&coded);
    }
}

[[gnu::noinline]] bool readProtobuf(const std::string& bytes, std::vector<corvane_bench::Record>& messages)
{
    google::protobuf::io::CodedInputStream coded(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    uint32_t count = 0;
    if (!coded.ReadVarint32(&count)) {
        return false;
    }
    messages.resize(count);
    for (corvane_bench::Record& m : messages) {
        uint32_t size = 0;
        if (!coded.ReadVarint32(&size)) {
            return false;
        }
        const auto limit = coded.PushLimit(static_cast<int>(size));
        m.Clear();
        if (!m.MergeFromCodedStream(&coded) || !coded.ConsumedEntireMessage()) {
            return false;
        }
        coded.PopLimit(limit);
    }
    return true;
}

[[gnu::noinline]] void readSerializer(const std::vector<uint8_t>& stream, std::vector<Record>& records)
{
    Sl::LoaderBinArray loader(stream.data(), static_cast<uint32_t>(stream.size()));
    loadRecords(loader, records);
}

[[gnu::noinline]] void readCereal(const std::string& bytes, std::vector<Record>& records)
{
    std::istringstream stream(bytes);
    cereal::BinaryInputArchive archive(stream);
    archive(records);
}

// Each save starts from a new saver, stream or message and ends with the bytes in a buffer of
// their own.
void BM_Write_Serializer(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
        const std::vector<uint8_t> out = writeSerializer(saver, sampleRecords());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write_Serializer)->Unit(benchmark::kMillisecond);

void BM_Write_Cereal(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream stream;
        const std::string out = writeCereal(stream, sampleRecords());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write_Cereal)->Unit(benchmark::kMillisecond);

void BM_Write_Protobuf(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        corvane_bench::Record message;
        writeProtobuf(out, message, sampleRecords());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write_Protobuf)->Unit(benchmark::kMillisecond);

// One saver, stream or message serves every save, its memory kept; the bytes are read where they
// were written.
void BM_WriteReused_Serializer(benchmark::State& state)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    size_t bytes = 0;
    for (auto _ : state) {
        saver.reset();
        const std::span<const uint8_t> out = writeSerializerInPlace(saver, sampleRecords());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteReused_Serializer)->Unit(benchmark::kMillisecond);

void BM_WriteReused_Cereal(benchmark::State& state)
{
    std::ostringstream stream;
    size_t bytes = 0;
    for (auto _ : state) {
        stream.str(std::string());
        const std::string out = writeCereal(stream, sampleRecords());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteReused_Cereal)->Unit(benchmark::kMillisecond);

void BM_WriteReused_Protobuf(benchmark::State& state)
{
    std::string out;
    corvane_bench::Record message;
    size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        writeProtobuf(out, message, sampleRecords());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteReused_Protobuf)->Unit(benchmark::kMillisecond);

// Reading into the same records every time, so that their texts keep their memory.
void BM_Read_Serializer(benchmark::State& state)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    const std::vector<uint8_t> stream = writeSerializer(saver, sampleRecords());
    std::vector<Record> records;
    for (auto _ : state) {
        readSerializer(stream, records);
        benchmark::DoNotOptimize(records.data());
    }
    checkRecords(records, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Read_Serializer)->Unit(benchmark::kMillisecond);

void BM_Read_Cereal(benchmark::State& state)
{
    std::ostringstream out;
    const std::string bytes = writeCereal(out, sampleRecords());
    std::vector<Record> records;
    for (auto _ : state) {
        readCereal(bytes, records);
        benchmark::DoNotOptimize(records.data());
    }
    checkRecords(records, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Read_Cereal)->Unit(benchmark::kMillisecond);

void BM_Read_Protobuf(benchmark::State& state)
{
    std::string bytes;
    corvane_bench::Record message;
    writeProtobuf(bytes, message, sampleRecords());
    std::vector<corvane_bench::Record> messages;
    for (auto _ : state) {
        if (!readProtobuf(bytes, messages)) {
            state.SkipWithError("messages misread");
            break;
        }
        benchmark::DoNotOptimize(messages.data());
    }
    if (messages.size() != Records || messages.back().stamp() != sampleRecords().back().stamp) {
        state.SkipWithError("messages misread");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Read_Protobuf)->Unit(benchmark::kMillisecond);

// The console report, then the other's CPU time over ours for every "BM_<what>_Serializer" that has
// a "BM_<what>_Cereal" or "BM_<what>_Protobuf" beside it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            const std::string name = run.run_name.function_name;
            // A median replaces the single runs it summarises.
            if (aggregate || medians_.count(name) == 0) {
                times_[name] = run.GetAdjustedCPUTime();
            }
            if (aggregate) {
                medians_[name] = true;
            } else if (run.repetitions > 1 && run.repetition_index >= 0) {
                std::vector<double>& rounds = rounds_[name];
                rounds.resize(std::max(rounds.size(), static_cast<size_t>(run.repetition_index) + 1));
                rounds[static_cast<size_t>(run.repetition_index)] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::string ours = "_Serializer";
        for (const auto& [name, time] : times_) {
            if (name.size() <= ours.size() || name.compare(name.size() - ours.size(), ours.size(), ours) != 0) {
                continue;
            }
            const std::string what = name.substr(0, name.size() - ours.size());
            for (const char* other : {"Cereal", "Protobuf"}) {
                const auto found = times_.find(what + "_" + other);
                if (found == times_.end() || time <= 0) {
                    continue;
                }
                std::printf("%-16s %s / serializer = %.2f", what.c_str() + 3, other, found->second / time);
                const std::vector<double>& mine = rounds_[name];
                const std::vector<double>& theirs = rounds_[found->first];
                if (!mine.empty() && mine.size() == theirs.size()) {
                    std::printf(", by round:");
                    for (size_t i = 0; i < mine.size(); ++i) {
                        std::printf(" %.2f", mine[i] > 0 ? theirs[i] / mine[i] : 0.0);
                    }
                }
                std::printf("\n");
            }
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
    // By benchmark, the CPU time of each repetition.
    std::map<std::string, std::vector<double>> rounds_;
};

} // namespace

int main(int argc, char** argv)
{
    // Large buffers come from the heap and stay there, as in a long-running program: otherwise
    // each library's fresh buffers would be mapped anew or not depending on what ran before
    // (the allocator raises its mapping threshold as mapped buffers are freed).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
