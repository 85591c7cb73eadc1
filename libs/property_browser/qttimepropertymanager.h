#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QTime>

#include <memory>

class QtTimePropertyManagerPrivate;

// Times of day; a new property reads the current time.
class QtTimePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtTimePropertyManager(QObject* parent = nullptr);
    ~QtTimePropertyManager() override;

    // A null time for a property the manager does not hold.
    QTime value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QTime& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QTime& val);

protected:
    // The value in the default locale's format of the manager's construction; empty for a
    // property the manager does not hold.
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtTimePropertyManagerPrivate> d_;
};
