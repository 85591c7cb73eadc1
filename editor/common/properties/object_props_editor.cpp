#include "common/properties/object_props_editor.h"

#include "common/properties/property_browser.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <type_traits>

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

template <typename T>
QtProperty* ObjectPropsEditor::addRow(QtProperty* parent, const QString& label,
                                      std::unique_ptr<Plm::PropChanger<T>> changer, LinkIcon link, Range range)
{
    const bool withLink = link == LinkIcon::With;
    if constexpr (std::is_same_v<T, float>) {
        return addFloatProp(parent, label, std::move(changer), withLink, range.minimum, range.maximum, Decimals);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return addVec2Prop(parent, label, std::move(changer), withLink, glm::vec2(range.minimum),
                           glm::vec2(range.maximum), Decimals);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return addVec3Prop(parent, label, std::move(changer), withLink, glm::vec3(range.minimum),
                           glm::vec3(range.maximum), Decimals);
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        return addQuatProp(parent, label, std::move(changer), withLink, Decimals);
    } else if constexpr (std::is_same_v<T, bool>) {
        return addBoolProp(parent, label, std::move(changer));
    } else {
        static_assert(std::is_same_v<T, std::string>);
        return addStringProp(parent, label, std::move(changer));
    }
}

template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<float>>,
                                               LinkIcon, Range);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<glm::vec2>>, LinkIcon, Range);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<glm::vec3>>, LinkIcon, Range);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<glm::quat>>, LinkIcon, Range);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<bool>>,
                                               LinkIcon, Range);
template QtProperty* ObjectPropsEditor::addRow(QtProperty*, const QString&,
                                               std::unique_ptr<Plm::PropChanger<std::string>>, LinkIcon, Range);

QtProperty* ObjectPropsEditor::addIntRow(QtProperty* parent, const QString& label,
                                         std::unique_ptr<Plm::PropChanger<unsigned int>> changer, int minimum,
                                         int maximum)
{
    return addIntProp(parent, label, Plm::castToInt(std::move(changer)), minimum, maximum);
}

void ObjectPropsEditor::describe(QtProperty* row, const char* description)
{
    setPropDescription(row, objectEditorText(description));
}

} // namespace Ple
