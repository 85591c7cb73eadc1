#pragma once

#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/kind_support.h"

#include <span>

namespace Plm {
class BlockConstruct;
}

namespace Ple::Br {

// A constructor that shows its block's texture from the project's textures folder (never in a
// palette picture, where there is no project), 3 cells wide and 2 high, 3 with more than three
// connectors; connectors without a label of their own read "---".
class ConstructTextured : public Construct {
public:
    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    ConstructTextured(std::shared_ptr<BlockAccessor> accessor, bool palettePreview, const char* caption,
                      std::span<const KeyLabel> labels, const char* help, int helpPage);

    void updateContent() override;

private:
    // The size by the connector count.
    void fitToConnectors(const Plm::BlockConstruct* block);

    KindBlock<Plm::BlockConstruct> block_;
    bool palettePreview_;
    std::span<const KeyLabel> labels_;
    const char* help_;
    int helpPage_;
};

// The quads constructor.
class ConstructQuads2d final : public ConstructTextured {
public:
    ConstructQuads2d(std::shared_ptr<BlockAccessor> accessor, bool palettePreview);
};

// The strip constructor.
class ConstructStrip final : public ConstructTextured {
public:
    ConstructStrip(std::shared_ptr<BlockAccessor> accessor, bool palettePreview);
};

} // namespace Ple::Br
