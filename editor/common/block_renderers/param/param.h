#pragma once

#include "common/block_renderers/lines_renderer.h"

#include <boost/uuid/uuid.hpp>

namespace Plm {
class Emitter;
}

namespace Ple::Br {

// The family base of the parameter blocks: a rounded body in the parameter style, the icon at the
// left edge beside the lines, rows of the style's textRowHeight;
// 3 × 1 cells unless the kind sets another size.
class Param : public LinesRenderer {
public:
    static float defaultWidth() { return 3.0f; }
    static float defaultHeight() { return 1.0f; }

protected:
    Param();
};

// The marker of a user parameter over an already painted body: a stripe 10 pixels wide at the
// left, in the palette colour of the parameter's index in the emitter, taking the body's opacity
// and outline. Nothing without an emitter or when the parameter has no index there.
void paintUserParamStripe(QPainter* painter, const QSize& size, const Plm::Emitter* emitter,
                          const boost::uuids::uuid& paramId);

} // namespace Ple::Br
