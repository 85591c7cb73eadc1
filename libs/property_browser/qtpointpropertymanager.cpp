/*
 * Keeps an integer point per property and exposes its coordinates as int sub-properties through
 * the shared QtCompound::Core. Setting the point also hands over the core's component writer for
 * the sub-properties. An edited coordinate takes the opposite way: slotIntChanged merges it into
 * the parent's point and calls setValue.
 */
#include "property_browser/qtpointpropertymanager.h"

#include "property_browser/compoundmanagercore.h"

namespace {

// ComponentCount must remain last, because it sizes the core and is passed on as the number of
// components.
enum Component { X, Y, ComponentCount };

struct Record {
    QPoint value;
};

} // namespace

class QtPointPropertyManagerPrivate : public QtCompound::Core<Record, QtIntPropertyManager, ComponentCount> {
};

QtPointPropertyManager::QtPointPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtPointPropertyManagerPrivate>())
{
    d_->attach(this);
}

QtPointPropertyManager::~QtPointPropertyManager()
{
    // Clears while this class's override and d_ still exist, which is no longer so in the base
    // destructor.
    clear();
}

QtIntPropertyManager* QtPointPropertyManager::intSubManager() const
{
    return d_->subManager;
}

void QtPointPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtPointPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->removeProperty(property);
}

QPoint QtPointPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::value, QPoint());
}

QString QtPointPropertyManager::valueText(const QtProperty* property) const
{
    return d_->valueText(property, tr("(%1, %2)"));
}

void QtPointPropertyManager::setValue(QtProperty* property, const QPoint& val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtPointPropertyManager::valueChanged,
                                     d_->componentWriter());
}

void QtPointPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    // With the point (3, 4) and Y changed to 9, the result is the parent and (3, 9); without a
    // parent nothing is set.
    if (const auto [parent, point] = d_->parentWithComponent(property, value); parent) {
        setValue(parent, point);
    }
}

void QtPointPropertyManager::initializeProperty(QtProperty* property)
{
    d_->addProperty(property, {tr("X"), tr("Y")}, ComponentCount);
}

#include "moc_qtpointpropertymanager.cpp"
