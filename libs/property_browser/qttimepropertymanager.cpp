/*
 * Stores one time for each property and turns it into text with a format fetched once, when the
 * manager is built. Changes go through a shared helper that is given the record map and the signal
 * to emit.
 */
#include "property_browser/qttimepropertymanager.h"

#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/valueupdaterules.h"

class QtTimePropertyManagerPrivate {
public:
    struct Data {
        QTime value;
    };

    QString format;
    QMap<const QtProperty*, Data> values;
};

using Data = QtTimePropertyManagerPrivate::Data;

QtTimePropertyManager::QtTimePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtTimePropertyManagerPrivate>())
{
    d_->format = QtPropertyBrowserUtils::timeFormat();
}

QtTimePropertyManager::~QtTimePropertyManager()
{
    // Done while d_ and this class's uninitializeProperty can still be reached.
    clear();
}

QTime QtTimePropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QTime());
}

QString QtTimePropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : it->value.toString(d_->format);
}

void QtTimePropertyManager::setValue(QtProperty* property, const QTime& val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtTimePropertyManager::valueChanged);
}

void QtTimePropertyManager::initializeProperty(QtProperty* property)
{
    // The current time carries milliseconds, so a new property seldom equals a time given in whole
    // seconds. The assignment replaces a record already there.
    d_->values[property] = Data{QTime::currentTime()};
}

void QtTimePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qttimepropertymanager.cpp"
