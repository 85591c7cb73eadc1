/*
 * Stores one date-time for each property, with no range, and shows it in the format read at
 * construction. Records are created and removed by initializeProperty and uninitializeProperty,
 * and setValue passes the map and the signal to the shared update function.
 */
#include "property_browser/qtdatetimepropertymanager.h"

#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/valueupdaterules.h"

class QtDateTimePropertyManagerPrivate {
public:
    struct Data {
        QDateTime value;
    };

    QString format;
    QMap<const QtProperty*, Data> values;
};

using Data = QtDateTimePropertyManagerPrivate::Data;

QtDateTimePropertyManager::QtDateTimePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtDateTimePropertyManagerPrivate>())
{
    d_->format = QtPropertyBrowserUtils::dateTimeFormat();
}

QtDateTimePropertyManager::~QtDateTimePropertyManager()
{
    // Run while d_ and this class's overrides are still in place; from the base destructor
    // uninitializeProperty would not be reached.
    clear();
}

QDateTime QtDateTimePropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QDateTime());
}

QString QtDateTimePropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : it->value.toString(d_->format);
}

void QtDateTimePropertyManager::setValue(QtProperty* property, const QDateTime& val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtDateTimePropertyManager::valueChanged);
}

void QtDateTimePropertyManager::initializeProperty(QtProperty* property)
{
    // The start value is in local time, and storing it emits no signal.
    d_->values[property] = Data{QDateTime::currentDateTime()};
}

void QtDateTimePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtdatetimepropertymanager.cpp"
