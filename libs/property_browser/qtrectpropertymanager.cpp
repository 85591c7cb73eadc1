/*
 * Keeps a QRect and a constraint per property and forwards reads, writes and component edits to
 * the shared compound core and the Rects helpers. An edited component comes back through
 * slotIntChanged as a complete rectangle for setValue, so it is clipped or refused like a value
 * set by a caller.
 */
#include "property_browser/qtrectpropertymanager.h"

#include "property_browser/compoundmanagercore.h"

namespace Rects = QtCompound::Rects;

namespace {

struct Record {
    QRect value{0, 0, 0, 0};
    QRect constraint;
};

} // namespace

class QtRectPropertyManagerPrivate : public QtCompound::Core<Record, QtIntPropertyManager, Rects::ComponentCount> {
};

QtRectPropertyManager::QtRectPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtRectPropertyManagerPrivate>())
{
    // Needs d_, which the initializer list has just created.
    d_->attach(this);
}

QtRectPropertyManager::~QtRectPropertyManager()
{
    // Properties go while d_ and this class's overrides still exist; in the base destructor both
    // would be gone.
    clear();
}

QtIntPropertyManager* QtRectPropertyManager::intSubManager() const
{
    return d_->subManager;
}

void QtRectPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtRectPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->removeProperty(property);
}

QRect QtRectPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::value, QRect());
}

QRect QtRectPropertyManager::constraint(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::constraint, QRect());
}

QString QtRectPropertyManager::valueText(const QtProperty* property) const
{
    return d_->valueText(property, tr("[(%1, %2), %3 x %4]"));
}

void QtRectPropertyManager::setValue(QtProperty* property, const QRect& val)
{
    // Under the constraint (0, 0, 30, 30) the value (0, 0, 50, 10) is stored as (0, 0, 30, 10).
    Rects::setValue(this, *d_, property, val, &QtRectPropertyManager::valueChanged);
}

void QtRectPropertyManager::setConstraint(QtProperty* property, const QRect& constraint)
{
    Rects::setConstraint(this, *d_, property, constraint, &QtRectPropertyManager::constraintChanged,
                         &QtRectPropertyManager::valueChanged);
}

void QtRectPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    // A null parent means the int property belongs to no rectangle here. Otherwise, for (0, 0, 10,
    // 20) with its Width edited to 15, rect is (0, 0, 15, 20).
    if (const auto [parent, rect] = Rects::parentWithComponent(*d_, property, value); parent) {
        setValue(parent, rect);
    }
}

void QtRectPropertyManager::initializeProperty(QtProperty* property)
{
    d_->addProperty(property, {tr("X"), tr("Y"), tr("Width"), tr("Height")}, Rects::Width);
}

#include "moc_qtrectpropertymanager.cpp"
