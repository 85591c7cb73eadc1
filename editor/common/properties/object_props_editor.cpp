/*
 * Runs the edit cycle shared by the editors of the properties panel and turns typed changers into
 * rows. startEdit records the answer of startEditImpl, and finishEdit acts only on that record, so
 * the two belong in pairs. The row methods hand the changer over to the matching property call of
 * the base class and then pass the new row through described for its tool tip.
 */
#include "common/properties/object_props_editor.h"

#include "common/properties/property_browser.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Ple {

// A null main window is accepted and leaves all the window pointers null; a main window without a
// properties panel leaves just the browser null.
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
    // Runs startEditImpl even when an edit is already in progress, so callers finish the earlier
    // one first.
    isEditing_ = startEditImpl();
    return isEditing_;
}

void ObjectPropsEditor::finishEdit()
{
    // Makes a second call, or one after a refused start, do nothing: no panel is emptied and no
    // signal sent.
    if (!isEditing_) {
        return;
    }
    // Comes before the panel is emptied, so what startEditImpl opened is closed while the editor
    // may still be shown.
    finishEditImpl();
    if (propertyBrowser_) {
        propertyBrowser_->setObject(nullptr);
    }
    // Cleared before the signal, so that a directly connected slot sees isEditing() as false and
    // may start a new edit without its flag being reset afterwards.
    isEditing_ = false;
    Q_EMIT finishedEdit();
}

// Only the branch for T is compiled, so the changer is moved once. The single range is spread over
// the components: FromZero gives a vec3 row a minimum of (0, 0, 0). Rotations take the link icon
// but no range; bool and text rows ignore both.
template <typename T>
QtProperty* ObjectPropsEditor::addRow(QtProperty* parent, const QString& label,
                                      std::unique_ptr<Plm::PropChanger<T>> changer, LinkIcon link, Range range,
                                      const RowDescription& description)
{
    const bool withLink = link == LinkIcon::With;
    const int decimals = numberDecimals();
    QtProperty* row = nullptr;
    if constexpr (std::is_same_v<T, float>) {
        row = addFloatProp(parent, label, std::move(changer), withLink, range.minimum, range.maximum, decimals);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        row = addVec2Prop(parent, label, std::move(changer), withLink, glm::vec2(range.minimum),
                          glm::vec2(range.maximum), decimals);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        row = addVec3Prop(parent, label, std::move(changer), withLink, glm::vec3(range.minimum),
                          glm::vec3(range.maximum), decimals);
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        row = addQuatProp(parent, label, std::move(changer), withLink, decimals);
    } else if constexpr (std::is_same_v<T, bool>) {
        row = addBoolProp(parent, label, std::move(changer));
    } else {
        // Turns an unsupported type into a compile error instead of treating it as text.
        static_assert(std::is_same_v<T, std::string>);
        row = addStringProp(parent, label, std::move(changer));
    }
    return described(row, description);
}

// The body of addRow lives in this source file, so other files can link only to the types
// instantiated here. A new type needs both a branch above and an instantiation below.
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<float>>,
                                               LinkIcon, Range, const RowDescription&);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<glm::vec2>>, LinkIcon, Range,
                                               const RowDescription&);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<glm::vec3>>, LinkIcon, Range,
                                               const RowDescription&);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<glm::quat>>, LinkIcon, Range,
                                               const RowDescription&);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<bool>>,
                                               LinkIcon, Range, const RowDescription&);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<std::string>>, LinkIcon, Range,
                                               const RowDescription&);

QtProperty* ObjectPropsEditor::addFileRow(QtProperty* parent, const QString& label, FileKind kind,
                                          std::unique_ptr<Plm::PropChanger<std::string>> changer,
                                          const RowDescription& description)
{
    return described(addFileProp(parent, label, kind, std::move(changer)), description);
}

void ObjectPropsEditor::describe(QtProperty* row, const RowDescription& description)
{
    // Passes an empty text on as well, so this can clear a tool tip, which described does not do.
    setPropDescription(row, description.text());
}

// Returns the row it was given, so that creating and describing a row fit into one expression.
QtProperty* ObjectPropsEditor::described(QtProperty* row, const RowDescription& description)
{
    if (!description.isEmpty()) {
        describe(row, description);
    }
    return row;
}

} // namespace Ple

#include "moc_object_props_editor.cpp"
