/*
 * Keeps for each property a list of names, icons keyed by index and the chosen index, and answers
 * reads from that record. Setting new names moves the index to 0, so a caller that wants another
 * entry selects it afterwards. Records appear in initializeProperty and go in
 * uninitializeProperty, and the setters ignore a property without one. State is written before a
 * signal goes out, so a slot that reads back sees the new value.
 */
#include "property_browser/qtenumpropertymanager.h"

#include "property_browser/valueupdaterules.h"

class QtEnumPropertyManagerPrivate {
public:
    struct Data {
        int value = -1;
        QStringList enumNames;
        QMap<int, QIcon> enumIcons;
    };

    QMap<const QtProperty*, Data> values;
};

using Data = QtEnumPropertyManagerPrivate::Data;

QtEnumPropertyManager::QtEnumPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtEnumPropertyManagerPrivate>())
{
}

QtEnumPropertyManager::~QtEnumPropertyManager()
{
    // Has to happen in this destructor: once the base destructor runs, virtual calls no longer
    // reach this class's uninitializeProperty and d_ is gone.
    clear();
}

int QtEnumPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, -1);
}

QStringList QtEnumPropertyManager::enumNames(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::enumNames, QStringList());
}

QMap<int, QIcon> QtEnumPropertyManager::enumIcons(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::enumIcons, QMap<int, QIcon>());
}

QString QtEnumPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend() || it->value < 0 || it->value >= it->enumNames.size()) {
        return QString();
    }
    return it->enumNames.at(it->value);
}

QIcon QtEnumPropertyManager::valueIcon(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    // Icons at indices without a name are never shown, -1 included.
    if (it == d_->values.cend() || it->value < 0 || it->value >= it->enumNames.size()) {
        return QIcon();
    }
    return it->enumIcons.value(it->value);
}

void QtEnumPropertyManager::setValue(QtProperty* property, int val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || val >= it->enumNames.size()) {
        return;
    }
    if (val < 0) {
        if (!it->enumNames.isEmpty()) {
            return;
        }
        // With no names the stored index is already -1, so -5, say, becomes -1 and the call ends
        // at the equality check without a signal.
        val = -1;
    }
    if (it->value == val) {
        return;
    }
    it->value = val;
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtEnumPropertyManager::setEnumNames(QtProperty* property, const QStringList& names)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || it->enumNames == names) {
        return;
    }
    it->enumNames = names;
    it->value = names.isEmpty() ? -1 : 0;
    // Copied before the signals, because a slot may change or remove the record that the iterator
    // points to.
    const int index = it->value;
    Q_EMIT enumNamesChanged(property, names);
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, index);
}

void QtEnumPropertyManager::setEnumIcons(QtProperty* property, const QMap<int, QIcon>& icons)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    // QIcon has no equality operator, so an unchanged map is not recognised and is announced
    // again.
    it->enumIcons = icons;
    Q_EMIT enumIconsChanged(property, icons);
    Q_EMIT propertyChanged(property);
}

void QtEnumPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
}

void QtEnumPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtenumpropertymanager.cpp"
