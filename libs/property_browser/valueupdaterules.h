#pragma once

#include <QMap>
#include <QSize>
#include <QSizeF>

#include <type_traits>
#include <utility>

class QtProperty;

// The update rules shared by the value managers: a simple value, a value bounded by a range,
// one border and both borders. Each rule finds the property's record in the manager's map
// (nothing happens for a property without one), stores first and then emits, so that a listener
// reading the manager sees the new state. A record has the fields value, minimum and maximum
// (the simple rule needs value only); the manager's signals are given as member pointers.
namespace QtValueUpdate {

// Range arithmetic of a bounded value type. This form serves scalars with < and >; a value type
// with components (sizes) specialises it.
template <class Value>
struct RangeRules {
    // Above the maximum gives the maximum; then anything not above the minimum gives the minimum
    // (a value that is not a number therefore gives the minimum).
    static Value bound(const Value& minimum, const Value& maximum, const Value& value)
    {
        const Value belowMaximum = value > maximum ? maximum : value;
        return belowMaximum > minimum ? belowMaximum : minimum;
    }
    static void raise(Value& value, const Value& floor)
    {
        if (value < floor) {
            value = floor;
        }
    }
    static void lower(Value& value, const Value& ceiling)
    {
        if (value > ceiling) {
            value = ceiling;
        }
    }
    static void sortBorders(Value& minimum, Value& maximum)
    {
        if (minimum > maximum) {
            std::swap(minimum, maximum);
        }
    }
};

// Sizes are bounded, raised, lowered and ordered per component.
template <class Size>
struct SizeRangeRules {
    static Size bound(const Size& minimum, const Size& maximum, const Size& value)
    {
        Size bounded = value;
        boundComponent(bounded.rwidth(), minimum.width(), maximum.width());
        boundComponent(bounded.rheight(), minimum.height(), maximum.height());
        return bounded;
    }
    static void raise(Size& value, const Size& floor)
    {
        value.setWidth(qMax(value.width(), floor.width()));
        value.setHeight(qMax(value.height(), floor.height()));
    }
    static void lower(Size& value, const Size& ceiling)
    {
        value.setWidth(qMin(value.width(), ceiling.width()));
        value.setHeight(qMin(value.height(), ceiling.height()));
    }
    static void sortBorders(Size& minimum, Size& maximum)
    {
        if (minimum.width() > maximum.width()) {
            std::swap(minimum.rwidth(), maximum.rwidth());
        }
        if (minimum.height() > maximum.height()) {
            std::swap(minimum.rheight(), maximum.rheight());
        }
    }

private:
    template <class Component>
    static void boundComponent(Component& component, Component minimum, Component maximum)
    {
        if (component < minimum) {
            component = minimum;
        } else if (component > maximum) {
            component = maximum;
        }
    }
};

template <>
struct RangeRules<QSize> : SizeRangeRules<QSize> {
};
template <>
struct RangeRules<QSizeF> : SizeRangeRules<QSizeF> {
};

template <class Record>
using ValueOf = std::remove_cvref_t<decltype(std::declval<Record&>().value)>;

// Hooks of managers that keep sub-properties in step with the value or the range.
struct NoValueHook {
    template <class Value>
    void operator()(QtProperty*, const Value&) const
    {
    }
};
struct NoRangeHook {
    template <class Value>
    void operator()(QtProperty*, const Value&, const Value&, const Value&) const
    {
    }
};

enum class Border { Minimum, Maximum };

// A field of the property's record, or fallback for a property without a record.
template <class Record, class Field>
Field recordField(const QMap<const QtProperty*, Record>& records, const QtProperty* property, Field Record::*field,
                  const Field& fallback)
{
    const auto it = records.constFind(property);
    return it == records.cend() ? fallback : (*it).*field;
}

// The minimum becomes border; the maximum and the value are raised to it.
template <class Record>
void applyMinimum(Record& record, const ValueOf<Record>& border)
{
    using Rules = RangeRules<ValueOf<Record>>;
    record.minimum = border;
    Rules::raise(record.maximum, record.minimum);
    Rules::raise(record.value, record.minimum);
}

// The maximum becomes border; the minimum and the value are lowered to it.
template <class Record>
void applyMaximum(Record& record, const ValueOf<Record>& border)
{
    using Rules = RangeRules<ValueOf<Record>>;
    record.maximum = border;
    Rules::lower(record.minimum, record.maximum);
    Rules::lower(record.value, record.maximum);
}

// An unchanged value emits nothing; otherwise (after the value hook) propertyChanged, then
// valueChanged.
template <class Manager, class Record, class SignalValue, class ValueHook = NoValueHook>
void updateSimpleValue(Manager* manager, QMap<const QtProperty*, Record>& records, QtProperty* property,
                       const ValueOf<Record>& value, void (Manager::*valueChanged)(QtProperty*, SignalValue),
                       ValueHook valueHook = {})
{
    const auto it = records.find(property);
    if (it == records.end() || it->value == value) {
        return;
    }
    it->value = value;
    const ValueOf<Record> stored = it->value;
    valueHook(property, stored);
    Q_EMIT manager->propertyChanged(property);
    Q_EMIT (manager->*valueChanged)(property, stored);
}

// The value is stored bounded into the range; only a stored value that differs from the old one
// is announced (after the value hook): propertyChanged, then valueChanged.
template <class Manager, class Record, class SignalValue, class ValueHook = NoValueHook>
void updateBoundedValue(Manager* manager, QMap<const QtProperty*, Record>& records, QtProperty* property,
                        const ValueOf<Record>& value, void (Manager::*valueChanged)(QtProperty*, SignalValue),
                        ValueHook valueHook = {})
{
    using Value = ValueOf<Record>;
    const auto it = records.find(property);
    if (it == records.end() || it->value == value) {
        return;
    }
    const Value oldValue = it->value;
    const Value stored = RangeRules<Value>::bound(it->minimum, it->maximum, value);
    it->value = stored;
    if (stored == oldValue) {
        return;
    }
    valueHook(property, stored);
    Q_EMIT manager->propertyChanged(property);
    Q_EMIT (manager->*valueChanged)(property, stored);
}

// A negative step is stored as 0; only a changed step is stored and announced.
template <class Manager, class Record, class Step>
void updateSingleStep(Manager* manager, QMap<const QtProperty*, Record>& records, QtProperty* property, Step step,
                      void (Manager::*singleStepChanged)(QtProperty*, Step))
{
    const auto it = records.find(property);
    if (it == records.end()) {
        return;
    }
    const Step stored = step < Step(0) ? Step(0) : step;
    if (it->singleStep == stored) {
        return;
    }
    it->singleStep = stored;
    Q_EMIT (manager->*singleStepChanged)(property, stored);
}

namespace Detail {

// Stores the changed range, announces it with rangeChanged and the range hook, and the value
// with propertyChanged and valueChanged only when it had to move into the range.
template <class Manager, class Record, class RangeValue, class SignalValue, class RangeHook>
void storeRange(Manager* manager, typename QMap<const QtProperty*, Record>::iterator it, QtProperty* property,
                const Record& record, const ValueOf<Record>& oldValue,
                void (Manager::*rangeChanged)(QtProperty*, RangeValue, RangeValue),
                void (Manager::*valueChanged)(QtProperty*, SignalValue), RangeHook& rangeHook)
{
    *it = record;
    Q_EMIT (manager->*rangeChanged)(property, record.minimum, record.maximum);
    rangeHook(property, record.minimum, record.maximum, record.value);
    if (record.value == oldValue) {
        return;
    }
    Q_EMIT manager->propertyChanged(property);
    Q_EMIT (manager->*valueChanged)(property, record.value);
}

} // namespace Detail

// setMinimum and setMaximum: an unchanged border emits nothing.
template <class Manager, class Record, class RangeValue, class SignalValue, class RangeHook = NoRangeHook>
void updateBorder(Manager* manager, QMap<const QtProperty*, Record>& records, QtProperty* property, Border border,
                  const ValueOf<Record>& borderValue, void (Manager::*rangeChanged)(QtProperty*, RangeValue, RangeValue),
                  void (Manager::*valueChanged)(QtProperty*, SignalValue), RangeHook rangeHook = {})
{
    const auto it = records.find(property);
    if (it == records.end()) {
        return;
    }
    Record record = *it;
    if ((border == Border::Minimum ? record.minimum : record.maximum) == borderValue) {
        return;
    }
    const ValueOf<Record> oldValue = record.value;
    if (border == Border::Minimum) {
        applyMinimum(record, borderValue);
    } else {
        applyMaximum(record, borderValue);
    }
    Detail::storeRange(manager, it, property, record, oldValue, rangeChanged, valueChanged, rangeHook);
}

// setRange: the borders are put in order first; the stored range emits nothing.
template <class Manager, class Record, class RangeValue, class SignalValue, class RangeHook = NoRangeHook>
void updateBorders(Manager* manager, QMap<const QtProperty*, Record>& records, QtProperty* property,
                   ValueOf<Record> minimum, ValueOf<Record> maximum,
                   void (Manager::*rangeChanged)(QtProperty*, RangeValue, RangeValue),
                   void (Manager::*valueChanged)(QtProperty*, SignalValue), RangeHook rangeHook = {})
{
    RangeRules<ValueOf<Record>>::sortBorders(minimum, maximum);
    const auto it = records.find(property);
    if (it == records.end()) {
        return;
    }
    Record record = *it;
    if (record.minimum == minimum && record.maximum == maximum) {
        return;
    }
    const ValueOf<Record> oldValue = record.value;
    applyMinimum(record, minimum);
    applyMaximum(record, maximum);
    Detail::storeRange(manager, it, property, record, oldValue, rangeChanged, valueChanged, rangeHook);
}

} // namespace QtValueUpdate
