#pragma once

#include "property_browser/qtabstractpropertymanager.h"

#include <QRegularExpression>
#include <QString>

#include <memory>

class QtStringPropertyManagerPrivate;

// Texts that must match the property's regular expression as a whole when they are set.
class QtStringPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtStringPropertyManager(QObject* parent = nullptr);
    ~QtStringPropertyManager() override;

    // Empty for a property the manager does not hold.
    QString value(const QtProperty* property) const;
    // A default-constructed expression for a property the manager does not hold.
    QRegularExpression regExp(const QtProperty* property) const;

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QString& val);
    void regExpChanged(QtProperty* property, const QRegularExpression& regExp);

public Q_SLOTS:
    // Stores a text that the valid expression matches as a whole (an invalid one accepts every
    // text). Every outcome leaves a debug line in the logging category
    // "corvane.propertybrowser.string", whose debug output is off unless switched on (for example
    // QT_LOGGING_RULES="corvane.propertybrowser.string.debug=true").
    void setValue(QtProperty* property, const QString& val);
    // The stored text is not checked again.
    void setRegExp(QtProperty* property, const QRegularExpression& regExp);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtStringPropertyManagerPrivate> d_;
};
