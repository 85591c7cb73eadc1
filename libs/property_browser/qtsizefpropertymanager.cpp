#include "property_browser/qtsizefpropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <limits>

namespace {

enum Component { Width, Height, ComponentCount };

} // namespace

class QtSizeFPropertyManagerPrivate {
public:
    struct Data {
        QSizeF value{0, 0};
        QSizeF minimum{0, 0};
        QSizeF maximum{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        int decimals = 2;
    };

    QMap<const QtProperty*, Data> values;
    QtDoublePropertyManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

using Data = QtSizeFPropertyManagerPrivate::Data;

QtSizeFPropertyManager::QtSizeFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtSizeFPropertyManagerPrivate>())
{
    d_->subManager = new QtDoublePropertyManager(this);
    connect(d_->subManager, SIGNAL(valueChanged(QtProperty*,double)), this,
            SLOT(slotDoubleChanged(QtProperty*,double)));
    connect(d_->subManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtSizeFPropertyManager::~QtSizeFPropertyManager()
{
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
    d_->components.removeParent(property);
    d_->values.remove(property);
}

QSizeF QtSizeFPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QSizeF());
}

QSizeF QtSizeFPropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::minimum, QSizeF());
}

QSizeF QtSizeFPropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::maximum, QSizeF());
}

QString QtSizeFPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    return tr("%1 x %2")
        .arg(QString::number(it->value.width(), 'f', it->decimals))
        .arg(QString::number(it->value.height(), 'f', it->decimals));
}

namespace {

// Writes the value into the components.
struct WriteComponents {
    QtDoublePropertyManager* subManager;
    const QtComponentMaps* components;

    void operator()(QtProperty* property, const QSizeF& value) const
    {
        subManager->setValue(components->component(Width, property), value.width());
        subManager->setValue(components->component(Height, property), value.height());
    }
};

// Gives each component its range, then its value.
struct WriteComponentRanges {
    QtDoublePropertyManager* subManager;
    const QtComponentMaps* components;

    void operator()(QtProperty* property, const QSizeF& minimum, const QSizeF& maximum, const QSizeF& value) const
    {
        QtProperty* width = components->component(Width, property);
        subManager->setRange(width, minimum.width(), maximum.width());
        subManager->setValue(width, value.width());
        QtProperty* height = components->component(Height, property);
        subManager->setRange(height, minimum.height(), maximum.height());
        subManager->setValue(height, value.height());
    }
};

} // namespace

void QtSizeFPropertyManager::setValue(QtProperty* property, const QSizeF& val)
{
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtSizeFPropertyManager::valueChanged,
                                      WriteComponents{d_->subManager, &d_->components});
}

void QtSizeFPropertyManager::setMinimum(QtProperty* property, const QSizeF& minVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtSizeFPropertyManager::rangeChanged, &QtSizeFPropertyManager::valueChanged,
                                WriteComponentRanges{d_->subManager, &d_->components});
}

void QtSizeFPropertyManager::setMaximum(QtProperty* property, const QSizeF& maxVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtSizeFPropertyManager::rangeChanged, &QtSizeFPropertyManager::valueChanged,
                                WriteComponentRanges{d_->subManager, &d_->components});
}

void QtSizeFPropertyManager::setRange(QtProperty* property, const QSizeF& minVal, const QSizeF& maxVal)
{
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtSizeFPropertyManager::rangeChanged,
                                 &QtSizeFPropertyManager::valueChanged,
                                 WriteComponentRanges{d_->subManager, &d_->components});
}

void QtSizeFPropertyManager::slotDoubleChanged(QtProperty* property, double value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    QSizeF size = d_->values.value(parent).value;
    if (component == Width) {
        size.setWidth(value);
    } else {
        size.setHeight(value);
    }
    setValue(parent, size);
}

void QtSizeFPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    const char* const names[] = {QT_TR_NOOP("Width"), QT_TR_NOOP("Height")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->subManager->addProperty();
        component->setPropertyName(tr(names[i]));
        d_->subManager->setDecimals(component, d_->values.value(property).decimals);
        d_->subManager->setValue(component, 0);
        d_->subManager->setMinimum(component, 0);
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}

int QtSizeFPropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::decimals, 0);
}

void QtSizeFPropertyManager::setDecimals(QtProperty* property, int prec)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    prec = qBound(0, prec, 13);
    if (it->decimals == prec) {
        return;
    }
    for (int i = 0; i < ComponentCount; ++i) {
        d_->subManager->setDecimals(d_->components.component(i, property), prec);
    }
    it->decimals = prec;
    emit decimalsChanged(property, prec);
}
