#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QPoint>

#include <memory>

class QtIntPropertyManager;
class QtPointPropertyManagerPrivate;

// Points edited through their X and Y components.
class QtPointPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtPointPropertyManager(QObject* parent = nullptr);
    ~QtPointPropertyManager() override;

    // The manager of the component sub-properties.
    QtIntPropertyManager* intSubManager() const;

    // (0, 0) for a property the manager does not hold.
    QPoint value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QPoint& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QPoint& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty* property, int value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtPointPropertyManagerPrivate> d_;
};
