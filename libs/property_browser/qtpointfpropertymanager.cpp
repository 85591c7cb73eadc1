#include "property_browser/qtpointfpropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

namespace {

enum Component { X, Y, ComponentCount };

} // namespace

class QtPointFPropertyManagerPrivate {
public:
    struct Data {
        QPointF value;
        int decimals = 2;
    };

    QMap<const QtProperty*, Data> values;
    QtDoublePropertyManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

using Data = QtPointFPropertyManagerPrivate::Data;

QtPointFPropertyManager::QtPointFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtPointFPropertyManagerPrivate>())
{
    d_->subManager = new QtDoublePropertyManager(this);
    connect(d_->subManager, SIGNAL(valueChanged(QtProperty*,double)), this,
            SLOT(slotDoubleChanged(QtProperty*,double)));
    connect(d_->subManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtPointFPropertyManager::~QtPointFPropertyManager()
{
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
    d_->components.removeParent(property);
    d_->values.remove(property);
}

QPointF QtPointFPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QPointF());
}

QString QtPointFPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    return tr("(%1, %2)")
        .arg(QString::number(it->value.x(), 'f', it->decimals))
        .arg(QString::number(it->value.y(), 'f', it->decimals));
}

void QtPointFPropertyManager::setValue(QtProperty* property, const QPointF& val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || it->value == val) {
        return;
    }
    it->value = val;
    d_->subManager->setValue(d_->components.component(X, property), val.x());
    d_->subManager->setValue(d_->components.component(Y, property), val.y());
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtPointFPropertyManager::slotDoubleChanged(QtProperty* property, double value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    QPointF point = d_->values.value(parent).value;
    if (component == X) {
        point.setX(value);
    } else {
        point.setY(value);
    }
    setValue(parent, point);
}

void QtPointFPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    const char* const names[] = {QT_TR_NOOP("X"), QT_TR_NOOP("Y")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->subManager->addProperty();
        component->setPropertyName(tr(names[i]));
        d_->subManager->setDecimals(component, d_->values.value(property).decimals);
        d_->subManager->setValue(component, 0);
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}

int QtPointFPropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::decimals, 0);
}

void QtPointFPropertyManager::setDecimals(QtProperty* property, int prec)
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
