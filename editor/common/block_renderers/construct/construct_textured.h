#pragma once

#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/kind_support.h"

#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QImage>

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
// connectors; connectors without a label of their own read "---". The texture is read as the
// preview reads pictures (a regular file within the image readers' limit) and decoded once per
// version of its file.
class ConstructTextured : public Construct {
public:
    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    // The face gives the caption, the labels and the help.
    ConstructTextured(std::shared_ptr<BlockAccessor> accessor, bool palettePreview, const KindFace& face);

    void updateContent() override;

private:
    // A texture file as last read: its path, its stamp, its picture (null when unreadable).
    struct LoadedTexture {
        boost::filesystem::path file;
        utils::FileStamp stamp;
        QImage image;
    };

    // The size by the connector count.
    void fitToConnectors(const Plm::BlockConstruct* block);
    // The block's texture from its project's textures folder, read again only when its file
    // changed; a null image when the block belongs to no project or the file cannot be read.
    QImage texture(const Plm::BlockConstruct& block);

    KindBlock<Plm::BlockConstruct> block_;
    boost::optional<LoadedTexture> loaded_;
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
