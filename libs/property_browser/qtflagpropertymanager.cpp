/*
 * Stores an int mask per property and mirrors its bits in bool sub-properties, one per flag name.
 * Control runs both ways: setValue stores the mask and then pushes the bits to the sub-properties,
 * while a toggled sub-property arrives in slotBoolChanged, which builds a new mask and calls
 * setValue. The loop ends because setValue ignores a mask equal to the stored one. The maps from
 * property to flags and from flag to property have to be changed together.
 */
#include "property_browser/qtflagpropertymanager.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <QList>

namespace {

// A 32-bit signed mask holds the bits of the first 31 names.
constexpr int MaskBits = 31;

// Largest mask that the names allow: 3 names give (1 << 3) - 1 = 7, none give 0. From 31 names on
// it is the largest int, since 1 << 31 no longer fits a signed int.
int maskLimit(qsizetype nameCount)
{
    return nameCount >= MaskBits ? std::numeric_limits<int>::max() : (1 << nameCount) - 1;
}

} // namespace

class QtFlagPropertyManagerPrivate {
public:
    struct Data {
        int value = -1;
        QStringList flagNames;
    };

    QMap<const QtProperty*, Data> values;
    QtBoolPropertyManager* boolManager = nullptr;
    // The flag sub-properties of each property at their names' positions; null once deleted.
    QMap<const QtProperty*, QList<QtProperty*>> propertyToFlags;
    QMap<const QtProperty*, QtProperty*> flagToProperty;

    void deleteFlags(const QtProperty* property)
    {
        const QList<QtProperty*> flags = propertyToFlags.value(property);
        for (QtProperty* flag : flags) {
            if (flag) {
                // Unlinked before the delete, so that slotPropertyDestroyed finds no parent for
                // the flag and leaves the list alone.
                flagToProperty.remove(flag);
                delete flag;
            }
        }
        propertyToFlags[property].clear();
    }
};

using Data = QtFlagPropertyManagerPrivate::Data;

QtFlagPropertyManager::QtFlagPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtFlagPropertyManagerPrivate>())
{
    d_->boolManager = new QtBoolPropertyManager(this);
    connect(d_->boolManager, SIGNAL(valueChanged(QtProperty*,bool)), this, SLOT(slotBoolChanged(QtProperty*,bool)));
    connect(d_->boolManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtFlagPropertyManager::~QtFlagPropertyManager()
{
    // Runs while d_ still exists, which uninitializeProperty needs to delete the flags.
    clear();
}

QtBoolPropertyManager* QtFlagPropertyManager::boolSubManager() const
{
    return d_->boolManager;
}

int QtFlagPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, 0);
}

QStringList QtFlagPropertyManager::flagNames(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::flagNames, QStringList());
}

QString QtFlagPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend() || it->value < 0) {
        return QString();
    }
    QStringList set;
    for (int i = 0; i < it->flagNames.size() && i < MaskBits; ++i) {
        if (it->value & (1 << i)) {
            set.append(it->flagNames.at(i));
        }
    }
    return set.join(QLatin1Char('|'));
}

void QtFlagPropertyManager::setValue(QtProperty* property, int val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || it->value == val || val > maskLimit(it->flagNames.size()) || val < 0) {
        return;
    }
    // Stored before the sub-properties are updated: their changes come back through
    // slotBoolChanged, which must start from the new mask. With 5 for three names, switching on
    // flag 0 yields 5 | 1 = 5, equal to the stored value, and ends there.
    it->value = val;
    const QList<QtProperty*> flags = d_->propertyToFlags.value(property);
    for (int i = 0; i < flags.size(); ++i) {
        if (flags.at(i)) {
            d_->boolManager->setValue(flags.at(i), i < MaskBits && (val & (1 << i)));
        }
    }
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtFlagPropertyManager::setFlagNames(QtProperty* property, const QStringList& names)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || it->flagNames == names) {
        return;
    }
    it->flagNames = names;
    it->value = 0;
    // The old flags go before new ones are appended, so list positions start at 0 again and match
    // the bit numbers.
    d_->deleteFlags(property);
    for (const QString& name : names) {
        QtProperty* flag = d_->boolManager->addProperty();
        flag->setPropertyName(name);
        property->addSubProperty(flag);
        d_->propertyToFlags[property].append(flag);
        d_->flagToProperty[flag] = property;
    }
    Q_EMIT flagNamesChanged(property, names);
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, 0);
}

void QtFlagPropertyManager::slotBoolChanged(QtProperty* property, bool value)
{
    QtProperty* parent = d_->flagToProperty.value(property, nullptr);
    if (!parent) {
        return;
    }
    const int position = d_->propertyToFlags.value(parent).indexOf(property);
    if (position >= MaskBits) {
        // Names beyond the mask's bits cannot be set.
        d_->boolManager->setValue(property, false);
        return;
    }
    // From mask 5, switching on position 1 gives 5 | 2 = 7; switching off position 0 gives 5 & ~1
    // = 4.
    int mask = d_->values.value(parent).value;
    if (value) {
        mask |= 1 << position;
    } else {
        mask &= ~(1 << position);
    }
    setValue(parent, mask);
}

void QtFlagPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    QtProperty* parent = d_->flagToProperty.value(property, nullptr);
    if (!parent) {
        return;
    }
    QList<QtProperty*>& flags = d_->propertyToFlags[parent];
    const qsizetype position = flags.indexOf(property);
    if (position >= 0) {
        // The position in the list is the bit number, so a deleted flag leaves a null entry;
        // closing the gap would shift the later flags to wrong bits.
        flags[position] = nullptr;
    }
    d_->flagToProperty.remove(property);
}

void QtFlagPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    d_->propertyToFlags[property] = QList<QtProperty*>();
}

void QtFlagPropertyManager::uninitializeProperty(QtProperty* property)
{
    // deleteFlags writes to propertyToFlags[property], which would create the entry again if it
    // were removed first.
    d_->deleteFlags(property);
    d_->propertyToFlags.remove(property);
    d_->values.remove(property);
}

#include "moc_qtflagpropertymanager.cpp"
