/*
 * Keeps a tree of items that mirrors a tree of properties, and finds the factory that makes a
 * property's editor. insertProperty and the managers' insert signals lead to createItemsFor, which
 * makes an item for each place where the property shows, and to registerPropertyTree, which
 * connects a manager on its first property. Removal runs through unregisterPropertyTree and
 * removeItemsOf. The view follows through itemInserted, itemRemoved and itemChanged. The choice of
 * factory lies outside the browser, in a process-wide registry that addFactory and
 * unsetFactoryForManager write and createEditor reads.
 */
#include "property_browser/qtabstractpropertybrowser.h"

#include "property_browser/qtabstracteditorfactorybase.h"
#include "property_browser/qtabstractpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtproperty.h"

#include <QGlobalStatic>
#include <QMap>
#include <QSet>

namespace {

using FactoryByManager = QMap<QtAbstractPropertyManager*, QtAbstractEditorFactoryBase*>;
using BrowsersByFactory = QMap<QtAbstractEditorFactoryBase*, QList<QtAbstractPropertyBrowser*>>;

// The process-wide pairing of browsers, managers and factories. It never keeps a destroyed
// object: a browser unsets its pairs in its destructor, and the destruction of a manager or a
// factory purges its entries, so that a new object at the same address starts clean.
struct FactoryRegistry {
    // Answers which factory a browser uses for a manager: one at most, since the manager is the
    // key. It holds the same pairings as the map below, so a change to one must be made in both.
    QMap<QtAbstractPropertyBrowser*, FactoryByManager> factoryByBrowserAndManager;
    // Answers which browsers still share a manager and factory pair. The last browser to leave a
    // pair ends the factory's service.
    QMap<QtAbstractPropertyManager*, BrowsersByFactory> browsersByManagerAndFactory;
    // Managers and factories whose destruction is watched.
    QSet<QObject*> watched;

    void watchManager(QtAbstractPropertyManager* manager);
    void watchFactory(QtAbstractEditorFactoryBase* factory);
    void purgeManager(QtAbstractPropertyManager* manager);
    void purgeFactory(QtAbstractEditorFactoryBase* factory);
};

Q_GLOBAL_STATIC(FactoryRegistry, factoryRegistry)

// Runs purge for the object when it is destroyed, once per object; the registry may be gone by
// then at program exit.
template <class Object>
void watchDestruction(FactoryRegistry& registry, Object* object, void (FactoryRegistry::*purge)(Object*))
{
    // A pair can be set and unset many times while its objects live; a second connection would run
    // the purge twice.
    if (registry.watched.contains(object)) {
        return;
    }
    registry.watched.insert(object);
    // The pointer serves only as a key here: when destroyed is emitted, the derived part of the
    // object is already gone, so purge must not call into it.
    QObject::connect(object, &QObject::destroyed, [object, purge] {
        if (FactoryRegistry* current = factoryRegistry()) {
            // Taken off the set so that a new object at the same address gets a connection of its
            // own.
            current->watched.remove(object);
            (current->*purge)(object);
        }
    });
}

void FactoryRegistry::watchManager(QtAbstractPropertyManager* manager)
{
    watchDestruction(*this, manager, &FactoryRegistry::purgeManager);
}

void FactoryRegistry::watchFactory(QtAbstractEditorFactoryBase* factory)
{
    watchDestruction(*this, factory, &FactoryRegistry::purgeFactory);
}

void FactoryRegistry::purgeManager(QtAbstractPropertyManager* manager)
{
    // The factory is not told from here: QtAbstractEditorFactory watches its managers itself and
    // drops them in managerDestroyed.
    browsersByManagerAndFactory.remove(manager);
    for (auto it = factoryByBrowserAndManager.begin(); it != factoryByBrowserAndManager.end();) {
        it->remove(manager);
        // A browser left without pairs loses its entry. erase returns the following entry, so the
        // iterator advances exactly once either way.
        it = it->isEmpty() ? factoryByBrowserAndManager.erase(it) : std::next(it);
    }
}

void FactoryRegistry::purgeFactory(QtAbstractEditorFactoryBase* factory)
{
    for (auto it = browsersByManagerAndFactory.begin(); it != browsersByManagerAndFactory.end();) {
        it->remove(factory);
        it = it->isEmpty() ? browsersByManagerAndFactory.erase(it) : std::next(it);
    }
    for (auto it = factoryByBrowserAndManager.begin(); it != factoryByBrowserAndManager.end();) {
        // One factory may serve several managers of the same browser, so the entries are matched
        // by value and more than one may go.
        it->removeIf([factory](const FactoryByManager::iterator& entry) { return entry.value() == factory; });
        it = it->isEmpty() ? factoryByBrowserAndManager.erase(it) : std::next(it);
    }
}

// Whether the item stands where parentProperty is shown: under an item of it, or at the top
// level for a null parentProperty.
bool isUnder(const QtBrowserItem* item, const QtProperty* parentProperty)
{
    const QtBrowserItem* parentItem = item->parent();
    return parentProperty ? parentItem && parentItem->property() == parentProperty : !parentItem;
}

} // namespace

// The tables behind one browser. Parents are counted per property, items per visible place, and
// the two can differ: if P is a sub-property of G, and G is shown both at the top level and under
// H, then P has the single parent G but two items, one under each item of G.
class QtAbstractPropertyBrowserPrivate {
public:
    explicit QtAbstractPropertyBrowserPrivate(QtAbstractPropertyBrowser* browser)
        : q(browser)
    {
    }

    void registerPropertyTree(QtProperty* property, QtProperty* parent);
    void unregisterPropertyTree(QtProperty* property, QtProperty* parent);
    void connectManager(QtAbstractPropertyManager* manager);
    void disconnectManager(QtAbstractPropertyManager* manager);
    void createItemsFor(QtProperty* property, QtProperty* parentProperty, QtProperty* afterProperty);
    QtBrowserItem* createItemTree(QtProperty* property, QtBrowserItem* parentItem, QtBrowserItem* afterItem);
    void removeItemsOf(QtProperty* property, QtProperty* parentProperty);
    void removeItemTree(QtBrowserItem* item);
    // Deletes the item and everything below it without reports or table updates.
    static void deleteItemTree(QtBrowserItem* item);

    QtAbstractPropertyBrowser* const q;
    // In display order and without duplicates; insertProperty refuses a property that is already
    // here.
    QList<QtProperty*> topLevelProperties;
    // Every property of a manager registered here; a manager is a key exactly while connected.
    QMap<QtAbstractPropertyManager*, QList<QtProperty*>> propertiesPerManager;
    // The parents under which a registered property is shown; null stands for the top level.
    QMap<QtProperty*, QList<QtProperty*>> parentsPerProperty;
    QMap<QtProperty*, QtBrowserItem*> topLevelItemPerProperty;
    QList<QtBrowserItem*> topLevelItems;
    // The items of a property at all levels, in creation order. A property without items has no
    // entry, which createItemsFor relies on to stop early.
    QMap<QtProperty*, QList<QtBrowserItem*>> itemsPerProperty;
    // Not owned separately from the tree; removeItemTree resets it before the item is deleted.
    QtBrowserItem* currentItem = nullptr;
};

// Records that the property is shown under the parent and, on its first registration, descends
// into its sub-properties. The recursion ends only if no property is its own descendant.
void QtAbstractPropertyBrowserPrivate::registerPropertyTree(QtProperty* property, QtProperty* parent)
{
    const auto registered = parentsPerProperty.find(property);
    if (registered != parentsPerProperty.end()) {
        // The sub-properties were registered along with the first parent and hang on this
        // property, not on its places, so a further parent is all there is to note.
        registered->append(parent);
        return;
    }
    QtAbstractPropertyManager* manager = property->propertyManager();
    // Connecting only for the first property of a manager keeps each signal from arriving more
    // than once.
    if (!propertiesPerManager.contains(manager)) {
        connectManager(manager);
    }
    propertiesPerManager[manager].append(property);
    parentsPerProperty[property].append(parent);

    const QList<QtProperty*> subProperties = property->subProperties();
    for (QtProperty* subProperty : subProperties) {
        registerPropertyTree(subProperty, property);
    }
}

// Takes back one parent of the property; the registration itself ends with the last parent. It
// reads the manager and the sub-properties from the property, which must therefore still be able
// to answer.
void QtAbstractPropertyBrowserPrivate::unregisterPropertyTree(QtProperty* property, QtProperty* parent)
{
    const auto registered = parentsPerProperty.find(property);
    if (registered == parentsPerProperty.end()) {
        return;
    }
    registered->removeAll(parent);
    // Still shown elsewhere: with parents G and null, removing G leaves null, and the
    // sub-properties stay registered too.
    if (!registered->isEmpty()) {
        return;
    }
    parentsPerProperty.erase(registered);

    QtAbstractPropertyManager* manager = property->propertyManager();
    const auto managerEntry = propertiesPerManager.find(manager);
    if (managerEntry != propertiesPerManager.end()) {
        managerEntry->removeAll(property);
        if (managerEntry->isEmpty()) {
            // The entry goes together with the connection, so that a later registerPropertyTree
            // finds no key and connects again.
            propertiesPerManager.erase(managerEntry);
            disconnectManager(manager);
        }
    }

    const QList<QtProperty*> subProperties = property->subProperties();
    // Sub-properties may belong to other managers, so each one goes through its own manager's
    // entry. One that has another parent as well stays registered under that.
    for (QtProperty* subProperty : subProperties) {
        unregisterPropertyTree(subProperty, property);
    }
}

// Must run once per manager until disconnectManager, as Qt would deliver a doubled connection
// twice. The slots act on properties that this browser shows, because a manager also reports on
// others.
void QtAbstractPropertyBrowserPrivate::connectManager(QtAbstractPropertyManager* manager)
{
    QObject::connect(manager, SIGNAL(propertyInserted(QtProperty *, QtProperty *, QtProperty *)), q,
                     SLOT(slotPropertyInserted(QtProperty *, QtProperty *, QtProperty *)));
    QObject::connect(manager, SIGNAL(propertyRemoved(QtProperty *, QtProperty *)), q,
                     SLOT(slotPropertyRemoved(QtProperty*,QtProperty*)));
    QObject::connect(manager, SIGNAL(propertyDestroyed(QtProperty*)), q, SLOT(slotPropertyDestroyed(QtProperty*)));
    QObject::connect(manager, SIGNAL(propertyChanged(QtProperty*)), q, SLOT(slotPropertyDataChanged(QtProperty*)));
}

// Names the same four signal and slot pairs as connectManager; a pair added there has to be added
// here, or it outlives the registration.
void QtAbstractPropertyBrowserPrivate::disconnectManager(QtAbstractPropertyManager* manager)
{
    QObject::disconnect(manager, SIGNAL(propertyInserted(QtProperty *, QtProperty *, QtProperty *)), q,
                        SLOT(slotPropertyInserted(QtProperty *, QtProperty *, QtProperty *)));
    QObject::disconnect(manager, SIGNAL(propertyRemoved(QtProperty *, QtProperty *)), q,
                        SLOT(slotPropertyRemoved(QtProperty*,QtProperty*)));
    QObject::disconnect(manager, SIGNAL(propertyDestroyed(QtProperty*)), q, SLOT(slotPropertyDestroyed(QtProperty*)));
    QObject::disconnect(manager, SIGNAL(propertyChanged(QtProperty*)), q, SLOT(slotPropertyDataChanged(QtProperty*)));
}

// Works out every place where the property must appear, then builds an item tree at each. If
// parentProperty has two items, the property gets two new ones. When the property to follow or the
// parent has no items, nothing is created.
void QtAbstractPropertyBrowserPrivate::createItemsFor(QtProperty* property, QtProperty* parentProperty,
                                                      QtProperty* afterProperty)
{
    // Parent item -> item to follow: one new item under every item of the parent.
    QMap<QtBrowserItem*, QtBrowserItem*> places;
    if (afterProperty) {
        const auto afterItems = itemsPerProperty.constFind(afterProperty);
        if (afterItems == itemsPerProperty.cend()) {
            return;
        }
        for (QtBrowserItem* afterItem : *afterItems) {
            // afterProperty may also be shown elsewhere, for example at the top level while the
            // insertion is under a group; those items are passed over.
            if (isUnder(afterItem, parentProperty)) {
                places[afterItem->parent()] = afterItem;
            }
        }
    } else if (parentProperty) {
        const auto parentItems = itemsPerProperty.constFind(parentProperty);
        if (parentItems == itemsPerProperty.cend()) {
            return;
        }
        for (QtBrowserItem* parentItem : *parentItems) {
            // No predecessor: the new item becomes the first child.
            places[parentItem] = nullptr;
        }
    } else {
        // The null key stands for the top level, where the new item goes first.
        places[nullptr] = nullptr;
    }

    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        createItemTree(property, it.key(), it.value());
    }
}

// Creates the item, enters it in the tables, reports it, and only then does the same for the
// sub-properties, so the view knows a parent before it hears of the children.
QtBrowserItem* QtAbstractPropertyBrowserPrivate::createItemTree(QtProperty* property, QtBrowserItem* parentItem,
                                                               QtBrowserItem* afterItem)
{
    auto* item = new QtBrowserItem(q, property, parentItem);
    QList<QtBrowserItem*>& siblings = parentItem ? parentItem->children() : topLevelItems;
    if (!parentItem) {
        topLevelItemPerProperty[property] = item;
    }
    const qsizetype afterIndex = afterItem ? siblings.indexOf(afterItem) : -1;
    // With siblings A and B and afterItem A, the index is 0 and the item lands at 1, giving A,
    // new, B. Without a predecessor, or with one that is not a sibling, the index is -1 and the
    // item lands at 0.
    siblings.insert(afterIndex + 1, item);
    itemsPerProperty[property].append(item);

    // Reports null when the item went to the front, so that the view puts it in the same position
    // as the table.
    q->itemInserted(item, afterIndex < 0 ? nullptr : afterItem);

    QtBrowserItem* previous = nullptr;
    const QList<QtProperty*> subProperties = property->subProperties();
    for (QtProperty* subProperty : subProperties) {
        // Each new child is the predecessor of the next, which keeps the order of the
        // sub-properties.
        previous = createItemTree(subProperty, item, previous);
    }
    return item;
}

void QtAbstractPropertyBrowserPrivate::removeItemsOf(QtProperty* property, QtProperty* parentProperty)
{
    // Collected before the first removal, since removeItemTree deletes items and edits the tables.
    // Items of the property under other parents remain.
    QList<QtBrowserItem*> doomed;
    const QList<QtBrowserItem*> items = itemsPerProperty.value(property);
    for (QtBrowserItem* item : items) {
        if (isUnder(item, parentProperty)) {
            doomed.append(item);
        }
    }
    for (QtBrowserItem* item : std::as_const(doomed)) {
        removeItemTree(item);
    }
}

// Removes bottom up, the last child first, so the view never has to drop an item that still has
// children.
void QtAbstractPropertyBrowserPrivate::removeItemTree(QtBrowserItem* item)
{
    // A copy, because each recursive call takes its item out of the parent's own list.
    const QList<QtBrowserItem*> children = item->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        removeItemTree(*it);
    }

    // Reported while the item is alive and still in the tables, so the view can look up what
    // belongs to it.
    q->itemRemoved(item);
    // The base keeps no pointer to a deleted item, whether or not the view cleared it.
    if (currentItem == item) {
        q->setCurrentItem(nullptr);
    }

    // Used only as a key from here on; the property itself is not read.
    QtProperty* property = item->property();
    if (QtBrowserItem* parentItem = item->parent()) {
        parentItem->children().removeAll(item);
    } else {
        // A property stands at the top level once at most, so this cannot drop the entry of
        // another item.
        topLevelItemPerProperty.remove(property);
        topLevelItems.removeAll(item);
    }
    const auto items = itemsPerProperty.find(property);
    if (items != itemsPerProperty.end()) {
        items->removeAll(item);
        if (items->isEmpty()) {
            itemsPerProperty.erase(items);
        }
    }
    delete item;
}

void QtAbstractPropertyBrowserPrivate::deleteItemTree(QtBrowserItem* item)
{
    const QList<QtBrowserItem*> children = item->children();
    for (QtBrowserItem* child : children) {
        deleteItemTree(child);
    }
    delete item;
}

QtAbstractPropertyBrowser::QtAbstractPropertyBrowser(QWidget* parent)
    : QWidget(parent)
    , d_(std::make_unique<QtAbstractPropertyBrowserPrivate>(this))
{
}

// Gives up the factory pairs, then the connections, then the items. Pairs that no other browser
// uses end with a breakConnection to the factory.
QtAbstractPropertyBrowser::~QtAbstractPropertyBrowser()
{
    if (FactoryRegistry* registry = factoryRegistry()) {
        // A copy of the keys, as unsetFactoryForManager erases from the map while the loop runs.
        const QList<QtAbstractPropertyManager*> managers = registry->factoryByBrowserAndManager.value(this).keys();
        for (QtAbstractPropertyManager* manager : managers) {
            unsetFactoryForManager(manager);
        }
    }

    // The view is gone already: no reports. No manager may reach this browser any more.
    const QList<QtAbstractPropertyManager*> managers = d_->propertiesPerManager.keys();
    // QObject would drop the connections only in its own destructor, after d_ is gone, and the
    // slots read d_.
    for (QtAbstractPropertyManager* manager : managers) {
        d_->disconnectManager(manager);
    }
    for (QtBrowserItem* item : std::as_const(d_->topLevelItems)) {
        QtAbstractPropertyBrowserPrivate::deleteItemTree(item);
    }
}

QList<QtProperty*> QtAbstractPropertyBrowser::properties() const
{
    return d_->topLevelProperties;
}

QList<QtBrowserItem*> QtAbstractPropertyBrowser::items(QtProperty* property) const
{
    return d_->itemsPerProperty.value(property);
}

QtBrowserItem* QtAbstractPropertyBrowser::topLevelItem(QtProperty* property) const
{
    return d_->topLevelItemPerProperty.value(property);
}

QList<QtBrowserItem*> QtAbstractPropertyBrowser::topLevelItems() const
{
    return d_->topLevelItems;
}

void QtAbstractPropertyBrowser::clear()
{
    // A copy, since removeProperty shortens the list; it is walked from the last property to the
    // first.
    const QList<QtProperty*> properties = d_->topLevelProperties;
    for (auto it = properties.crbegin(); it != properties.crend(); ++it) {
        removeProperty(*it);
    }
}

QtBrowserItem* QtAbstractPropertyBrowser::addProperty(QtProperty* property)
{
    // Appending is inserting after the last property; in an empty browser null means the front.
    QtProperty* after = d_->topLevelProperties.isEmpty() ? nullptr : d_->topLevelProperties.last();
    return insertProperty(property, after);
}

// Shows the property at the top level and returns its new item, or null for a null property or one
// that is already at the top level.
QtBrowserItem* QtAbstractPropertyBrowser::insertProperty(QtProperty* property, QtProperty* afterProperty)
{
    if (!property || d_->topLevelProperties.contains(property)) {
        return nullptr;
    }
    // An afterProperty that is not at the top level counts as none, and the property goes first.
    // With A and B present, inserting C after A gives index 0, so C is placed at 1, between them.
    const qsizetype afterIndex = afterProperty ? d_->topLevelProperties.indexOf(afterProperty) : -1;
    QtProperty* properAfter = afterIndex < 0 ? nullptr : afterProperty;

    d_->createItemsFor(property, nullptr, properAfter);
    d_->registerPropertyTree(property, nullptr);
    d_->topLevelProperties.insert(afterIndex + 1, property);
    return d_->topLevelItemPerProperty.value(property);
}

void QtAbstractPropertyBrowser::removeProperty(QtProperty* property)
{
    // Taken off the list first, so a nested call for the same property finds nothing to do.
    if (!property || !d_->topLevelProperties.removeOne(property)) {
        return;
    }
    // The registration goes before the items: when the view hears itemRemoved, the property no
    // longer counts as shown at the top level.
    d_->unregisterPropertyTree(property, nullptr);
    d_->removeItemsOf(property, nullptr);
}

// Adds the new sub-property under every item of the parent; a null after puts it first.
void QtAbstractPropertyBrowser::slotPropertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after)
{
    // The manager reports on all its properties, including parents that this browser does not
    // show.
    if (!d_->parentsPerProperty.contains(parent)) {
        return;
    }
    d_->createItemsFor(property, parent, after);
    d_->registerPropertyTree(property, parent);
}

void QtAbstractPropertyBrowser::slotPropertyRemoved(QtProperty* property, QtProperty* parent)
{
    if (!d_->parentsPerProperty.contains(parent)) {
        return;
    }
    d_->unregisterPropertyTree(property, parent);
    d_->removeItemsOf(property, parent);
}

void QtAbstractPropertyBrowser::slotPropertyDestroyed(QtProperty* property)
{
    // Clears the top-level place only; a place under a parent ends through slotPropertyRemoved or
    // with the parent's own items.
    if (d_->topLevelProperties.contains(property)) {
        removeProperty(property);
    }
}

void QtAbstractPropertyBrowser::slotPropertyDataChanged(QtProperty* property)
{
    if (!d_->parentsPerProperty.contains(property)) {
        return;
    }
    // A copy of the list, so the loop does not depend on the table while the view reacts.
    const QList<QtBrowserItem*> items = d_->itemsPerProperty.value(property);
    for (QtBrowserItem* item : items) {
        itemChanged(item);
    }
}

// Makes the factory this browser's choice for the manager. The result is true only when no browser
// held the pair before: with two browsers adding the same pair, the first gets true and the second
// false. False also comes back for null arguments and for a pair that this browser already has.
bool QtAbstractPropertyBrowser::addFactory(QtAbstractPropertyManager* manager, QtAbstractEditorFactoryBase* factory)
{
    FactoryRegistry* registry = factoryRegistry();
    if (!registry || !manager || !factory) {
        return false;
    }

    bool startServing = true;
    const auto managerEntry = registry->browsersByManagerAndFactory.constFind(manager);
    if (managerEntry != registry->browsersByManagerAndFactory.cend()) {
        const auto pairEntry = managerEntry->constFind(factory);
        if (pairEntry != managerEntry->cend()) {
            if (pairEntry->contains(this)) {
                // Returns before the unset below, so adding the same pair again does not interrupt
                // the service.
                return false;
            }
            startServing = false;
        }
    }

    // Another factory is in place for this manager; it is let go first, because the map has room
    // for one and the old pair must also leave the reverse map.
    if (registry->factoryByBrowserAndManager.value(this).contains(manager)) {
        unsetFactoryForManager(manager);
    }

    registry->watchManager(manager);
    registry->watchFactory(factory);
    registry->browsersByManagerAndFactory[manager][factory].append(this);
    registry->factoryByBrowserAndManager[this][manager] = factory;
    return startServing;
}

// Removes the pair from both maps and tells the factory to stop serving the manager once no
// browser uses the pair. Does nothing if this browser has no factory for the manager.
void QtAbstractPropertyBrowser::unsetFactoryForManager(QtAbstractPropertyManager* manager)
{
    FactoryRegistry* registry = factoryRegistry();
    if (!registry) {
        return;
    }
    const auto browserEntry = registry->factoryByBrowserAndManager.find(this);
    if (browserEntry == registry->factoryByBrowserAndManager.end()) {
        return;
    }
    const auto factoryEntry = browserEntry->find(manager);
    if (factoryEntry == browserEntry->end()) {
        return;
    }
    // Read before the erase, which invalidates the iterator.
    QtAbstractEditorFactoryBase* factory = factoryEntry.value();
    browserEntry->erase(factoryEntry);
    if (browserEntry->isEmpty()) {
        registry->factoryByBrowserAndManager.erase(browserEntry);
    }

    const auto managerEntry = registry->browsersByManagerAndFactory.find(manager);
    if (managerEntry == registry->browsersByManagerAndFactory.end()) {
        return;
    }
    const auto pairEntry = managerEntry->find(factory);
    if (pairEntry == managerEntry->end()) {
        return;
    }
    pairEntry->removeAll(this);
    // Another browser still relies on the factory serving this manager, so the connection stays.
    if (!pairEntry->isEmpty()) {
        return;
    }
    managerEntry->erase(pairEntry);
    if (managerEntry->isEmpty()) {
        registry->browsersByManagerAndFactory.erase(managerEntry);
    }
    // Last: the factory may call back into anything while it lets the manager go.
    factory->breakConnection(manager);
}

// Looks up the factory by this browser and the property's manager, so two browsers can edit the
// same property with different editors. Null when no factory is set or the factory declines.
QWidget* QtAbstractPropertyBrowser::createEditor(QtProperty* property, QWidget* parent)
{
    FactoryRegistry* registry = factoryRegistry();
    if (!property || !registry) {
        return nullptr;
    }
    QtAbstractEditorFactoryBase* factory =
        registry->factoryByBrowserAndManager.value(this).value(property->propertyManager());
    if (!factory) {
        return nullptr;
    }
    QWidget* editor = factory->createEditor(property, parent);
    if (editor) {
        // Replaces whatever policy the factory chose: the editor takes focus by Tab, click and
        // wheel.
        editor->setFocusPolicy(Qt::WheelFocus);
    }
    return editor;
}

QtBrowserItem* QtAbstractPropertyBrowser::currentItem() const
{
    return d_->currentItem;
}

void QtAbstractPropertyBrowser::setCurrentItem(QtBrowserItem* item)
{
    QtBrowserItem* const previous = d_->currentItem;
    // Stored before the signal, so a slot that calls currentItem() gets the new item. Setting the
    // same item again emits nothing.
    d_->currentItem = item;
    if (previous != item) {
        Q_EMIT currentItemChanged(item);
    }
}

#include "moc_qtabstractpropertybrowser.cpp"
