#pragma once

#include "common/properties/object_props_editor.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {
class Block;
}

namespace Ple {

class BlockAccessor;

// The base of every block's property editor: it binds one model block, reached through the
// accessor that the block's scheme item shares, to the properties panel. The editor stays valid
// while the accessor yields the block object it recorded last; it reports the block's revision,
// so that the panel re-reads the rows only after a change, and commits each user edit once.
class BlockPropsEditor : public ObjectPropsEditor {
    Q_OBJECT

public:
    BlockPropsEditor(QObject* parent, MainWnd* mainWnd);
    ~BlockPropsEditor() override;

    void setAccessor(std::shared_ptr<BlockAccessor> accessor);
    const std::shared_ptr<BlockAccessor>& accessor() const { return accessor_; }
    void setProject(Project* project) { project_ = project; }

    // The id of the block the accessor yields now; the nil id when it yields none.
    const boost::uuids::uuid& blockId() const;

    // True while the accessor yields a block and, once a block was recorded, that very object.
    bool isValid() const override;
    Project* project() const override { return project_; }
    // The block's revision while the editor is valid, else none.
    boost::optional<boost::uuids::uuid> objectRevision() const override;
    // The block is a reflected block of its emitter or has a reflection source.
    bool isReflection() const override;
    // One commit of the current resource, then one update of all windows.
    void propsEdited() override;
    boost::optional<boost::uuids::uuid> editedBlockId() const override;

protected:
    // The block as the accessor yields it now, recorded as the edited object; null when it
    // cannot be reached. Editors fetch through it when they build their rows and in every
    // change handler.
    Plm::Block* fetchBlock();
    template <typename T>
    T* fetchBlockAs()
    {
        return dynamic_cast<T*>(fetchBlock());
    }
    // Shows the editor in the panel and returns true: all that an editor without a second window
    // starts in its startEditImpl.
    bool showInPanel();

private:
    Project* project_ = nullptr;
    // Compared, never dereferenced: the object the rows were built on.
    const Plm::Block* recordedBlock_ = nullptr;
    std::shared_ptr<BlockAccessor> accessor_;
};

} // namespace Ple
