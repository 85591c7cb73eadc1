#include "property_browser/qtsizepropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <limits>

namespace {

enum Component { Width, Height, ComponentCount };

} // namespace

class QtSizePropertyManagerPrivate {
public:
    struct Data {
        QSize value{0, 0};
        QSize minimum{0, 0};
        QSize maximum{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    };

    QMap<const QtProperty*, Data> values;
    QtIntPropertyManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

using Data = QtSizePropertyManagerPrivate::Data;

QtSizePropertyManager::QtSizePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtSizePropertyManagerPrivate>())
{
    d_->subManager = new QtIntPropertyManager(this);
    connect(d_->subManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotIntChanged(QtProperty*,int)));
    connect(d_->subManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtSizePropertyManager::~QtSizePropertyManager()
{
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
    d_->components.removeParent(property);
    d_->values.remove(property);
}

QSize QtSizePropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QSize());
}

QSize QtSizePropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::minimum, QSize());
}

QSize QtSizePropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::maximum, QSize());
}

QString QtSizePropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    return tr("%1 x %2").arg(QString::number(it->value.width())).arg(QString::number(it->value.height()));
}

namespace {

// Writes the value into the components.
struct WriteComponents {
    QtIntPropertyManager* subManager;
    const QtComponentMaps* components;

    void operator()(QtProperty* property, const QSize& value) const
    {
        subManager->setValue(components->component(Width, property), value.width());
        subManager->setValue(components->component(Height, property), value.height());
    }
};

// Gives each component its range, then its value.
struct WriteComponentRanges {
    QtIntPropertyManager* subManager;
    const QtComponentMaps* components;

    void operator()(QtProperty* property, const QSize& minimum, const QSize& maximum, const QSize& value) const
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

void QtSizePropertyManager::setValue(QtProperty* property, const QSize& val)
{
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtSizePropertyManager::valueChanged,
                                      WriteComponents{d_->subManager, &d_->components});
}

void QtSizePropertyManager::setMinimum(QtProperty* property, const QSize& minVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtSizePropertyManager::rangeChanged, &QtSizePropertyManager::valueChanged,
                                WriteComponentRanges{d_->subManager, &d_->components});
}

void QtSizePropertyManager::setMaximum(QtProperty* property, const QSize& maxVal)
{
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtSizePropertyManager::rangeChanged, &QtSizePropertyManager::valueChanged,
                                WriteComponentRanges{d_->subManager, &d_->components});
}

void QtSizePropertyManager::setRange(QtProperty* property, const QSize& minVal, const QSize& maxVal)
{
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtSizePropertyManager::rangeChanged,
                                 &QtSizePropertyManager::valueChanged,
                                 WriteComponentRanges{d_->subManager, &d_->components});
}

void QtSizePropertyManager::slotIntChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    QSize size = d_->values.value(parent).value;
    if (component == Width) {
        size.setWidth(value);
    } else {
        size.setHeight(value);
    }
    setValue(parent, size);
}

void QtSizePropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    const char* const names[] = {QT_TR_NOOP("Width"), QT_TR_NOOP("Height")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->subManager->addProperty();
        component->setPropertyName(tr(names[i]));
        d_->subManager->setValue(component, 0);
        d_->subManager->setMinimum(component, 0);
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}
