/*
 * Stores a colour per property and mirrors it in four integer sub-properties, one per channel.
 * Writing a colour pushes its channels to the integer manager; editing a channel comes back
 * through slotIntChanged, which builds a new colour and calls setValue. The component maps link
 * the two directions, and the equality test in setValue ends the round trip.
 */
#include "property_browser/qtcolorpropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QBrush>
#include <QIcon>

namespace {

// The order is shared by channel(), the component maps and the names in initializeProperty, and is
// the order in which the sub-properties are added.
enum Component { Red, Green, Blue, Alpha, ComponentCount };

int channel(const QColor& color, int component)
{
    switch (component) {
    case Red:
        return color.red();
    case Green:
        return color.green();
    case Blue:
        return color.blue();
    default:
        return color.alpha();
    }
}

} // namespace

class QtColorPropertyManagerPrivate {
public:
    QMap<const QtProperty*, QColor> values;
    QtIntPropertyManager* intManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

QtColorPropertyManager::QtColorPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtColorPropertyManagerPrivate>())
{
    d_->intManager = new QtIntPropertyManager(this);
    connect(d_->intManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotIntChanged(QtProperty*,int)));
    connect(d_->intManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtColorPropertyManager::~QtColorPropertyManager()
{
    // Done here, while uninitializeProperty still resolves to this class and d_ exists.
    clear();
}

QtIntPropertyManager* QtColorPropertyManager::intSubManager() const
{
    return d_->intManager;
}

QColor QtColorPropertyManager::value(const QtProperty* property) const
{
    return d_->values.value(property, QColor());
}

QString QtColorPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : QtPropertyBrowserUtils::colorValueText(*it);
}

QIcon QtColorPropertyManager::valueIcon(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QIcon() : QtPropertyBrowserUtils::brushValueIcon(QBrush(*it));
}

void QtColorPropertyManager::setValue(QtProperty* property, const QColor& val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || *it == val) {
        return;
    }
    *it = val;
    // The colour is stored first, because each channel write can re-enter through slotIntChanged.
    // Going from 0, 0, 0 to 10, 20, 30, the red write finds 10, 20, 30 already stored, sets red to
    // 10 again and stops at the equality test above.
    for (int i = 0; i < ComponentCount; ++i) {
        d_->intManager->setValue(d_->components.component(i, property), channel(val, i));
    }
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtColorPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    // Starts from the stored colour, so the other three channels survive; an invalid colour
    // becomes valid with the first channel set.
    QColor color = d_->values.value(parent);
    switch (component) {
    case Red:
        color.setRed(value);
        break;
    case Green:
        color.setGreen(value);
        break;
    case Blue:
        color.setBlue(value);
        break;
    default:
        color.setAlpha(value);
        break;
    }
    setValue(parent, color);
}

void QtColorPropertyManager::slotPropertyDestroyed(QtProperty* property)
{
    d_->components.componentDestroyed(property);
}

void QtColorPropertyManager::initializeProperty(QtProperty* property)
{
    const QColor color;
    d_->values[property] = color;
    const char* const names[] = {QT_TR_NOOP("Red"), QT_TR_NOOP("Green"), QT_TR_NOOP("Blue"), QT_TR_NOOP("Alpha")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->intManager->addProperty();
        component->setPropertyName(tr(names[i]));
        // Set before the component is added to the maps, so slotIntChanged finds no parent and
        // ignores the signal. The initial invalid colour gives 0 for red, green and blue and 255
        // for alpha.
        d_->intManager->setValue(component, channel(color, i));
        d_->intManager->setRange(component, 0, 255);
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}

void QtColorPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->components.removeParent(property);
    d_->values.remove(property);
}

#include "moc_qtcolorpropertymanager.cpp"
