/*
 * Draws the positioner block from the constants in its Face: the constructor and each content
 * update take the size from there, and requests for a label or the help text are answered from it
 * too. Renderers are made through makeRenderer, which hands over the accessor. Nothing set here
 * depends on the block's own values.
 */
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/style.h"

#include "particle_layout_model/blocks/param/block_positioner.h"

#include <QCoreApplication>

namespace Ple::Br {

template <>
struct Kind<Plm::BlockPositioner> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

// The positioner: a plain 3 × 1 tab body in its own style, its input labelled "position".
class Positioner final : public BlockRenderer {
public:
    using Block = Plm::BlockPositioner;

    explicit Positioner(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    void updateContent() override;

private:
    std::shared_ptr<BlockAccessor> accessor_;
};

// Defined ahead of Face, whose initialiser takes this array: constants in one file are initialised
// in the order they are written.
const KeyLabel Kind<Plm::BlockPositioner>::Labels[] = {{Plm::BlockPositioner::PositionKey, "position"}};

// The size must stay set, because the constructor and updateContent read it without a check.
// QT_TRANSLATE_NOOP only marks the help for extraction and leaves the text itself untranslated.
const KindFace Kind<Plm::BlockPositioner>::Face{
    .caption = "Positioner",
    .size = Cells{3.0f, 1.0f},
    .labels = Labels,
    .otherLabel = "---",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Every frame this block determines current particle's position."),
             194},
};

Positioner::Positioner(std::shared_ptr<BlockAccessor> accessor)
    : BlockRenderer(Tab, &PositionerStyle::instance)
    , accessor_(std::move(accessor))
{
    const KindFace& face = Kind<Block>::Face;
    setCaption(QString::fromLatin1(face.caption));
    setSize(face.size->wide, face.size->high);
}

boost::optional<QString> Positioner::connectorLabel(const Plm::Connector& connector) const
{
    return Kind<Block>::Face.label(connector.index);
}

QString Positioner::helpText() const
{
    return Kind<Block>::Face.helpText();
}

void Positioner::updateContent()
{
    setSize(Kind<Block>::Face.size->wide, Kind<Block>::Face.size->high);
}

template <>
RendererPtr makeRenderer<Plm::BlockPositioner>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<Positioner>(std::move(accessor));
}

} // namespace Ple::Br
