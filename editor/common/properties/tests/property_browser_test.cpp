/*
 * Checks how a property browser panel follows the object it shows, running one fixture against a
 * real, visible widget. Showing an object makes it build its rows through the browser's managers;
 * replacing or invalidating it detaches it again, and each such change is announced by a signal
 * that the tests record. The test object logs its init, update and deinit calls, so the order of
 * these steps can be compared as plain lists. The later tests cover refreshing by revision, the
 * clean-up of properties, the order of destruction and the window that wraps the browser.
 */
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QSignalSpy>
#include <QTreeWidgetItem>

namespace {

using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;
using Ple::PropertyBrowser;
using Ple::PropertyBrowserObject;

using PropertiesTesting::ValueColumn;

// One int row named after the object.
TestObject::Build oneRow(TestProps& props, const char* name)
{
    // Captures props by reference and name as a bare pointer, so both must outlive every object
    // built from this. The fixture's props and string literals do.
    return [&props, name](TestObject& object) {
        object.addIntProp(nullptr, name, Plm::castToInt(props.changer(props.count)), 0, 100);
    };
}

// Tests create their objects as locals, so these die while the fixture's browser still exists.
class Browser : public ::testing::Test {
protected:
    // The application has to exist before the first widget is constructed, and the events are
    // processed so that the panel is really shown before a test starts.
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        browser = std::make_unique<PropertyBrowser>(nullptr, nullptr);
        browser->resize(400, 300);
        browser->show();
        QApplication::processEvents();
    }

    // The announcements so far.
    std::vector<PropertyBrowserObject*> announced() const
    {
        // Dereferences spy, which stays null until a test creates it. A null entry in the result
        // means the panel was announced as empty.
        std::vector<PropertyBrowserObject*> result;
        for (const QList<QVariant>& args : *spy) {
            result.push_back(args.at(0).value<PropertyBrowserObject*>());
        }
        return result;
    }

    QStringList topLevelNames() const
    {
        QStringList names;
        for (QtProperty* property : browser->properties()) {
            names.append(property->propertyName());
        }
        return names;
    }

    // A missing property also reads as false here, because an invalid QVariant converts to false.
    bool editing() const { return browser->property("editing").toBool(); }

    // Members are destroyed in reverse order: the spy first, then the browser it listens to, and
    // last the values that the rows were built on.
    TestProps props;
    std::unique_ptr<PropertyBrowser> browser;
    std::unique_ptr<QSignalSpy> spy = nullptr;
};

TEST_F(Browser, ShowsNoHeaderAndGivesEveryManagerExceptGroupsAndFilesAnEditor)
{
    auto* view = PropertiesTesting::viewOf(*browser);
    EXPECT_FALSE(browser->isHeaderVisible());
    EXPECT_TRUE(view->header()->isHidden());
    EXPECT_FALSE(browser->propertiesWithoutValueMarked());
    // The two managers must differ because an editor is chosen by manager: the table below expects
    // one for strings and none for files.
    EXPECT_NE(browser->stringManager(), browser->fileManager());

    const struct {
        QtAbstractPropertyManager* manager;
        bool hasEditor;
    } cases[] = {
        {browser->intManager(), true},     {browser->doubleManager(), true}, {browser->stringManager(), true},
        {browser->enumManager(), true},    {browser->boolManager(), true},   {browser->groupManager(), false},
        {browser->fileManager(), false},
    };
    for (const auto& test : cases) {
        // The property is never added to the browser. Its manager alone decides whether an editor
        // can be made.
        QtProperty* property = test.manager->addProperty("row");
        EXPECT_EQ(browser->createEditor(property, view->viewport()) != nullptr, test.hasEditor)
            << test.manager->metaObject()->className();
    }
}

TEST_F(Browser, ShowingAnotherObjectDetachesTheFirstBeforeAttachingTheSecond)
{
    TestObject first(oneRow(props, "first"));
    TestObject second(oneRow(props, "second"));
    // Made before the first object is shown, so both announcements are counted.
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);

    browser->setObject(&first);
    EXPECT_EQ(topLevelNames(), QStringList{"first"});
    EXPECT_TRUE(editing());
    EXPECT_EQ(first.browser(), browser.get());

    browser->setObject(&second);
    EXPECT_EQ(first.calls, (std::vector<std::string>{"init", "deinit"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"init"}));
    EXPECT_EQ(first.browser(), nullptr);
    EXPECT_EQ(topLevelNames(), QStringList{"second"});
    EXPECT_EQ(announced(), (std::vector<PropertyBrowserObject*>{&first, &second}));

    // The first is no longer watched: its end leaves the second shown.
    {
        // Lives only to the end of this block, so it is destroyed after the second object is back
        // on show.
        TestObject gone(oneRow(props, "gone"));
        browser->setObject(&gone);
        browser->setObject(&second);
    }
    EXPECT_EQ(browser->object(), &second);
    EXPECT_EQ(topLevelNames(), QStringList{"second"});
}

TEST_F(Browser, ShowingTheShownObjectAgainRebuildsItsRowsAndAnnouncesItAgain)
{
    TestObject object(oneRow(props, "row"));
    browser->setObject(&object);
    QtProperty* before = browser->properties().value(0);
    // Created after the first showing, so the single announcement expected below can only come
    // from the second call.
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    browser->setObject(&object);
    EXPECT_EQ(object.calls, (std::vector<std::string>{"init", "deinit", "init"}));
    EXPECT_EQ(topLevelNames(), QStringList{"row"});
    EXPECT_NE(browser->properties().value(0), before);
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{&object});
}

TEST_F(Browser, EmptyingAnEmptyPanelAnnouncesNothingShownAndKeepsEditingOff)
{
    // Without this check a browser lacking the property would pass too, since editing() reads
    // false in both cases.
    ASSERT_TRUE(browser->property("editing").isValid());
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    browser->setObject(nullptr);
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{nullptr});
    EXPECT_FALSE(editing());
}

TEST_F(Browser, AnObjectDestroyedWhileShownEmptiesThePanelWithoutACallIntoIt)
{
    // Records the detach outside the object, which is gone when the panel reacts.
    struct Watched : TestObject {
        Watched(Build build, std::vector<std::string>& log)
            : TestObject(std::move(build))
            , log(log)
        {
        }
        void deinitPropertiesImpl() override { log.push_back("deinit"); }
        std::vector<std::string>& log;
    };
    std::vector<std::string> log;
    auto object = std::make_unique<Watched>(oneRow(props, "row"), log);
    browser->setObject(object.get());
    // Starts listening once the object is shown, so the one null announcement belongs to its
    // destruction.
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    object.reset();

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(browser->object(), nullptr);
    EXPECT_TRUE(browser->properties().isEmpty());
    EXPECT_FALSE(editing());
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{nullptr});
}

TEST_F(Browser, RefreshReReadsOnANewRevisionAndDropsAnInvalidObject)
{
    browser->refresh(); // nothing shown: nothing to do

    TestObject object(oneRow(props, "row"));
    // Three refreshes give two updates: the first one reads, the second finds the same revision
    // and does nothing, and the third follows the touch.
    object.revision = [this] { return boost::make_optional(props.revision()); };
    browser->setObject(&object);
    browser->refresh();
    browser->refresh();
    props.touch(true);
    browser->refresh();
    EXPECT_EQ(object.calls, (std::vector<std::string>{"init", "update", "update"}));

    // An invalid object is still alive, so it does get its deinit call, unlike one destroyed while
    // shown.
    object.valid = false;
    spy = std::make_unique<QSignalSpy>(browser.get(), &PropertyBrowser::objectIsBeingEdited);
    browser->refresh();
    EXPECT_EQ(object.calls.back(), "deinit");
    EXPECT_EQ(browser->object(), nullptr);
    EXPECT_TRUE(browser->properties().isEmpty());
    EXPECT_FALSE(editing());
    EXPECT_EQ(announced(), std::vector<PropertyBrowserObject*>{nullptr});
}

TEST_F(Browser, AnObjectWithoutRevisionsKeepsTheRowsBuiltWhenItWasShown)
{
    TestObject object(oneRow(props, "row"));
    browser->setObject(&object);
    // The value becomes 9, but without a revision to compare the refresh leaves the row at 3.
    props.count.setOverride(9u);
    browser->refresh();
    EXPECT_EQ(PropertiesTesting::rowNamed(*browser, "row")->text(ValueColumn), "3");
    EXPECT_EQ(object.calls, std::vector<std::string>{"init"});
}

TEST_F(Browser, EmptyingThePanelDeletesTheRowsPropertiesFromItsManagers)
{
    TestObject object(PropertiesTesting::everyRowKind(props));
    // Shown three times on purpose: if earlier rows stayed in the managers, the count below would
    // be 3 * 19 = 57 instead of 7 + 3 + 9 = 19.
    for (int i = 0; i < 3; ++i) {
        browser->setObject(&object);
    }
    // A manager left out of this list would go uncounted in both loops.
    std::vector<QtAbstractPropertyManager*> managers{browser->intManager(),   browser->doubleManager(),
                                                     browser->stringManager(), browser->enumManager(),
                                                     browser->groupManager(),  browser->boolManager(),
                                                     browser->fileManager()};
    int shown = 0;
    for (QtAbstractPropertyManager* manager : managers) {
        shown += static_cast<int>(manager->properties().size());
    }
    // One object's rows: 7 simple rows, 3 groups with 9 components.
    EXPECT_EQ(shown, 19);
    browser->setObject(nullptr);
    for (QtAbstractPropertyManager* manager : managers) {
        EXPECT_TRUE(manager->properties().isEmpty()) << manager->metaObject()->className();
    }
}

TEST_F(Browser, FactoriesGoBeforeManagersEachLastMadeFirst)
{
    std::vector<std::string> order;
    // The connection has no context object and lasts until the watched object dies, so order must
    // outlive everything watched.
    const auto watch = [&order](QObject* object, const char* name) {
        QObject::connect(object, &QObject::destroyed, [&order, name] { order.push_back(name); });
    };
    // A factory deletes its open editors when it goes: they tell the factories' order.
    auto* view = PropertiesTesting::viewOf(*browser);
    // Groups and files are absent because they have no editor to watch.
    const struct {
        QtAbstractPropertyManager* manager;
        const char* editor;
    } editors[] = {{browser->intManager(), "spin box"},   {browser->doubleManager(), "double spin box"},
                   {browser->stringManager(), "line edit"}, {browser->enumManager(), "enum editor"},
                   {browser->boolManager(), "check box"}};
    for (const auto& entry : editors) {
        QWidget* editor = browser->createEditor(entry.manager->addProperty("row"), view->viewport());
        ASSERT_NE(editor, nullptr) << entry.editor;
        watch(editor, entry.editor);
    }
    watch(browser->intManager(), "int");
    watch(browser->doubleManager(), "double");
    watch(browser->stringManager(), "string");
    watch(browser->enumManager(), "enum");
    watch(browser->groupManager(), "group");
    watch(browser->boolManager(), "bool");
    watch(browser->fileManager(), "file");

    // Destroyed here and not by the fixture, while the local order list still exists to be written
    // to.
    browser.reset();
    // Read backwards, each half is the order of creation: factories from int to bool, managers
    // from int to file.
    EXPECT_EQ(order, (std::vector<std::string>{"check box", "enum editor", "line edit", "double spin box", "spin box",
                                               "file", "bool", "group", "enum", "string", "double", "int"}));
}

TEST_F(Browser, PanelHoldsTheBrowserWithoutMargins)
{
    Ple::PropsWnd wnd(nullptr);
    EXPECT_EQ(wnd.objectName(), "PropsWnd");
    ASSERT_NE(wnd.propertyBrowser(), nullptr);
    EXPECT_EQ(wnd.propertyBrowser()->parentWidget(), &wnd);
    EXPECT_EQ(wnd.widget(), &wnd);
    // A default QMargins is zero on all four sides.
    EXPECT_EQ(wnd.layout()->contentsMargins(), QMargins());
    EXPECT_EQ(wnd.layout()->count(), 1);

    TestObject object(oneRow(props, "row"));
    // Needed for the update below, since a refresh does not re-read an object that has no
    // revision.
    object.revision = [this] { return boost::make_optional(props.revision()); };
    wnd.setObject(&object);
    EXPECT_EQ(wnd.propertyBrowser()->object(), &object);
    props.touch(true);
    wnd.refresh();
    EXPECT_EQ(object.calls.back(), "update");
    // The object is declared after the window and so dies first; emptying the panel detaches it
    // while it is still whole.
    wnd.setObject(nullptr);
}

} // namespace
