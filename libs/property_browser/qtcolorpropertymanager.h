#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QColor>

#include <memory>

class QtIntPropertyManager;
class QtColorPropertyManagerPrivate;

// Colours edited through their Red, Green, Blue and Alpha channels (0 to 255).
class QtColorPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtColorPropertyManager(QObject* parent = nullptr);
    ~QtColorPropertyManager() override;

    // The manager of the channel sub-properties.
    QtIntPropertyManager* intSubManager() const;

    // An invalid colour for a property the manager does not hold.
    QColor value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QColor& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QColor& val);

protected:
    // "[red, green, blue] (alpha)" beside a swatch of the colour.
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty* property, int value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtColorPropertyManagerPrivate> d_;
};
