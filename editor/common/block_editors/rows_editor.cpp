#include "common/block_editors/rows_editor.h"

#include "common/properties/editors/editor_rows.h"
#include "common/properties/property_browser.h"

#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtproperty.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <string>
#include <type_traits>

namespace Ple::Be {

RowsEditor::~RowsEditor() = default;

void RowsEditor::updateProperties()
{
    if (browser()) {
        syncRows();
    }
    BlockPropsEditor::updateProperties();
}

bool RowsEditor::startEditImpl()
{
    return showInPanel();
}

void RowsEditor::deinitPropertiesImpl()
{
    // Last made first: a group made under another goes before it.
    while (!groups_.empty()) {
        QtProperty* group = groups_.back();
        groups_.pop_back();
        deleteProp(group);
    }
    forgetRows();
}

template <typename T>
QtProperty* RowsEditor::addRow(QtProperty* parent, const QString& label, std::unique_ptr<Plm::PropChanger<T>> changer,
                               LinkIcon link, Range range)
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

template QtProperty* RowsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<float>>, LinkIcon,
                                        Range);
template QtProperty* RowsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<glm::vec2>>,
                                        LinkIcon, Range);
template QtProperty* RowsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<glm::vec3>>,
                                        LinkIcon, Range);
template QtProperty* RowsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<glm::quat>>,
                                        LinkIcon, Range);
template QtProperty* RowsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<bool>>, LinkIcon,
                                        Range);
template QtProperty* RowsEditor::addRow(QtProperty*, const QString&, std::unique_ptr<Plm::PropChanger<std::string>>,
                                        LinkIcon, Range);

QtProperty* RowsEditor::addIntRow(QtProperty* parent, const QString& label,
                                  std::unique_ptr<Plm::PropChanger<unsigned int>> changer, int minimum, int maximum)
{
    return addIntProp(parent, label, Plm::castToInt(std::move(changer)), minimum, maximum);
}

QtProperty* RowsEditor::addGroupRow(QtProperty* parent, const QString& label)
{
    QtProperty* group = browser()->groupManager()->addProperty(label);
    addToParent(parent, group);
    groups_.push_back(group);
    return group;
}

void RowsEditor::deleteRow(QtProperty* row)
{
    groups_.erase(std::remove(groups_.begin(), groups_.end(), row), groups_.end());
    deleteProp(row);
}

void RowsEditor::deleteRowsFrom(std::vector<QtProperty*>& rows, size_t count)
{
    for (size_t i = count; i < rows.size(); ++i) {
        deleteRow(rows[i]);
    }
    rows.resize(std::min(rows.size(), count));
}

void RowsEditor::describe(QtProperty* row, const char* description)
{
    setPropDescription(row, objectEditorText(description));
}

} // namespace Ple::Be
