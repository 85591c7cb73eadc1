/*
 * Small helpers for object editors: translation in one fixed context, and removal of rows through
 * their object.
 */
#include "common/properties/editors/editor_rows.h"

#include "common/properties/sheet/property_browser_object.h"

#include <QCoreApplication>

namespace Ple {

QString objectEditorText(const char* text)
{
    return QCoreApplication::translate("Ple::ObjectPropsEditor", text);
}

void deleteRows(PropertyBrowserObject& object, std::vector<QtProperty*>& rows)
{
    for (QtProperty* row : rows) {
        object.deleteProp(row);
    }
    // Leaves no pointers to removed rows, so a second call does nothing.
    rows.clear();
}

} // namespace Ple
