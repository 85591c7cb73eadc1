#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QFont>

#include <memory>

class QtBoolPropertyManager;
class QtEnumPropertyManager;
class QtIntPropertyManager;
class QtFontPropertyManagerPrivate;

// Fonts edited through Family, Point Size and five style switches. The family list is read
// from the font database when first needed and again after the database changes.
class QtFontPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtFontPropertyManager(QObject* parent = nullptr);
    ~QtFontPropertyManager() override;

    // The managers of the Point Size, the Family and the switch sub-properties.
    QtIntPropertyManager* intSubManager() const;
    QtEnumPropertyManager* enumSubManager() const;
    QtBoolPropertyManager* boolSubManager() const;

    // The default font for a property the manager does not hold.
    QFont value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QFont& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QFont& val);

protected:
    // "[family, point size]" beside a sample of the font.
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty* property, int value);
    void slotEnumChanged(QtProperty* property, int value);
    void slotBoolChanged(QtProperty* property, bool value);
    void slotPropertyDestroyed(QtProperty* property);
    // Folds every notification of one event-loop turn into one refresh of the family list.
    void slotFontDatabaseChanged();
    void slotFontDatabaseDelayedChange();

private:
    std::unique_ptr<QtFontPropertyManagerPrivate> d_;
};
