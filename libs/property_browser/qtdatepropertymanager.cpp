/*
 * Keeps one record of value and range for each date property and answers the reads from it. A
 * record starts in initializeProperty and ends in uninitializeProperty; in between, the getters
 * and valueText look it up by the property pointer. The setters hand the whole map, the property
 * and the signals to the shared QtValueUpdate functions, so neither bounding nor signalling is
 * coded here.
 */
#include "property_browser/qtdatepropertymanager.h"

#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/valueupdaterules.h"

class QtDatePropertyManagerPrivate {
public:
    struct Data {
        QDate value;
        // These two defaults are also the default limits of a QDateTimeEdit.
        QDate minimum{1752, 9, 14};
        QDate maximum{9999, 12, 31};
    };

    QString format;
    QMap<const QtProperty*, Data> values;
};

using Data = QtDatePropertyManagerPrivate::Data;

QtDatePropertyManager::QtDatePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtDatePropertyManagerPrivate>())
{
    d_->format = QtPropertyBrowserUtils::dateFormat();
}

QtDatePropertyManager::~QtDatePropertyManager()
{
    // Has to run in this destructor: d_ still exists here, and a virtual call made later from the
    // base destructor would no longer reach uninitializeProperty of this class.
    clear();
}

QDate QtDatePropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QDate());
}

QDate QtDatePropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::minimum, QDate());
}

QDate QtDatePropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::maximum, QDate());
}

QString QtDatePropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : it->value.toString(d_->format);
}

void QtDatePropertyManager::setValue(QtProperty* property, const QDate& val)
{
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtDatePropertyManager::valueChanged);
}

void QtDatePropertyManager::setMinimum(QtProperty* property, const QDate& minVal)
{
    // Both signals go along because a border that moves past the value moves the value as well.
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtDatePropertyManager::rangeChanged, &QtDatePropertyManager::valueChanged);
}

void QtDatePropertyManager::setMaximum(QtProperty* property, const QDate& maxVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtDatePropertyManager::rangeChanged, &QtDatePropertyManager::valueChanged);
}

void QtDatePropertyManager::setRange(QtProperty* property, const QDate& minVal, const QDate& maxVal)
{
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtDatePropertyManager::rangeChanged,
                                 &QtDatePropertyManager::valueChanged);
}

void QtDatePropertyManager::initializeProperty(QtProperty* property)
{
    // The current date lies inside the default range, so it is stored without bounding, and no
    // signal is emitted.
    Data data;
    data.value = QDate::currentDate();
    d_->values[property] = data;
}

void QtDatePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtdatepropertymanager.cpp"
