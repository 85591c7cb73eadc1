#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QPointF>

#include <memory>

class QtDoublePropertyManager;
class QtPointFPropertyManagerPrivate;

// Floating-point points edited through their X and Y components, shown with a number of decimals.
class QtPointFPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtPointFPropertyManager(QObject* parent = nullptr);
    ~QtPointFPropertyManager() override;

    // The manager of the component sub-properties.
    QtDoublePropertyManager* doubleSubManager() const;

    // (0, 0) for a property the manager does not hold.
    QPointF value(const QtProperty* property) const;
    // 0 for a property the manager does not hold.
    int decimals(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QPointF& val);
    void decimalsChanged(QtProperty* property, int prec);

public Q_SLOTS:
    void setValue(QtProperty* property, const QPointF& val);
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
    std::unique_ptr<QtPointFPropertyManagerPrivate> d_;
};
