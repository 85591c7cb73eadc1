#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QKeySequence>

#include <memory>

class QtKeySequencePropertyManagerPrivate;

// Keyboard shortcuts, shown in the platform's native text form.
class QtKeySequencePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtKeySequencePropertyManager(QObject* parent = nullptr);
    ~QtKeySequencePropertyManager() override;

    // The empty sequence for a property the manager does not hold.
    QKeySequence value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QKeySequence& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QKeySequence& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtKeySequencePropertyManagerPrivate> d_;
};
