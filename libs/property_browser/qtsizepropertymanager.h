#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QSize>

#include <memory>

class QtIntPropertyManager;
class QtSizePropertyManagerPrivate;

// Sizes within a range, edited through their Width and Height components; each component is
// bounded separately.
class QtSizePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtSizePropertyManager(QObject* parent = nullptr);
    ~QtSizePropertyManager() override;

    // The manager of the component sub-properties.
    QtIntPropertyManager* intSubManager() const;

    // Each reads an invalid size for a property the manager does not hold.
    QSize value(const QtProperty* property) const;
    QSize minimum(const QtProperty* property) const;
    QSize maximum(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QSize& val);
    void rangeChanged(QtProperty* property, const QSize& minVal, const QSize& maxVal);

public Q_SLOTS:
    void setValue(QtProperty* property, const QSize& val);
    void setMinimum(QtProperty* property, const QSize& minVal);
    void setMaximum(QtProperty* property, const QSize& maxVal);
    // The borders are put in order per component.
    void setRange(QtProperty* property, const QSize& minVal, const QSize& maxVal);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty* property, int value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtSizePropertyManagerPrivate> d_;
};
