#include "property_browser/qtpointpropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

namespace {

enum Component { X, Y, ComponentCount };

} // namespace

class QtPointPropertyManagerPrivate {
public:
    struct Data {
        QPoint value;
    };

    QMap<const QtProperty*, Data> values;
    QtIntPropertyManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

using Data = QtPointPropertyManagerPrivate::Data;

QtPointPropertyManager::QtPointPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtPointPropertyManagerPrivate>())
{
    d_->subManager = new QtIntPropertyManager(this);
    connect(d_->subManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotIntChanged(QtProperty*,int)));
    connect(d_->subManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtPointPropertyManager::~QtPointPropertyManager()
{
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
    d_->components.removeParent(property);
    d_->values.remove(property);
}

QPoint QtPointPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QPoint());
}

QString QtPointPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    return tr("(%1, %2)").arg(QString::number(it->value.x())).arg(QString::number(it->value.y()));
}

void QtPointPropertyManager::setValue(QtProperty* property, const QPoint& val)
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

void QtPointPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    QPoint point = d_->values.value(parent).value;
    if (component == X) {
        point.setX(value);
    } else {
        point.setY(value);
    }
    setValue(parent, point);
}

void QtPointPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    const char* const names[] = {QT_TR_NOOP("X"), QT_TR_NOOP("Y")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->subManager->addProperty();
        component->setPropertyName(tr(names[i]));
        d_->subManager->setValue(component, 0);
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}
