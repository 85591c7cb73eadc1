/*
 * Keeps a QRectF, a constraint and a number of decimals per property and leaves the work on them
 * to the shared compound core and the Rects helpers. A value set from outside goes through
 * setValue; an edit of a component arrives in slotDoubleChanged, becomes a whole rectangle and
 * takes the same route, so both obey the constraint.
 */
#include "property_browser/qtrectfpropertymanager.h"

#include "property_browser/compoundmanagercore.h"

namespace Rects = QtCompound::Rects;

namespace {

struct Record {
    // Equal to QRectF(), so value() reads the same for a new property and for an unknown one.
    QRectF value{0, 0, 0, 0};
    QRectF constraint;
    int decimals = 2;
};

} // namespace

// The header only forward-declares this name, which keeps the core template out of it.
class QtRectFPropertyManagerPrivate : public QtCompound::Core<Record, QtDoublePropertyManager, Rects::ComponentCount> {
};

QtRectFPropertyManager::QtRectFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtRectFPropertyManagerPrivate>())
{
    d_->attach(this);
}

QtRectFPropertyManager::~QtRectFPropertyManager()
{
    // Has to run here: once this body ends d_ is destroyed, and a virtual call from the base
    // destructor no longer reaches this class's uninitializeProperty.
    clear();
}

QtDoublePropertyManager* QtRectFPropertyManager::doubleSubManager() const
{
    return d_->subManager;
}

void QtRectFPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtRectFPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->removeProperty(property);
}

QRectF QtRectFPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::value, QRectF());
}

QRectF QtRectFPropertyManager::constraint(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::constraint, QRectF());
}

QString QtRectFPropertyManager::valueText(const QtProperty* property) const
{
    return d_->valueText(property, tr("[(%1, %2), %3 x %4]"));
}

void QtRectFPropertyManager::setValue(QtProperty* property, const QRectF& val)
{
    Rects::setValue(this, *d_, property, val, &QtRectFPropertyManager::valueChanged);
}

void QtRectFPropertyManager::setConstraint(QtProperty* property, const QRectF& constraint)
{
    // Two signals are handed over because a new constraint can change the value too: (0, 0, 10,
    // 10) under the constraint (5, 5, 20, 20) becomes (5, 5, 10, 10).
    Rects::setConstraint(this, *d_, property, constraint, &QtRectFPropertyManager::constraintChanged,
                         &QtRectFPropertyManager::valueChanged);
}

void QtRectFPropertyManager::slotDoubleChanged(QtProperty* property, double value)
{
    if (const auto [parent, rect] = Rects::parentWithComponent(*d_, property, value); parent) {
        setValue(parent, rect);
    }
}

void QtRectFPropertyManager::initializeProperty(QtProperty* property)
{
    d_->addProperty(property, {tr("X"), tr("Y"), tr("Width"), tr("Height")}, Rects::Width);
}

int QtRectFPropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::decimals, 0);
}

void QtRectFPropertyManager::setDecimals(QtProperty* property, int prec)
{
    // A false result ends the call without a signal.
    if (d_->setDecimals(property, prec)) {
        Q_EMIT decimalsChanged(property, prec);
    }
}

#include "moc_qtrectfpropertymanager.cpp"
