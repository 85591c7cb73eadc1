#pragma once

#include "preview/particles/particle_renderer.h"

class QString;

namespace Ple::Preview {

// The overlay of the GPU33 renderer: the particle total only, the range seen during the last
// published second.
class GPU33StatsRenderer : public IStatsRenderer {
public:
    explicit GPU33StatsRenderer(const IParticleRenderer& owner);

    void render(QPainter* painter, const QFont& font, const QColor& textColour, const QColor& shadowColour,
                const StatsInfo& info) override;

    // The overlay's text, each line ending in a line feed.
    QString text(const StatsInfo& info) const override;

private:
    const IParticleRenderer& owner_;
};

} // namespace Ple::Preview
