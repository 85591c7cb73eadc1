#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QStringList>

#include <memory>

class QtBoolPropertyManager;
class QtFlagPropertyManagerPrivate;

// Bit masks over a list of flag names, edited through one check-box sub-property per name; bit i
// belongs to name i. A new property has the value -1 and no names.
class QtFlagPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtFlagPropertyManager(QObject* parent = nullptr);
    ~QtFlagPropertyManager() override;

    // The manager of the flag sub-properties.
    QtBoolPropertyManager* boolSubManager() const;

    // 0 and an empty list for a property the manager does not hold.
    int value(const QtProperty* property) const;
    QStringList flagNames(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void flagNamesChanged(QtProperty* property, const QStringList& names);

public Q_SLOTS:
    // A mask with bits beyond the names, or a negative one, is refused.
    void setValue(QtProperty* property, int val);
    // New names replace the flag sub-properties and reset the value to 0.
    void setFlagNames(QtProperty* property, const QStringList& names);

protected:
    // The names of the set bits joined by "|".
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotBoolChanged(QtProperty* property, bool value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtFlagPropertyManagerPrivate> d_;
};
