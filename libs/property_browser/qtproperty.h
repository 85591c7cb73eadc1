#pragma once

#include <QList>
#include <QString>

#include <memory>

class QIcon;
class QtAbstractPropertyManager;
class QtPropertyPrivate;

// One node of a property sheet: a name, four help texts, two flags and an ordered list of
// sub-properties. It carries no value: the manager that created it owns it, keeps its value and
// announces every change of it. A property may sit under several parents, never in a cycle.
class QtProperty {
public:
    // Announces the removal from every parent and, while the manager still holds the property,
    // its destruction; the sub-properties live on without this parent.
    virtual ~QtProperty();

    QtProperty(const QtProperty&) = delete;
    QtProperty& operator=(const QtProperty&) = delete;

    QList<QtProperty*> subProperties() const;
    QtAbstractPropertyManager* propertyManager() const;

    QString propertyName() const;
    QString valueToolTip() const;
    QString descriptionToolTip() const;
    QString statusTip() const;
    QString whatsThis() const;
    bool isEnabled() const;
    bool isModified() const;

    // Answers of the manager for this property.
    bool hasValue() const;
    QIcon valueIcon() const;
    QString valueText() const;

    // Each setter stores the text or flag and has the manager emit propertyChanged, only when
    // it differs from the stored one.
    void setPropertyName(const QString& text);
    void setValueToolTip(const QString& text);
    void setDescriptionToolTip(const QString& text);
    void setStatusTip(const QString& text);
    void setWhatsThis(const QString& text);
    void setEnabled(bool enable);
    void setModified(bool modified);

    // Appends the property behind the last sub-property.
    void addSubProperty(QtProperty* property);
    // Inserts the property directly behind afterProperty (first when afterProperty is null or
    // not a sub-property) and announces it through this property's manager. Null, this property
    // itself, an ancestor of it and a present sub-property are refused silently.
    void insertSubProperty(QtProperty* property, QtProperty* afterProperty);
    // Announces the removal through this property's manager while the link still exists, then
    // unlinks. The property is not deleted; one that is not a sub-property is ignored.
    void removeSubProperty(QtProperty* property);

protected:
    // Only a manager's createProperty makes properties.
    explicit QtProperty(QtAbstractPropertyManager* manager);

    // Has the manager emit propertyChanged for this property.
    void propertyChanged();

private:
    friend class QtAbstractPropertyManager;

    std::unique_ptr<QtPropertyPrivate> d_;
};
