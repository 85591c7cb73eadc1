#pragma once

#include <QList>
#include <QWidget>

#include <memory>

Q_MOC_INCLUDE("property_browser/qtbrowseritem.h")
Q_MOC_INCLUDE("property_browser/qtproperty.h")

class QtAbstractEditorFactoryBase;
class QtAbstractPropertyBrowserPrivate;
class QtAbstractPropertyManager;
class QtBrowserItem;
class QtProperty;
template <class PropertyManager>
class QtAbstractEditorFactory;

// Base of every property view. It keeps the top-level properties, makes one item for every
// place at which a property is shown, follows the managers' signals and reports each item it
// creates, removes or whose property changed to the view. It also binds editor factories to
// managers, per browser, in registries shared by all browsers of the process.
class QtAbstractPropertyBrowser : public QWidget {
    Q_OBJECT

public:
    explicit QtAbstractPropertyBrowser(QWidget* parent = nullptr);
    // Deletes the items without reports and unsets every factory this browser registered.
    ~QtAbstractPropertyBrowser() override;

    QList<QtProperty*> properties() const;
    // Every item that shows the property, in creation order.
    QList<QtBrowserItem*> items(QtProperty* property) const;
    // Null when the property is not a top-level property.
    QtBrowserItem* topLevelItem(QtProperty* property) const;
    QList<QtBrowserItem*> topLevelItems() const;

    // Removes the top-level properties, the last first; they stay with their managers.
    virtual void clear();

    // Makes factory make this browser's editors for the manager's properties; the factory starts
    // serving the manager when no browser used that pair before.
    template <class PropertyManager>
    void setFactoryForManager(PropertyManager* manager, QtAbstractEditorFactory<PropertyManager>* factory)
    {
        QtAbstractPropertyManager* abstractManager = manager;
        QtAbstractEditorFactoryBase* abstractFactory = factory;
        if (addFactory(abstractManager, abstractFactory)) {
            factory->addPropertyManager(manager);
        }
    }
    // The factory stops serving the manager when no browser uses it for the manager any more.
    void unsetFactoryForManager(QtAbstractPropertyManager* manager);

    QtBrowserItem* currentItem() const;
    // Emits currentItemChanged only when the item differs from the current one.
    void setCurrentItem(QtBrowserItem* item);

protected:
    // item was linked under its parent item (or at the top level) behind afterItem (null:
    // first); the items of its sub-properties follow.
    virtual void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) = 0;
    // item is about to be unlinked and deleted; its children are gone already.
    virtual void itemRemoved(QtBrowserItem* item) = 0;
    // The property of item changed: its name, a text, a flag, the value or an attribute.
    virtual void itemChanged(QtBrowserItem* item) = 0;

public:
    // An in-place editor from the factory set for the property's manager in this browser, with
    // the wheel focus policy; null when there is no factory or it makes none.
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent);

Q_SIGNALS:
    void currentItemChanged(QtBrowserItem* current);

public Q_SLOTS:
    QtBrowserItem* addProperty(QtProperty* property);
    // Shows the property at the top level behind afterProperty (first when afterProperty is null
    // or not top-level) and returns its item; null for a null or an already top-level property.
    QtBrowserItem* insertProperty(QtProperty* property, QtProperty* afterProperty);
    void removeProperty(QtProperty* property);

private Q_SLOTS:
    void slotPropertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void slotPropertyRemoved(QtProperty* property, QtProperty* parent);
    void slotPropertyDestroyed(QtProperty* property);
    void slotPropertyDataChanged(QtProperty* property);

private:
    friend class QtAbstractPropertyBrowserPrivate;

    // Records the pair for this browser; true when the factory must start serving the manager.
    bool addFactory(QtAbstractPropertyManager* manager, QtAbstractEditorFactoryBase* factory);

    std::unique_ptr<QtAbstractPropertyBrowserPrivate> d_;
};
