// The panel: its form built on first need, "N/A" without a guide, the section groups, the
// controllers plugged into it, the appearance button, the wheel guard.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"

#include "common/guide/panel/section_slot.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/sections/position_change.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace GuideTest {

namespace {

using Ple::Eg::SectionId;

// A controller that logs what the panel asks of it.
template <typename Section>
class LoggingSection {
public:
    // The log is held by reference and written to again by the destructor, so a test must declare
    // it before the panel that owns the controllers.
    LoggingSection(std::vector<std::string>& log, std::string name)
        : log_(log)
        , name_(std::move(name))
    {
        // Uses the member, since the parameter has been moved from by now.
        log_.push_back(name_ + " made");
    }
    ~LoggingSection() { log_.push_back(name_ + " deleted"); }

    // Tells a real section from a null one, so the log shows whether the panel bound the
    // controller or released it.
    void setModel(Section* section) { log_.push_back(name_ + (section ? " model" : " null")); }
    void updateFromModel() { log_.push_back(name_ + " refresh"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Section is deduced from the accessor's return type, so a call names only the getter, and the
// controller's type cannot disagree with it.
template <typename Section>
std::unique_ptr<Ple::Eg::SectionSlot> logging(std::vector<std::string>& log, const char* name,
                                              Section* (Plm::EmitterGuide::*accessor)() const)
{
    return Ple::Eg::makeSectionSlot(std::make_unique<LoggingSection<Section>>(log, name), accessor);
}

// The returned factory refers to the caller's log, which must outlive it. The order of the cases
// has no effect on the log; the order in which the panel asks for sections does.
Ple::EmitterGuide::SectionFactory loggingSections(std::vector<std::string>& log)
{
    return [&log](SectionId id, Ple::EmitterGuide&) -> std::unique_ptr<Ple::Eg::SectionSlot> {
        using G = Plm::EmitterGuide;
        switch (id) {
        case SectionId::CustomValues:
            return logging(log, "customValues", &G::customValues);
        case SectionId::Generation:
            return logging(log, "generation", &G::generation);
        case SectionId::Termination:
            return logging(log, "termination", &G::termination);
        case SectionId::PositionStart:
            return logging(log, "positionStart", &G::positionStart);
        case SectionId::PositionChange:
            return logging(log, "positionChange", &G::positionChange);
        case SectionId::Rotation:
            return logging(log, "rotation", &G::rotation);
        case SectionId::Size:
            return logging(log, "size", &G::size);
        case SectionId::Color:
            return logging(log, "color", &G::color);
        case SectionId::Transparency:
            return logging(log, "transparency", &G::transparency);
        case SectionId::TexMapping:
            return logging(log, "texMapping", &G::texMapping);
        }
        // Reached only for a value outside the enumerators listed; null means that the section
        // gets no controller.
        return nullptr;
    };
}

// Only the colour and transparency sections' controllers: the other groups stay disabled.
Ple::EmitterGuide::SectionFactory valueSections()
{
    return [](SectionId id, Ple::EmitterGuide& panel) -> std::unique_ptr<Ple::Eg::SectionSlot> {
        if (id == SectionId::Color || id == SectionId::Transparency) {
            // Builds the real controllers, so tests with this factory can edit values through
            // actual spin boxes.
            return Ple::Eg::createSection(id, panel);
        }
        return nullptr;
    };
}

// What a group is expected to show, one row per group; the row's position in the table is checked
// along with its texts.
struct GroupRow {
    const char* objectName;
    const char* title;
    const char* accessibleName;
};

// The ten groups in the panel's order; a new guide's custom values are folded, with their count
// in the title.
const GroupRow Groups[] = {
    {"generation", "Generation", "EG_GenerationGroup"},
    {"customValues", "Custom particle properties (0)", "EG_CustomPropertiesGroup"},
    {"termination", "Termination", "EG_TerminationGroup"},
    {"startPosition", "Starting position", "EG_StartPositionGroup"},
    {"changePosition", "Movement", "EG_ChangingPositionGroup"},
    {"size", "Size", "EG_SizeGroup"},
    {"rotation", "Rotation", "EG_RotationGroup"},
    {"color", "Color", "EG_ColorGroup"},
    {"transparency", "Transparency", "EG_TransparencyGroup"},
    {"textureGrid", "Texture Grid", "EG_TextureGridGroup"},
};

} // namespace

TEST(GuidePanel, ANullGuideBeforeAnyShowBuildsTheFormAndShowsNA)
{
    WidgetTesting::ensureTestApp();
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    // The constructor alone makes no child widgets, which is what leaves the form to be built on
    // first need.
    EXPECT_TRUE(panel.findChildren<QWidget*>().isEmpty());
    // Even a null guide counts as a need: the form must exist to show the page without a guide.
    panel.setGuide(nullptr);
    EXPECT_EQ(panel.objectName(), "EmitterGuide");
    EXPECT_EQ(panel.windowTitle(), "Form");
    const Ui_EmitterGuide& form = *panel.form();
    EXPECT_EQ(form.pages->currentWidget(), form.pageNotAvailable);
    EXPECT_EQ(form.label_2->text(), "N/A");
    EXPECT_EQ(form.label_2->font().pointSize(), 32);
    EXPECT_EQ(form.label_2->alignment(), Qt::AlignCenter);
    // Showing "N/A" is no edit, so the host hears nothing.
    EXPECT_TRUE(host->log.empty());
}

TEST(GuidePanel, ARefreshWithoutGuideBuildsTheFormAndChangesNothingElse)
{
    WidgetTesting::ensureTestApp();
    std::vector<std::string> log;
    // The log is declared before the panel, because the controllers still write to it while the
    // panel is being destroyed.
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>(), loggingSections(log));
    panel.refreshFromModel();
    // An assertion rather than an expectation, as the next line follows this pointer.
    ASSERT_NE(panel.form()->pages, nullptr);
    EXPECT_EQ(panel.form()->pages->currentWidget(), panel.form()->pageNotAvailable);
    // Made in creation order, neither bound nor refreshed.
    EXPECT_EQ(log, (std::vector<std::string>{"customValues made", "generation made", "termination made",
                                             "positionStart made", "positionChange made", "rotation made", "size made",
                                             "color made", "transparency made", "texMapping made"}));
    // A second set-up makes nothing.
    panel.refreshFromModel();
    // Still the ten "made" entries: the second refresh neither makes controllers again nor hands
    // them null or a refresh.
    EXPECT_EQ(log.size(), 10u);
}

TEST(GuidePanel, TheFirstShowBuildsTheFormBetweenItsStartUpMarks)
{
    WidgetTesting::ensureTestApp();
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    // The timer is one instance for the whole process and may hold marks from earlier tests, so
    // the test looks only at those added after this count.
    const size_t before = StartupTimer::instance().marks().size();
    panel.show();
    const auto& marks = StartupTimer::instance().marks();
    ASSERT_EQ(marks.size(), before + 2);
    // The leading spaces are part of the mark's name and are compared too.
    EXPECT_EQ(marks[before].name, "    EmitterGuide::showEvent start");
    EXPECT_EQ(marks[before + 1].name, "    EmitterGuide::showEvent done");
    EXPECT_NE(panel.form()->pages, nullptr);
}

TEST_F(GuideFixture, TheTenSectionGroupsInOrderWithTheirTitles)
{
    const Ui_EmitterGuide& form = *panel->form();
    EXPECT_EQ(form.appearProps->text(), "Appearance properties...");
    std::vector<Ple::CollapsibleGroupBox*> shown;
    // Walks the layout, not the list of children, because the layout's order is what the user
    // sees. Items without a widget give null, which the cast passes on as null.
    for (int i = 0; i < form.verticalLayout_9->count(); ++i) {
        QWidget* widget = form.verticalLayout_9->itemAt(i)->widget();
        if (auto* group = qobject_cast<Ple::CollapsibleGroupBox*>(widget)) {
            shown.push_back(group);
        }
    }
    // Stops the test on a wrong count, since the loop below indexes the table by the groups found.
    ASSERT_EQ(shown.size(), std::size(Groups));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(Groups[i].objectName);
        EXPECT_EQ(shown[i]->objectName(), Groups[i].objectName);
        EXPECT_EQ(shown[i]->title(), Groups[i].title);
        EXPECT_EQ(shown[i]->accessibleName(), Groups[i].accessibleName);
        EXPECT_FALSE(shown[i]->toolTip().isEmpty());
        // Only the last group, the texture grid, has a check box: with ten groups the right side
        // is true at i = 9 alone.
        EXPECT_EQ(shown[i]->isCheckable(), i + 1 == shown.size());
        // Every section has its controller: the groups of a new guide are enabled.
        EXPECT_TRUE(shown[i]->isEnabled());
    }
    EXPECT_EQ(form.customValues->toolTip(),
              "<html><head/><body><p><span style=\" font-weight:600;\">Allows to assign additional properties to a "
              "particle.</span></p><p>After added this properties will be available in a list of value "
              "types.</p></body></html>");
    EXPECT_EQ(form.generationContent->font().pointSize(), 8);
    EXPECT_EQ(form.termination_AddTerminator->text(), "Add terminator...");
    // A new guide moves steadily.
    EXPECT_TRUE(form.changePosition_Steady->isChecked());
    EXPECT_EQ(form.changePositionForces_AddForce->text(), "Add Force...");
    EXPECT_EQ(form.pages->currentWidget(), form.pageAvailable);
    EXPECT_EQ(panel->group(SectionId::TexMapping), form.textureGrid);
}

TEST(GuidePanel, PluggedControllersAreHandedTheirSectionsInOrderAndDeletedInReverse)
{
    WidgetTesting::ensureTestApp();
    // The effect and the log live outside the inner block, so both are still there while the panel
    // and its controllers are destroyed at its end.
    GuideTesting::GuidedEffect effect;
    std::vector<std::string> log;
    {
        Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>(), loggingSections(log));
        panel.setGuide(effect.guide.get());
        EXPECT_EQ(panel.form()->pages->currentWidget(), panel.form()->pageAvailable);
        EXPECT_TRUE(panel.group(SectionId::Generation)->isEnabled());
        // Skips the ten "made" entries. What follows comes in two full passes: each controller has
        // its model before the first one is refreshed.
        const std::vector<std::string> handed(log.begin() + 10, log.end());
        EXPECT_EQ(handed,
                  (std::vector<std::string>{"customValues model",   "generation model",      "termination model",
                                            "positionStart model",  "positionChange model",  "rotation model",
                                            "size model",           "color model",           "transparency model",
                                            "texMapping model",     "customValues refresh",  "generation refresh",
                                            "termination refresh",  "positionStart refresh", "positionChange refresh",
                                            "rotation refresh",     "size refresh",          "color refresh",
                                            "transparency refresh", "texMapping refresh"}));

        log.clear();
        panel.setGuide(nullptr);
        EXPECT_EQ(panel.form()->pages->currentWidget(), panel.form()->pageNotAvailable);
        // Releasing the guide is a single pass of nulls; no controller is asked to refresh without
        // a section.
        EXPECT_EQ(log, (std::vector<std::string>{"customValues null", "generation null", "termination null",
                                                 "positionStart null", "positionChange null", "rotation null",
                                                 "size null", "color null", "transparency null", "texMapping null"}));
        // Emptied just before the block ends, so that only the destructors' entries remain to
        // compare.
        log.clear();
    }
    EXPECT_EQ(log,
              (std::vector<std::string>{"texMapping deleted", "transparency deleted", "color deleted", "size deleted",
                                        "rotation deleted", "positionChange deleted", "positionStart deleted",
                                        "termination deleted", "generation deleted", "customValues deleted"}));
}

TEST_F(GuideFixture, TheAppearanceButtonFollowsTheConstructBlockAndSelectsIt)
{
    const Ui_EmitterGuide& form = *panel->form();
    // Kept by value, since it is still needed for the comparison and for the removal of the block
    // further down.
    const boost::uuids::uuid construct = guide().constructBlockId();
    ASSERT_TRUE(guide().hasConstructBlock());
    EXPECT_TRUE(form.appearProps->isEnabled());

    // Without an emitter in the scheme, or with one that lacks the block, the click does nothing.
    host->emitterShown = false;
    // The block is marked editable while no emitter is shown, so the first click shows that this
    // alone is not enough.
    host->editable.insert(construct);
    form.appearProps->click();
    EXPECT_TRUE(host->log.empty());
    host->emitterShown = true;
    form.appearProps->click();
    // The selection is cleared before the block is added, so it replaces what was selected. There
    // is no commit, as selecting does not edit the guide.
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{construct});
    EXPECT_FALSE(form.appearProps->property("editing").toBool());

    // The properties panel reports the block; the next refresh marks the button.
    panel->onBlockIsBeingEdited(construct);
    // The report is only remembered; the button's property is not touched until the refresh.
    EXPECT_FALSE(form.appearProps->property("editing").toBool());
    panel->refreshFromModel();
    EXPECT_TRUE(form.appearProps->property("editing").toBool());
    // A fresh id matches no block of the guide, so the mark has to go at the next refresh.
    panel->onBlockIsBeingEdited(Plm::randomUuid());
    panel->refreshFromModel();
    EXPECT_FALSE(form.appearProps->property("editing").toBool());

    // A guide whose constructor block went.
    effect.emitter.removeBlock(construct);
    // The guide is told of the removal explicitly, so that it notices the missing block before the
    // panel asks about it.
    guide().onEmitterChanged();
    ASSERT_FALSE(guide().hasConstructBlock());
    panel->refreshFromModel();
    EXPECT_FALSE(form.appearProps->isEnabled());
}

// Counts the wheel events that reach the object it watches.
struct WheelRecorder : QObject {
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        // The comparison adds 1 for a wheel event and 0 for anything else.
        wheels += event->type() == QEvent::Wheel;
        // Returning false lets the event go on to the widget, so watching does not change the
        // outcome.
        return false;
    }
    int wheels = 0;
};

// The panel's spin boxes, combo boxes and disabled widgets leave the wheel to their parents (the
// scroll area): the event never reaches them and stays ignored, and Qt hands an ignored wheel on.
TEST_F(GuideFixture, TheWheelOverASpinBoxOrADisabledWidgetIsLeftToTheScrollArea)
{
    // Replaces the fixture's panel by one with only the colour and transparency controllers. The
    // termination group then has none, which gives the test its disabled widget.
    panel = std::make_unique<Ple::EmitterGuide>(nullptr, host, valueSections());
    panel->show();
    panel->setGuide(effect.guide.get());
    const Ui_EmitterGuide& form = *panel->form();
    auto* spin = form.colorContent->findChild<Ple::QDoubleSpinBoxExt*>();
    ASSERT_NE(spin, nullptr);
    // Watchers installed before the panel's guard are asked after it.
    WheelRecorder atSpin;
    WheelRecorder atDisabled;
    WheelRecorder atButton;
    // Qt asks the filter installed last first. A count of zero here therefore means that the guard
    // stopped the event before the recorder's turn.
    spin->installEventFilter(&atSpin);
    form.termination_AddTerminator->installEventFilter(&atDisabled);
    form.appearProps->installEventFilter(&atButton);
    // The refreshes come after the recorders are installed, which puts the guard in front of them;
    // the second one shows that repeating it does no harm to that order.
    panel->refreshFromModel();
    panel->refreshFromModel();

    auto wheel = [](QWidget* target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Accepted beforehand, so a false result means that the event was ignored on its way and
        // not merely left untouched.
        event.accept();
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // Strong focus covers tabbing and clicking but not the wheel, so scrolling across a spin box
    // does not move the focus into it.
    EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(wheel(spin));
    EXPECT_EQ(atSpin.wheels, 0);
    // The button is disabled through its group. isEnabledTo takes the ancestors below the panel
    // into account, so it sees this.
    EXPECT_FALSE(form.termination_AddTerminator->isEnabledTo(panel.get()));
    EXPECT_FALSE(wheel(form.termination_AddTerminator));
    EXPECT_EQ(atDisabled.wheels, 0);
    // An enabled push button gets the wheel.
    wheel(form.appearProps);
    // The counterpart to the zeros above: it shows that the recorders do count, and that the guard
    // leaves ordinary enabled buttons alone.
    EXPECT_EQ(atButton.wheels, 1);
}

// An undo that takes away the section holding the keyboard focus (here the path of the movement)
// leaves the panel where the user had scrolled it; the scroll area would follow the focus to the
// next widget, sideways too.
TEST_F(GuideFixture, ARefreshThatHidesTheFocusedWidgetLeavesThePanelWhereItWasScrolled)
{
    // Small enough that the sections overflow the view; the assertion on the horizontal maximum
    // below makes sure that a sideways jump is possible at all.
    panel->resize(240, 360);
    panel->show();
    // A widget reports keyboard focus only in the active window, so without this the hasFocus
    // assertion could not hold.
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(guide().positionChange()->setType(Plm::Eg::PositionChange::Path));
    panel->refreshFromModel();
    settle();
    auto* area = panel->findChild<QScrollArea*>("scrollArea");
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->horizontalScrollBar()->maximum(), 0) << "the panel is narrower than its sections";
    auto* check = panel->findChild<QCheckBox*>("changePosition_Path_ApplyEmitterRot");
    // The pointer is tested before it is used, so a renamed check box fails the test instead of
    // crashing it.
    ASSERT_TRUE(check && check->isVisible());
    check->setFocus();
    ASSERT_TRUE(check->hasFocus());
    area->ensureWidgetVisible(check);
    // Bringing the check box into view may scroll sideways too, so the bar is put back to the left
    // edge. The vertical position is read only after that, as the reference for the end.
    area->horizontalScrollBar()->setValue(0);
    const int top = area->verticalScrollBar()->value();

    // The undo: the guide read back as it was before the path, the panel refreshed.
    ASSERT_TRUE(guide().positionChange()->setType(Plm::Eg::PositionChange::Steady));
    // This refresh hides the check box while it has the focus, the moment at which the focus moves
    // on and the scroll area could follow it.
    panel->refreshFromModel();
    // Lets pending work finish before the bars are read, so that a late scroll would be caught as
    // well.
    settle();
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area->verticalScrollBar()->value(), top);
}

TEST_F(GuideFixture, APluggedSectionEditsItsValuesThroughTheHost)
{
    panel = std::make_unique<Ple::EmitterGuide>(nullptr, host, valueSections());
    panel->setGuide(effect.guide.get());
    auto* spin = panel->form()->transparencyContent->findChild<Ple::QDoubleSpinBoxExt*>();
    ASSERT_NE(spin, nullptr);
    spin->setValue(0.25);
    // The editor commits on this delayed signal, which is raised by hand right after setValue, so
    // the test need not wait for it.
    Q_EMIT spin->delayedValueChanged(0.25);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    // The edit has to arrive in the guide's model, not just in the spin box.
    EXPECT_FLOAT_EQ(fixedOf(opacity().valueAt(0)).value(0), 0.25f);
}

TEST(GuidePanel, AReflectingEmittersGuideIsReportedAsReflected)
{
    WidgetTesting::ensureTestApp();
    // Declared before the panel, so the guides it is handed outlive it.
    GuideTesting::ReflectingEmitter reflected;
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    EXPECT_FALSE(panel.isEmitterReflected());
    panel.setGuide(reflected.source.guide.get());
    // The source of a reflection is an ordinary emitter: being reflected by another does not
    // count.
    EXPECT_FALSE(panel.isEmitterReflected());
    panel.setGuide(&reflected.guide());
    EXPECT_TRUE(panel.isEmitterReflected());
    panel.setGuide(nullptr);
    // The answer follows the current guide, so it falls back to false once the reflecting guide is
    // taken away.
    EXPECT_FALSE(panel.isEmitterReflected());
}

} // namespace GuideTest
