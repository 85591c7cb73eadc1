/*
 * Splits each QSizePolicy into two enum components for the policies and two int components for the
 * stretch factors. setValue stores a new policy first and then writes the four components; an edit
 * of one component is merged into the stored policy by its slot and handed to setValue. The
 * equality check there stops the signals from going round in circles. Enum components hold
 * positions in the QtEnumListProvider list, so policies are translated on the way in and out.
 */
#include "property_browser/qtsizepolicypropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtenumlistprovider.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"

namespace {

// These values are the indices under which components are linked to their parent; the slots
// compare against them to find the field to change.
enum Component { HorizontalPolicy, VerticalPolicy, HorizontalStretch, VerticalStretch, ComponentCount };

} // namespace

class QtSizePolicyPropertyManagerPrivate {
public:
    QMap<const QtProperty*, QSizePolicy> values;
    QtIntPropertyManager* intManager = nullptr;
    QtEnumPropertyManager* enumManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

QtSizePolicyPropertyManager::QtSizePolicyPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtSizePolicyPropertyManagerPrivate>())
{
    // Both sub-managers are children of this object, so ~QObject deletes them, after d_ is gone.
    d_->intManager = new QtIntPropertyManager(this);
    connect(d_->intManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotIntChanged(QtProperty*,int)));
    d_->enumManager = new QtEnumPropertyManager(this);
    connect(d_->enumManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotEnumChanged(QtProperty*,int)));
    // Both managers report to one slot because d_->components links the int and the enum
    // components alike.
    connect(d_->intManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
    connect(d_->enumManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtSizePolicyPropertyManager::~QtSizePolicyPropertyManager()
{
    // Takes the properties down while d_, the sub-managers and this class's uninitializeProperty
    // are still there.
    clear();
}

QtIntPropertyManager* QtSizePolicyPropertyManager::intSubManager() const
{
    return d_->intManager;
}

QtEnumPropertyManager* QtSizePolicyPropertyManager::enumSubManager() const
{
    return d_->enumManager;
}

QSizePolicy QtSizePolicyPropertyManager::value(const QtProperty* property) const
{
    // An unknown property reads as QSizePolicy(), which is Fixed in both directions with stretch
    // 0, the same as a new property.
    return d_->values.value(property, QSizePolicy());
}

QString QtSizePolicyPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const QStringList names = lists.policyNames();
    // The index is -1 for a policy that is not in the list; it must not reach names.at(), which
    // needs a valid position.
    const int horizontal = lists.policyIndex(it->horizontalPolicy());
    const int vertical = lists.policyIndex(it->verticalPolicy());
    const QString invalid = tr("<Invalid>");
    // The two names fill %1 and %2 in one pass; each later call fills the lowest marker left, %3
    // and then %4.
    return tr("[%1, %2, %3, %4]")
        .arg(horizontal == -1 ? invalid : names.at(horizontal), vertical == -1 ? invalid : names.at(vertical))
        .arg(it->horizontalStretch())
        .arg(it->verticalStretch());
}

void QtSizePolicyPropertyManager::setValue(QtProperty* property, const QSizePolicy& val)
{
    const auto it = d_->values.find(property);
    // Besides skipping needless signals, this ends the echo from the components: their slots call
    // back with a policy that is already stored.
    if (it == d_->values.end() || *it == val) {
        return;
    }
    *it = val;
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    // The map already holds the new policy here. If both policies change, the signal of the first
    // component makes slotEnumChanged read the new pair, set the same horizontal policy again and
    // stop at the equality check. With the old policy still stored, the echo would carry the old
    // vertical policy back.
    d_->enumManager->setValue(d_->components.component(HorizontalPolicy, property),
                              lists.policyIndex(val.horizontalPolicy()));
    d_->enumManager->setValue(d_->components.component(VerticalPolicy, property),
                              lists.policyIndex(val.verticalPolicy()));
    d_->intManager->setValue(d_->components.component(HorizontalStretch, property), val.horizontalStretch());
    d_->intManager->setValue(d_->components.component(VerticalStretch, property), val.verticalStretch());
    // Sent after the components are written, so listeners find them matching the policy.
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtSizePolicyPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    // Also the case while initializeProperty sets up a component, since it is linked to its parent
    // only after its first value is set.
    if (!parent) {
        return;
    }
    // Starting from the stored policy keeps the other three fields: with stretches 1 and 2,
    // editing the horizontal one to 5 gives 5 and 2.
    QSizePolicy policy = d_->values.value(parent);
    if (component == HorizontalStretch) {
        policy.setHorizontalStretch(value);
    } else if (component == VerticalStretch) {
        policy.setVerticalStretch(value);
    } else {
        return;
    }
    setValue(parent, policy);
}

void QtSizePolicyPropertyManager::slotEnumChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    QSizePolicy policy = d_->values.value(parent);
    // The enum value is a list position and cannot be cast: QSizePolicy::Policy combines flags, so
    // Preferred is 5 and Ignored is 13.
    const QSizePolicy::Policy chosen = QtEnumListProvider::instance().policyAt(value);
    if (component == HorizontalPolicy) {
        policy.setHorizontalPolicy(chosen);
    } else if (component == VerticalPolicy) {
        policy.setVerticalPolicy(chosen);
    } else {
        return;
    }
    setValue(parent, policy);
}

void QtSizePolicyPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtSizePolicyPropertyManager::initializeProperty(QtProperty* property)
{
    const QSizePolicy policy;
    // Stored before the components exist, so the record is there for a slot that looks it up.
    d_->values[property] = policy;
    const QtEnumListProvider& lists = QtEnumListProvider::instance();

    const auto addPolicy = [&](int index, const QString& name, QSizePolicy::Policy value) {
        QtProperty* component = d_->enumManager->addProperty();
        component->setPropertyName(name);
        // The index set next refers to these names, so they come first.
        d_->enumManager->setEnumNames(component, lists.policyNames());
        d_->enumManager->setValue(component, lists.policyIndex(value));
        // Linking comes after the start value, which keeps that value's signal from being treated
        // as an edit of the parent.
        d_->components.add(index, property, component);
        property->addSubProperty(component);
    };
    const auto addStretch = [&](int index, const QString& name, int value) {
        QtProperty* component = d_->intManager->addProperty();
        component->setPropertyName(name);
        d_->intManager->setValue(component, value);
        // QSizePolicy accepts stretch factors from 0 to 255; the default of 0 set above already
        // fits.
        d_->intManager->setRange(component, 0, 255);
        d_->components.add(index, property, component);
        property->addSubProperty(component);
    };
    // The order of these calls is the order of the sub-properties, since addSubProperty appends.
    addPolicy(HorizontalPolicy, tr("Horizontal Policy"), policy.horizontalPolicy());
    addPolicy(VerticalPolicy, tr("Vertical Policy"), policy.verticalPolicy());
    addStretch(HorizontalStretch, tr("Horizontal Stretch"), policy.horizontalStretch());
    addStretch(VerticalStretch, tr("Vertical Stretch"), policy.verticalStretch());
}

void QtSizePolicyPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->components.removeParent(property);
    // From here on value() gives the default policy and setValue returns without effect for this
    // property.
    d_->values.remove(property);
}

#include "moc_qtsizepolicypropertymanager.cpp"
