#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QRectF>

#include <memory>

class QtDoublePropertyManager;
class QtRectFPropertyManagerPrivate;

// Floating-point rectangles edited through their X, Y, Width and Height components, optionally
// kept inside a constraint rectangle and shown with a number of decimals.
class QtRectFPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtRectFPropertyManager(QObject* parent = nullptr);
    ~QtRectFPropertyManager() override;

    // The manager of the component sub-properties.
    QtDoublePropertyManager* doubleSubManager() const;

    // Each reads a null rectangle for a property the manager does not hold.
    QRectF value(const QtProperty* property) const;
    QRectF constraint(const QtProperty* property) const;
    // 0 for a property the manager does not hold.
    int decimals(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QRectF& val);
    void constraintChanged(QtProperty* property, const QRectF& constraint);
    void decimalsChanged(QtProperty* property, int prec);

public Q_SLOTS:
    // A value is clipped to the constraint; one outside it is refused.
    void setValue(QtProperty* property, const QRectF& val);
    // A null rectangle is no constraint; the value keeps its size (as far as it fits) and moves
    // inside.
    void setConstraint(QtProperty* property, const QRectF& constraint);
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
    std::unique_ptr<QtRectFPropertyManagerPrivate> d_;
};
