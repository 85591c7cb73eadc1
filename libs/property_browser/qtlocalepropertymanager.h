#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QLocale>

#include <memory>

class QtEnumPropertyManager;
class QtLocalePropertyManagerPrivate;

// Locales edited through a Language and a Country choice; the country list follows the
// language.
class QtLocalePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtLocalePropertyManager(QObject* parent = nullptr);
    ~QtLocalePropertyManager() override;

    // The manager of the Language and Country sub-properties.
    QtEnumPropertyManager* enumSubManager() const;

    // The default locale for a property the manager does not hold.
    QLocale value(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QLocale& val);

public Q_SLOTS:
    void setValue(QtProperty* property, const QLocale& val);

protected:
    // "language, country"; the language alone when its country is not offered, "<Invalid>"
    // when the language is not offered (both with a warning).
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotEnumChanged(QtProperty* property, int value);
    void slotPropertyDestroyed(QtProperty* property);

private:
    std::unique_ptr<QtLocalePropertyManagerPrivate> d_;
};
