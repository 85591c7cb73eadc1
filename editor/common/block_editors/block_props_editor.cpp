/*
 * Ties one block's property editor to the panel, asking the accessor for the block at every query.
 * fetchBlock() records the object the rows were built on, and isValid() compares it with what the
 * accessor yields now. The revision and the edited id rest on that check, so both become none once
 * the block object is replaced, until a new fetch records its successor.
 */
#include "common/block_editors/block_props_editor.h"

#include "common/accessors/block_accessor.h"
#include "common/properties/property_browser.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/graph/block.h"

namespace Ple {

BlockPropsEditor::BlockPropsEditor(QObject* parent, MainWnd* mainWnd)
    : ObjectPropsEditor(parent, mainWnd)
{
}

BlockPropsEditor::~BlockPropsEditor()
{
    accessor_.reset();
}

void BlockPropsEditor::setAccessor(std::shared_ptr<BlockAccessor> accessor)
{
    accessor_ = std::move(accessor);
}

const boost::uuids::uuid& BlockPropsEditor::blockId() const
{
    // Static because a reference is returned, which must stay good after the call.
    static const boost::uuids::uuid none{};
    const Plm::Block* block = accessor_ ? accessor_->block() : nullptr;
    return block ? block->id() : none;
}

bool BlockPropsEditor::isValid() const
{
    if (!accessor_ || !accessor_->isValid()) {
        return false;
    }
    // Before the first fetch nothing is recorded, and a reachable block is enough.
    return !recordedBlock_ || accessor_->block() == recordedBlock_;
}

boost::optional<boost::uuids::uuid> BlockPropsEditor::objectRevision() const
{
    if (!isValid()) {
        return boost::none;
    }
    return accessor_->block()->revision();
}

bool BlockPropsEditor::isReflection() const
{
    const Plm::Block* block = accessor_ ? accessor_->block() : nullptr;
    return block && (block->isReflected() || block->reflSource());
}

void BlockPropsEditor::propsEdited()
{
    if (MainWnd* wnd = mainWnd()) {
        wnd->commitEdit();
    }
}

boost::optional<boost::uuids::uuid> BlockPropsEditor::editedBlockId() const
{
    if (!isValid()) {
        return boost::none;
    }
    return blockId();
}

Plm::Block* BlockPropsEditor::fetchBlock()
{
    Plm::Block* block = accessor_ ? accessor_->block() : nullptr;
    // A failed fetch keeps the earlier record, so a different object that turns up later is not
    // taken for the edited one.
    if (block) {
        recordedBlock_ = block;
    }
    return block;
}

bool BlockPropsEditor::showInPanel()
{
    if (PropertyBrowser* browser = propertyBrowser()) {
        browser->setObject(this);
    }
    return true;
}

} // namespace Ple

#include "moc_block_props_editor.cpp"
