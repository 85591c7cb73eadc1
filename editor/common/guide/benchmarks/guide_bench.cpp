// The panel's refresh pass over value editors with nothing changed, against binding the same
// editors anew: goal at most 0.1 of the rebinding time, so that the refresh after every edit
// keeps the editors instead of rebuilding them. 30 editors of fixed, random and curve values.

#include "common/guide/values/value.h"
#include "common/guide/values/value_limits.h"

#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int Editors = 30;
constexpr double GoalRatio = 0.1;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "guide_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// 30 values of a guide, a third each fixed, random and over a curve, each shown in a switcher.
struct ShownValues {
    ShownValues()
        : factory(guide.guide(), 10, Plm::Eg::ValueKind::Fixed, glm::vec3(1.0f), Plm::Eg::sameRanges(0.0f, 1.0f),
                  Plm::Eg::sameCurves(Plm::Eg::linearCurve(0.0f, 1.0f)), Plm::Eg::straightPath())
    {
        const Plm::Eg::ValueKind kinds[] = {Plm::Eg::ValueKind::Fixed, Plm::Eg::ValueKind::Random,
                                            Plm::Eg::ValueKind::Curve};
        auto* layout = new QVBoxLayout(&page);
        for (int i = 0; i < Editors; ++i) {
            values.push_back(factory.create(3, kinds[i % 3], false));
            auto* container = new QWidget(&page);
            layout->addWidget(container);
            editors.push_back(std::make_unique<Ple::Eg::Value>(nullptr, container, Ple::Eg::ValueLimits()));
            editors.back()->setModel(values.back().get());
        }
        page.resize(400, 2000);
        page.show();
        QApplication::processEvents();
    }

    PlmTest::GuideFixture guide;
    Plm::Eg::ValueFactory factory;
    std::vector<std::unique_ptr<Plm::Eg::Value>> values;
    QWidget page;
    std::vector<std::unique_ptr<Ple::Eg::Value>> editors;
};

void BM_BindThirtyEditorsAnew(benchmark::State& state)
{
    app();
    ShownValues shown;
    for (auto _ : state) {
        for (int i = 0; i < Editors; ++i) {
            shown.editors[i]->setModel(nullptr);
            shown.editors[i]->setModel(shown.values[i].get());
        }
        // The controls of the editors let go are deleted by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_RefreshThirtyEditorsUnchanged(benchmark::State& state)
{
    app();
    ShownValues shown;
    for (auto _ : state) {
        for (const auto& editor : shown.editors) {
            editor->updateFromModel();
        }
    }
}

// Both in one run: the ratio of a refresh pass to a rebinding pass, against the goal.
void BM_RefreshAgainstBind(benchmark::State& state)
{
    app();
    ShownValues shown;
    using Clock = std::chrono::steady_clock;
    double refresh = 0.0;
    double bind = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const auto& editor : shown.editors) {
            editor->updateFromModel();
        }
        const auto refreshed = Clock::now();
        for (int i = 0; i < Editors; ++i) {
            shown.editors[i]->setModel(nullptr);
            shown.editors[i]->setModel(shown.values[i].get());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto bound = Clock::now();
        refresh += std::chrono::duration<double, std::micro>(refreshed - start).count();
        bind += std::chrono::duration<double, std::micro>(bound - refreshed).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["refresh_us"] = refresh / n;
    state.counters["bind_us"] = bind / n;
    state.counters["ratio"] = refresh / bind;
    state.counters["goal_ratio"] = refresh / bind / GoalRatio;
}

BENCHMARK(BM_BindThirtyEditorsAnew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshThirtyEditorsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAgainstBind)->Unit(benchmark::kMicrosecond);

} // namespace
