/*
 * Stores one character per property, the null character meaning that there is none.
 * initializeProperty creates the record that value, valueText and setValue work on, and
 * uninitializeProperty drops it.
 */
#include "property_browser/qtcharpropertymanager.h"

#include "property_browser/valueupdaterules.h"

class QtCharPropertyManagerPrivate {
public:
    struct Data {
        QChar value;
    };

    QMap<const QtProperty*, Data> values;
};

using Data = QtCharPropertyManagerPrivate::Data;

QtCharPropertyManager::QtCharPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtCharPropertyManagerPrivate>())
{
}

QtCharPropertyManager::~QtCharPropertyManager()
{
    // Deletes the properties while their records and this class's uninitializeProperty still
    // exist.
    clear();
}

QChar QtCharPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QChar());
}

QString QtCharPropertyManager::valueText(const QtProperty* property) const
{
    const QChar character = value(property);
    // A string built from the null character would have length one, so that case gets an empty
    // text.
    return character.isNull() ? QString() : QString(character);
}

void QtCharPropertyManager::setValue(QtProperty* property, const QChar& val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtCharPropertyManager::valueChanged);
}

void QtCharPropertyManager::initializeProperty(QtProperty* property)
{
    // A new property starts with the null character, and valueChanged is not emitted for it.
    d_->values[property] = Data();
}

void QtCharPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtcharpropertymanager.cpp"
