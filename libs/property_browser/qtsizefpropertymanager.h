#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QSizeF>

#include <memory>

class QtDoublePropertyManager;
class QtSizeFPropertyManagerPrivate;

// Floating-point sizes within a range, edited through their Width and Height components and
// shown with a number of decimals; each component is bounded separately.
class QtSizeFPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtSizeFPropertyManager(QObject* parent = nullptr);
    ~QtSizeFPropertyManager() override;

    // The manager of the component sub-properties.
    QtDoublePropertyManager* doubleSubManager() const;

    // Each reads an invalid size for a property the manager does not hold.
    QSizeF value(const QtProperty* property) const;
    QSizeF minimum(const QtProperty* property) const;
    QSizeF maximum(const QtProperty* property) const;
    // 0 for a property the manager does not hold.
    int decimals(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QSizeF& val);
    void rangeChanged(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal);
    void decimalsChanged(QtProperty* property, int prec);

public Q_SLOTS:
    void setValue(QtProperty* property, const QSizeF& val);
    void setMinimum(QtProperty* property, const QSizeF& minVal);
    void setMaximum(QtProperty* property, const QSizeF& maxVal);
    // The borders are put in order per component.
    void setRange(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal);
    // Kept within 0 to 13; passed on to the components.
    void setDecimals(QtProperty* property, int prec);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotDoubleChanged(QtProperty* property, double value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtSizeFPropertyManagerPrivate> d_;
};
