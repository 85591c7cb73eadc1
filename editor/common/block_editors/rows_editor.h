#pragma once

#include "common/block_editors/block_props_editor.h"

#include "particle_layout_model/props/prop_changer.h"

#include <boost/optional.hpp>

#include <memory>
#include <vector>

class QString;

namespace Ple::Be {

// A changer over a property of the block that writes through the block's setter (a member of
// the block's class or of one of its bases).
template <typename T, typename Block, typename Owner>
std::unique_ptr<Plm::PropChanger<T>> changerOf(Plm::PropBaseTyped<T>& prop, Block& block,
                                               void (Owner::*setter)(const boost::optional<T>&))
{
    Owner& owner = block;
    return Plm::makePropChanger(prop, [&owner, setter](const boost::optional<T>& value) { (owner.*setter)(value); });
}

// The same for an entry of a list of the block: the setter takes the entry's index first.
template <typename T, typename Block, typename Owner, typename Index>
std::unique_ptr<Plm::PropChanger<T>> entryChangerOf(Plm::PropBaseTyped<T>& prop, Block& block,
                                                    void (Owner::*setter)(Index, const boost::optional<T>&),
                                                    unsigned int index)
{
    Owner& owner = block;
    return Plm::makePropChanger(prop, [&owner, setter, index](const boost::optional<T>& value) {
        (owner.*setter)(static_cast<Index>(index), value);
    });
}

// The base of the block editors made of rows of the properties panel, declared with the rows of
// every object editor (ObjectPropsEditor::addRow and its kin). Rows that follow a list, a switch or
// a mode of the block are brought in step with the block (syncRows) before every re-read, so that a
// change made elsewhere (another window, a reflection sync) never leaves a row over a property the
// block has freed. The group rows the editor makes are deleted when it stops editing.
class RowsEditor : public BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    ~RowsEditor() override;

    // syncRows, then every row re-read.
    void updateProperties() override;

    // A group row without a value; the editor deletes it when it stops editing.
    QtProperty* addGroupRow(QtProperty* parent, const QString& label, const RowDescription& description = {});
    // Deletes a row with the rows under it; a group row is no longer the editor's.
    void deleteRow(QtProperty* row);
    // Deletes the rows from index count on and keeps the first count.
    void deleteRowsFrom(std::vector<QtProperty*>& rows, size_t count);

protected:
    // Shows the editor in the panel.
    bool startEditImpl() override;
    // Deletes the editor's group rows, then forgetRows.
    void deinitPropertiesImpl() override;

    // Brings the rows that depend on the block's state in step with it; only while shown.
    virtual void syncRows() {}
    // Drops what the editor keeps of its rows; they are about to be deleted.
    virtual void forgetRows() {}

private:
    std::vector<QtProperty*> groups_;
};

// The editor of a kind whose rows stay as they are while shown: the kind defines only its rows,
// addKindRows(RowsEditor&, BlockT&), in a source of its own (func/func_lerp.cpp); create_editor.cpp
// declares it for every kind of the list.
template <typename BlockT>
class KindEditor final : public RowsEditor {
public:
    using RowsEditor::RowsEditor;

protected:
    void initPropertiesImpl(PropertyBrowser*) override
    {
        if (BlockT* block = fetchBlockAs<BlockT>()) {
            addKindRows(*this, *block);
        }
    }
};

} // namespace Ple::Be
