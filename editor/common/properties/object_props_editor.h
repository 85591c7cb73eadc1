#pragma once

#include "common/properties/editors/editor_rows.h"
#include "common/properties/sheet/property_browser_object.h"
#include "common/shell/i_object_props_editor.h"

#include "particle_layout_model/props/prop_changer.h"

#include <memory>
#include <span>
#include <string>
#include <type_traits>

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

    // The rows of every editor, one call each: a label, the changer through which the row reads
    // and writes its value, what a number row shows besides (the link icon, the range), and the
    // description, the row's tool tip. Each places the row under parent (at the top level for
    // null) and returns it.
    //
    // A value of type T: a number, vector or rotation (float, vec2, vec3, quat) showing
    // numberDecimals() decimals, a bool or a text (std::string); link and range serve the numbers.
    template <typename T>
    QtProperty* addRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<T>> changer,
                       LinkIcon link = LinkIcon::With, Range range = {}, const RowDescription& description = {});
    template <typename T>
    QtProperty* addRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<T>> changer,
                       const RowDescription& description)
    {
        return addRow(parent, label, std::move(changer), LinkIcon::With, Range{}, description);
    }
    // An integer within minimum and maximum, over an integer, a count or an enumeration.
    template <typename N>
    QtProperty* addIntRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<N>> changer,
                          int minimum, int maximum, const RowDescription& description = {})
    {
        return described(addIntProp(parent, label, asInt(std::move(changer)), minimum, maximum), description);
    }
    // A choice among the items, over an enumeration or an integer.
    template <typename E>
    QtProperty* addEnumRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<E>> changer,
                           std::span<const EnumItem> items, const RowDescription& description = {})
    {
        return described(addEnumProp(parent, label, asInt(std::move(changer)), items), description);
    }
    // A file or folder path, edited with the picker of its kind.
    QtProperty* addFileRow(QtProperty* parent, const QString& label, FileKind kind,
                           std::unique_ptr<Plm::PropChanger<std::string>> changer,
                           const RowDescription& description = {});
    // Shows another description on a row made already.
    void describe(QtProperty* row, const RowDescription& description);

Q_SIGNALS:
    void finishedEdit();

protected:
    // Shows the editor (propertyBrowser()->setObject(this)), opens its auxiliary editors and
    // returns true; false, showing nothing, when it cannot edit.
    virtual bool startEditImpl() = 0;
    // Closes what startEditImpl opened; the panel is emptied afterwards.
    virtual void finishEditImpl() {}
    // The decimals of the editor's number rows.
    virtual int numberDecimals() const { return Decimals; }

    MainWnd* mainWnd() const { return mainWnd_; }
    // The panel's browser; null when the main window has no properties panel.
    PropertyBrowser* propertyBrowser() const { return propertyBrowser_; }
    // Null until the main window has these windows.
    IPreviewWnd* previewWnd() const { return previewWnd_; }
    EditorWnd* editorWnd() const { return editorWnd_; }

private:
    // The row with the description, when there is one.
    QtProperty* described(QtProperty* row, const RowDescription& description);
    template <typename N>
    static std::unique_ptr<Plm::PropChanger<int>> asInt(std::unique_ptr<Plm::PropChanger<N>> changer)
    {
        if constexpr (std::is_same_v<N, int>) {
            return changer;
        } else {
            return Plm::castToInt(std::move(changer));
        }
    }

    MainWnd* mainWnd_;
    PropertyBrowser* propertyBrowser_;
    IPreviewWnd* previewWnd_;
    EditorWnd* editorWnd_;
    bool isEditing_ = false;
};

} // namespace Ple
