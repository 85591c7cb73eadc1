/*
 * Moves values between the panel's property managers and the model, with the branch for each value
 * type picked at compile time. On an edit, apply reads what the managers hold and passes it to the
 * row's changer as an override; on a re-read, update takes the changer's value and sets it in the
 * managers. Vectors and rotations go through several number properties of the double manager,
 * whose order both directions must share. Nothing here raises the change guard, so the caller has
 * to hold it around update, or the managers' reports would count as user edits.
 */
#include "common/properties/sheet/sheet_prop.h"

#include "common/properties/property_browser.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace Ple {

namespace {

template <typename T>
using Reader = PropertyBrowserObject::SheetPropReader<T>;
template <typename T>
using Row = PropertyBrowserObject::SheetPropTyped<T>;

// The components as the double manager holds them.
template <std::size_t N>
std::array<double, N> readComponents(const PropertyBrowser& browser, const std::array<QtProperty*, N>& components)
{
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        values[i] = browser.doubleManager()->value(components[i]);
    }
    return values;
}

// N comes from both arrays, so a wrong number of values does not compile. The components change
// one after another: without the guard, a report after the first one would apply the whole row
// with new and old components mixed.
template <std::size_t N>
void showComponents(const PropertyBrowser& browser, const std::array<QtProperty*, N>& components,
                    const std::array<double, N>& values)
{
    for (std::size_t i = 0; i < N; ++i) {
        browser.doubleManager()->setValue(components[i], values[i]);
    }
}

// The manager of a text row: the plain text manager or one of the path managers.
QtStringPropertyManager* textManagerOf(const Row<std::string>& row)
{
    // The cast is unchecked: a row with the default text reader needs a property made by a
    // QtStringPropertyManager or a class derived from it.
    return static_cast<QtStringPropertyManager*>(row.property->propertyManager());
}

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The rotation of angle degrees about the axis; none for an axis of length zero or values that
// are not finite. The axis is normalised in double precision, so that long finite axes keep
// their direction.
boost::optional<glm::quat> rotationOf(const std::array<double, 4>& shown)
{
    const glm::dvec3 axis(shown[0], shown[1], shown[2]);
    if (!allFinite({shown[0], shown[1], shown[2], shown[3]})) {
        return boost::none;
    }
    // Dividing by the largest component first keeps the squares inside normalize within range: an
    // x of 1e200 would square to infinity, but is scaled to 1. An axis of (0, 0, 2) gives scale 2
    // and direction (0, 0, 1).
    const double scale = std::max({std::abs(axis.x), std::abs(axis.y), std::abs(axis.z)});
    if (scale == 0.0) {
        return boost::none;
    }
    const glm::vec3 direction(glm::normalize(axis / scale));
    const glm::quat rotation = glm::angleAxis(glm::radians(static_cast<float>(shown[3])), direction);
    // A finite double angle can still be too large for a float, so the result is tested as well as
    // the input.
    if (!allFinite({rotation.x, rotation.y, rotation.z, rotation.w})) {
        return boost::none;
    }
    return rotation;
}

} // namespace

// Compound rows write every component as the manager holds it, not just the edited one, so the
// components must be set before the first call.
template <typename T>
void PropertyBrowserObject::SheetPropReader<T>::apply(SheetPropTyped<T>& row)
{
    const PropertyBrowser& browser = *row.browser;
    if constexpr (std::is_same_v<T, int>) {
        row.changer().setOverride(browser.intManager()->value(row.property));
    } else if constexpr (std::is_same_v<T, float>) {
        row.changer().setOverride(static_cast<float>(browser.doubleManager()->value(row.property)));
    } else if constexpr (std::is_same_v<T, bool>) {
        row.changer().setOverride(browser.boolManager()->value(row.property));
    } else if constexpr (std::is_same_v<T, std::string>) {
        row.changer().setOverride(textManagerOf(row)->value(row.property).toStdString());
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3>) {
        const auto shown = readComponents(browser, components);
        T value;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            value[static_cast<typename T::length_type>(i)] = static_cast<float>(shown[i]);
        }
        row.changer().setOverride(value);
    } else {
        static_assert(std::is_same_v<T, glm::quat>);
        // Typing often passes through unusable axes, such as (0, 0, 0) between (0, 0, 1) and (1,
        // 0, 0); the model then keeps its last rotation.
        if (const boost::optional<glm::quat> rotation = rotationOf(readComponents(browser, components))) {
            row.changer().setOverride(*rotation);
        }
    }
}

template <typename T>
void PropertyBrowserObject::SheetPropReader<T>::update(SheetPropTyped<T>& row)
{
    const PropertyBrowser& browser = *row.browser;
    // Dereferenced without a check, so a changer has to return a non-null pointer even when its
    // owner is gone; ResolvedPropChanger then gives its last value.
    const T& value = *row.changer().value();
    if constexpr (std::is_same_v<T, int>) {
        browser.intManager()->setValue(row.property, value);
    } else if constexpr (std::is_same_v<T, float>) {
        browser.doubleManager()->setValue(row.property, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        browser.boolManager()->setValue(row.property, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        textManagerOf(row)->setValue(row.property, QString::fromStdString(value));
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3>) {
        std::array<double, SheetComponentCount<T>> shown{};
        for (std::size_t i = 0; i < shown.size(); ++i) {
            shown[i] = value[static_cast<typename T::length_type>(i)];
        }
        showComponents(browser, components, shown);
    } else {
        static_assert(std::is_same_v<T, glm::quat>);
        // The order x, y, z, angle must match rotationOf. The axis comes back with unit length, so
        // a typed (0, 0, 2) is shown as (0, 0, 1) after a re-read. For the identity, glm gives
        // axis (0, 0, 1) and angle 0, which leaves an axis to turn about.
        const glm::vec3 axis = glm::axis(value);
        showComponents(browser, components, {axis.x, axis.y, axis.z, glm::degrees(glm::angle(value))});
    }
}

// The header declares these instantiations extern, so a new value type needs a line in both places
// and a branch in apply and update.
template class PropertyBrowserObject::SheetPropReader<int>;
template class PropertyBrowserObject::SheetPropReader<float>;
template class PropertyBrowserObject::SheetPropReader<bool>;
template class PropertyBrowserObject::SheetPropReader<std::string>;
template class PropertyBrowserObject::SheetPropReader<glm::vec2>;
template class PropertyBrowserObject::SheetPropReader<glm::vec3>;
template class PropertyBrowserObject::SheetPropReader<glm::quat>;

void PropertyBrowserObject::SheetPropEnumReader::apply(SheetPropTyped<int>& row)
{
    const int index = row.browser->enumManager()->value(row.property);
    // With the values 0, 4, 7, index 2 writes 7. The manager gives -1 when it has no entries,
    // which writes nothing.
    if (index >= 0 && static_cast<std::size_t>(index) < values_.size()) {
        row.changer().setOverride(values_[static_cast<std::size_t>(index)]);
    }
}

void PropertyBrowserObject::SheetPropEnumReader::update(SheetPropTyped<int>& row)
{
    // Tests whether an entry was found, not its number: index 0 counts as found.
    if (const boost::optional<int> index = indexOf(*row.changer().value())) {
        row.browser->enumManager()->setValue(row.property, *index);
    }
}

boost::optional<int> PropertyBrowserObject::SheetPropEnumReader::indexOf(int value) const
{
    // With the values 3, 5, 3, choosing the last entry writes 3, and the next re-read shows the
    // first entry.
    const auto it = std::find(values_.begin(), values_.end(), value);
    if (it == values_.end()) {
        return boost::none;
    }
    return static_cast<int>(it - values_.begin());
}

void PropertyBrowserObject::SheetFilePropReader::apply(SheetPropTyped<std::string>& row)
{
    std::string path = row.browser->fileManager()->value(row.property).toStdString();
    // Works on UTF-8 bytes, where a backslash byte is never part of a longer character.
    // "smoke\puff.png" is stored as "smoke/puff.png"; the panel shows that form once the row is
    // re-read.
    std::replace(path.begin(), path.end(), '\\', '/');
    row.changer().setOverride(path);
}

void PropertyBrowserObject::SheetFilePropReader::update(SheetPropTyped<std::string>& row)
{
    row.browser->fileManager()->setValue(row.property, QString::fromStdString(*row.changer().value()));
}

} // namespace Ple
