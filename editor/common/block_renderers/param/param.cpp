/*
 * Gives the parameter family its shape, style and default size, and paints the coloured stripe
 * that marks a user parameter.
 */
#include "common/block_renderers/param/param.h"

#include "common/block_renderers/drawing.h"
#include "common/block_renderers/style.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/emitter/user_param_indices.h"

#include "qt_ext/painter_state_guard.h"

#include <QPainter>

namespace Ple::Br {

namespace {

// No gap before the icon, and zeros that leave both row and box height to the style.
const LinesRenderer::Layout ParamLayout{0, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter};

} // namespace

Param::Param()
    : LinesRenderer(Rounded, &ParamStyle::instance, ParamLayout)
{
    setSize(defaultWidth(), defaultHeight());
}

void paintUserParamStripe(QPainter* painter, const QSize& size, const Plm::Emitter* emitter,
                          const boost::uuids::uuid& paramId)
{
    const boost::optional<uint16_t> index =
        emitter ? Plm::userParamIndex(emitter->userParamIndices(), paramId) : boost::none;
    if (!index) {
        return;
    }
    // Built on the first call that gets this far, then shared by later ones.
    static const std::vector<glm::vec3> palette = [] {
        std::vector<glm::vec3> colours;
        makeColorPalette(colours);
        return colours;
    }();
    QtExt::PainterStateGuard guard(painter);
    // SourceIn replaces what is already there, weighted by its alpha, so the body must be painted
    // before the stripe and the icon and text after it.
    painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter->fillRect(QRect(0, 0, 10, size.height()),
                      QBrush(QColor(QRgb(paletteColor(palette, *index))), Qt::SolidPattern));
}

} // namespace Ple::Br
