#pragma once

// The shared implementation of the managers whose values are edited through numeric component
// sub-properties: points, sizes and rectangles over int (QtIntPropertyManager components) or
// double (QtDoublePropertyManager components, shown with a number of decimals). Included by
// those managers' sources only; each manager keeps its own signals, slots and texts and passes
// its signals in as member pointers.

#include "property_browser/qtcomponentmaps.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <limits>
#include <utility>

namespace QtCompound {

// The components of a value, in the manager's component order.
inline std::array<int, 2> componentsOf(const QPoint& p) { return {p.x(), p.y()}; }
inline std::array<double, 2> componentsOf(const QPointF& p) { return {p.x(), p.y()}; }
inline std::array<int, 2> componentsOf(const QSize& s) { return {s.width(), s.height()}; }
inline std::array<double, 2> componentsOf(const QSizeF& s) { return {s.width(), s.height()}; }
inline std::array<int, 4> componentsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline std::array<double, 4> componentsOf(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The value with one component replaced; index 0 is the first component.
template <class Value, class Number>
Value withComponent(Value value, int index, Number number)
{
    if constexpr (requires { value.setX(number); }) {
        index == 0 ? value.setX(number) : value.setY(number);
    } else {
        index == 0 ? value.setWidth(number) : value.setHeight(number);
    }
    return value;
}

// Routes the sub-manager's value changes to the owner's slotIntChanged or slotDoubleChanged and
// its destroyed properties to slotPropertyDestroyed.
inline void connectSubManager(QtIntPropertyManager* subManager, QObject* owner)
{
    QObject::connect(subManager, SIGNAL(valueChanged(QtProperty*,int)), owner, SLOT(slotIntChanged(QtProperty*,int)));
    QObject::connect(subManager, SIGNAL(propertyDestroyed(QtProperty*)), owner,
                     SLOT(slotPropertyDestroyed(QtProperty*)));
}

inline void connectSubManager(QtDoublePropertyManager* subManager, QObject* owner)
{
    QObject::connect(subManager, SIGNAL(valueChanged(QtProperty*,double)), owner,
                     SLOT(slotDoubleChanged(QtProperty*,double)));
    QObject::connect(subManager, SIGNAL(propertyDestroyed(QtProperty*)), owner,
                     SLOT(slotPropertyDestroyed(QtProperty*)));
}

// The records of a manager's properties and their component sub-properties. Record has a field
// value; over double components also decimals.
template <class Record, class SubManagerType, int ComponentCount>
class Core {
public:
    using SubManager = SubManagerType;
    using Value = QtValueUpdate::ValueOf<Record>;
    static constexpr bool HasDecimals = requires(Record r) { r.decimals; };
    static constexpr int MaxDecimals = 13;

    QMap<const QtProperty*, Record> values;
    SubManager* subManager = nullptr;
    QtComponentMaps components{ComponentCount};

    // Creates the sub-manager as the owner's child and connects it to the owner's slots.
    void attach(QObject* owner)
    {
        subManager = new SubManager(owner);
        connectSubManager(subManager, owner);
    }

    QtProperty* component(int index, const QtProperty* parent) const { return components.component(index, parent); }

    // A new record and its components, named by the translated names and set to 0; the
    // components from firstNonNegative on get the minimum 0.
    void addProperty(QtProperty* property, const std::array<QString, ComponentCount>& names, int firstNonNegative)
    {
        values[property] = Record();
        for (int i = 0; i < ComponentCount; ++i) {
            QtProperty* component = subManager->addProperty();
            component->setPropertyName(names[i]);
            if constexpr (HasDecimals) {
                subManager->setDecimals(component, values.value(property).decimals);
            }
            subManager->setValue(component, 0);
            if (i >= firstNonNegative) {
                subManager->setMinimum(component, 0);
            }
            components.add(i, property, component);
            property->addSubProperty(component);
        }
    }

    // Deletes the property's components and forgets its record.
    void removeProperty(const QtProperty* property)
    {
        components.removeParent(property);
        values.remove(property);
    }

    // Writes each component of the value into its sub-property.
    void writeComponents(const QtProperty* property, const Value& value) const
    {
        const auto numbers = componentsOf(value);
        for (int i = 0; i < ComponentCount; ++i) {
            subManager->setValue(component(i, property), numbers[i]);
        }
    }

    // The value hook of the update rules: writes the components.
    auto componentWriter() const
    {
        return [this](const QtProperty* property, const Value& value) { writeComponents(property, value); };
    }

    // The range hook of the update rules: gives each component its range, then its value.
    auto componentRangeWriter() const
    {
        return [this](const QtProperty* property, const Value& minimum, const Value& maximum, const Value& value) {
            const auto lows = componentsOf(minimum);
            const auto highs = componentsOf(maximum);
            const auto numbers = componentsOf(value);
            for (int i = 0; i < ComponentCount; ++i) {
                QtProperty* sub = component(i, property);
                subManager->setRange(sub, lows[i], highs[i]);
                subManager->setValue(sub, numbers[i]);
            }
        };
    }

    // The pattern with the components of the property's value as its arguments (with the
    // record's decimals over double); empty for a property without a record.
    QString valueText(const QtProperty* property, const QString& pattern) const
    {
        const auto it = values.constFind(property);
        if (it == values.cend()) {
            return QString();
        }
        QString text = pattern;
        for (const auto number : componentsOf(it->value)) {
            if constexpr (HasDecimals) {
                text = text.arg(QString::number(number, 'f', it->decimals));
            } else {
                text = text.arg(QString::number(number));
            }
        }
        return text;
    }

    // The parent of a component and the parent's value with that component set to number; a null
    // parent for a property that is no component.
    template <class Number>
    std::pair<QtProperty*, Value> parentWithComponent(const QtProperty* property, Number number) const
    {
        const auto [index, parent] = components.parentOf(property);
        if (!parent) {
            return {nullptr, Value()};
        }
        return {parent, withComponent(values.value(parent).value, index, number)};
    }

    // The decimals within 0 to 13 are stored and passed on to the components; true when they
    // changed (the caller announces them).
    bool setDecimals(QtProperty* property, int& prec) requires HasDecimals
    {
        const auto it = values.find(property);
        if (it == values.end()) {
            return false;
        }
        prec = qBound(0, prec, MaxDecimals);
        if (it->decimals == prec) {
            return false;
        }
        for (int i = 0; i < ComponentCount; ++i) {
            subManager->setDecimals(component(i, property), prec);
        }
        it->decimals = prec;
        return true;
    }
};

// Rectangles: components X, Y, Width and Height, kept inside a constraint rectangle (a null one is
// no constraint).
namespace Rects {

enum Component { X, Y, Width, Height, ComponentCount };

// The upper end of a component's range under no constraint: over double the largest
// single-precision number.
template <class Number>
constexpr Number Unbounded = std::numeric_limits<Number>::max();
template <>
inline constexpr double Unbounded<double> = 3.4028234663852886e38;
template <class Number>
constexpr Number UnboundedLow = std::numeric_limits<Number>::lowest();
template <>
inline constexpr double UnboundedLow<double> = -Unbounded<double>;

template <class Rect>
using NumberOf = decltype(Rect().x());

// Stores the normalized value clipped to the constraint (a value wholly outside it is refused),
// writes the components and announces a changed value.
template <class Manager, class Private, class Rect>
void setValue(Manager* manager, Private& d, QtProperty* property, const Rect& val,
              void (Manager::*valueChanged)(QtProperty*, const Rect&))
{
    const auto it = d.values.find(property);
    if (it == d.values.end()) {
        return;
    }
    Rect newRect = val.normalized();
    const Rect c = it->constraint;
    if (!c.isNull() && !c.contains(newRect)) {
        const Rect wanted = newRect;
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
    d.writeComponents(property, newRect);
    Q_EMIT manager->propertyChanged(property);
    Q_EMIT (manager->*valueChanged)(property, newRect);
}

// Stores the normalized constraint and the value shrunk and moved inside it, announces the
// constraint, gives the components their ranges and values, and announces a changed value.
template <class Manager, class Private, class Rect>
void setConstraint(Manager* manager, Private& d, QtProperty* property, const Rect& constraint,
                   void (Manager::*constraintChanged)(QtProperty*, const Rect&),
                   void (Manager::*valueChanged)(QtProperty*, const Rect&))
{
    using Number = NumberOf<Rect>;
    const auto it = d.values.find(property);
    if (it == d.values.end()) {
        return;
    }
    const Rect c = constraint.normalized();
    if (it->constraint == c) {
        return;
    }
    const Rect oldValue = it->value;
    Rect r = oldValue;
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
    Q_EMIT (manager->*constraintChanged)(property, c);

    QtProperty* x = d.component(X, property);
    QtProperty* y = d.component(Y, property);
    QtProperty* width = d.component(Width, property);
    QtProperty* height = d.component(Height, property);
    if (c.isNull()) {
        d.subManager->setRange(x, UnboundedLow<Number>, Unbounded<Number>);
        d.subManager->setRange(y, UnboundedLow<Number>, Unbounded<Number>);
        d.subManager->setRange(width, 0, Unbounded<Number>);
        d.subManager->setRange(height, 0, Unbounded<Number>);
    } else {
        d.subManager->setRange(x, c.left(), c.left() + c.width());
        d.subManager->setRange(y, c.top(), c.top() + c.height());
        d.subManager->setRange(width, 0, c.width());
        d.subManager->setRange(height, 0, c.height());
    }
    d.writeComponents(property, r);

    if (r == oldValue) {
        return;
    }
    Q_EMIT manager->propertyChanged(property);
    Q_EMIT (manager->*valueChanged)(property, r);
}

// The parent of a component and the parent's value with the component set to value; a wider or
// higher rectangle is pushed back to keep its far end inside the constraint. A null parent for
// a property that is no component.
template <class Private, class Number>
auto parentWithComponent(const Private& d, const QtProperty* property, Number value)
{
    using Rect = typename Private::Value;
    const auto [component, parent] = d.components.parentOf(property);
    if (!parent) {
        return std::pair<QtProperty*, Rect>(nullptr, Rect());
    }
    const auto record = d.values.value(parent);
    const Rect& c = record.constraint;
    Rect r = record.value;
    switch (component) {
    case X:
        r.moveLeft(value);
        break;
    case Y:
        r.moveTop(value);
        break;
    case Width:
        r.setWidth(value);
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
    return std::pair<QtProperty*, Rect>(parent, r);
}

} // namespace Rects

} // namespace QtCompound
