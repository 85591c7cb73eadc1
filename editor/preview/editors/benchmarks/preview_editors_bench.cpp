// The scene editors' work per mouse event: a brush stamp with its image rebuild, and the path
// editor's overlay paint and hit tests over a long Bezier path.
#include "preview/editors/area_ed.h"
#include "preview/editors/path_clipboard.h"
#include "preview/editors/path_ed.h"
#include "preview/testing/test_app.h"

#include "preview/window/testing/fake_view_provider.h"
#include "utils/fsm/editor_fsm.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

namespace {

using glm::vec2;

// The application exists before the editors' actions.
struct Provider : WindowTesting::FakeViewProvider {
    Provider()
    {
        PreviewTesting::ensureApp();
        size = {1280, 720};
    }
};

// A painted 1024 × 1024 mask and a soft brush of radius 25.
struct AreaFixture {
    AreaFixture()
    {
        // Fully painted, so that the eraser's trim never shrinks it.
        const std::vector<uint8_t> full(1024 * 1024, 255);
        ed.setArea(Plm::Area(0, 0, 1024, 1024, full.data()));
        Ple::Preview::AreaEdSettings settings;
        settings.brush = Ple::Preview::AreaEdSettings::BrushSoft;
        ed.setToolSettings(settings);
    }
    Provider view;
    Ple::Preview::AreaEd ed{nullptr, &view, 10};
};

// The baseline: the image rebuild alone.
void BM_AreaRebuildImage1024(benchmark::State& state)
{
    AreaFixture f;
    for (auto _ : state) {
        f.ed.rebuildImage();
        benchmark::DoNotOptimize(f.ed.image().constBits());
    }
}
BENCHMARK(BM_AreaRebuildImage1024)->Unit(benchmark::kMillisecond);

// One stamp with its image rebuild, painting and erasing in turn. Goal: under 4 ms, so that
// strokes keep up with the mouse.
void BM_AreaStamp1024(benchmark::State& state)
{
    AreaFixture f;
    int i = 0;
    for (auto _ : state) {
        f.ed.stamp(QPointF(100 + (i % 800), 500), (i / 800) % 2 == 1);
        ++i;
    }
}
BENCHMARK(BM_AreaStamp1024)->Unit(benchmark::kMillisecond);

// A serpentine Bezier path of 1,000 keys about 30 pixels apart, filling the 1280 × 720 view.
Ple::Preview::PathEd::Path2 longPath()
{
    Ple::Preview::PathEd::Path2 path;
    constexpr int Columns = 40;
    for (int i = 0; i < 1000; ++i) {
        const int row = i / Columns;
        const int column = row % 2 ? Columns - 1 - i % Columns : i % Columns;
        const vec2 p(column * 30.0f - 600.0f, row * 28.0f - 340.0f);
        if (path.isEmpty()) {
            path.pushBackLinear({false, p});
            continue;
        }
        const vec2 q = path.key(path.numKeys() - 1).value;
        const vec2 bump(0.0f, 8.0f);
        path.pushBackBezier({i % 7 == 0, p}, Ple::Preview::PathEd::Segment::bezier(q + (p - q) / 3.0f + bump,
                                                                                 q + (p - q) * 2.0f / 3.0f - bump));
    }
    return path;
}

struct PathFixture {
    PathFixture()
    {
        ed.setPath(longPath(), true);
        for (uint32_t s = 0; s < 1000; s += 10) {
            ed.selectSegment(s);
        }
    }
    Provider view;
    Ple::Preview::PathEd ed{nullptr, &view};
};

// Goal: under 8 ms.
void BM_PathPaint1000Bezier(benchmark::State& state)
{
    PathFixture f;
    QImage overlay(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        overlay.fill(0);
        QPainter painter(&overlay);
        f.ed.paint(&painter);
    }
}
BENCHMARK(BM_PathPaint1000Bezier)->Unit(benchmark::kMillisecond);

// What one mouse move over the view asks of the editor: key, segment and handle under the
// pointer and the insertion marker. Goal: under 1 ms.
void BM_PathHitTests1000Bezier(benchmark::State& state)
{
    PathFixture f;
    int i = 0;
    for (auto _ : state) {
        const QPointF at(-600.0 + (i * 37) % 1200, -340.0 + (i * 53) % 680);
        benchmark::DoNotOptimize(f.ed.handleAt(at));
        benchmark::DoNotOptimize(f.ed.keyAt(at));
        benchmark::DoNotOptimize(f.ed.segmentAt(at));
        f.ed.updateInsertMarker(at);
        ++i;
    }
}
BENCHMARK(BM_PathHitTests1000Bezier)->Unit(benchmark::kMillisecond);

// The largest shapes the Generate dialogs allow. Goal: under 200 ms each.
void BM_PathGeneratePolygonMillionEdges(benchmark::State& state)
{
    Provider view;
    Ple::Preview::PathEd ed{nullptr, &view};
    for (auto _ : state) {
        ed.generatePolygon(0, 0, 100, 0, 360, 1000000);
        benchmark::DoNotOptimize(ed.path().numKeys());
    }
}
BENCHMARK(BM_PathGeneratePolygonMillionEdges)->Unit(benchmark::kMillisecond);

void BM_PathGenerateGearThousandTeeth(benchmark::State& state)
{
    Provider view;
    Ple::Preview::PathEd ed{nullptr, &view};
    for (auto _ : state) {
        ed.generateGear(0, 0, 100, 70, 1000);
        benchmark::DoNotOptimize(ed.path().numKeys());
    }
}
BENCHMARK(BM_PathGenerateGearThousandTeeth)->Unit(benchmark::kMillisecond);

// 10,000 copied keys pasted into a Bezier segment of the 1,000-key path. Goal: under 50 ms.
void BM_PathPasteTenThousandKeysIntoASegment(benchmark::State& state)
{
    Ple::Preview::PathEd::Path2 source;
    for (int i = 0; i < 10000; ++i) {
        source.pushBackBezier({false, vec2(i * 2.0f, (i % 2) * 5.0f)},
                              Ple::Preview::PathEd::Segment::bezier(vec2(i * 2.0f - 1.0f, 3.0f), vec2(i * 2.0f, 4.0f)));
    }
    const auto keys = Ple::Preview::PathClipboard::readText(Ple::Preview::PathClipboard::copyText(source, 0, 9999));
    const Ple::Preview::PathEd::Path2 base = longPath();
    const Ple::Preview::PastePlacement placement{Ple::Preview::PastePlacement::IntoSegment, 500, 0.5f,
                                                 base.segmentPoint(500, 0.5f)};
    if (!keys || keys->size() != 10000) {
        state.SkipWithError("the copied keys do not read back");
        return;
    }
    for (auto _ : state) {
        Ple::Preview::PathEd::Path2 path = base;
        benchmark::DoNotOptimize(Ple::Preview::PathClipboard::apply(path, *keys, placement));
        benchmark::DoNotOptimize(path.numKeys());
    }
}
BENCHMARK(BM_PathPasteTenThousandKeysIntoASegment)->Unit(benchmark::kMillisecond);

// One mouse move while dragging a selection of all 1,000 keys. Goal: under 2 ms.
void BM_PathKeyMoveThousandSelected(benchmark::State& state)
{
    PathFixture f;
    f.ed.onActionSelectAll();
    const QPointF key(f.ed.path().key(0).value.x, f.ed.path().key(0).value.y);
    QPointF at = key;
    const auto mouse = [&](int type, QPointF p) {
        const EditorFsm::EventMouse event{&p, false, false, type};
        f.ed.fsm()->eventMouse(event);
    };
    mouse(EditorFsm::MouseLeftPress, key);
    mouse(EditorFsm::MouseMove, key + QPointF(20, 0));
    int i = 0;
    for (auto _ : state) {
        at = key + QPointF(20 + i % 50, i % 30);
        mouse(EditorFsm::MouseMove, at);
        ++i;
    }
    mouse(EditorFsm::MouseLeftRelease, at);
}
BENCHMARK(BM_PathKeyMoveThousandSelected)->Unit(benchmark::kMillisecond);

} // namespace
