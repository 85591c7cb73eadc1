#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/kind_support.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/file_io.h"
#include "utils/qt_ext/io/image_file.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QCoreApplication>
#include <QImage>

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

namespace {

using Plm::BlockConstructQuads;
using Plm::BlockConstructStrip;

const KeyLabel QuadsLabels[] = {{BlockConstructQuads::FacedRotationKey, "rotation"},
                                {BlockConstructQuads::FreeRotationKey, "rotation"},
                                {BlockConstructQuads::SizeKey, "size"},
                                {BlockConstructQuads::RectSizeKey, "size"},
                                {BlockConstructQuads::ColorKey, "rgb"},
                                {BlockConstructQuads::AlphaKey, "alpha"},
                                {BlockConstructQuads::GridIndexKey, "tex. index"},
                                {BlockConstructQuads::OriginKey, "origin"}};

const KeyLabel StripLabels[] = {{BlockConstructStrip::RotationKey, "rotation"},
                                {BlockConstructStrip::SizeKey, "size"},
                                {BlockConstructStrip::ColorKey, "rgb"},
                                {BlockConstructStrip::AlphaKey, "alpha"}};

// The file of the block's texture in its project's textures folder; none when the block belongs
// to no project or its texture names no file there.
boost::optional<boost::filesystem::path> projectTextureFile(const Plm::BlockConstruct& block)
{
    const Plm::ProjectResource* resource = block.owner() ? block.ownerResource() : nullptr;
    const Plm::Project* project = resource && resource->handler() ? resource->project() : nullptr;
    if (!project) {
        return boost::none;
    }
    return Plm::textureFile(project->settings().texturesDir(), boost::filesystem::path(block.texture()));
}

} // namespace

const KindFace Kind<BlockConstructQuads>::Face{
    .caption = "ConstructorQuads",
    .labels = QuadsLabels,
    .otherLabel = "---",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Constructor. Generates quad geometry for a particle."), 188},
};

const KindFace Kind<BlockConstructStrip>::Face{
    .caption = "ConstructorStrip",
    .labels = StripLabels,
    .otherLabel = "---",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Constructor. Generates strip geometry for a particle."), 207},
};

ConstructTextured::ConstructTextured(std::shared_ptr<BlockAccessor> accessor, bool palettePreview, const KindFace& face)
    : block_(std::move(accessor))
    , palettePreview_(palettePreview)
    , face_(face)
{
    setCaption(QString::fromLatin1(face_.caption));
    fitToConnectors(block_.get());
}

boost::optional<QString> ConstructTextured::connectorLabel(const Plm::Connector& connector) const
{
    return face_.label(connector.index);
}

QString ConstructTextured::helpText() const
{
    return face_.helpText();
}

void ConstructTextured::updateContent()
{
    const Plm::BlockConstruct* block = block_.get();
    if (!palettePreview_) {
        setIcon(block ? texture(*block) : QImage());
    }
    fitToConnectors(block);
}

QImage ConstructTextured::texture(const Plm::BlockConstruct& block)
{
    const boost::optional<boost::filesystem::path> file = projectTextureFile(block);
    const boost::optional<utils::FileStamp> stamp = file ? utils::fileStamp(*file) : boost::none;
    if (!stamp) {
        loaded_.reset();
        return {};
    }
    if (!loaded_ || loaded_->file != *file || loaded_->stamp != *stamp) {
        // Only a regular file within the image readers' limit: a FIFO would hold the scheme.
        loaded_ = LoadedTexture{*file, *stamp, QtExt::readImageFile(*file).image};
    }
    return loaded_->image;
}

void ConstructTextured::fitToConnectors(const Plm::BlockConstruct* block)
{
    setSize(defaultWidth(), block && block->numConnectors() > 3 ? 3.0f : 2.0f);
}

ConstructQuads2d::ConstructQuads2d(std::shared_ptr<BlockAccessor> accessor, bool palettePreview)
    : ConstructTextured(std::move(accessor), palettePreview, Kind<BlockConstructQuads>::Face)
{
}

ConstructStrip::ConstructStrip(std::shared_ptr<BlockAccessor> accessor, bool palettePreview)
    : ConstructTextured(std::move(accessor), palettePreview, Kind<BlockConstructStrip>::Face)
{
}

template <>
RendererPtr makeRenderer<Plm::BlockConstructQuads>(std::shared_ptr<BlockAccessor> accessor, bool palettePreview)
{
    return std::make_unique<ConstructQuads2d>(std::move(accessor), palettePreview);
}

template <>
RendererPtr makeRenderer<Plm::BlockConstructStrip>(std::shared_ptr<BlockAccessor> accessor, bool palettePreview)
{
    return std::make_unique<ConstructStrip>(std::move(accessor), palettePreview);
}

} // namespace Ple::Br
