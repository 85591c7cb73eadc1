/*
 * Carries the row handling common to the block editors. An update syncs the dependent rows before
 * the base class re-reads them, and group rows are tracked in a list so that teardown can delete
 * them.
 */
#include "common/block_editors/rows_editor.h"

#include "common/properties/property_browser.h"

#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtproperty.h"

#include <algorithm>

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

QtProperty* RowsEditor::addGroupRow(QtProperty* parent, const QString& label, const RowDescription& description)
{
    QtProperty* group = browser()->groupManager()->addProperty(label);
    addToParent(parent, group);
    groups_.push_back(group);
    if (!description.isEmpty()) {
        describe(group, description);
    }
    return group;
}

void RowsEditor::deleteRow(QtProperty* row)
{
    // A deleted group has to leave the list, or deinitPropertiesImpl would delete it again. For
    // other rows this removes nothing.
    groups_.erase(std::remove(groups_.begin(), groups_.end(), row), groups_.end());
    deleteProp(row);
}

void RowsEditor::deleteRowsFrom(std::vector<QtProperty*>& rows, size_t count)
{
    for (size_t i = count; i < rows.size(); ++i) {
        deleteRow(rows[i]);
    }
    // The minimum keeps resize from adding null rows: with 3 rows and a count of 5, the size stays
    // 3.
    rows.resize(std::min(rows.size(), count));
}

} // namespace Ple::Be
