#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QCursor>

#include <memory>

class QtCursorPropertyManagerPrivate;

// Mouse cursors, compared by shape; a bitmap cursor always counts as a change.
class QtCursorPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtCursorPropertyManager(QObject* parent = nullptr);
    ~QtCursorPropertyManager() override;

    // The arrow for a property the manager does not hold.
    QCursor value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QCursor& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QCursor& val);

protected:
    // The shape's name and icon from the cursor table; empty for a shape not in it.
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtCursorPropertyManagerPrivate> d_;
};
