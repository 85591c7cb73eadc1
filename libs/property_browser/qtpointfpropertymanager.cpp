/*
 * Keeps a point and a number of decimals per property and exposes the coordinates as double
 * sub-properties through the shared QtCompound::Core. setValue stores a point and passes the
 * core's component writer along to update the sub-properties. A change of one coordinate arrives
 * in slotDoubleChanged, is merged into the parent's point and goes through the same setValue.
 */
#include "property_browser/qtpointfpropertymanager.h"

#include "property_browser/compoundmanagercore.h"

namespace {

enum Component { X, Y, ComponentCount };

struct Record {
    QPointF value;
    // A new property starts with 2 decimals, whereas decimals() gives 0 for a property without a
    // record.
    int decimals = 2;
};

} // namespace

class QtPointFPropertyManagerPrivate : public QtCompound::Core<Record, QtDoublePropertyManager, ComponentCount> {
};

QtPointFPropertyManager::QtPointFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtPointFPropertyManagerPrivate>())
{
    d_->attach(this);
}

QtPointFPropertyManager::~QtPointFPropertyManager()
{
    // Must happen before the base destructor, while d_ and uninitializeProperty can still be
    // reached.
    clear();
}

QtDoublePropertyManager* QtPointFPropertyManager::doubleSubManager() const
{
    return d_->subManager;
}

void QtPointFPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtPointFPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->removeProperty(property);
}

QPointF QtPointFPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::value, QPointF());
}

QString QtPointFPropertyManager::valueText(const QtProperty* property) const
{
    return d_->valueText(property, tr("(%1, %2)"));
}

void QtPointFPropertyManager::setValue(QtProperty* property, const QPointF& val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtPointFPropertyManager::valueChanged,
                                     d_->componentWriter());
}

void QtPointFPropertyManager::slotDoubleChanged(QtProperty* property, double value)
{
    // If X of the point (1, 2) becomes 5, this yields the parent and (5, 2). A null parent means
    // there is no point to update.
    if (const auto [parent, point] = d_->parentWithComponent(property, value); parent) {
        setValue(parent, point);
    }
}

void QtPointFPropertyManager::initializeProperty(QtProperty* property)
{
    // The labels follow the order of the Component enumerators: X is component 0, Y is component
    // 1.
    d_->addProperty(property, {tr("X"), tr("Y")}, ComponentCount);
}

int QtPointFPropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::decimals, 0);
}

void QtPointFPropertyManager::setDecimals(QtProperty* property, int prec)
{
    if (d_->setDecimals(property, prec)) {
        Q_EMIT decimalsChanged(property, prec);
    }
}

#include "moc_qtpointfpropertymanager.cpp"
