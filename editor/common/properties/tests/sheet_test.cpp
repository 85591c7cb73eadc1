/*
 * Runs the property sheet against a small model: rows built from the model's properties are shown
 * in a browser, changed through value editors, icon clicks or the managers, and then compared with
 * the model. The fixture holds the model, the browser and the test object that joins them; show()
 * attaches the object and finds the tree view, so it has to come before a row is looked up or
 * clicked. Two counters carry most checks: props.writes for values the rows write into the model
 * and object->edits for edits reported to the outside. Setup through setDefault, setOverride or
 * edit on the model itself moves neither counter.
 */
#include "common/properties/property_browser.h"
#include "common/properties/sheet/sheet_prop.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtbooledit.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/quaternion.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;
using Ple::PropertyBrowserObject;
using IconState = QtRefTreePropertyBrowser::IconState;
using Quality = TestProps::Quality;

using PropertiesTesting::ActionColumn;
using PropertiesTesting::LinkColumn;
using PropertiesTesting::ValueColumn;

// Compares component by component within 1e-5, so q and -q count as different here although they
// stand for the same rotation.
bool near(const glm::quat& a, const glm::quat& b)
{
    return glm::all(glm::epsilonEqual(glm::vec4(a.x, a.y, a.z, a.w), glm::vec4(b.x, b.y, b.z, b.w), 1e-5f));
}

// A single NaN or infinity in any of the four components makes this false.
bool finite(const glm::quat& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The axis has to be of unit length, because angleAxis does not normalise it; callers with other
// axes pass them through glm::normalize first. Ninety degrees about z gives w = z = 0.7071 and x =
// y = 0.
glm::quat rotationOf(float degrees, const glm::vec3& axis)
{
    return glm::angleAxis(glm::radians(degrees), axis);
}

// A shown panel; the object shows one row of every kind unless a test builds its own rows, and
// each edit runs the main window's refresh pass, as the editors' propsEdited does.
class Sheet : public ::testing::Test {
protected:
    // The object is created but not attached here, so a test can still change defaults, the build
    // function or the callbacks before it calls show().
    void SetUp() override
    {
        // Qt needs the application object before the first widget is constructed.
        WidgetTesting::ensureTestApp();
        browser = std::make_unique<Ple::PropertyBrowser>(nullptr, nullptr);
        browser->resize(420, 600);
        browser->show();
        object = std::make_unique<TestObject>(PropertiesTesting::everyRowKind(props));
        // The revision tells refresh() whether the model has changed since the last read; a test
        // can clear this function to stop the re-reads.
        object->revision = [this] { return boost::make_optional(props.revision()); };
        // With this callback a typed value is replaced by what the model stored. Tests that need
        // the typed or handler-set values to stay set it to null.
        object->onEdited = [this] { browser->refresh(); };
    }

    // The object leaves the browser while both still exist; only then are they destroyed, the
    // object before the browser.
    void TearDown() override
    {
        browser->setObject(nullptr);
        object.reset();
        browser.reset();
    }

    // Attaching builds the rows from the model as it is now. The pending events are handled next,
    // so that the window is laid out before cells are clicked.
    void show()
    {
        browser->setObject(object.get());
        QApplication::processEvents();
        view = PropertiesTesting::viewOf(*browser);
    }

    // A path gives the group and then the component, as in "color/y". The result is null once the
    // row is gone, which the deletion tests use.
    QtProperty* property(const char* path) const { return PropertiesTesting::propertyNamed(*browser, path); }
    QTreeWidgetItem* row(const char* path) const { return PropertiesTesting::rowNamed(*browser, path); }
    // Reads the number held by the double manager, not the text of the cell, so it suits only rows
    // of that manager.
    double shown(const char* path) const { return browser->doubleManager()->value(property(path)); }
    // Sets a number as its editor would.
    void type(const char* path, double value) { browser->doubleManager()->setValue(property(path), value); }

    // Opens the value editor of the row with a click and returns it.
    template <class Editor>
    Editor* open(const char* path)
    {
        // The search takes the first descendant of the wanted type, so an editor of that type left
        // open from an earlier row could be returned instead. Close it before opening the next
        // one.
        PropertiesTesting::clickCell(*view, row(path), ValueColumn);
        return view->findChild<Editor*>();
    }

    // Closes the open editor as a click elsewhere in the window does.
    void closeEditor(QWidget* editor)
    {
        // Deleted directly rather than with deleteLater, so the editor is already gone when the
        // next search runs.
        delete editor;
        QApplication::processEvents();
    }

    // Declared first and therefore destroyed last, since the object's build function and revision
    // callback refer to it.
    TestProps props;
    std::unique_ptr<Ple::PropertyBrowser> browser;
    std::unique_ptr<TestObject> object;
    // Not owned here; null until show() has found it in the browser.
    QtRefPropertyEditorView* view = nullptr;
};

// The values are set before show(), so the rows are built from them. The expected texts also pin
// the decimals of each row: 0.5 reads "0.50" in origin and "0.500" in color.
TEST_F(Sheet, EveryRowKindShowsTheModelsValue)
{
    props.quality.setOverride(Quality::High);
    // A quarter turn about z, which the four rotation rows have to split into the axis 0, 0, 1 and
    // the angle 90.
    props.rotation.setDefault(rotationOf(90.0f, glm::vec3(0.0f, 0.0f, 1.0f)));
    show();
    const struct {
        const char* path;
        QString text;
    } cases[] = {
        {"count", "3"},     {"size", "1.500"},   {"visible", "True"},  {"title", "spark"},
        {"texture", "textures/spark.png"},       {"quality", "high"},  {"origin/x", "0.50"},
        {"origin/y", "0.50"}, {"color/x", "1.000"}, {"color/y", "0.500"}, {"color/z", "0.250"},
        {"rotation/axis x", "0.00"}, {"rotation/axis y", "0.00"}, {"rotation/axis z", "1.00"},
        {"rotation/angle", "90.00"}, {"shared", "2.00"},
    };
    for (const auto& test : cases) {
        // Stops the test at a missing row, because the next line dereferences it.
        ASSERT_NE(row(test.path), nullptr) << test.path;
        EXPECT_EQ(row(test.path)->text(ValueColumn), test.text) << test.path;
    }
    // A compound row has no value of its own, yet it carries the link icon for all its components.
    for (const char* group : {"origin", "color", "rotation"}) {
        EXPECT_FALSE(property(group)->hasValue()) << group;
        EXPECT_EQ(browser->iconState(property(group)).visible, true) << group;
    }
    EXPECT_TRUE(property("quality")->isModified());
    EXPECT_FALSE(property("size")->isModified());
    // The count row has no link icon at all, while the size row has one that is switched off.
    EXPECT_FALSE(browser->iconState(property("count")).visible);
    EXPECT_EQ(browser->iconState(property("size")).enabled, 0);
    // Filling the rows sets values in the managers, which signal changes just as an edit does.
    // Zero here means those signals were not taken for user edits.
    EXPECT_EQ(props.writes, 0);
    EXPECT_EQ(object->edits, 0);
}

// The cases run in order on one shown panel, so each one starts from the model and the counters
// left by the one before. The expected values follow from one step each: count goes from 3 to 4,
// size from 1.5 to 2.5, the angle from 0 to 1 degree.
TEST_F(Sheet, AUserEditThroughTheTreeWritesTheModelOnceAndReportsOneEdit)
{
    show();
    struct Case {
        const char* path;
        std::function<void()> edit;
        std::function<bool()> written;
    };
    const Case cases[] = {
        {"count", [&] { QTest::keyClick(open<QSpinBox>("count"), Qt::Key_Up); },
         [&] { return props.count.value() == 4u; }},
        {"size", [&] { QTest::keyClick(open<QDoubleSpinBox>("size"), Qt::Key_Up); },
         [&] { return props.size.value() == 2.5f; }},
        {"visible", [&] { QTest::mouseClick(open<QtBoolEdit>("visible")->findChild<QCheckBox*>(), Qt::LeftButton); },
         [&] { return props.visible.value() == false; }},
        {"title",
         [&] {
             // The old text is selected so that typing replaces it. The four letters and Return
             // must add up to one write, so a single keystroke must not reach the model.
             auto* edit = open<QLineEdit>("title");
             edit->selectAll();
             QTest::keyClicks(edit, "fire");
             QTest::keyClick(edit, Qt::Key_Return);
         },
         [&] { return props.title.value() == "fire"; }},
        // The list's value, never the index.
        {"quality", [&] { QTest::keyClick(open<QComboBox>("quality"), Qt::Key_Down); },
         [&] { return props.quality.value() == Quality::High; }},
        // One component: the whole vector in one write.
        {"color/y", [&] { QTest::keyClick(open<QDoubleSpinBox>("color/y"), Qt::Key_Down); },
         [&] { return props.color.value() == glm::vec3(1.0f, 0.0f, 0.25f); }},
        {"rotation/angle", [&] { QTest::keyClick(open<QDoubleSpinBox>("rotation/angle"), Qt::Key_Up); },
         [&] { return near(props.rotation.value(), rotationOf(1.0f, glm::vec3(0.0f, 0.0f, 1.0f))); }},
    };
    for (const Case& test : cases) {
        // Taken afresh for each case, so the checks below measure only this edit: exactly one
        // write and one report more.
        const int writes = props.writes;
        const int edits = object->edits;
        test.edit();
        EXPECT_TRUE(test.written()) << test.path;
        EXPECT_EQ(props.writes, writes + 1) << test.path;
        EXPECT_EQ(object->edits, edits + 1) << test.path;
        // An open editor is a direct child of the viewport. The list is a snapshot, so deleting an
        // editor inside the loop does not disturb the iteration.
        for (QWidget* editor : view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (editor->isVisible() && editor != view->viewport()) {
                closeEditor(editor);
            }
        }
    }
    // The group of a component carries the mark, not the component.
    EXPECT_TRUE(property("color")->isModified());
    EXPECT_FALSE(property("color/y")->isModified());
    EXPECT_TRUE(property("count")->isModified());
}

// Slashes are converted only on the way into the model. A path that already holds backslashes is
// shown unchanged, and showing it does not rewrite it.
TEST_F(Sheet, AFilePathIsStoredWithForwardSlashesAndAStoredPathIsShownAsStored)
{
    props.texture.setDefault("old\\style.png");
    show();
    EXPECT_EQ(row("texture")->text(ValueColumn), "old\\style.png");
    // The texture picker sets the file manager's value.
    browser->fileManager()->setValue(property("texture"), "textures\\fx\\glow.png");
    // The write turns the backslashes into slashes, and the refresh after the edit brings the
    // stored form back into the row without counting as a second edit.
    EXPECT_EQ(props.texture.value(), "textures/fx/glow.png");
    EXPECT_EQ(row("texture")->text(ValueColumn), "textures/fx/glow.png");
    EXPECT_EQ(object->edits, 1);
}

TEST_F(Sheet, AFloatIsNarrowedOnceAndAReReadWritesNothing)
{
    show();
    type("size", 0.1);
    // The double 0.1 becomes the float 0.1f, which is about 0.10000000149 when widened again. The
    // re-read after the edit meets this different number, and it must not come back as another
    // edit.
    EXPECT_EQ(props.size.value(), 0.1f);
    EXPECT_EQ(object->edits, 1);
    // The model changes elsewhere; the re-read after the new revision shows it and writes nothing.
    props.size.edit(7.0f);
    // The model's own edit gave a new revision, so this refresh re-reads the row. Both counters
    // stay at 1 from the typed value.
    browser->refresh();
    EXPECT_EQ(shown("size"), 7.0);
    EXPECT_EQ(props.writes, 1);
    EXPECT_EQ(object->edits, 1);
}

TEST_F(Sheet, RotationShowsAxisAndDegreesAndAnAxisEditKeepsTheAngle)
{
    show();
    // Identity: axis z, angle 0.
    EXPECT_EQ(shown("rotation/axis z"), 1.0);
    EXPECT_EQ(shown("rotation/angle"), 0.0);

    // Both numbers are the cosine and sine of 45 degrees, half the angle, so this is 90 degrees
    // about z.
    props.rotation.edit(glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f));
    browser->refresh();
    EXPECT_NEAR(shown("rotation/axis z"), 1.0, 1e-6);
    EXPECT_NEAR(shown("rotation/angle"), 90.0, 1e-4);

    // The axis is normalised.
    type("rotation/axis z", 2.0);
    // The axis 0, 0, 2 has the same direction as 0, 0, 1, so the stored rotation stays the same
    // and the re-read shows 1 in place of the typed 2.
    EXPECT_TRUE(near(props.rotation.value(), glm::quat(0.70710677f, 0.0f, 0.0f, 0.70710677f)));
    EXPECT_NEAR(shown("rotation/axis z"), 1.0, 1e-6) << "re-read after the edit";
    // An edit of "axis x" turns the same 90 degrees about the new axis.
    type("rotation/axis x", 2.0);
    // The z component is 1 again after the re-read, so typing 2 for x gives the axis 2, 0, 1,
    // which is normalised before the turn is built.
    EXPECT_TRUE(near(props.rotation.value(), rotationOf(90.0f, glm::normalize(glm::vec3(2.0f, 0.0f, 1.0f)))));
}

TEST_F(Sheet, AnAxisOfLengthZeroOrTooLongForFloatsNeverStoresANonFiniteRotation)
{
    props.rotation.setDefault(rotationOf(90.0f, glm::vec3(0.0f, 0.0f, 1.0f)));
    // No re-read between the edits: the components stay as typed.
    object->onEdited = nullptr;
    show();
    const glm::quat before = props.rotation.value();
    // With x and y already 0 this makes the axis 0, 0, 0, which has no direction. Nothing is
    // written and the model keeps its last rotation.
    type("rotation/axis z", 0.0);
    EXPECT_EQ(props.rotation.value(), before);
    EXPECT_EQ(props.writes, 0);

    // Components beyond the float square root: the direction survives.
    type("rotation/axis x", 3e38);
    // The axis is now 3e38, 3e38, 0. Each component fits a float, whose limit is about 3.4e38, but
    // its square does not, so a plain float length would be infinite. The result must still point
    // along 1, 1, 0 and keep the 90 degrees.
    type("rotation/axis y", 3e38);
    EXPECT_TRUE(finite(props.rotation.value()));
    EXPECT_TRUE(near(props.rotation.value(), rotationOf(90.0f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)))));
}

// A new double property starts at 0, and setting the range 1 to 2 moves it into that range. This
// change during the build must not be written over the model's 1.5.
TEST_F(Sheet, ACompoundRowWithARangeWithoutZeroIsBuiltWithoutWritingTheModel)
{
    props.color.setDefault(glm::vec3(1.5f));
    object->build = [this](TestObject& o) {
        o.addVec3Prop(nullptr, "color", props.changer(props.color), false, glm::vec3(1.0f), glm::vec3(2.0f), 2);
    };
    show();
    EXPECT_EQ(props.writes, 0);
    EXPECT_EQ(object->edits, 0);
    EXPECT_EQ(props.color.value(), glm::vec3(1.5f));
    EXPECT_EQ(shown("color/x"), 1.5);
    EXPECT_FALSE(property("color")->isModified());
}

TEST_F(Sheet, AChangeHandlerThatAddsRowsAndSetsShownValuesCausesNoFurtherEdit)
{
    // No re-read after the edit: the shown values stay as the handler set them.
    object->onEdited = nullptr;
    show();
    int handled = 0;
    // The handler runs while the edit of count is still being processed. Everything it changes is
    // confined to the browser, so the totals stay at one edit and one write, both from count
    // itself.
    object->setPropChangedHandler(property("count"), [&] {
        ++handled;
        // Takes the value of the enumeration, not its position in the list; Low is shown as index
        // 0.
        object->setEnumPropValue(property("quality"), static_cast<int>(Quality::Low));
        object->setBoolPropValue(property("visible"), false);
        object->setPropDescription(property("title"), "A title");
        // Adds a second row over the same model value while the handler is running, so the set of
        // rows must be able to grow in the middle of an edit.
        object->addIntProp(nullptr, "extra", Plm::castToInt(props.changer(props.count)), 0, 10);
        object->updateProp(property("size"));
        // An editor's own flag change inside its handler: still no user edit.
        property("size")->setEnabled(false);
    });
    browser->intManager()->setValue(property("count"), 5);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(object->edits, 1);
    EXPECT_EQ(props.writes, 1);
    EXPECT_EQ(browser->enumManager()->value(property("quality")), 0);
    EXPECT_FALSE(browser->boolManager()->value(property("visible")));
    // The rows now show False and "low", but the model still holds true and Mid, because the
    // setters do not write through.
    EXPECT_EQ(props.visible.value(), true);
    EXPECT_EQ(props.quality.value(), Quality::Mid);
    EXPECT_EQ(property("title")->descriptionToolTip(), "A title");
    EXPECT_NE(property("extra"), nullptr);
}

TEST_F(Sheet, UpdatePropReReadsOneRowWithoutWritingBack)
{
    show();
    // The row is already built, so it goes on showing the old value until updateProp reads this
    // one property again, without a refresh of the whole sheet.
    props.size.setOverride(7.0f);
    object->updateProp(property("size"));
    EXPECT_EQ(shown("size"), 7.0);
    EXPECT_EQ(props.writes, 0);
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, TheRevertButtonDropsAnOverrideOnceAndDoesNothingWithoutOne)
{
    props.size.setOverride(4.0f);
    show();
    int handled = 0;
    object->setPropChangedHandler(property("size"), [&] { ++handled; });
    ASSERT_TRUE(property("size")->isModified());

    // The title has no override, so a click in its action column finds nothing to drop and reports
    // nothing.
    PropertiesTesting::clickCell(*view, row("title"), ActionColumn);
    EXPECT_EQ(object->edits, 0) << "no override: nothing";

    // Dropping the override of 4 brings back the default of 1.5. The row's own handler runs once
    // and the whole action counts as one edit.
    PropertiesTesting::clickCell(*view, row("size"), ActionColumn);
    EXPECT_FALSE(props.size.hasOverride());
    EXPECT_FALSE(property("size")->isModified());
    EXPECT_EQ(shown("size"), 1.5);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(object->edits, 1);

    // A vector's revert button sits on its group.
    type("origin/x", 0.25);
    // Typing into one component overrode the whole vector, so dropping that single override puts
    // the default 0.5 back into x.
    PropertiesTesting::clickCell(*view, row("origin"), ActionColumn);
    EXPECT_FALSE(props.origin.hasOverride());
    EXPECT_EQ(shown("origin/x"), 0.5);
    EXPECT_FALSE(property("origin")->isModified());
}

TEST_F(Sheet, AnOverrideGoneElsewhereShowsTheDefaultButKeepsTheMarkUntilTheRowsAreBuiltAgain)
{
    props.size.setOverride(4.0f);
    show();
    props.size.edit(boost::none); // as an undo does
    browser->refresh();
    EXPECT_EQ(shown("size"), 1.5);
    // A re-read updates the value but not the modified mark, so the mark alone does not prove that
    // an override exists.
    EXPECT_TRUE(property("size")->isModified());
    // The revert asks the model and not the mark: without an override the click changes nothing
    // and reports nothing.
    PropertiesTesting::clickCell(*view, row("size"), ActionColumn);
    EXPECT_EQ(object->edits, 0);
    // Setting the same object again builds the rows anew, and this is when the mark is taken from
    // the model.
    browser->setObject(object.get());
    EXPECT_FALSE(property("size")->isModified());
}

TEST_F(Sheet, TheLinkIconTogglesTheExternalFlagAndTheRowFollowsIt)
{
    show();
    int handled = 0;
    object->setPropChangedHandler(property("size"), [&] { ++handled; });
    // Toggling reports an edit but does not run the row's change handler, since the value itself
    // did not change.
    PropertiesTesting::clickCell(*view, row("size"), LinkColumn);
    EXPECT_TRUE(props.size.isExternal());
    EXPECT_EQ(browser->iconState(property("size")).enabled, 1);
    EXPECT_FALSE(property("size")->isEnabled());
    EXPECT_FALSE(row("size")->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(property("size")->isModified());
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(object->edits, 1);

    // The row is disabled now, yet its link icon has to keep reacting; otherwise an external value
    // could not be switched back from the panel.
    PropertiesTesting::clickCell(*view, row("size"), LinkColumn);
    EXPECT_FALSE(props.size.isExternal());
    EXPECT_EQ(browser->iconState(property("size")).enabled, 0);
    EXPECT_TRUE(property("size")->isEnabled());
    EXPECT_EQ(object->edits, 2);

    // A compound value's icon is on its group; its components follow the group.
    PropertiesTesting::clickCell(*view, row("color"), LinkColumn);
    EXPECT_TRUE(props.color.isExternal());
    EXPECT_FALSE(row("color/x")->flags() & Qt::ItemIsEnabled);
    // A row without a link icon: nothing.
    PropertiesTesting::clickCell(*view, row("count"), LinkColumn);
    // The three edits are the two toggles of size and the one of color; the click on count added
    // none.
    EXPECT_EQ(object->edits, 3);
}

TEST_F(Sheet, AnExternalValueShowsItsRowDisabledWithTheConnectedIcon)
{
    // Set before show(), so the icon and the disabled state come from building the row and not
    // from a click.
    props.size.setExternal(true);
    show();
    EXPECT_EQ(browser->iconState(property("size")).enabled, 1);
    EXPECT_FALSE(property("size")->isEnabled());
}

TEST_F(Sheet, InAReflectionSharedValuesAreReadOnlyAndLinkIconsDoNothing)
{
    // Has to be set before show(), because the rows take their read-only state from it while they
    // are built.
    object->reflection = true;
    object->build = [this](TestObject& o) {
        PropertiesTesting::everyRowKind(props)(o);
        o.addVec2Prop(nullptr, "anchor", props.changer(props.anchor), false, glm::vec2(-1.0f), glm::vec2(1.0f), 2);
        o.addFloatProp(nullptr, "linked shared", props.changer(props.shared), true, 0.0f, 10.0f, 2);
    };
    show();
    EXPECT_FALSE(property("shared")->isEnabled());
    EXPECT_TRUE(property("size")->isEnabled());
    EXPECT_FALSE(property("linked shared")->isEnabled());
    // The group keeps its flag, its components are read-only.
    EXPECT_TRUE(property("anchor")->isEnabled());
    EXPECT_FALSE(property("anchor/x")->isEnabled());

    // The size row is enabled, as its value is not shared, but in a reflection the click on its
    // link icon is still ignored.
    PropertiesTesting::clickCell(*view, row("size"), LinkColumn);
    EXPECT_FALSE(props.size.isExternal());
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, RowsAreReReadOncePerNewRevisionOnly)
{
    show();
    // Counts the update entries in the object's call log, so a refresh that decides to do nothing
    // leaves the number as it was.
    const auto updates = [&] { return std::count(object->calls.begin(), object->calls.end(), "update"); };
    browser->refresh();
    browser->refresh();
    EXPECT_EQ(updates(), 1);
    // Gives the model a new revision, which allows exactly one more re-read for the two refreshes
    // that follow.
    props.touch(true);
    browser->refresh();
    browser->refresh();
    EXPECT_EQ(updates(), 2);
    // Shown again with the same revision: built, not re-read.
    browser->setObject(nullptr);
    browser->setObject(object.get());
    browser->refresh();
    EXPECT_EQ(updates(), 2);
    // Without revisions: never.
    object->revision = nullptr;
    props.touch(true);
    browser->refresh();
    EXPECT_EQ(updates(), 2);
}

TEST_F(Sheet, AnEnumerationShowsTheFirstEntryOfAValueAndIgnoresValuesNotListed)
{
    // The value 40 is not among the items below, so the row is built with nothing to select and
    // stays at index 0.
    props.quality.setDefault(static_cast<Quality>(40));
    object->build = [this](TestObject& o) {
        // The value 10 stands at index 0 and again at index 2, so reading it back has to settle on
        // the first.
        const std::vector<PropertyBrowserObject::EnumItem> items{{10, "low"}, {20, "mid"}, {10, "low again"}};
        o.addEnumProp(nullptr, "quality", Plm::castToInt(props.changer(props.quality)), items);
    };
    show();
    QtProperty* quality = property("quality");
    EXPECT_EQ(browser->enumManager()->value(quality), 0);
    browser->enumManager()->setValue(quality, 1);
    // The row shows index 1 at this point. As 40 matches no item, the re-read leaves that index
    // alone instead of resetting it to 0.
    props.quality.edit(static_cast<Quality>(40));
    browser->refresh();
    EXPECT_EQ(browser->enumManager()->value(quality), 1) << "a value not listed keeps the shown entry";
    props.quality.edit(Quality::Low);
    browser->refresh();
    EXPECT_EQ(browser->enumManager()->value(quality), 0) << "the first entry of a repeated value";

    // The argument is looked up in the list: 20 is found at index 1, while 99 below is not found
    // and changes nothing.
    object->setEnumPropValue(quality, 20);
    EXPECT_EQ(browser->enumManager()->value(quality), 1);
    object->setEnumPropValue(quality, 99);
    EXPECT_EQ(browser->enumManager()->value(quality), 1);
    object->setEnumPropValue(property("count"), 20); // not an enumeration
    EXPECT_EQ(browser->intManager()->value(property("count")), 0);
}

TEST_F(Sheet, AnEnumerationReaderWritesNothingForAnIndexOutsideItsList)
{
    show();
    // This property is not part of the sheet. It offers three names while the reader further down
    // knows two values, so index 2 can be chosen but has no value.
    QtProperty* extra = browser->enumManager()->addProperty("extra");
    browser->enumManager()->setEnumNames(extra, {"low", "mid", "high"});
    browser->enumManager()->setValue(extra, 2);
    // Built by hand and not stored in the object, so only the direct applyValue() calls can write.
    // The variable hides the fixture's row() in this test.
    PropertyBrowserObject::SheetPropTyped<int> row(browser.get(), nullptr, extra, extra,
                                                  Plm::castToInt(props.changer(props.quality)),
                                                  std::make_unique<PropertyBrowserObject::SheetPropEnumReader>(
                                                      std::vector<int>{10, 20}));
    row.applyValue();
    EXPECT_EQ(props.writes, 0);
    // Index 0 maps to 10, the first entry of the reader's list, and is written as Low.
    browser->enumManager()->setValue(extra, 0);
    row.applyValue();
    EXPECT_EQ(props.quality.value(), Quality::Low);
}

TEST_F(Sheet, ARowStoredUnderAKeyReplacesAndDestroysTheEarlierOne)
{
    show();
    QtProperty* count = property("count");
    bool firstGone = false;
    // Stands in for a model value and reports its destruction through a flag. As the row owns it,
    // the flag shows when the row itself is destroyed.
    struct Watched : Plm::PropChanger<int> {
        explicit Watched(bool* gone)
            : gone(gone)
        {
        }
        ~Watched() override { *gone = true; }
        bool hasOverride() const override { return false; }
        void resetOverride() override {}
        bool isShared() const override { return false; }
        bool isExternal() const override { return false; }
        void setExternal(bool) override {}
        const int* value() const override { return &v; }
        void setOverride(const int& value) override { v = value; }
        // Points to a local variable of the test, which must outlive the row.
        bool* gone;
        int v = 42;
    };
    using Row = PropertyBrowserObject::SheetPropTyped<int>;
    object->addSheetProp(count, std::make_unique<Row>(browser.get(), nullptr, count, count,
                                                      std::make_unique<Watched>(&firstGone),
                                                      std::make_unique<PropertyBrowserObject::SheetPropReader<int>>()));
    // Storing the row reads its value at once: 42 is shown, and no edit is counted for it.
    EXPECT_EQ(browser->intManager()->value(count), 42);
    EXPECT_FALSE(firstGone);
    bool secondGone = false;
    object->addSheetProp(count, std::make_unique<Row>(browser.get(), nullptr, count, count,
                                                      std::make_unique<Watched>(&secondGone),
                                                      std::make_unique<PropertyBrowserObject::SheetPropReader<int>>()));
    // The second row uses the same key, so the first one is destroyed on replacement and not kept
    // until the object is detached.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(object->edits, 0);
    // Detaching destroys the remaining row while its flag is still in scope. TearDown runs after
    // the test's local variables are gone, which would be too late for the destructor to write to
    // them.
    browser->setObject(nullptr);
    EXPECT_TRUE(secondGone);
}

TEST_F(Sheet, DeletingAGroupDropsItsRowAndTheRowsOfItsComponents)
{
    show();
    QtProperty* x = property("color/x");
    object->deleteProp(property("color"));
    EXPECT_EQ(property("color"), nullptr);
    // Reports a change for a component of the deleted group. Its row was dropped together with the
    // group's, so nothing is written or counted.
    object->onPropertyChanged(x);
    EXPECT_EQ(object->edits, 0);
    EXPECT_EQ(props.writes, 0);

    // removeRowsOf takes the components out of their group and drops their rows.
    QtProperty* origin = property("origin");
    QtProperty* originX = property("origin/x");
    object->removeRowsOf(origin);
    EXPECT_TRUE(origin->subProperties().isEmpty());
    object->onPropertyChanged(originX);
    // The group is still in the tree and can be clicked, but it has no row behind it any more, so
    // its link icon does nothing.
    PropertiesTesting::clickCell(*view, row("origin"), LinkColumn);
    EXPECT_EQ(object->edits, 0);
}

TEST_F(Sheet, DeletingNoPropertyOnlyDropsTheRowsNoLongerShown)
{
    show();
    QtProperty* count = property("count");
    // Takes the property out of the browser only; the object still holds a row for it until the
    // next call.
    browser->removeProperty(count);
    // Null names no property to delete, but the call still drops the rows whose properties the
    // browser no longer shows.
    object->deleteProp(nullptr);
    object->onPropertyChanged(count);
    EXPECT_EQ(object->edits, 0) << "the row of a property taken out of the browser is gone";
    EXPECT_EQ(props.writes, 0);
    type("size", 2.5);
    EXPECT_EQ(object->edits, 1) << "the shown rows stay";
}

TEST_F(Sheet, ACustomRowShowsItsValueThroughTheEditorsCallbacks)
{
    int applied = 0;
    int updated = 0;
    props.size.setOverride(3.0f);
    object->build = [&](TestObject& o) {
        // The first callback is for applying an edit, the second for showing the value. The row
        // has no value in a manager, so these two are its only way to display and store anything.
        o.addCustomProp(nullptr, "area", props.changer(props.size), [&] { ++applied; }, [&] { ++updated; });
    };
    show();
    // Building the row runs the update callback once, which is how the first value gets shown.
    EXPECT_EQ(updated, 1);
    EXPECT_TRUE(property("area")->isModified());
    EXPECT_FALSE(property("area")->hasValue());

    // A change of the row made outside the guard is an edit: the apply callback writes it.
    property("area")->setStatusTip("painted in the preview");
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(object->edits, 1);

    PropertiesTesting::clickCell(*view, row("area"), ActionColumn);
    EXPECT_FALSE(props.size.hasOverride());
    EXPECT_EQ(object->edits, 2);
    // Only a lower bound is checked, since the revert and the refresh after it may both run the
    // callback.
    EXPECT_GE(updated, 2);
}

TEST_F(Sheet, WithoutAProjectThePreviewUsesNeitherRenderer)
{
    show();
    EXPECT_FALSE(object->previewUsesGpu33());
    EXPECT_FALSE(object->previewUsesPsbin());
}

TEST_F(Sheet, DetachingDropsTheRowsAndStopsListeningToTheManagers)
{
    show();
    // Fetched while the object is attached, so that the manager can still be changed through it
    // after the rows are gone.
    QtProperty* count = property("count");
    object->deinitProperties();
    EXPECT_EQ(object->browser(), nullptr);
    // The manager signals this change as before, but the detached object no longer listens, so no
    // edit is counted.
    browser->intManager()->setValue(count, 50);
    EXPECT_EQ(object->edits, 0);
    object->deinitProperties(); // not attached: nothing
    // Of the two calls only the first reaches the logged step; the second ends early because no
    // browser is attached.
    EXPECT_EQ(std::count(object->calls.begin(), object->calls.end(), "deinit"), 1);
    browser->setObject(nullptr);
}

} // namespace
