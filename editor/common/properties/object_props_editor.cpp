#include "common/properties/object_props_editor.h"

#include "common/properties/property_browser.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"

namespace Ple {

ObjectPropsEditor::ObjectPropsEditor(QObject* parent, MainWnd* mainWnd)
    : PropertyBrowserObject(parent)
    , mainWnd_(mainWnd)
    , propertyBrowser_(mainWnd && mainWnd->propsWnd() ? mainWnd->propsWnd()->propertyBrowser() : nullptr)
    , previewWnd_(mainWnd ? mainWnd->previewWnd() : nullptr)
    , editorWnd_(mainWnd ? mainWnd->editorWnd() : nullptr)
{
}

ObjectPropsEditor::~ObjectPropsEditor() = default;

bool ObjectPropsEditor::startEdit()
{
    isEditing_ = startEditImpl();
    return isEditing_;
}

void ObjectPropsEditor::finishEdit()
{
    if (!isEditing_) {
        return;
    }
    finishEditImpl();
    if (propertyBrowser_) {
        propertyBrowser_->setObject(nullptr);
    }
    isEditing_ = false;
    emit finishedEdit();
}

} // namespace Ple
