#include "property_browser/qtrectpropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <limits>

namespace {

enum Component { X, Y, Width, Height, ComponentCount };

// Ranges of the components under no constraint.
constexpr int Unbounded = std::numeric_limits<int>::max();
constexpr int UnboundedLow = std::numeric_limits<int>::min();

} // namespace

class QtRectPropertyManagerPrivate {
public:
    struct Data {
        QRect value{0, 0, 0, 0};
        QRect constraint;
    };

    QMap<const QtProperty*, Data> values;
    QtIntPropertyManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

using Data = QtRectPropertyManagerPrivate::Data;

QtRectPropertyManager::QtRectPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtRectPropertyManagerPrivate>())
{
    d_->subManager = new QtIntPropertyManager(this);
    connect(d_->subManager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotIntChanged(QtProperty*,int)));
    connect(d_->subManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtRectPropertyManager::~QtRectPropertyManager()
{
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
    d_->components.removeParent(property);
    d_->values.remove(property);
}

QRect QtRectPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QRect());
}

QRect QtRectPropertyManager::constraint(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::constraint, QRect());
}

QString QtRectPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    const QRect& r = it->value;
    return tr("[(%1, %2), %3 x %4]")
        .arg(QString::number(r.x()))
        .arg(QString::number(r.y()))
        .arg(QString::number(r.width()))
        .arg(QString::number(r.height()));
}

void QtRectPropertyManager::setValue(QtProperty* property, const QRect& val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    QRect newRect = val.normalized();
    const QRect c = it->constraint;
    if (!c.isNull() && !c.contains(newRect)) {
        const QRect wanted = newRect;
        newRect.setLeft(qMax(c.left(), wanted.left()));
        newRect.setRight(qMin(c.right(), wanted.right()));
        newRect.setTop(qMax(c.top(), wanted.top()));
        newRect.setBottom(qMin(c.bottom(), wanted.bottom()));
        if (newRect.width() < 0 || newRect.height() < 0) {
            return;
        }
    }
    if (it->value == newRect) {
        return;
    }
    it->value = newRect;
    d_->subManager->setValue(d_->components.component(X, property), newRect.x());
    d_->subManager->setValue(d_->components.component(Y, property), newRect.y());
    d_->subManager->setValue(d_->components.component(Width, property), newRect.width());
    d_->subManager->setValue(d_->components.component(Height, property), newRect.height());
    emit propertyChanged(property);
    emit valueChanged(property, newRect);
}

void QtRectPropertyManager::setConstraint(QtProperty* property, const QRect& constraint)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    const QRect c = constraint.normalized();
    if (it->constraint == c) {
        return;
    }
    const QRect oldValue = it->value;
    QRect r = oldValue;
    if (!c.isNull() && !c.contains(r)) {
        // Shrink to fit, then move inside.
        if (r.width() > c.width()) {
            r.setWidth(c.width());
        }
        if (r.height() > c.height()) {
            r.setHeight(c.height());
        }
        if (r.left() < c.left()) {
            r.moveLeft(c.left());
        } else if (r.right() > c.right()) {
            r.moveRight(c.right());
        }
        if (r.top() < c.top()) {
            r.moveTop(c.top());
        } else if (r.bottom() > c.bottom()) {
            r.moveBottom(c.bottom());
        }
    }
    it->constraint = c;
    it->value = r;
    emit constraintChanged(property, c);

    QtProperty* x = d_->components.component(X, property);
    QtProperty* y = d_->components.component(Y, property);
    QtProperty* width = d_->components.component(Width, property);
    QtProperty* height = d_->components.component(Height, property);
    if (c.isNull()) {
        d_->subManager->setRange(x, UnboundedLow, Unbounded);
        d_->subManager->setRange(y, UnboundedLow, Unbounded);
        d_->subManager->setRange(width, 0, Unbounded);
        d_->subManager->setRange(height, 0, Unbounded);
    } else {
        d_->subManager->setRange(x, c.left(), c.left() + c.width());
        d_->subManager->setRange(y, c.top(), c.top() + c.height());
        d_->subManager->setRange(width, 0, c.width());
        d_->subManager->setRange(height, 0, c.height());
    }
    d_->subManager->setValue(x, r.x());
    d_->subManager->setValue(y, r.y());
    d_->subManager->setValue(width, r.width());
    d_->subManager->setValue(height, r.height());

    if (r == oldValue) {
        return;
    }
    emit propertyChanged(property);
    emit valueChanged(property, r);
}

void QtRectPropertyManager::slotIntChanged(QtProperty* property, int value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    const Data data = d_->values.value(parent);
    const QRect& c = data.constraint;
    QRect r = data.value;
    switch (component) {
    case X:
        r.moveLeft(value);
        break;
    case Y:
        r.moveTop(value);
        break;
    case Width:
        r.setWidth(value);
        // A wider rectangle is pushed left to keep its right end inside the constraint.
        if (!c.isNull() && c.x() + c.width() < r.x() + r.width()) {
            r.moveLeft(c.left() + c.width() - r.width());
        }
        break;
    default:
        r.setHeight(value);
        if (!c.isNull() && c.y() + c.height() < r.y() + r.height()) {
            r.moveTop(c.top() + c.height() - r.height());
        }
        break;
    }
    setValue(parent, r);
}

void QtRectPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    const char* const names[] = {QT_TR_NOOP("X"), QT_TR_NOOP("Y"), QT_TR_NOOP("Width"), QT_TR_NOOP("Height")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->subManager->addProperty();
        component->setPropertyName(tr(names[i]));
        d_->subManager->setValue(component, 0);
        if (i == Width || i == Height) {
            d_->subManager->setMinimum(component, 0);
        }
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}
