#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

Q_MOC_INCLUDE("property_browser/qtproperty.h")

class QIcon;
class QtProperty;
class QtAbstractPropertyManagerPrivate;

// Base of every value manager. It creates and owns its properties (deleting the manager deletes
// them) and is their voice: every structural change, every change of a name, text, flag, value
// or attribute and every destruction is announced through its four signals.
class QtAbstractPropertyManager : public QObject {
    Q_OBJECT

public:
    explicit QtAbstractPropertyManager(QObject* parent = nullptr);
    // Deletes the properties still held.
    ~QtAbstractPropertyManager() override;

    QSet<QtProperty*> properties() const;
    // Deletes every property of the manager; each announces its removal and destruction.
    void clear();

    // Creates, names, registers and initialises a property without parent; a non-empty name is
    // announced with propertyChanged before the property is initialised. Null only when
    // createProperty gives null.
    QtProperty* addProperty(const QString& name = QString());

Q_SIGNALS:
    // property became a sub-property of parent, directly behind after (null: first).
    void propertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    // The name, a text, a flag, the value or an attribute of property changed.
    void propertyChanged(QtProperty* property);
    // property is about to stop being a sub-property of parent; the link still exists.
    void propertyRemoved(QtProperty* property, QtProperty* parent);
    // property is being destroyed; its value is still readable.
    void propertyDestroyed(QtProperty* property);

protected:
    // Whether the property shows a value; true here.
    virtual bool hasValue(const QtProperty* property) const;
    // The icon beside the value; empty here.
    virtual QIcon valueIcon(const QtProperty* property) const;
    // The value as shown; empty here.
    virtual QString valueText(const QtProperty* property) const;
    // Sets up the manager's record for a new property.
    virtual void initializeProperty(QtProperty* property) = 0;
    // Drops the manager's record of a property; nothing here.
    virtual void uninitializeProperty(QtProperty* property);
    // A new property bound to this manager; a plain QtProperty here.
    virtual QtProperty* createProperty();

private:
    friend class QtProperty;

    // The manager's part of a property's destruction: announce, uninitialise, forget; nothing
    // for a property the manager no longer holds.
    void forgetProperty(QtProperty* property);

    std::unique_ptr<QtAbstractPropertyManagerPrivate> d_;
};
