/*
 * Composes a block of statistics text from the counts its owner currently offers and the selection
 * in StatsInfo, then paints it with a shadow. text() asks the owner afresh on each call and
 * render() hands the result straight to drawShadowedText, so nothing is cached here. A line whose
 * optional value is absent is left out instead of being shown as zero.
 */
#include "preview/particles/psbin_stats_renderer.h"

#include "preview/painting/clock_text.h"
#include "preview/painting/shadowed_text.h"

#include <QCoreApplication>
#include <QString>

namespace Ple::Preview {

namespace {


QString tr(const char* text)
{
    // The context string is part of the lookup key, so changing it or a source text detaches
    // existing translations.
    return QCoreApplication::translate("PSBinStatsRenderer", text);
}

QString countText(const ParticleStat& stat)
{
    return QString::fromStdString(stat.countText());
}

} // namespace

PSBinStatsRenderer::PSBinStatsRenderer(const IParticleRenderer& owner)
    : owner_(owner)
{
}

QString PSBinStatsRenderer::text(const StatsInfo& info) const
{
    QString text;
    if (!info.title.empty()) {
        text += QString::fromStdString(info.title) + "\n";
    }
    if (const auto& particles = owner_.particleCounts()) {
        text += tr("Particles total: ") + countText(*particles) + countedAt(owner_.statsClock()) + "\n";
    }
    if (const auto& triangles = owner_.triangleCounts()) {
        text += tr("Triangles total: ") + countText(*triangles) + "\n";
    }
    if (info.emitterSelected) {
        if (info.emitterName) {
            text += "\"" + QString::fromStdString(*info.emitterName) + "\" emitter:\n";
        } else {
            text += tr("Selected emitter:") + "\n";
        }
        const auto& emitters = owner_.emitterStats();
        // The index can be absent or reach past the published list: with 3 entries, index 2 gets
        // its counts while index 3 leaves the heading alone.
        if (info.emitterIndex && emitters && *info.emitterIndex < emitters->size()) {
            const EmitterStats& stats = (*emitters)[*info.emitterIndex];
            text += tr("    instances: ") + countText(stats.instances) + "\n";
            text += tr("    particles: ") + countText(stats.particles) + "\n";
            text += tr("    triangles: ") + countText(stats.triangles) + "\n";
        }
    }
    return text;
}

void PSBinStatsRenderer::render(QPainter* painter, const QFont& font, const QColor& textColour,
                                const QColor& shadowColour, const StatsInfo& info)
{
    drawShadowedText(painter, font, textColour, shadowColour, text(info), StatsTextX);
}

} // namespace Ple::Preview
