/*
 * Builds the lines of a statistics overlay from the count and clock its owner last published, and
 * draws exactly those lines with a shadow; nothing is cached, so the owner must outlive this
 * object.
 */
#include "preview/particles/gpu33_stats_renderer.h"

#include "preview/painting/clock_text.h"
#include "preview/painting/shadowed_text.h"

#include <QCoreApplication>
#include <QString>

namespace Ple::Preview {

GPU33StatsRenderer::GPU33StatsRenderer(const IParticleRenderer& owner)
    : owner_(owner)
{
}

QString GPU33StatsRenderer::text(const StatsInfo& info) const
{
    QString text;
    if (!info.title.empty()) {
        text += QString::fromStdString(info.title) + "\n";
    }
    // Until the owner first publishes, the count is unset and the line is left out rather than
    // shown as zero.
    if (const auto& particles = owner_.particleCounts()) {
        text += QCoreApplication::translate("GPU33StatsRenderer", "Particles total: ")
                + QString::fromStdString(particles->countText()) + countedAt(owner_.statsClock()) + "\n";
    }
    return text;
}

void GPU33StatsRenderer::render(QPainter* painter, const QFont& font, const QColor& textColour,
                                const QColor& shadowColour, const StatsInfo& info)
{
    drawShadowedText(painter, font, textColour, shadowColour, text(info), StatsTextX);
}

} // namespace Ple::Preview
