#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QSizePolicy>

#include <memory>

class QtEnumPropertyManager;
class QtIntPropertyManager;
class QtSizePolicyPropertyManagerPrivate;

// Size policies edited through their two policies (choices) and two stretch factors (0 to 255).
class QtSizePolicyPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtSizePolicyPropertyManager(QObject* parent = nullptr);
    ~QtSizePolicyPropertyManager() override;

    // The managers of the stretch and of the policy sub-properties.
    QtIntPropertyManager* intSubManager() const;
    QtEnumPropertyManager* enumSubManager() const;

    // A default size policy for a property the manager does not hold.
    QSizePolicy value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QSizePolicy& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QSizePolicy& val);

protected:
    // "[horizontal policy, vertical policy, horizontal stretch, vertical stretch]".
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty* property, int value);
    void slotEnumChanged(QtProperty* property, int value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtSizePolicyPropertyManagerPrivate> d_;
};
