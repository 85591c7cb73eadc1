#pragma once

#include "common/properties/sheet/property_browser_object.h"

#include <QCoreApplication>
#include <QString>

#include <limits>
#include <vector>

namespace Ple {

// The largest finite float: the bound of a number row without limits.
inline constexpr float MaxFloat = std::numeric_limits<float>::max();
// Every number row shows this many decimals.
inline constexpr int Decimals = 6;

// The limits of a number row; a vector row gives them to each component.
struct Range {
    float minimum = -MaxFloat;
    float maximum = MaxFloat;
};
inline constexpr Range FromZero{0.0f, MaxFloat};

// Whether a number row offers the switch between a value of its own and an input connector.
enum class LinkIcon : bool { Without, With };

// A description or notice of the object editors, translated in their shared context.
inline QString objectEditorText(const char* text)
{
    return QCoreApplication::translate("Ple::ObjectPropsEditor", text);
}

// Deletes the rows (each with what it holds) and empties the list.
inline void deleteRows(PropertyBrowserObject& object, std::vector<QtProperty*>& rows)
{
    for (QtProperty* row : rows) {
        object.deleteProp(row);
    }
    rows.clear();
}

} // namespace Ple
