// The panel's refresh pass over value editors with nothing changed, against binding the same
// editors anew: goal at most 0.1 of the rebinding time, so that the refresh after every edit
// keeps the editors instead of rebuilding them. 30 editors of fixed, random and curve values.
// The same for the sections with a list of rows, the termination with 50 terminators and the
// movement's forces kind with 50 forces: the section's refresh with the list unchanged against its
// refresh after the list changed, which rebuilds the rows; goal at most 0.1.

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/section_slot.h"
#include "common/guide/testing/guide_testing.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_limits.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int Editors = 30;
// Terminators or forces.
constexpr size_t ListItems = 50;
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

// Per iteration: times refresh, runs prepare untimed, times other; reports the mean times in
// microseconds, their ratio and that ratio over the goal.
template <typename Refresh, typename Prepare, typename Other>
void runAgainst(benchmark::State& state, const char* otherName, Refresh refresh, Prepare prepare, Other other)
{
    using Clock = std::chrono::steady_clock;
    double refreshUs = 0.0;
    double otherUs = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        refresh();
        const auto refreshed = Clock::now();
        prepare();
        const auto prepared = Clock::now();
        other();
        const auto done = Clock::now();
        refreshUs += std::chrono::duration<double, std::micro>(refreshed - start).count();
        otherUs += std::chrono::duration<double, std::micro>(done - prepared).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["refresh_us"] = refreshUs / n;
    state.counters[otherName] = otherUs / n;
    state.counters["ratio"] = refreshUs / otherUs;
    state.counters["goal_ratio"] = refreshUs / otherUs / GoalRatio;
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
    runAgainst(
        state, "bind_us",
        [&shown] {
            for (const auto& editor : shown.editors) {
                editor->updateFromModel();
            }
        },
        [] {},
        [&shown] {
            for (int i = 0; i < Editors; ++i) {
                shown.editors[i]->setModel(nullptr);
                shown.editors[i]->setModel(shown.values[i].get());
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
}

// A panel showing a guide whose section holds a list of 50 rows, with a structural change of the
// list that leaves it as it was.
struct ShownList {
    using Change = std::function<void(Plm::EmitterGuide& guide)>;

    // fill makes the list; then the panel shows the guide.
    ShownList(Ple::Eg::SectionId id, const Change& fill, Change change)
        : id(id)
        , change(std::move(change))
        , panel(nullptr, std::make_shared<GuideTesting::RecordingHost>())
    {
        fill(*effect.guide);
        panel.resize(400, 2000);
        panel.show();
        panel.setGuide(effect.guide.get());
        QApplication::processEvents();
    }
    Ple::Eg::SectionSlot& section() const { return *panel.section(id); }
    void changeList() const { change(*effect.guide); }

    Ple::Eg::SectionId id;
    Change change;
    GuideTesting::GuidedEffect effect;
    Ple::EmitterGuide panel;
};

// 50 terminators, maximum lives and paths by turns; the change adds one and removes it again.
std::unique_ptr<ShownList> shownTermination()
{
    return std::make_unique<ShownList>(
        Ple::Eg::SectionId::Termination,
        [](Plm::EmitterGuide& guide) {
            Plm::Eg::Termination& list = *guide.termination();
            while (list.size() < ListItems) {
                list.addTerminator(list.size() % 2 ? Plm::Eg::TerminationBase::PathType
                                                   : Plm::Eg::TerminationBase::MaxLifeType);
            }
        },
        [](Plm::EmitterGuide& guide) {
            Plm::Eg::Termination& list = *guide.termination();
            list.addTerminator(Plm::Eg::TerminationBase::PathType);
            list.removeAt(list.size() - 1);
        });
}

Plm::Eg::PositionChangeForces& forcesOf(Plm::EmitterGuide& guide)
{
    return dynamic_cast<Plm::Eg::PositionChangeForces&>(*guide.positionChange()->kind());
}

// Motion with 50 forces, every fifth a turbulence; the change removes the last and adds it again.
std::unique_ptr<ShownList> shownForces()
{
    using Forces = Plm::Eg::PositionChangeForces;
    return std::make_unique<ShownList>(
        Ple::Eg::SectionId::PositionChange,
        [](Plm::EmitterGuide& guide) {
            guide.positionChange()->setType(Plm::Eg::PositionChange::Forces);
            Forces& forces = forcesOf(guide);
            while (forces.numForces() < ListItems) {
                forces.addForce(forces.numForces() % 5 == 4 ? Forces::TurbulenceForce : Forces::DirectedForce);
            }
        },
        [](Plm::EmitterGuide& guide) {
            Forces& forces = forcesOf(guide);
            const int32_t kind = forces.forceKindAt(ListItems - 1);
            forces.removeForce(ListItems - 1);
            forces.addForce(kind);
        });
}

void refreshUnchanged(benchmark::State& state, const ShownList& shown)
{
    for (auto _ : state) {
        shown.section().updateFromModel();
    }
}

// The rows let go are deleted by the event loop.
void refreshRebuilding(const ShownList& shown)
{
    shown.section().updateFromModel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void refreshAfterListChange(benchmark::State& state, const ShownList& shown)
{
    for (auto _ : state) {
        state.PauseTiming();
        shown.changeList();
        state.ResumeTiming();
        refreshRebuilding(shown);
    }
}

// Both in one run: the ratio of an unchanged refresh to a rebuilding one, against the goal.
void refreshAgainstRebuild(benchmark::State& state, const ShownList& shown)
{
    runAgainst(
        state, "rebuild_us", [&shown] { shown.section().updateFromModel(); }, [&shown] { shown.changeList(); },
        [&shown] { refreshRebuilding(shown); });
}

void BM_TerminationRefreshUnchanged(benchmark::State& state)
{
    app();
    refreshUnchanged(state, *shownTermination());
}

void BM_TerminationRefreshAfterListChange(benchmark::State& state)
{
    app();
    refreshAfterListChange(state, *shownTermination());
}

void BM_TerminationRefreshAgainstRebuild(benchmark::State& state)
{
    app();
    refreshAgainstRebuild(state, *shownTermination());
}

void BM_ForcesRefreshUnchanged(benchmark::State& state)
{
    app();
    refreshUnchanged(state, *shownForces());
}

void BM_ForcesRefreshAfterListChange(benchmark::State& state)
{
    app();
    refreshAfterListChange(state, *shownForces());
}

void BM_ForcesRefreshAgainstRebuild(benchmark::State& state)
{
    app();
    refreshAgainstRebuild(state, *shownForces());
}

BENCHMARK(BM_BindThirtyEditorsAnew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshThirtyEditorsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAgainstBind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminationRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminationRefreshAfterListChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminationRefreshAgainstRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForcesRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForcesRefreshAfterListChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForcesRefreshAgainstRebuild)->Unit(benchmark::kMicrosecond);

} // namespace
