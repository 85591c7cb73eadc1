#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <memory>

class QtDoublePropertyManagerPrivate;

// Doubles with a minimum, a maximum, a single step and a number of decimals for display; values
// are bounded into the range and compared exactly.
class QtDoublePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtDoublePropertyManager(QObject* parent = nullptr);
    ~QtDoublePropertyManager() override;

    // Each reads 0 for a property the manager does not hold.
    double value(const QtProperty* property) const;
    double minimum(const QtProperty* property) const;
    double maximum(const QtProperty* property) const;
    double singleStep(const QtProperty* property) const;
    int decimals(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, double val);
    void rangeChanged(QtProperty* property, double minVal, double maxVal);
    void singleStepChanged(QtProperty* property, double step);
    void decimalsChanged(QtProperty* property, int prec);

public Q_SLOTS:
    // A value that is not a number stores the minimum.
    void setValue(QtProperty* property, double val);
    // Borders and steps that are not numbers are ignored.
    void setMinimum(QtProperty* property, double minVal);
    void setMaximum(QtProperty* property, double maxVal);
    void setRange(QtProperty* property, double minVal, double maxVal);
    // A negative step becomes 0.
    void setSingleStep(QtProperty* property, double step);
    // Kept within 0 to 13; shown from the next value change on.
    void setDecimals(QtProperty* property, int prec);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtDoublePropertyManagerPrivate> d_;
};
