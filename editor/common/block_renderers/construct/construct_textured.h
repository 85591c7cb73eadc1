#pragma once

#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockConstruct;
class BlockConstructQuads;
class BlockConstructStrip;
} // namespace Plm

namespace Ple::Br {

template <>
struct Kind<Plm::BlockConstructQuads> {
    static const KindFace Face;
};

template <>
struct Kind<Plm::BlockConstructStrip> {
    static const KindFace Face;
};

// A constructor that shows its block's texture from the project's textures folder (never in a
// palette picture, where there is no project), 3 cells wide and 2 high, 3 with more than three
// connectors; connectors without a label of their own read "---".
class ConstructTextured : public Construct {
public:
    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    // The face gives the caption, the labels and the help.
    ConstructTextured(std::shared_ptr<BlockAccessor> accessor, bool palettePreview, const KindFace& face);

    void updateContent() override;

private:
    // The size by the connector count.
    void fitToConnectors(const Plm::BlockConstruct* block);

    KindBlock<Plm::BlockConstruct> block_;
    bool palettePreview_;
    const KindFace& face_;
};

// The quads constructor.
class ConstructQuads2d final : public ConstructTextured {
public:
    using Block = Plm::BlockConstructQuads;

    ConstructQuads2d(std::shared_ptr<BlockAccessor> accessor, bool palettePreview);
};

// The strip constructor.
class ConstructStrip final : public ConstructTextured {
public:
    using Block = Plm::BlockConstructStrip;

    ConstructStrip(std::shared_ptr<BlockAccessor> accessor, bool palettePreview);
};

} // namespace Ple::Br
