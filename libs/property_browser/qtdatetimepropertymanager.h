#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QDateTime>

#include <memory>

class QtDateTimePropertyManagerPrivate;

// Dates with times; a new property reads the current date and time.
class QtDateTimePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtDateTimePropertyManager(QObject* parent = nullptr);
    ~QtDateTimePropertyManager() override;

    // A null date-time for a property the manager does not hold.
    QDateTime value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QDateTime& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QDateTime& val);

protected:
    // The value in the default locale's format of the manager's construction; empty for a
    // property the manager does not hold.
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtDateTimePropertyManagerPrivate> d_;
};
