#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QDate>

#include <memory>

class QtDatePropertyManagerPrivate;

// Dates within a range, from 14 September 1752 to 31 December 9999 unless set; values are
// bounded into the range. A new property reads the current date.
class QtDatePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtDatePropertyManager(QObject* parent = nullptr);
    ~QtDatePropertyManager() override;

    // Each reads a null date for a property the manager does not hold.
    QDate value(const QtProperty* property) const;
    QDate minimum(const QtProperty* property) const;
    QDate maximum(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QDate& val);
    void rangeChanged(QtProperty* property, const QDate& minVal, const QDate& maxVal);

public Q_SLOTS:
    void setValue(QtProperty* property, const QDate& val);
    void setMinimum(QtProperty* property, const QDate& minVal);
    void setMaximum(QtProperty* property, const QDate& maxVal);
    // The borders are taken in either order.
    void setRange(QtProperty* property, const QDate& minVal, const QDate& maxVal);

protected:
    // The value in the default locale's format of the manager's construction; empty for a
    // property the manager does not hold.
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtDatePropertyManagerPrivate> d_;
};
