#pragma once

#include "common/properties/editors/editor_rows.h"
#include "common/properties/sheet/property_browser_object.h"
#include "common/shell/i_object_props_editor.h"

#include "particle_layout_model/props/prop_changer.h"

#include <memory>
#include <span>

namespace Ple {

class EditorWnd;
class MainWnd;
class IPreviewWnd;

// The base of every editor that shows an object in the properties panel. The main window makes
// one editor current at a time: startEdit shows the editor (startEditImpl puts it into the
// browser), finishEdit takes it out again and empties the panel. An editor belongs to the object
// that created it (a tree row, a block item, a scene item), never to the panel; it copies the
// main window's windows when it is constructed, so the main window's sub-windows come first.
class ObjectPropsEditor : public PropertyBrowserObject, public IObjectPropsEditor {
    Q_OBJECT

public:
    ObjectPropsEditor(QObject* parent, MainWnd* mainWnd);
    // Neither finishes editing nor clears the panel: the panel and the main window forget a shown
    // editor through its destroyed signal.
    ~ObjectPropsEditor() override;

    // Stores and returns what startEditImpl answers.
    bool startEdit() override;
    // When editing: finishEditImpl, the panel emptied (whatever it shows), finishedEdit.
    void finishEdit() override;
    QObject* editorObject() override { return this; }
    bool isEditing() const { return isEditing_; }

    // A row of a value of type T (float, vec2, vec3, quat, bool or std::string) under parent,
    // or at the top level for null; the range and the link icon serve the number rows.
    template <typename T>
    QtProperty* addRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<T>> changer,
                       LinkIcon link = LinkIcon::With, Range range = {});
    // An integer row over an unsigned count or number.
    QtProperty* addIntRow(QtProperty* parent, const QString& label,
                          std::unique_ptr<Plm::PropChanger<unsigned int>> changer, int minimum, int maximum);
    // A choice over an enumeration.
    template <typename E>
    QtProperty* addEnumRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<E>> changer,
                           std::span<const EnumItem> items)
    {
        return addEnumProp(parent, label, Plm::castToInt(std::move(changer)), items);
    }
    // The description, translated in the object editors' context.
    void describe(QtProperty* row, const char* description);

signals:
    void finishedEdit();

protected:
    // Shows the editor (propertyBrowser()->setObject(this)), opens its auxiliary editors and
    // returns true; false, showing nothing, when it cannot edit.
    virtual bool startEditImpl() = 0;
    // Closes what startEditImpl opened; the panel is emptied afterwards.
    virtual void finishEditImpl() {}

    MainWnd* mainWnd() const { return mainWnd_; }
    // The panel's browser; null when the main window has no properties panel.
    PropertyBrowser* propertyBrowser() const { return propertyBrowser_; }
    // Null until the main window has these windows.
    IPreviewWnd* previewWnd() const { return previewWnd_; }
    EditorWnd* editorWnd() const { return editorWnd_; }

private:
    MainWnd* mainWnd_;
    PropertyBrowser* propertyBrowser_;
    IPreviewWnd* previewWnd_;
    EditorWnd* editorWnd_;
    bool isEditing_ = false;
};

} // namespace Ple
