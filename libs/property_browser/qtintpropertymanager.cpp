/*
 * Keeps one record of value, range and step per property, in a map keyed by the property pointer.
 * initializeProperty creates the record and uninitializeProperty drops it. In between, the getters
 * and setters go through the QtValueUpdate helpers, which receive the map, the property and, for
 * writes, the signals for announcing a change.
 */
#include "property_browser/qtintpropertymanager.h"

#include "property_browser/valueupdaterules.h"

class QtIntPropertyManagerPrivate {
public:
    struct Data {
        int value = 0;
        // One above the smallest 32-bit int, so the default range is symmetric around 0 and
        // negating either border cannot overflow.
        int minimum = -2147483647;
        int maximum = 2147483647;
        int singleStep = 1;
    };

    QMap<const QtProperty*, Data> values;
};

using Data = QtIntPropertyManagerPrivate::Data;

QtIntPropertyManager::QtIntPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtIntPropertyManagerPrivate>())
{
}

QtIntPropertyManager::~QtIntPropertyManager()
{
    // Has to run here: a virtual call from the base destructor would no longer reach this class's
    // uninitializeProperty, and d_ would be gone by then.
    clear();
}

int QtIntPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, 0);
}

int QtIntPropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::minimum, 0);
}

int QtIntPropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::maximum, 0);
}

int QtIntPropertyManager::singleStep(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::singleStep, 0);
}

QString QtIntPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    // A property without a record gives an empty text, while value() gives 0 for it.
    return it == d_->values.cend() ? QString() : QString::number(it->value);
}

void QtIntPropertyManager::setValue(QtProperty* property, int val)
{
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtIntPropertyManager::valueChanged);
}

void QtIntPropertyManager::setMinimum(QtProperty* property, int minVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtIntPropertyManager::rangeChanged, &QtIntPropertyManager::valueChanged);
}

void QtIntPropertyManager::setMaximum(QtProperty* property, int maxVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtIntPropertyManager::rangeChanged, &QtIntPropertyManager::valueChanged);
}

void QtIntPropertyManager::setRange(QtProperty* property, int minVal, int maxVal)
{
    // Both borders travel in one call. Moving 0..10 to 20..30 in two steps, minimum first, would
    // meet a minimum of 20 above the old maximum of 10.
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtIntPropertyManager::rangeChanged,
                                 &QtIntPropertyManager::valueChanged);
}

void QtIntPropertyManager::setSingleStep(QtProperty* property, int step)
{
    QtValueUpdate::updateSingleStep(this, d_->values, property, step, &QtIntPropertyManager::singleStepChanged);
}

void QtIntPropertyManager::initializeProperty(QtProperty* property)
{
    // Starts from the defaults, or resets an existing record to them, without emitting a signal.
    d_->values[property] = Data();
}

void QtIntPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtintpropertymanager.cpp"
