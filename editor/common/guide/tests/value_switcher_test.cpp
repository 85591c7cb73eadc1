// The value kind switcher: its menu of allowed kinds and usable custom values, the kind editor it
// keeps or rebuilds, the highlight after a kind that edits a generated block, "OnInit".

#include "guide_fixture.h"
#include "ui_value.h"

#include "common/guide/values/value.h"
#include "common/guide/values/value_area.h"
#include "common/guide/values/value_color.h"
#include "common/guide/values/value_custom_value.h"
#include "common/guide/values/value_emitter_property.h"
#include "common/guide/values/value_fixed.h"
#include "common/guide/values/value_graphs.h"
#include "common/guide/values/value_point_between_paths.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/guide/values/value_positions.h"
#include "common/guide/values/value_radius.h"
#include "common/guide/values/value_random.h"

#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/position_shapes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <QCheckBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <typeindex>

namespace GuideTest {

namespace {

using Plm::Eg::ValueKind;

// Holds one switcher at a time and drives it through its menu button. The menu is answered by the
// scripted modal, which also records the entries of each menu for entry() and menuTexts().
class Switcher : public GuideFixture {
protected:
    // A second call replaces the switcher, and the old one is destroyed with its widgets, so
    // pointers taken from its form must not be used after that.
    Ple::Eg::Value& editorOf(Plm::Eg::Value& value, Ple::Eg::ValueLimits limits = {})
    {
        editor = std::make_unique<Ple::Eg::Value>(panel.get(), addContainer(), limits);
        editor->setModel(&value);
        // The hook looks up the member when it runs, so it follows a replaced switcher. It needs
        // one to exist: the test that drops the switcher relies on no update being sent.
        host->onUpdate = [this] { editor->updateFromModel(); };
        return *editor;
    }
    // Picks the entry from the "..." menu.
    void choose(const QString& text)
    {
        // The answer has to be in place before the click, because the menu runs inside click() and
        // has returned when click() does.
        modal.choose(text);
        editor->form().type->click();
    }
    // Opens the menu without choosing anything, by removing an earlier script, and returns the
    // texts in order with "-" for a separator.
    std::vector<QString> menuTexts()
    {
        modal.menu = nullptr;
        editor->form().type->click();
        std::vector<QString> texts;
        for (const GuideTesting::MenuEntry& entry : modal.menus.back()) {
            texts.push_back(entry.separator ? QStringLiteral("-") : entry.text);
        }
        return texts;
    }
    // Searches the menu opened last, so menuTexts() or choose() has to come first, and again after
    // a change, or the check marks are those of the older menu. Gives null when no entry has the
    // text.
    const GuideTesting::MenuEntry* entry(const QString& text) const
    {
        for (const GuideTesting::MenuEntry& e : modal.menus.back()) {
            if (e.text == text) {
                return &e;
            }
        }
        return nullptr;
    }
    QTimer* highlightTimer() const { return editor->findChild<QTimer*>("highlightTimer"); }

    std::unique_ptr<Ple::Eg::Value> editor;
};

// Takes the dynamic type of the widget. Null is mapped to void, which matches no editor, because
// typeid on a dereferenced null pointer would throw std::bad_typeid.
std::type_index typeOf(const Ple::Eg::ValueBase* widget)
{
    return widget ? std::type_index(typeid(*widget)) : std::type_index(typeid(void));
}

// The editor type is held as std::type_index, since std::type_info itself cannot be copied into a
// table.
struct KindCase {
    const char* text;
    ValueKind kind;
    std::type_index widget;
    // The editor opens the generated block 100 ms after the choice.
    bool highlights;
};

} // namespace

// Compares whole lists, so a missing, extra or misplaced entry fails alike. The colour gets
// seventeen entries; the one-component opacity gets nine.
TEST_F(Switcher, TheMenuOffersTheAllowedKindsInItsOrder)
{
    editorOf(colour().valueAt(0));
    EXPECT_EQ(menuTexts(),
              (std::vector<QString>{"Fixed value", "Fixed color value", "Random value", "Random from graph",
                                    "Point from path", "Point between paths", "Painted Area",
                                    "Circle (Random 2D vector)", "Sphere (Random 3D vector)", "Over particle life",
                                    "Over particle time", "Over particle speed", "Over emitter time",
                                    "Over system time", "Emitter property", "Particle position", "Emitter position"}));
    // The colour is shown with a picker.
    EXPECT_TRUE(entry("Fixed color value")->checked);
    EXPECT_FALSE(entry("Fixed value")->checked);
    EXPECT_TRUE(entry("Random value")->checkable);
    EXPECT_EQ(entry("Fixed value")->toolTip, "Constant number.");
    EXPECT_EQ(entry("Painted Area")->toolTip, "You draw the area for the resulting point by your mouse pointer.");
    EXPECT_EQ(modal.lastMenuParent, editor->form().type);

    // One component: no colour, no points in space.
    editorOf(opacity().valueAt(0));
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Fixed value", "Random value", "Random from graph",
                                                 "Over particle life", "Over particle time", "Over particle speed",
                                                 "Over emitter time", "Over system time", "Emitter property"}));
    EXPECT_TRUE(entry("Fixed value")->checked);
    // The menus were opened and closed without a choice, which must not leave a history step.
    EXPECT_TRUE(host->log.empty());
}

// Custom values add up to two entries each: a curve over the value, and the value itself. The test
// picks both in turn and then looks at a value with three components.
TEST_F(Switcher, UsableCustomValuesFollowOneSeparator)
{
    ASSERT_TRUE(guide().customValues()->add());
    const Plm::Eg::CustomValue& custom = guide().customValues()->at(0);
    editorOf(opacity().valueAt(0));
    std::vector<QString> texts = menuTexts();
    // Guards the end() - 3 below, which would be undefined on a shorter list.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<QString>(texts.end() - 3, texts.end()),
              (std::vector<QString>{"-", "Over \"CustomValue\"", "CustomValue"}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "-"), 1);
    EXPECT_TRUE(entry("CustomValue")->toolTip.startsWith("The custom particle property."));

    choose("Over \"CustomValue\"");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(opacity().valueAt(0).kind(), ValueKind::OverCustomValue);
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueGraphs)));
    // Opened again so that entry() reads the check marks after the choice and not those from
    // before it.
    menuTexts();
    EXPECT_TRUE(entry("Over \"CustomValue\"")->checked);
    EXPECT_FALSE(entry("CustomValue")->checked);

    host->clearLog();
    choose("CustomValue");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(opacity().valueAt(0).kind(), ValueKind::CustomValue);
    // The kind alone does not tell which custom value was taken, so the bound id is checked too.
    EXPECT_EQ(opacity().valueAt(0).kindObject()->boundCustomValueId(), custom.id());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueCustomValue)));

    // A three-component value may run a curve over it, not take it.
    editorOf(colour().valueAt(0));
    texts = menuTexts();
    EXPECT_EQ(texts.back(), "Over \"CustomValue\"");
    // The last text above already shows that nothing follows the curve entry; this makes sure that
    // the plain entry is not elsewhere in the menu either.
    EXPECT_EQ(entry("CustomValue"), nullptr);
}

// Walks through the kinds on one value and checks each choice for its history step, model kind,
// editor type and delayed highlight.
TEST_F(Switcher, EveryKindIsChosenWithOneCommitAndGetsItsEditor)
{
    // The order matters: neighbouring rows differ in kind, so each choice is a real change. "Fixed
    // value" stands last because the colour starts out fixed.
    const KindCase cases[] = {
        {"Random value", ValueKind::Random, typeid(Ple::Eg::ValueRandom), false},
        {"Random from graph", ValueKind::Curve, typeid(Ple::Eg::ValueGraphs), true},
        {"Point from path", ValueKind::PointFromPath, typeid(Ple::Eg::ValuePointFromPath), true},
        {"Point between paths", ValueKind::PointBetweenPaths, typeid(Ple::Eg::ValuePointBetweenPaths), true},
        {"Painted Area", ValueKind::Area, typeid(Ple::Eg::ValueArea), true},
        {"Circle (Random 2D vector)", ValueKind::Circle, typeid(Ple::Eg::ValueCircle), false},
        {"Sphere (Random 3D vector)", ValueKind::Sphere, typeid(Ple::Eg::ValueSphere), false},
        {"Over particle life", ValueKind::OverParticleLife, typeid(Ple::Eg::ValueGraphs), true},
        {"Over particle time", ValueKind::OverParticleTime, typeid(Ple::Eg::ValueGraphs), true},
        {"Over particle speed", ValueKind::OverParticleSpeed, typeid(Ple::Eg::ValueGraphs), true},
        {"Over emitter time", ValueKind::OverEmitterTime, typeid(Ple::Eg::ValueGraphs), true},
        {"Over system time", ValueKind::OverSystemTime, typeid(Ple::Eg::ValueGraphs), true},
        {"Emitter property", ValueKind::EmitterProperty, typeid(Ple::Eg::ValueEmitterProperty), false},
        {"Particle position", ValueKind::ParticlePosition, typeid(Ple::Eg::ValueParticlePosition), false},
        {"Emitter position", ValueKind::EmitterPosition, typeid(Ple::Eg::ValueEmitterPosition), false},
        {"Fixed value", ValueKind::Fixed, typeid(Ple::Eg::ValueFixed), false},
    };
    Plm::Eg::Value& value = colour().valueAt(0);
    editorOf(value);
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueColor)));
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        host->clearLog();
        // A timer still running from the previous row would otherwise make a kind without
        // highlight look as if it had started one.
        highlightTimer()->stop();
        choose(c.text);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        EXPECT_EQ(value.kind(), c.kind);
        EXPECT_EQ(typeOf(editor->kindWidget()), c.widget);
        EXPECT_EQ(highlightTimer()->isActive(), c.highlights);
        // The same kind again changes nothing.
        host->clearLog();
        // Picking the kind already in place must stop before the model, so not even an "update" is
        // logged.
        choose(c.text);
        EXPECT_TRUE(host->log.empty());
    }
    // The effect with the colour's last kind still exports and runs.
    EXPECT_GT(effect.aliveAfter(1.0f), 0u);
}

// Fixed number and fixed colour are the same model kind told apart by showAsColour(), so comparing
// kinds is not enough to decide whether a choice changes anything.
TEST_F(Switcher, TheColourFormSwitchesWithOneCommitAndOnlyOnAChange)
{
    Plm::Eg::Value& value = colour().valueAt(0);
    editorOf(value);
    ASSERT_TRUE(value.showAsColour());
    // The colour shown already: nothing.
    choose("Fixed color value");
    EXPECT_TRUE(host->log.empty());

    // "Fixed value" drops the colour form only; the number editor follows.
    choose("Fixed value");
    // The kind stays Fixed here, but the dropped colour form still needs a history step and
    // another editor.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_FALSE(value.showAsColour());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueFixed)));

    // From another kind, kind and form in one step.
    choose("Random value");
    // Drops the entries of the preparatory choice, so the next check sees just the step back to
    // the colour: kind and form together in one commit.
    host->clearLog();
    choose("Fixed color value");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(value.showAsColour());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueColor)));
}

// QPointer turns null when its widget is destroyed. Comparing raw addresses could mislead, as a
// new editor may be given the address of the old one.
TEST_F(Switcher, TheKindEditorIsKeptWhileTheKindObjectIsAndRebuiltOtherwise)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    QPointer<Ple::Eg::ValueBase> fixed(editor->kindWidget());
    ASSERT_TRUE(fixedOf(value).setValue(0, 0.5f));
    // The number was changed directly in the model, so the refresh is called by hand. The kind
    // object is still the same, and therefore the editor must be as well.
    editor->updateFromModel();
    EXPECT_EQ(editor->kindWidget(), fixed.data());

    choose("Random value");
    EXPECT_TRUE(fixed.isNull());
    QPointer<Ple::Eg::ValueBase> random(editor->kindWidget());
    choose("Fixed value");
    EXPECT_TRUE(random.isNull());
    EXPECT_EQ(typeOf(editor->kindWidget()), std::type_index(typeid(Ple::Eg::ValueFixed)));

    // Let go and handed the same value again: a new editor.
    QPointer<Ple::Eg::ValueBase> before(editor->kindWidget());
    // Without a model the kind editor must go at once, since it is bound to a kind object the
    // switcher no longer watches.
    editor->setModel(nullptr);
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(editor->kindWidget(), nullptr);
    editor->setModel(&value);
    EXPECT_NE(editor->kindWidget(), nullptr);
}

// The choice just starts a timer; the block is selected when it fires. The test fires it by hand
// and expects one signal and one selection.
TEST_F(Switcher, ACurveKindOpensItsBlockAHundredMillisecondsAfterTheChoice)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    // Connected before the choice, so that a signal sent too early would be counted as well.
    QSignalSpy highlighted(editor.get(), &Ple::Eg::Value::highlightButton);
    choose("Over particle life");
    QTimer* timer = highlightTimer();
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(timer->isSingleShot());
    const auto& graph = dynamic_cast<const Plm::Eg::Value::GraphBase&>(*value.kindObject());
    // The block's id is known only once the kind is chosen, and it has to be selectable before the
    // timer fires; the host would otherwise ignore the request.
    host->editable.insert(graph.curvesBlockId());
    host->clearLog();

    EXPECT_EQ(WidgetTesting::fireTimers(timer, 100), 1);
    EXPECT_EQ(highlighted.count(), 1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{graph.curvesBlockId()});

    // Not after a kind without a generated block to edit.
    choose("Random value");
    // Choosing a kind without such a block must not start the timer again.
    EXPECT_FALSE(timer->isActive());
}

// Visibility and use are separate here: the value decides whether the box is shown, the kind
// whether it can be changed.
TEST_F(Switcher, OnInitIsShownWhereTheValueOffersItAndEditableForTheKindsThatLetTheUserChoose)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    // Belongs to the present switcher. The part below with the start position makes a new one and
    // so reads the box from the form again.
    QCheckBox* onInit = editor->form().storedOnInit;
    EXPECT_EQ(onInit->text(), "OnInit");
    settle();
    ASSERT_TRUE(value.exposureApplies());
    EXPECT_TRUE(onInit->isVisibleTo(editor->form().storedOnInit->parentWidget()));
    EXPECT_FALSE(onInit->isEnabled()); // fixed
    choose("Emitter property");
    EXPECT_TRUE(onInit->isEnabled());
    // Remembered before the click, so the test checks for a change and does not depend on the
    // initial state.
    const bool exposed = value.isExposed();
    host->clearLog();
    onInit->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_NE(value.isExposed(), exposed);
    EXPECT_EQ(onInit->isChecked(), value.isExposed());
    // The refresh writes the box without a model call.
    host->clearLog();
    // Setting a check box from code must not be taken for a click, or each refresh would write a
    // new history step.
    editor->updateFromModel();
    EXPECT_TRUE(host->log.empty());

    // A start position is evaluated once anyway: no box.
    editorOf(startPosition().valueAt(0));
    settle();
    EXPECT_FALSE(startPosition().valueAt(0).exposureApplies());
    EXPECT_FALSE(editor->form().storedOnInit->isVisibleTo(editor->form().storedOnInit->parentWidget()));
}

// The menu runs its own event loop, so the model or the whole switcher can go before the choice
// returns. In both cases the choice must be dropped.
TEST_F(Switcher, AChoiceAppliesOnlyToTheValueStillShownWhenTheMenuCloses)
{
    Plm::Eg::Value& value = opacity().valueAt(0);
    editorOf(value);
    // Runs while the menu is open: it takes the model away first and then still answers with a
    // valid entry.
    modal.menu = [&](QMenu& menu) {
        editor->setModel(nullptr);
        return GuideTesting::actionNamed(menu, "Random value");
    };
    editor->form().type->click();
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(host->log.empty());

    // The switcher itself goes while its menu is open.
    editor->setModel(&value);
    modal.menu = [&](QMenu& menu) {
        // The entry is looked up before the switcher is destroyed, while the menu and its actions
        // are sure to exist.
        QAction* action = GuideTesting::actionNamed(menu, "Random value");
        editor.reset();
        return action;
    };
    // Fetched beforehand, because the editor member is null once the click returns.
    auto* type = editor->form().type;
    type->click();
    EXPECT_EQ(value.kind(), ValueKind::Fixed);
    EXPECT_TRUE(host->log.empty());
}

// A reflection follows the kind of its source, so its switcher shows the kind but offers no menu.
TEST(SwitcherReflected, TheKindOfAReflectingEmittersValueCannotBeChanged)
{
    TestApp app;
    GuideTesting::ReflectingEmitter reflected;
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    panel.setGuide(&reflected.guide());
    QWidget container;
    Ple::Eg::Value editor(&panel, &container, {});
    editor.setModel(&reflected.guide().transparency()->value()->valueAt(0));
    EXPECT_FALSE(editor.form().type->isEnabled());
    GuideTesting::ScriptedModal modal;
    // click() does nothing on a disabled button, so no menu may reach the script.
    editor.form().type->click();
    EXPECT_TRUE(modal.menus.empty());
}

} // namespace GuideTest
