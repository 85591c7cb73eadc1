/*
 * Stores one key sequence per property, from initializeProperty until uninitializeProperty. Reads
 * and writes go through the QtValueUpdate helpers, and setValue hands over valueChanged as the
 * signal for announcing a change.
 */
#include "property_browser/qtkeysequencepropertymanager.h"

#include "property_browser/valueupdaterules.h"

class QtKeySequencePropertyManagerPrivate {
public:
    struct Data {
        QKeySequence value;
    };

    QMap<const QtProperty*, Data> values;
};

using Data = QtKeySequencePropertyManagerPrivate::Data;

QtKeySequencePropertyManager::QtKeySequencePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtKeySequencePropertyManagerPrivate>())
{
}

QtKeySequencePropertyManager::~QtKeySequencePropertyManager()
{
    // Done in this destructor because d_ and the uninitializeProperty override are no longer
    // available once the base destructor runs.
    clear();
}

QKeySequence QtKeySequencePropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QKeySequence());
}

QString QtKeySequencePropertyManager::valueText(const QtProperty* property) const
{
    // A property without a record reads as the empty sequence, so its text is empty too.
    return value(property).toString(QKeySequence::NativeText);
}

void QtKeySequencePropertyManager::setValue(QtProperty* property, const QKeySequence& val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtKeySequencePropertyManager::valueChanged);
}

void QtKeySequencePropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
}

void QtKeySequencePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtkeysequencepropertymanager.cpp"
