#pragma once

#include "common/block_renderers/block_renderer.h"

#include <QImage>

namespace Ple::Br {

// The family base of the constructor blocks: a tab body in the constructor style showing one
// picture, fitted with its aspect ratio kept into the body less 7 pixels on every side and
// centred; the kind sets the size.
class Construct : public BlockRenderer {
public:
    static float defaultWidth() { return 3.0f; }
    static float defaultHeight() { return 3.0f; }

    const QImage& icon() const { return icon_; }
    // Replaces the picture; the next render shows it.
    void setIcon(const QImage& icon) { icon_ = icon; }

protected:
    Construct();

    void paintContent(QPainter* painter, const QSize& size) override;

private:
    QImage icon_;
};

} // namespace Ple::Br
