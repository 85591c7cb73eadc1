#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <memory>

class QtIntPropertyManagerPrivate;

// Integers with a minimum, a maximum and a single step; values are bounded into the range.
class QtIntPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtIntPropertyManager(QObject* parent = nullptr);
    ~QtIntPropertyManager() override;

    // Each reads 0 for a property the manager does not hold.
    int value(const QtProperty* property) const;
    int minimum(const QtProperty* property) const;
    int maximum(const QtProperty* property) const;
    int singleStep(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void rangeChanged(QtProperty* property, int minVal, int maxVal);
    void singleStepChanged(QtProperty* property, int step);

public Q_SLOTS:
    void setValue(QtProperty* property, int val);
    void setMinimum(QtProperty* property, int minVal);
    void setMaximum(QtProperty* property, int maxVal);
    // The borders are taken in either order.
    void setRange(QtProperty* property, int minVal, int maxVal);
    // A negative step becomes 0.
    void setSingleStep(QtProperty* property, int step);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtIntPropertyManagerPrivate> d_;
};
