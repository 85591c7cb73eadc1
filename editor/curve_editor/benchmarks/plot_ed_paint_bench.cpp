// One canvas paint of the curve editor with a curve of 1,000 keys, as every step of a key drag
// repaints it (16.7 ms is the 60 Hz budget), with the whole curve in view and zoomed in on a
// tenth of it, against a hand-written baseline: the same curve sampled and drawn as one polyline.
#include "curve_editor/plot_ed_widget.h"
#include "utils/curves/plot.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QToolBar>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int Width = 1200;
constexpr int Height = 500;
constexpr size_t KeyCount = 1000;

void ensureApp()
{
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "curve_editor_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// Smooth keys on a wave, every other segment Bezier, with automatic tangents.
std::shared_ptr<Plot> wavePlot()
{
    auto plot = std::make_shared<Plot>();
    for (size_t k = 0; k < KeyCount; ++k) {
        const float t = static_cast<float>(k) * 0.01f;
        const PlotKeySmooth key(t, std::sin(t * 7.0f) * 0.5f + 0.5f);
        if (k == 0) {
            plot->addKey(key);
        } else {
            plot->addKey(key, k % 2 ? PlotSegment::bezier({1, 0}, 0.33f, {-1, 0}, 0.33f) : PlotSegment::linear());
        }
    }
    const glm::vec2 scale(Width / 10.0f, Height / 1.0f);
    for (size_t k = 0; k < KeyCount; ++k) {
        plot->updateSmoothTangents(k, scale);
    }
    return plot;
}

// range(0): the share of the curve in view, in percent.
void BM_PaintCanvas1000Keys(benchmark::State& state)
{
    ensureApp();
    QToolBar toolBar;
    PlotEdWidget widget(&toolBar);
    widget.resize(Width, Height);
    auto plot = wavePlot();
    widget.addPlot(plot, "wave", QColor(230, 60, 60));
    widget.fitView();
    const glm::vec2 size = widget.viewSize();
    widget.setViewSize({size.x * static_cast<float>(state.range(0)) / 100.0f, size.y});
    widget.selectKey({500, PlotKeySide::Whole});
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        widget.paintCanvas(painter);
    }
}
BENCHMARK(BM_PaintCanvas1000Keys)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_BaselinePolyline1000Keys(benchmark::State& state)
{
    ensureApp();
    auto plot = wavePlot();
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    QPolygonF line;
    const float duration = plot->key(KeyCount - 1).time();
    for (int x = 0; x < Width; ++x) {
        const float t = duration * static_cast<float>(x) / Width;
        line.append(QPointF(x, Height * (1.0 - plot->value(t))));
    }
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(230, 60, 60), 3));
        painter.drawPolyline(line);
    }
}
BENCHMARK(BM_BaselinePolyline1000Keys)->Unit(benchmark::kMillisecond);

} // namespace
