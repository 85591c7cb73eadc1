#pragma once

#include "common/properties/sheet/property_browser_object.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace Ple {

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
