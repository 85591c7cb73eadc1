// The GUI thread's share of the preview's media work at 1080p, against the goals of a 60 Hz
// preview: one video frame taken from the decode thread, uploaded through the ring buffer,
// polled and chosen (goal under 4 ms), and one frame of a 40-frame image sequence played from
// its cache (goal under 2 ms); and the decode thread's conversion of one frame. Baselines in the
// same run: a plain copy of one frame's bytes (the one copy no upload avoids), a direct texture
// upload of one frame and Qt's own frame conversion. Then a 200-frame 3840 x 2160 sequence
// played in real time: the resident memory it takes, the longest the GUI thread waits on it and
// the frames shown on time; and three sequence objects with a series of mixed frame sizes
// played together within the preview's one budget, with the frames each shows on time.
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/editor/preview/media/benchmarks/preview_media_bench
#include "preview/media/image_sequence_loader.h"
#include "preview/media/profile_registry.h"
#include "preview/media/video_decode_thread.h"
#include "preview/media/video_frame_conversion.h"
#include "preview/media/video_ring_buffer.h"

#include "qt_ext/offscreen_context.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/testing/benchmark_times.h"
#include "utils/testing/test_files.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QVideoFrame>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using namespace Ple::Preview;

constexpr QSize FrameSize(1920, 1080);
constexpr int FrameBytes = 1920 * 1080 * 4;
// All of them fit the loader's cache.
constexpr int SequenceFrames = 40;
constexpr float SequenceFps = 25.0f;

QOpenGLFunctions_3_3_Core* glFunctions()
{
    static QOpenGLFunctions_3_3_Core* gl = [] {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
        static int argc = 1;
        static char name[] = "preview_media_bench";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        auto* context = new QtExt::OffscreenContext(nullptr, nullptr);
        return context->makeCurrent()
                   ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context->context())
                   : nullptr;
    }();
    return gl;
}

// A 1080p YUV 4:2:0 frame with a gradient, as a decoder delivers it. Each call gives a frame of
// its own: copies of a QVideoFrame share their start time and Qt's converted image.
QVideoFrame videoFrame(qint64 startUs)
{
    QVideoFrame frame(QVideoFrameFormat(FrameSize, QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        uchar* bits = frame.bits(plane);
        for (int i = 0; i < frame.mappedBytes(plane); ++i) {
            bits[i] = static_cast<uchar>(i * (plane + 1));
        }
    }
    frame.unmap();
    frame.setStartTime(startUs);
    return frame;
}

int convertedFrames()
{
    const auto stats = ProfileRegistry::instance().stats("1.decode.toImage+convert");
    return stats ? stats->count : 0;
}

void BM_VideoFrameGuiShare1080p(benchmark::State& state)
{
    QOpenGLFunctions_3_3_Core* gl = glFunctions();
    if (!gl) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    VideoDecodeThread decoder(nullptr);
    decoder.start();
    VideoRingBuffer ring(gl, FrameSize, 10);
    qint64 timestamp = 0;
    int refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int expected = convertedFrames() + 1;
        decoder.pushFrame(videoFrame(timestamp));
        while (convertedFrames() < expected) {
            std::this_thread::yield();
        }
        gl->glFinish();
        state.ResumeTiming();

        for (const DecodedVideoFrame& frame : decoder.popFrames(2)) {
            refused += ring.uploadFrame(frame.image.constBits(), static_cast<int>(frame.image.sizeInBytes()),
                                        frame.timestampUs) ? 0 : 1;
        }
        ring.pollUploads();
        benchmark::DoNotOptimize(ring.acquireTexture(timestamp));
        timestamp += 40000;
    }
    decoder.stop();
    state.counters["refused"] = refused;
    if (qEnvironmentVariableIsSet("CORVANE_BENCH_PROFILE")) {
        ProfileRegistry::instance().printSummary();
    }
}
BENCHMARK(BM_VideoFrameGuiShare1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameBaselineCopy1080p(benchmark::State& state)
{
    std::vector<char> source(FrameBytes, 1);
    std::vector<char> target(FrameBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), FrameBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VideoFrameBaselineCopy1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decode thread's conversion of one 1080p frame, which must keep up with the video's frame
// rate (40 ms a frame at 25 frames per second), against Qt's own conversion of the same frame.
void BM_DecodeConvert1080p(benchmark::State& state)
{
    const QVideoFrame frame = videoFrame(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(videoFrameToArgb32(frame).constBits());
    }
}
BENCHMARK(BM_DecodeConvert1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBaselineQtToImage1080p(benchmark::State& state)
{
    glFunctions();
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame frame = videoFrame(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(frame.toImage().constBits());
    }
}
BENCHMARK(BM_DecodeBaselineQtToImage1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sequence's files, written once per run (PNG without compression, so writing is quick).
const QString& sequenceFolder()
{
    static QtTestFiles::TemporaryDir dir;
    static const bool written = [] {
        QImage image(FrameSize, QImage::Format_RGB32);
        for (int i = 0; i < SequenceFrames; ++i) {
            image.fill(qRgb(i, 255 - i, 128));
            QtTestFiles::savePicture(image, dir.filePath(QStringLiteral("frame_%1.png").arg(i, 4, 10, QLatin1Char('0'))), "PNG", 100);
        }
        return true;
    }();
    (void)written;
    static const QString path = dir.path();
    return path;
}

// A loader whose cache holds the whole sequence.
std::unique_ptr<ImageSequenceLoader> warmLoader()
{
    auto loader = std::make_unique<ImageSequenceLoader>(sequenceFolder(), SequenceFps);
    for (int i = 0; i < SequenceFrames; ++i) {
        loader->ensureLoaded(i);
        loader->waitForDecodes();
    }
    return loader;
}

// Uploads the image that frameFor gives for each iteration's frame number into one 1080p
// texture, as the frame update puts a sequence frame into its texture.
template <typename FrameFor>
void uploadEachFrame(benchmark::State& state, FrameFor frameFor)
{
    QOpenGLFunctions_3_3_Core* gl = glFunctions();
    if (!gl) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, FrameSize.width(), FrameSize.height(), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
    int frame = 0;
    for (auto _ : state) {
        const QImage image = frameFor(frame++);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FrameSize.width(), FrameSize.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                            image.constBits());
    }
    gl->glFinish();
    gl->glDeleteTextures(1, &texture);
}

void BM_SequenceFrameFromCache1080p(benchmark::State& state)
{
    glFunctions();
    const auto loader = warmLoader();
    int frame = 0;
    for (auto _ : state) {
        const QImage image = loader->frameAt(static_cast<float>(frame++) / SequenceFps);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SequenceFrameFromCache1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SequenceFrameFromCacheToTexture1080p(benchmark::State& state)
{
    glFunctions();
    const auto loader = warmLoader();
    uploadEachFrame(state, [&](int frame) { return loader->frameAt(static_cast<float>(frame) / SequenceFps); });
}
BENCHMARK(BM_SequenceFrameFromCacheToTexture1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequenceBaselineTextureUpload1080p(benchmark::State& state)
{
    QImage image(FrameSize, QImage::Format_ARGB32);
    image.fill(qRgb(1, 2, 3));
    uploadEachFrame(state, [&](int) { return image; });
}
BENCHMARK(BM_SequenceBaselineTextureUpload1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr QSize Frame4k(3840, 2160);
constexpr int Sequence4kFrames = 200;
constexpr double TickSeconds = 1.0 / 60.0;

// The frame number stored in a 4K frame: a block in its corner, one level in 16 per step, so
// that a lossy reader would still tell it.
int frameTag(const QImage& image)
{
    const QRgb corner = image.pixel(8, 8);
    return (qRed(corner) + 8) / 16 + 16 * ((qGreen(corner) + 8) / 16);
}

// Writes frames 0 .. count - 1 with writeFrame(i) on up to maxThreads threads.
void writeFramesInParallel(int count, unsigned maxThreads, const std::function<void(int)>& writeFrame)
{
    const unsigned threads = std::max(1u, std::min(maxThreads, std::thread::hardware_concurrency()));
    std::vector<std::thread> writers;
    for (unsigned t = 0; t < threads; ++t) {
        writers.emplace_back([t, threads, count, &writeFrame] {
            for (int i = static_cast<int>(t); i < count; i += static_cast<int>(threads)) {
                writeFrame(i);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
}

// Paints frame i's tag block (read back by frameTag) into the image's top-left corner.
void tagFrame(QImage& image, int i, int side)
{
    const QRgb tag = qRgb((i % 16) * 16, (i / 16) * 16, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.setPixel(x, y, tag);
        }
    }
}

// 200 PNG files of 3840 x 2160 with default compression, written once per run on a few
// threads: a gradient with noise, so that decoding costs what a rendered frame costs.
const QString& sequence4kFolder()
{
    static QtTestFiles::TemporaryDir dir;
    static const bool written = [] {
        writeFramesInParallel(Sequence4kFrames, 8, [](int i) {
            QImage image(Frame4k, QImage::Format_RGB32);
            uint32_t noise = 2166136261u ^ static_cast<uint32_t>(i);
            for (int y = 0; y < Frame4k.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < Frame4k.width(); ++x) {
                    noise = noise * 1664525u + 1013904223u;
                    const int n = static_cast<int>(noise >> 29);
                    line[x] = qRgb((x / 16 + n) & 255, (y / 9 + n) & 255, (i + n) & 255);
                }
            }
            tagFrame(image, i, 32);
            QtTestFiles::savePicture(image, dir.filePath(QStringLiteral("frame_%1.png").arg(i, 4, 10, QLatin1Char('0'))), "PNG");
        });
        return true;
    }();
    (void)written;
    static const QString path = dir.path();
    return path;
}

// A field of /proc/self/status in kB; -1 when it cannot be read.
long long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// The processor time of the calling thread in milliseconds.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Starts the peak resident size (VmHWM) again from the present size.
bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The sequence played once at 25 frames per second on a 60 Hz tick in real time, as the preview
// plays it: each tick asks for its frame and draws whatever comes back. Counters: the resident
// size before and at its peak during playback, in MB; the cache's budget and the most it held;
// the longest the GUI thread was blocked by one call (goal under 50 ms), in wall time (which on a
// busy machine includes time the thread waited for a processor) and in the thread's processor
// time; the ticks that showed
// another frame than the one wanted, and the frames never shown.
void BM_SequencePlayback4k(benchmark::State& state)
{
    const QString& folder = sequence4kFolder();
    double longestMs = 0.0;
    double longestCpuMs = 0.0;
    int ticks = 0;
    int lateTicks = 0;
    int unshownFrames = 0;
    int onTimeFrames = 0;
    long long baseKb = 0;
    long long peakKb = 0;
    double cachePeakMb = 0.0;
    for (auto _ : state) {
        const long long before = statusKb("VmRSS");
        if (!resetPeakResident()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        std::vector<bool> shownFrames(Sequence4kFrames, false);
        std::vector<bool> onTime(Sequence4kFrames, false);
        {
            ImageSequenceLoader loader(folder, SequenceFps);
            loader.setLoop(false);
            const auto start = std::chrono::steady_clock::now();
            for (int tick = 0;; ++tick) {
                const double time = tick * TickSeconds;
                if (time * SequenceFps >= Sequence4kFrames) {
                    break;
                }
                std::this_thread::sleep_until(start + std::chrono::duration<double>(time));
                const double cpuStart = threadCpuMs();
                const auto callStart = std::chrono::steady_clock::now();
                const QImage image = loader.frameAt(static_cast<float>(time));
                const double blockedMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - callStart).count();
                longestMs = std::max(longestMs, blockedMs);
                longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpuStart);
                ++ticks;
                const int wanted = loader.frameIndexAt(static_cast<float>(time));
                const int shown = image.isNull() ? -1 : frameTag(image);
                if (shown != wanted) {
                    ++lateTicks;
                } else {
                    onTime[static_cast<size_t>(wanted)] = true;
                }
                if (shown >= 0 && shown < Sequence4kFrames) {
                    shownFrames[static_cast<size_t>(shown)] = true;
                }
                benchmark::DoNotOptimize(image.constBits());
            }
            loader.waitForDecodes();
            cachePeakMb = std::max(cachePeakMb, static_cast<double>(loader.peakBytes()) / 1e6);
        }
        baseKb = before;
        peakKb = std::max(peakKb, statusKb("VmHWM"));
        unshownFrames = static_cast<int>(std::count(shownFrames.begin(), shownFrames.end(), false));
        onTimeFrames = static_cast<int>(std::count(onTime.begin(), onTime.end(), true));
    }
    state.counters["rss_base_MB"] = static_cast<double>(baseKb) / 1000.0;
    state.counters["rss_peak_MB"] = static_cast<double>(peakKb) / 1000.0;
    state.counters["rss_peak_over_base_MB"] = static_cast<double>(peakKb - baseKb) / 1000.0;
    state.counters["budget_MB"] = static_cast<double>(ImageSequenceLoader::CacheBudgetBytes) / 1e6;
    state.counters["cache_peak_MB"] = cachePeakMb;
    state.counters["budget_peak_MB"] = static_cast<double>(SequenceBudget::preview()->peakBytes()) / 1e6;
    state.counters["gui_block_max_ms"] = longestMs;
    state.counters["gui_cpu_max_ms"] = longestCpuMs;
    state.counters["ticks"] = ticks;
    state.counters["late_ticks"] = lateTicks;
    state.counters["unshown_frames"] = unshownFrames;
    state.counters["frames_on_time"] = onTimeFrames;
    state.counters["decodes_in_flight"] = ImageSequenceLoader::defaultDecodesInFlight();
}
BENCHMARK(BM_SequencePlayback4k)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

constexpr QSize LargeFrame(5600, 5600);
constexpr int MixedFrames = 24;

// A series whose first frame is 16 x 16 and whose others are 5600 x 5600 (125 MB decoded each),
// written once per run: the first frame's header says nothing of what the others take. Flat
// colours with the tag block, so that writing is quick.
const QString& mixedSequenceFolder()
{
    static QtTestFiles::TemporaryDir dir;
    static const bool written = [] {
        writeFramesInParallel(MixedFrames, 4, [](int i) {
            QImage image(i == 0 ? QSize(16, 16) : LargeFrame, QImage::Format_RGB32);
            image.fill(qRgb(40, 80, (i * 7) & 255));
            tagFrame(image, i, 16);
            QtTestFiles::savePicture(image, dir.filePath(QStringLiteral("mixed_%1.png").arg(i, 4, 10, QLatin1Char('0'))), "PNG");
        });
        return true;
    }();
    (void)written;
    static const QString path = dir.path();
    return path;
}

// The frame number of a 1080p sequence frame (its red channel) or of a tagged one.
int sequenceFrameTag(const QImage& image, bool tagged)
{
    return tagged ? frameTag(image) : qRed(image.pixel(0, 0));
}

// Three 1080p sequence objects, each at a time of its own, alone and with the mixed-size series, played
// together at 25 frames per second on a 60 Hz tick in real time within the one budget of the
// preview, as the preview plays them. Counters: per object and in all, the frame periods whose
// frame was shown at a tick within the period (on time) and the periods played; the budget and
// the most its loaders held; the resident size at its peak over the size before, in MB.
void BM_SequencesSharingTheBudget(benchmark::State& state)
{
    glFunctions();
    struct Object {
        const char* name;
        QString folder;
        bool tagged;
        float offset;
    };
    std::vector<Object> objects = {
        {"hd_a", sequenceFolder(), false, 0.0f},
        {"hd_b", sequenceFolder(), false, 0.5f},
        {"hd_c", sequenceFolder(), false, 1.0f},
    };
    if (state.range(0) != 0) {
        objects.push_back({"mixed", mixedSequenceFolder(), true, 0.0f});
    }
    constexpr double Seconds = 4.0;
    std::vector<int> onTime(objects.size(), 0);
    std::vector<int> periods(objects.size(), 0);
    long long baseKb = 0;
    long long peakKb = 0;
    const std::shared_ptr<SequenceBudget> budget = SequenceBudget::preview();
    for (auto _ : state) {
        const long long before = statusKb("VmRSS");
        if (!resetPeakResident()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        std::vector<std::unique_ptr<ImageSequenceLoader>> loaders;
        for (const Object& object : objects) {
            loaders.push_back(std::make_unique<ImageSequenceLoader>(object.folder, SequenceFps));
        }
        // Per object, the frame periods played and whether each showed its frame.
        std::vector<std::map<int, bool>> shownInPeriod(objects.size());
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; tick * TickSeconds < Seconds; ++tick) {
            const double time = tick * TickSeconds;
            std::this_thread::sleep_until(start + std::chrono::duration<double>(time));
            for (size_t i = 0; i < objects.size(); ++i) {
                const float at = static_cast<float>(time) + objects[i].offset;
                const QImage image = loaders[i]->frameAt(at);
                const int wanted = loaders[i]->frameIndexAt(at);
                const int period = static_cast<int>(time * SequenceFps);
                bool& shown = shownInPeriod[i][period];
                shown = shown || (!image.isNull() && sequenceFrameTag(image, objects[i].tagged) == wanted);
                benchmark::DoNotOptimize(image.constBits());
            }
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            loaders[i]->waitForDecodes();
            periods[i] = static_cast<int>(shownInPeriod[i].size());
            onTime[i] = static_cast<int>(std::count_if(shownInPeriod[i].begin(), shownInPeriod[i].end(),
                                                       [](const auto& entry) { return entry.second; }));
        }
        loaders.clear();
        baseKb = before;
        peakKb = std::max(peakKb, statusKb("VmHWM"));
    }
    int allOnTime = 0;
    int allPeriods = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        state.counters[std::string(objects[i].name) + "_on_time"] = onTime[i];
        state.counters[std::string(objects[i].name) + "_frames"] = periods[i];
        allOnTime += onTime[i];
        allPeriods += periods[i];
    }
    state.counters["frames_on_time"] = allOnTime;
    state.counters["frames"] = allPeriods;
    state.counters["budget_MB"] = static_cast<double>(budget->bytes()) / 1e6;
    state.counters["budget_peak_MB"] = static_cast<double>(budget->peakBytes()) / 1e6;
    state.counters["rss_peak_over_base_MB"] = static_cast<double>(peakKb - baseKb) / 1000.0;
}
// Without the mixed series (0) and with it (1).
BENCHMARK(BM_SequencesSharingTheBudget)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The console report, then each measured share over its baseline.
class RatioReporter : public utils::testing::TimesReporter {
public:
    RatioReporter()
        : TimesReporter(Clock::Real)
    {
    }

    void Finalize() override
    {
        TimesReporter::Finalize();
        ratio("BM_VideoFrameGuiShare1080p", "BM_VideoFrameBaselineCopy1080p");
        ratio("BM_SequenceFrameFromCacheToTexture1080p", "BM_SequenceBaselineTextureUpload1080p");
        ratio("BM_DecodeConvert1080p", "BM_DecodeBaselineQtToImage1080p");
    }

private:
    void ratio(const std::string& measured, const std::string& baseline) const
    {
        const auto m = times().find(measured);
        const auto b = times().find(baseline);
        if (m != times().end() && b != times().end() && b->second > 0) {
            std::printf("%s / %s = %.2f\n", measured.c_str() + 3, baseline.c_str() + 3, m->second / b->second);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return utils::testing::runBenchmarks(argc, argv, reporter);
}
