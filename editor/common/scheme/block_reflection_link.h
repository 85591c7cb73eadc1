#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/scheme/stroke_path_item.h"

class QGraphicsSimpleTextItem;

namespace Ple {

class Emitter;

// Shows where a block's reflection comes from: a dotted line from the source block's centre to
// the block's centre when the source is a block of the scheme, else a leader line from the
// block's centre up and right to the source resource's name (an effect-level block).
class BlockReflectionLink : public StrokePathItem {
public:
    BlockReflectionLink(Emitter* scene, const boost::uuids::uuid& sourceId, const boost::uuids::uuid& blockId);
    ~BlockReflectionLink() override;
    BlockReflectionLink(const BlockReflectionLink&) = delete;
    BlockReflectionLink& operator=(const BlockReflectionLink&) = delete;

    const boost::uuids::uuid& sourceId() const { return sourceId_; }
    const boost::uuids::uuid& blockId() const { return blockId_; }
    QGraphicsSimpleTextItem* nameItem() const { return name_; }

    // Sets the pen in the block's border colour and, when an end moved, the path.
    void updatePath();

private:
    boost::uuids::uuid sourceId_;
    boost::uuids::uuid blockId_;
    Emitter* scene_;
    QGraphicsSimpleTextItem* name_;
    boost::optional<QPointF> cachedStart_;
    boost::optional<QPointF> cachedEnd_;
};

} // namespace Ple
