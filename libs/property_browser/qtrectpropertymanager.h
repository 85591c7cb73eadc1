#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QRect>

#include <memory>

class QtIntPropertyManager;
class QtRectPropertyManagerPrivate;

// Rectangles edited through their X, Y, Width and Height components, optionally kept inside a
// constraint rectangle.
class QtRectPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtRectPropertyManager(QObject* parent = nullptr);
    ~QtRectPropertyManager() override;

    // The manager of the component sub-properties.
    QtIntPropertyManager* intSubManager() const;

    // Each reads a null rectangle for a property the manager does not hold.
    QRect value(const QtProperty* property) const;
    QRect constraint(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QRect& val);
    void constraintChanged(QtProperty* property, const QRect& constraint);

public Q_SLOTS:
    // A value is clipped to the constraint; one outside it is refused.
    void setValue(QtProperty* property, const QRect& val);
    // A null rectangle is no constraint; the value keeps its size (as far as it fits) and moves
    // inside.
    void setConstraint(QtProperty* property, const QRect& constraint);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty* property, int value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtRectPropertyManagerPrivate> d_;
};
