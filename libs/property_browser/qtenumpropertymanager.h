#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QIcon>
#include <QMap>
#include <QStringList>

#include <memory>

class QtEnumPropertyManagerPrivate;

// An index into a list of names, with optional icons per index. The index is -1 exactly while
// the list is empty.
class QtEnumPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtEnumPropertyManager(QObject* parent = nullptr);
    ~QtEnumPropertyManager() override;

    // -1 for a property the manager does not hold.
    int value(const QtProperty* property) const;
    // Empty for a property the manager does not hold.
    QStringList enumNames(const QtProperty* property) const;
    QMap<int, QIcon> enumIcons(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void enumNamesChanged(QtProperty* property, const QStringList& names);
    void enumIconsChanged(QtProperty* property, const QMap<int, QIcon>& icons);

public Q_SLOTS:
    // An index outside the names is refused; a negative one with no names is -1.
    void setValue(QtProperty* property, int val);
    // A new list resets the index to 0 (-1 when empty) and announces it, even when it was 0.
    void setEnumNames(QtProperty* property, const QStringList& names);
    // Stored and announced every time, also when unchanged.
    void setEnumIcons(QtProperty* property, const QMap<int, QIcon>& icons);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtEnumPropertyManagerPrivate> d_;
};
