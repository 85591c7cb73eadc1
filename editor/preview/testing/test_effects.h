#pragma once

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/test_text_export_handler.h"

#include "particle_system/enums.h"

#include <boost/filesystem/path.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QColor>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class Emitter;
class System;
} // namespace Plm

namespace Ps {
class MemManagedRegistryShell;
class MemManagedSystemShell;
} // namespace Ps

namespace PreviewTesting {

// An emitter whose particles are born at one place and stay there, each drawn as one square quad.
// The place is relative to where the effect is when they are born.
struct QuadEmitter {
    glm::vec3 position{0.0f};
    float size = 20.0f;
    // A rectangle of these sides in place of the square when not zero.
    glm::vec2 rectangle{0.0f};
    glm::vec3 colour{1.0f};
    float alpha = 1.0f;
    Ps::EnumMaterial material = Ps::EnumMaterial::Normal;
    std::string texture = "white.png";
    uint32_t maxParticles = 1;
    // Particles born per second.
    float rate = 1000.0f;
    // An approximate-rate generator (the one kind both renderers run) in place of a periodic one.
    bool approxRate = false;

    std::unique_ptr<Plm::Emitter> build(const std::string& name = "quads") const;
};

// Replaces the effect's emitters with the given ones.
void setEmitters(Plm::System& effect, std::vector<std::unique_ptr<Plm::Emitter>> emitters);
// The effect compiled for the CPU runtime and loaded, as the compile cache does it; empty when
// the effect has nothing to run.
std::shared_ptr<Ps::MemManagedSystemShell> loadEffect(Plm::System& effect, const Ps::MemManagedRegistryShell& registry);
// Writes a PNG of one colour.
void writeImage(const boost::filesystem::path& path, const QColor& colour, int width = 8, int height = 8);

// The kit's text export target ("Test.text") with a system compiler: the model kit's test
// compiler, compiled.
class CompilingExportHandler : public PlmTest::TestTextExportHandler {
public:
    using TestTextExportHandler::TestTextExportHandler;
    std::shared_ptr<Plm::SystemExportCompiler> createSystemCompiler(Plm::System& system) override;
};

// Registers CompilingExportHandler under "Test.text"; call it inside a Plm::ExporterRegistryScope
// before the project is made.
void registerCompilingExporter();

} // namespace PreviewTesting
