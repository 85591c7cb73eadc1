#include "property_browser/qtrectfpropertymanager.h"

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <limits>

namespace {

enum Component { X, Y, Width, Height, ComponentCount };

// Ranges of the components under no constraint: the largest single-precision number.
constexpr double Unbounded = 3.4028234663852886e38;
constexpr double UnboundedLow = -Unbounded;

} // namespace

class QtRectFPropertyManagerPrivate {
public:
    struct Data {
        QRectF value{0, 0, 0, 0};
        QRectF constraint;
        int decimals = 2;
    };

    QMap<const QtProperty*, Data> values;
    QtDoublePropertyManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};
};

using Data = QtRectFPropertyManagerPrivate::Data;

QtRectFPropertyManager::QtRectFPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtRectFPropertyManagerPrivate>())
{
    d_->subManager = new QtDoublePropertyManager(this);
    connect(d_->subManager, SIGNAL(valueChanged(QtProperty*,double)), this,
            SLOT(slotDoubleChanged(QtProperty*,double)));
    connect(d_->subManager, SIGNAL(propertyDestroyed(QtProperty*)), this, SLOT(slotPropertyDestroyed(QtProperty*)));
}

QtRectFPropertyManager::~QtRectFPropertyManager()
{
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
    d_->components.removeParent(property);
    d_->values.remove(property);
}

QRectF QtRectFPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, QRectF());
}

QRectF QtRectFPropertyManager::constraint(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::constraint, QRectF());
}

QString QtRectFPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QString();
    }
    const QRectF& r = it->value;
    return tr("[(%1, %2), %3 x %4]")
        .arg(QString::number(r.x(), 'f', it->decimals))
        .arg(QString::number(r.y(), 'f', it->decimals))
        .arg(QString::number(r.width(), 'f', it->decimals))
        .arg(QString::number(r.height(), 'f', it->decimals));
}

void QtRectFPropertyManager::setValue(QtProperty* property, const QRectF& val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    QRectF newRect = val.normalized();
    const QRectF c = it->constraint;
    if (!c.isNull() && !c.contains(newRect)) {
        const QRectF wanted = newRect;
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

void QtRectFPropertyManager::setConstraint(QtProperty* property, const QRectF& constraint)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    const QRectF c = constraint.normalized();
    if (it->constraint == c) {
        return;
    }
    const QRectF oldValue = it->value;
    QRectF r = oldValue;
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

void QtRectFPropertyManager::slotDoubleChanged(QtProperty* property, double value)
{
    const auto [component, parent] = d_->components.parentOf(property);
    if (!parent) {
        return;
    }
    const Data data = d_->values.value(parent);
    const QRectF& c = data.constraint;
    QRectF r = data.value;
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

void QtRectFPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
    const char* const names[] = {QT_TR_NOOP("X"), QT_TR_NOOP("Y"), QT_TR_NOOP("Width"), QT_TR_NOOP("Height")};
    for (int i = 0; i < ComponentCount; ++i) {
        QtProperty* component = d_->subManager->addProperty();
        component->setPropertyName(tr(names[i]));
        d_->subManager->setDecimals(component, d_->values.value(property).decimals);
        d_->subManager->setValue(component, 0);
        if (i == Width || i == Height) {
            d_->subManager->setMinimum(component, 0);
        }
        d_->components.add(i, property, component);
        property->addSubProperty(component);
    }
}

int QtRectFPropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::decimals, 0);
}

void QtRectFPropertyManager::setDecimals(QtProperty* property, int prec)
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
