/*
 * Declares a manager that overrides the value query and the two per-property hooks, adding no
 * state, signals or slots of its own.
 */
#pragma once

#include "property_browser/qtabstractpropertymanager.h"

// Value-less properties that only group their sub-properties.
class QtGroupPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtGroupPropertyManager(QObject* parent = nullptr);

protected:
    bool hasValue(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;
};
