/*
 * Ties the model editors to the main window: edits end in its commitEdit, and showInPanel makes
 * the editor the browser's current object.
 */
#include "common/properties/editors/model_props_editor.h"

#include "common/properties/property_browser.h"
#include "common/shell/main_wnd.h"

namespace Ple {

ModelPropsEditor::ModelPropsEditor(QObject* parent, MainWnd* mainWnd, Project* project)
    : ObjectPropsEditor(parent, mainWnd)
    , ownerProject_(project)
{
}

ModelPropsEditor::~ModelPropsEditor() = default;

void ModelPropsEditor::propsEdited()
{
    // Without a main window, no commit follows the edit.
    if (mainWnd()) {
        mainWnd()->commitEdit();
    }
}

void ModelPropsEditor::showInPanel()
{
    if (propertyBrowser()) {
        propertyBrowser()->setObject(this);
    }
}

} // namespace Ple

#include "moc_model_props_editor.cpp"
