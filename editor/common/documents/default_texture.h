#pragma once

#include <boost/filesystem/path.hpp>

class QImage;

namespace Plm {
class PathGate;
}

namespace Ple {

// The file name a new quads block draws ("default.png").
extern const char* const DefaultTextureName;

// A soft round white particle: opaque at the centre, fading to transparent at the rim.
QImage softParticleImage(int side);

// Writes the soft particle as DefaultTextureName into the textures folder of a new project through
// its gate, unless a file of that name is there already. Whether the folder holds the file
// afterwards.
bool writeDefaultTexture(const Plm::PathGate& gate, const boost::filesystem::path& texturesDir);

} // namespace Ple
