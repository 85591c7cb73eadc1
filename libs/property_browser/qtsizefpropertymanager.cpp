/*
 * Keeps a QSizeF, its two borders and a number of decimals per property and passes the rules for
 * them to shared update templates. Those get member pointers to this class's signals and a writer
 * that carries the result on to the Width and Height components. An edited component returns
 * through slotDoubleChanged and setValue, so it meets the same borders as a value set by a caller.
 */
#include "property_browser/qtsizefpropertymanager.h"

#include "property_browser/compoundmanagercore.h"

#include <limits>

namespace {

// The names given in initializeProperty follow this order.
enum Component { Width, Height, ComponentCount };

struct Record {
    QSizeF value{0, 0};
    QSizeF minimum{0, 0};
    // In effect no upper limit until setMaximum or setRange is called, while the zero minimum
    // rules out negative sizes.
    QSizeF maximum{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    int decimals = 2;
};

} // namespace

class QtSizeFPropertyManagerPrivate : public QtCompound::Core<Record, QtDoublePropertyManager, ComponentCount> {
};

QtSizeFPropertyManager::QtSizeFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtSizeFPropertyManagerPrivate>())
{
    d_->attach(this);
}

QtSizeFPropertyManager::~QtSizeFPropertyManager()
{
    // Must happen before d_ is destroyed and while uninitializeProperty still resolves to this
    // class.
    clear();
}

QtDoublePropertyManager* QtSizeFPropertyManager::doubleSubManager() const
{
    return d_->subManager;
}

void QtSizeFPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtSizeFPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->removeProperty(property);
}

QSizeF QtSizeFPropertyManager::value(const QtProperty* property) const
{
    // QSizeF() is -1 x -1, which tells an unknown property from a new one at 0 x 0.
    return QtValueUpdate::recordField(d_->values, property, &Record::value, QSizeF());
}

QSizeF QtSizeFPropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::minimum, QSizeF());
}

QSizeF QtSizeFPropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::maximum, QSizeF());
}

QString QtSizeFPropertyManager::valueText(const QtProperty* property) const
{
    return d_->valueText(property, tr("%1 x %2"));
}

void QtSizeFPropertyManager::setValue(QtProperty* property, const QSizeF& val)
{
    // Within 0 x 0 to 100 x 50, the value 120 x 30 becomes 100 x 30: the height is not affected by
    // the width's excess.
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtSizeFPropertyManager::valueChanged,
                                      d_->componentWriter());
}

void QtSizeFPropertyManager::setMinimum(QtProperty* property, const QSizeF& minVal)
{
    // Raising the minimum can push the value up, hence the second signal: 10 x 10 with a new
    // minimum of 20 x 5 becomes 20 x 10. The range writer is used because the components have
    // borders of their own.
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtSizeFPropertyManager::rangeChanged, &QtSizeFPropertyManager::valueChanged,
                                d_->componentRangeWriter());
}

void QtSizeFPropertyManager::setMaximum(QtProperty* property, const QSizeF& maxVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtSizeFPropertyManager::rangeChanged, &QtSizeFPropertyManager::valueChanged,
                                d_->componentRangeWriter());
}

void QtSizeFPropertyManager::setRange(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal)
{
    // Ordering per component turns 10 x 50 and 20 x 5 into the minimum 10 x 5 and the maximum 20 x
    // 50.
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtSizeFPropertyManager::rangeChanged,
                                 &QtSizeFPropertyManager::valueChanged, d_->componentRangeWriter());
}

void QtSizeFPropertyManager::slotDoubleChanged(QtProperty* property, double value)
{
    // For a size of 4 x 3 whose Width is edited to 7.5, setValue gets 7.5 x 3. A double property
    // without a parent here is ignored.
    if (const auto [parent, size] = d_->parentWithComponent(property, value); parent) {
        setValue(parent, size);
    }
}

void QtSizeFPropertyManager::initializeProperty(QtProperty* property)
{
    d_->addProperty(property, {tr("Width"), tr("Height")}, 0);
}

int QtSizeFPropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::decimals, 0);
}

void QtSizeFPropertyManager::setDecimals(QtProperty* property, int prec)
{
    if (d_->setDecimals(property, prec)) {
        Q_EMIT decimalsChanged(property, prec);
    }
}

#include "moc_qtsizefpropertymanager.cpp"
