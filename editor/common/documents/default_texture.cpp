/*
 * Computes a white particle whose alpha falls off from the centre, and stores it as a PNG. The
 * image is encoded in memory first, so the gate gets the complete file in one call and nothing is
 * written if encoding fails.
 */
#include "common/documents/default_texture.h"

#include "particle_layout_model/project/path_gate.h"

#include <boost/filesystem/operations.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace fs = boost::filesystem;

namespace Ple {

const char* const DefaultTextureName = "default.png";

namespace {

// The side of the default texture in pixels.
constexpr int DefaultTextureSide = 64;

} // namespace

QImage softParticleImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Measured at pixel centres, so the picture is symmetric: with side 64, x = 0 gives
            // -0.984 and x = 63 gives 0.984.
            const double dx = (x + 0.5 - centre) / centre;
            const double dy = (y + 0.5 - centre) / centre;
            // A bell over the squared distance: a bright core and a long soft edge, zero at the rim.
            const double fall = std::max(0.0, 1.0 - (dx * dx + dy * dy));
            // Halfway to the rim the squared distance is 0.25, fall is 0.75 and alpha is 143.
            line[x] = qRgba(255, 255, 255, static_cast<int>(std::lround(255.0 * fall * fall)));
        }
    }
    return image;
}

bool writeDefaultTexture(const Plm::PathGate& gate, const fs::path& texturesDir)
{
    const fs::path file = texturesDir / DefaultTextureName;
    boost::system::error_code error;
    if (fs::exists(file, error)) {
        // A folder of that name counts as existing too, but gives false.
        return fs::is_regular_file(file, error);
    }
    QByteArray png;
    QBuffer buffer(&png);
    return softParticleImage(DefaultTextureSide).save(&buffer, "PNG")
        && gate.writeFile(file, png.constData(), static_cast<size_t>(png.size()));
}

} // namespace Ple
