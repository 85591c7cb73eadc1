#pragma once

#include "property_browser/qtabstracteditorfactorybase.h"
#include "property_browser/qtproperty.h"

#include <QSet>

// An editor factory for the properties of one manager type. It serves a set of managers:
// served managers have their signals connected to the concrete factory (connectPropertyManager)
// and their destruction watched; only their properties get editors.
template <class PropertyManager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase {
public:
    explicit QtAbstractEditorFactory(QObject* parent = nullptr)
        : QtAbstractEditorFactoryBase(parent)
    {
    }

    // Hands over to the manager-typed createEditor when the property's manager is served.
    QWidget* createEditor(QtProperty* property, QWidget* parent) override
    {
        if (!property) {
            return nullptr;
        }
        for (PropertyManager* manager : std::as_const(managers_)) {
            if (manager == property->propertyManager()) {
                return createEditor(manager, property, parent);
            }
        }
        return nullptr;
    }

    // Starts serving the manager: records it, connects it, watches its destruction. Nothing for
    // a null or an already served manager.
    void addPropertyManager(PropertyManager* manager)
    {
        if (!manager || managers_.contains(manager)) {
            return;
        }
        managers_.insert(manager);
        connectPropertyManager(manager);
        connect(manager, SIGNAL(destroyed(QObject *)), this, SLOT(managerDestroyed(QObject *)));
    }

    // Stops serving the manager: the reverse of addPropertyManager. Nothing for a manager not
    // served.
    void removePropertyManager(PropertyManager* manager)
    {
        if (!managers_.contains(manager)) {
            return;
        }
        disconnect(manager, SIGNAL(destroyed(QObject *)), this, SLOT(managerDestroyed(QObject *)));
        disconnectPropertyManager(manager);
        managers_.remove(manager);
    }

    QSet<PropertyManager*> propertyManagers() const { return managers_; }

    // The property's manager when this factory serves it, else null. The property is never
    // dereferenced: an editor that is still open may name one that died with its manager.
    PropertyManager* propertyManager(QtProperty* property) const
    {
        if (!property) {
            return nullptr;
        }
        for (PropertyManager* manager : managers_) {
            if (manager->properties().contains(property)) {
                return manager;
            }
        }
        return nullptr;
    }

    void breakConnection(QtAbstractPropertyManager* manager) override
    {
        for (PropertyManager* served : std::as_const(managers_)) {
            if (served == manager) {
                removePropertyManager(served);
                return;
            }
        }
    }

protected:
    // Makes and registers the editor for a property of a served manager.
    virtual QWidget* createEditor(PropertyManager* manager, QtProperty* property, QWidget* parent) = 0;
    // Connects the manager's value and attribute signals to the factory's slots.
    virtual void connectPropertyManager(PropertyManager* manager) = 0;
    // Undoes exactly what connectPropertyManager connected.
    virtual void disconnectPropertyManager(PropertyManager* manager) = 0;

    // The manager is being destroyed: it only leaves the set; its connections die with it.
    void managerDestroyed(QObject* manager) override
    {
        for (auto it = managers_.begin(); it != managers_.end(); ++it) {
            if (static_cast<QObject*>(*it) == manager) {
                managers_.erase(it);
                return;
            }
        }
    }

private:
    QSet<PropertyManager*> managers_;
};
