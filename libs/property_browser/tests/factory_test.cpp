/*
 * Checks which editor factory answers for a property manager in a given browser, and what is left
 * when a manager, a factory or a browser goes away. Some tests pair manager and factory through a
 * browser, others add managers to the factory directly. They then compare editor values, the
 * factory's record of open editors and its log of connects, disconnects and slot calls. Three
 * tests rebuild an object at the address of a destroyed one, so that state still keyed by the old
 * pointer would show.
 */
#include "fixtures.h"
#include "spin_box_factory.h"
#include "test_app.h"

#include "property_browser/qtabstracteditorfactorybase.h"
#include "property_browser/qtproperty.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

// Members are built in order, so app comes first: a QWidget such as host needs an application
// object before it. Factories and browsers local to a test body are destroyed before the fixture's
// managers and host.
struct FactoryFixture : ::testing::Test {
    TestApp app;

    void SetUp() override
    {
        // The factory log identifies a manager by its object name, as in "connect M".
        manager.setObjectName("M");
        other.setObjectName("N");
    }

    QtIntPropertyManager manager;
    QtIntPropertyManager other;
    QWidget host;
};

// Asks through the interface a browser uses.
QWidget* editorFor(QtAbstractEditorFactoryBase& factory, QtProperty* property, QWidget* parent)
{
    // The tests that call this need no browser; they add the managers to the factory themselves.
    return factory.createEditor(property, parent);
}

// Storage in which objects are made and remade at one address.
template <class T>
struct Slot {
    // Nothing checks whether the storage is occupied, so the previous object has to be destroyed
    // before the next make().
    template <class... Args>
    T* make(Args&&... args)
    {
        return new (storage) T(std::forward<Args>(args)...);
    }
    // Runs the destructor and leaves the bytes in place for the next make(). Slot has no
    // destructor of its own, so a test must destroy its last object too.
    void destroy(T* object) { object->~T(); }

    // The bytes belong to the slot itself, so successive objects get the same address; alignas
    // makes raw bytes fit to hold a T.
    alignas(T) unsigned char storage[sizeof(T)];
};

} // namespace

TEST_F(FactoryFixture, EditorsComeOnlyFromTheFactorySetForTheManagerInThisBrowser)
{
    QtProperty* a = manager.addProperty("A");
    manager.setValue(a, 5);
    RecordingBrowser browser;
    RecordingBrowser otherBrowser;
    SpinBoxFactory factory;
    // No factory is set yet, so a valid property gets the same null answer as a null one.
    EXPECT_EQ(browser.createEditor(a, &host), nullptr);
    EXPECT_EQ(browser.createEditor(nullptr, &host), nullptr);

    browser.setFactoryForManager(&manager, &factory);
    // The pairing belongs to one browser: the same manager has no factory in the other one.
    EXPECT_EQ(otherBrowser.createEditor(a, &host), nullptr);
    // The factory is found through the property's own manager, and this property belongs to the
    // unpaired one.
    EXPECT_EQ(browser.createEditor(other.addProperty("B"), &host), nullptr);
    auto* editor = qobject_cast<QSpinBox*>(browser.createEditor(a, &host));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), &host);
    EXPECT_EQ(editor->focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(editor->value(), 5);
}

TEST_F(FactoryFixture, EveryOpenEditorFollowsTheManagerAndWritesBack)
{
    QtProperty* a = manager.addProperty("A");
    QtProperty* b = manager.addProperty("B");
    manager.setRange(a, 0, 10);
    RecordingBrowser browser;
    SpinBoxFactory factory;
    browser.setFactoryForManager(&manager, &factory);
    auto* first = static_cast<QSpinBox*>(browser.createEditor(a, &host));
    auto* second = static_cast<QSpinBox*>(browser.createEditor(a, &host));
    auto* ofB = static_cast<QSpinBox*>(browser.createEditor(b, &host));
    // One property can have several open editors; they are listed in the order of creation.
    EXPECT_EQ(factory.editors().createdEditors.value(a), QList<QSpinBox*>({first, second}));

    manager.setValue(a, 7);
    EXPECT_EQ(first->value(), 7);
    EXPECT_EQ(second->value(), 7);
    // The update is matched by property, so the editor of B keeps its 0.
    EXPECT_EQ(ofB->value(), 0);

    // The edit travels from the first editor to the manager and from there to the second editor.
    first->setValue(3); // as the user would
    EXPECT_EQ(manager.value(a), 3);
    EXPECT_EQ(second->value(), 3);

    // A deleted editor has to leave the records, or the next change of A would be sent to a dead
    // widget.
    delete first;
    EXPECT_EQ(factory.editors().createdEditors.value(a), QList<QSpinBox*>({second}));
    manager.setValue(a, 9);
    EXPECT_EQ(second->value(), 9);
    delete second;
    // With its last editor gone the key itself disappears, rather than staying with an empty list.
    // The one entry left in the reverse map is the editor of B.
    EXPECT_FALSE(factory.editors().createdEditors.contains(a));
    EXPECT_EQ(factory.editors().editorToProperty.size(), 1);
}

TEST_F(FactoryFixture, ServingAManagerTwiceConnectsItOnce)
{
    QStringList log;
    SpinBoxFactory factory(&log);
    factory.addPropertyManager(&manager);
    factory.addPropertyManager(&manager);
    EXPECT_EQ(log, QStringList({"connect M"}));
    log.clear();
    QtProperty* a = manager.addProperty("A");
    manager.setValue(a, 2);
    // A second connection would have logged this one change twice.
    EXPECT_EQ(log, QStringList({"slotPropertyChanged A 2"}));
    log.clear();

    factory.breakConnection(&other); // not served
    EXPECT_TRUE(log.isEmpty());
    // Three requests to let the manager go produce one disconnect, because the later two find it
    // no longer served.
    factory.breakConnection(&manager);
    factory.breakConnection(&manager);
    factory.removePropertyManager(&manager);
    EXPECT_EQ(log, QStringList({"disconnect M"}));
    EXPECT_TRUE(factory.propertyManagers().isEmpty());
}

TEST_F(FactoryFixture, AfterTheConnectionIsBrokenOpenEditorsWriteNothing)
{
    QtProperty* a = manager.addProperty("A");
    SpinBoxFactory factory;
    factory.addPropertyManager(&manager);
    factory.addPropertyManager(&other);
    QtProperty* b = other.addProperty("B");
    auto* editor = static_cast<QSpinBox*>(editorFor(factory, a, &host));
    auto* editorOfB = static_cast<QSpinBox*>(editorFor(factory, b, &host));

    factory.breakConnection(&manager);
    EXPECT_EQ(factory.propertyManager(a), nullptr);
    EXPECT_EQ(editorFor(factory, a, &host), nullptr);
    // The editor is still open, but its edit finds no served manager to write to, so the property
    // keeps 0.
    editor->setValue(4);
    EXPECT_EQ(manager.value(a), 0);
    manager.setValue(a, 8);
    EXPECT_EQ(editor->value(), 4) << "the manager no longer reaches the factory";

    editorOfB->setValue(6);
    EXPECT_EQ(other.value(b), 6) << "the other served manager keeps working";
    other.setValue(b, 1);
    EXPECT_EQ(editorOfB->value(), 1);
}

TEST_F(FactoryFixture, ADestroyedManagerLeavesEveryFactoryThatServedIt)
{
    QStringList log;
    SpinBoxFactory spinBoxes(&log);
    SpinBoxFactory sliders(&log);
    SpinBoxFactory scrollBars(&log);
    auto doomed = std::make_unique<QtIntPropertyManager>();
    doomed->setObjectName("D");
    for (SpinBoxFactory* factory : {&spinBoxes, &sliders, &scrollBars}) {
        factory->addPropertyManager(doomed.get());
        factory->addPropertyManager(&manager);
    }
    QtProperty* a = doomed->addProperty("A");
    auto* editor = static_cast<QSpinBox*>(editorFor(spinBoxes, a, &host));
    // Drops the connect lines of the setup, so that a line written during the destruction would
    // stand out.
    log.clear();

    doomed.reset();
    EXPECT_TRUE(log.isEmpty()) << "nothing is disconnected by hand";
    for (SpinBoxFactory* factory : {&spinBoxes, &sliders, &scrollBars}) {
        EXPECT_EQ(factory->propertyManagers(), QSet<QtIntPropertyManager*>({&manager}));
    }
    editor->setValue(5); // its property died with its manager: dropped without reaching it
    EXPECT_EQ(spinBoxes.editors().editorToProperty.size(), 1) << "open editors stay registered";

    // Going from 0 to 1 is one change heard by three factories, hence three lines; a doubled
    // connection would give more.
    manager.setValue(manager.addProperty("B"), 1);
    EXPECT_EQ(log.size(), 3) << "each factory still hears the other manager once";
}

TEST_F(FactoryFixture, ADestroyedFactoryTakesItsEditorsWithIt)
{
    QtProperty* a = manager.addProperty("A");
    auto factory = std::make_unique<SpinBoxFactory>();
    factory->addPropertyManager(&manager);
    editorFor(*factory, a, &host);
    editorFor(*factory, a, &host);
    // The editors are children of host, not of the factory, so the factory has to delete them
    // itself when it goes.
    ASSERT_EQ(host.findChildren<QSpinBox*>().size(), 2);
    factory.reset();
    EXPECT_TRUE(host.findChildren<QSpinBox*>().isEmpty());
    manager.setValue(a, 3); // reaches no factory
}

TEST_F(FactoryFixture, ReplacingAFactoryInOneBrowserKeepsItForTheOthers)
{
    QStringList log1;
    QStringList log2;
    SpinBoxFactory f1(&log1);
    SpinBoxFactory f2(&log2);
    RecordingBrowser b1;
    RecordingBrowser b2;
    QtProperty* a = manager.addProperty("A");

    b1.setFactoryForManager(&manager, &f1);
    b2.setFactoryForManager(&manager, &f1);
    // Repeating an existing pair changes nothing: F1 is not connected again, and one later
    // replacement is enough to release it for B1.
    b1.setFactoryForManager(&manager, &f1);
    EXPECT_EQ(f1.take(), QStringList({"connect M"})) << "the first browser makes the factory serve";

    // F1 served B1 and B2. This leaves it B2, and the switch of B2 further down leaves it none,
    // which is when it disconnects.
    b1.setFactoryForManager(&manager, &f2);
    EXPECT_TRUE(f1.take().isEmpty()) << "F1 still serves B2";
    EXPECT_EQ(f2.take(), QStringList({"connect M"}));
    auto* editor = qobject_cast<QSpinBox*>(b1.createEditor(a, &host));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(f2.editors().editorToProperty.contains(editor));

    b2.setFactoryForManager(&manager, &f2);
    EXPECT_EQ(f1.take(), QStringList({"disconnect M"})) << "F1 lost its last browser";
    EXPECT_TRUE(f2.take().isEmpty()) << "F2 serves already";
    EXPECT_TRUE(f1.propertyManagers().isEmpty());

    b1.unsetFactoryForManager(&manager);
    EXPECT_TRUE(f2.take().isEmpty()) << "F2 still serves B2";
    EXPECT_EQ(b1.createEditor(a, &host), nullptr);
    // B1 has no pair any more, so this must not count against F2, which still serves B2. The
    // disconnect comes with the next line.
    b1.unsetFactoryForManager(&manager);
    b2.unsetFactoryForManager(&manager);
    EXPECT_EQ(f2.take(), QStringList({"disconnect M"}));
}

TEST_F(FactoryFixture, ADestroyedManagerLeavesNoPairingForANewOneAtItsAddress)
{
    QStringList log;
    SpinBoxFactory factory(&log);
    RecordingBrowser browser;
    Slot<QtIntPropertyManager> slot;

    QtIntPropertyManager* first = slot.make();
    first->setObjectName("first");
    browser.setFactoryForManager(first, &factory);
    // The manager dies while still paired; neither browser nor factory is told by an unset call.
    slot.destroy(first);
    EXPECT_TRUE(factory.propertyManagers().isEmpty());

    QtIntPropertyManager* second = slot.make();
    // The rest of the test means something only if both managers share one address.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->setObjectName("second");
    EXPECT_EQ(browser.createEditor(second->addProperty("A"), &host), nullptr) << "no inherited pairing";
    browser.setFactoryForManager(second, &factory);
    // A leftover pair would make the call look like a repeat, and "connect second" would be
    // missing. There is no "disconnect first", since a dying manager is not disconnected by hand.
    EXPECT_EQ(log, QStringList({"connect first", "connect second"})) << "the new manager is served";
    slot.destroy(second);
}

TEST_F(FactoryFixture, ADestroyedFactoryIsNeverReachedAgain)
{
    RecordingBrowser browser;
    RecordingBrowser otherBrowser;
    QtProperty* a = manager.addProperty("A");
    Slot<SpinBoxFactory> slot;

    SpinBoxFactory* first = slot.make();
    browser.setFactoryForManager(&manager, first);
    // Both browsers refer to the factory, so its destruction has to clear the pair in each: one is
    // then asked for an editor, the other is unset.
    otherBrowser.setFactoryForManager(&manager, first);
    slot.destroy(first);
    EXPECT_EQ(browser.createEditor(a, &host), nullptr);
    otherBrowser.unsetFactoryForManager(&manager); // nothing left to break

    QStringList log;
    SpinBoxFactory* second = slot.make(&log);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    otherBrowser.setFactoryForManager(&manager, second);
    EXPECT_EQ(log, QStringList({"connect M"})) << "the new factory starts serving";
    EXPECT_NE(otherBrowser.createEditor(a, &host), nullptr);
    slot.destroy(second);
}

TEST_F(FactoryFixture, ADestroyedBrowserUnsetsItsPairs)
{
    QStringList log;
    SpinBoxFactory factory(&log);
    QtProperty* a = manager.addProperty("A");
    Slot<RecordingBrowser> slot;

    RecordingBrowser* first = slot.make();
    first->setFactoryForManager(&manager, &factory);
    // The browser's destruction has the effect of unsetting its pair: the factory loses its last
    // user and disconnects.
    slot.destroy(first);
    EXPECT_EQ(log, QStringList({"connect M", "disconnect M"})) << "its last browser is gone";

    RecordingBrowser* second = slot.make();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    // A browser at the same address starts without the pairs of its predecessor.
    EXPECT_EQ(second->createEditor(a, &host), nullptr);
    slot.destroy(second);
}

TEST(QtAbstractEditorFactoryBase, MetaObjectHoldsOnlyTheProtectedManagerDestroyedSlot)
{
    // This test has no fixture to provide the application object.
    ensureTestApp();
    const QMetaObject& base = QtAbstractEditorFactoryBase::staticMetaObject;
    EXPECT_STREQ(base.className(), "QtAbstractEditorFactoryBase");
    EXPECT_EQ(base.superClass(), &QObject::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is where the class's own begin,
    // so the difference counts its own alone.
    ASSERT_EQ(base.methodCount() - base.methodOffset(), 1);
    const QMetaMethod method = base.method(base.methodOffset());
    EXPECT_EQ(method.methodSignature(), "managerDestroyed(QObject*)");
    EXPECT_EQ(method.access(), QMetaMethod::Protected);
    EXPECT_EQ(method.methodType(), QMetaMethod::Slot);
    EXPECT_EQ(method.parameterNames(), QList<QByteArray>({"manager"}));

    SpinBoxFactory factory;
    // moc does not support Q_OBJECT in class templates, so the chain goes from the concrete
    // factory straight to the base.
    EXPECT_EQ(factory.metaObject()->superClass(), &base) << "the template has no meta-object of its own";
    EXPECT_EQ(factory.qt_metacast("QtAbstractEditorFactoryBase"), &factory);
    EXPECT_EQ(factory.qt_metacast("SpinBoxFactory"), &factory);
    // qt_metacast() compares class names along the meta-object chain, and the template contributes
    // no name to it.
    EXPECT_EQ(factory.qt_metacast("QtAbstractEditorFactory<QtIntPropertyManager>"), nullptr);
    EXPECT_EQ(factory.qt_metacast(nullptr), nullptr);
}
