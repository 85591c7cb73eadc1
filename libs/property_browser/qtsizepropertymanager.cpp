/*
 * Keeps a value, a minimum and a maximum for each size property and shows its width and height as
 * int sub-properties. The setters hand the record map, the signals to emit and a writer for the
 * components to the shared update helpers. An edited component comes back through slotIntChanged,
 * which gets the whole size of the parent and sends it through setValue, so edits from either side
 * take the same path.
 */
#include "property_browser/qtsizepropertymanager.h"

#include "property_browser/compoundmanagercore.h"

#include <limits>

namespace {

// The order must match the names that initializeProperty passes, Width before Height.
// ComponentCount comes last and so equals 2, the count the core is built with.
enum Component { Width, Height, ComponentCount };

struct Record {
    // The zeros are spelled out because a default-constructed QSize is -1 x -1, which is invalid
    // and would lie below the minimum.
    QSize value{0, 0};
    QSize minimum{0, 0};
    QSize maximum{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
};

} // namespace

class QtSizePropertyManagerPrivate : public QtCompound::Core<Record, QtIntPropertyManager, ComponentCount> {
};

QtSizePropertyManager::QtSizePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtSizePropertyManagerPrivate>())
{
    d_->attach(this);
}

QtSizePropertyManager::~QtSizePropertyManager()
{
    // Has to happen here: once the base destructor runs, d_ is gone and virtual calls no longer
    // reach this class's uninitializeProperty.
    clear();
}

QtIntPropertyManager* QtSizePropertyManager::intSubManager() const
{
    return d_->subManager;
}

void QtSizePropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtSizePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->removeProperty(property);
}

QSize QtSizePropertyManager::value(const QtProperty* property) const
{
    // The fallback QSize() is -1 x -1, so a caller can tell an unknown property from a stored 0 x
    // 0.
    return QtValueUpdate::recordField(d_->values, property, &Record::value, QSize());
}

QSize QtSizePropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::minimum, QSize());
}

QSize QtSizePropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Record::maximum, QSize());
}

QString QtSizePropertyManager::valueText(const QtProperty* property) const
{
    return d_->valueText(property, tr("%1 x %2"));
}

void QtSizePropertyManager::setValue(QtProperty* property, const QSize& val)
{
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtSizePropertyManager::valueChanged,
                                      d_->componentWriter());
}

void QtSizePropertyManager::setMinimum(QtProperty* property, const QSize& minVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtSizePropertyManager::rangeChanged, &QtSizePropertyManager::valueChanged,
                                d_->componentRangeWriter());
}

void QtSizePropertyManager::setMaximum(QtProperty* property, const QSize& maxVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtSizePropertyManager::rangeChanged, &QtSizePropertyManager::valueChanged,
                                d_->componentRangeWriter());
}

void QtSizePropertyManager::setRange(QtProperty* property, const QSize& minVal, const QSize& maxVal)
{
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtSizePropertyManager::rangeChanged,
                                 &QtSizePropertyManager::valueChanged, d_->componentRangeWriter());
}

void QtSizePropertyManager::slotIntChanged(QtProperty* property, int value)
{
    // With 640 x 480 stored, a width changed to 800 arrives here as 800 and goes on as 800 x 480.
    // Without a parent the change is dropped.
    if (const auto [parent, size] = d_->parentWithComponent(property, value); parent) {
        setValue(parent, size);
    }
}

void QtSizePropertyManager::initializeProperty(QtProperty* property)
{
    d_->addProperty(property, {tr("Width"), tr("Height")}, 0);
}

#include "moc_qtsizepropertymanager.cpp"
