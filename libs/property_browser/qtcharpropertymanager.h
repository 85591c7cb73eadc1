#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QChar>

#include <memory>

class QtCharPropertyManagerPrivate;

// Single characters; the null character reads as an empty text.
class QtCharPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtCharPropertyManager(QObject* parent = nullptr);
    ~QtCharPropertyManager() override;

    // The null character for a property the manager does not hold.
    QChar value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QChar& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QChar& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtCharPropertyManagerPrivate> d_;
};
