#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <memory>

class QtBoolPropertyManagerPrivate;

// Flags, shown as a check-box icon and the translated "True" or "False". Construct it only once
// the application object exists: it paints its icons with the application's style.
class QtBoolPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtBoolPropertyManager(QObject* parent = nullptr);
    ~QtBoolPropertyManager() override;

    // False for a property the manager does not hold.
    bool value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, bool val);

public Q_SLOTS:
    void setValue(QtProperty* property, bool val);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtBoolPropertyManagerPrivate> d_;
};
