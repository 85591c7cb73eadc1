// The GUI thread's share of the preview's media work at 1080p, against the goals of a 60 Hz
// preview: one video frame taken from the decode thread, uploaded through the ring buffer,
// polled and chosen (goal under 4 ms), and one frame of a 100-frame image sequence played from
// its cache (goal under 2 ms); and the decode thread's conversion of one frame. Baselines in the
// same run: a plain copy of one frame's bytes (the one copy no upload avoids), a direct texture
// upload of one frame and Qt's own frame conversion.
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/editor/preview/media/benchmarks/preview_media_bench
#include "preview/media/image_sequence_loader.h"
#include "preview/media/profile_registry.h"
#include "preview/media/video_decode_thread.h"
#include "preview/media/video_frame_conversion.h"
#include "preview/media/video_ring_buffer.h"

#include "qt_ext/offscreen_context.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QVideoFrame>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Ple::Preview;

constexpr QSize FrameSize(1920, 1080);
constexpr int FrameBytes = 1920 * 1080 * 4;
constexpr int SequenceFrames = 100;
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
    static QTemporaryDir dir;
    static const bool written = [] {
        QImage image(FrameSize, QImage::Format_RGB32);
        for (int i = 0; i < SequenceFrames; ++i) {
            image.fill(qRgb(i, 255 - i, 128));
            image.save(dir.filePath(QStringLiteral("frame_%1.png").arg(i, 4, 10, QLatin1Char('0'))), "PNG", 100);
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

// The console report, then each measured share over its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("BM_VideoFrameGuiShare1080p", "BM_VideoFrameBaselineCopy1080p");
        ratio("BM_SequenceFrameFromCacheToTexture1080p", "BM_SequenceBaselineTextureUpload1080p");
        ratio("BM_DecodeConvert1080p", "BM_DecodeBaselineQtToImage1080p");
    }

private:
    void ratio(const std::string& measured, const std::string& baseline) const
    {
        const auto m = times_.find(measured);
        const auto b = times_.find(baseline);
        if (m != times_.end() && b != times_.end() && b->second > 0) {
            std::printf("%s / %s = %.2f\n", measured.c_str() + 3, baseline.c_str() + 3, m->second / b->second);
        }
    }

    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
