#pragma once

#include <boost/optional/optional.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QColor;
class QFont;
class QPainter;
class QString;

namespace GPU33 {
class EffectSource;
}

namespace Ps {
class MemManagedSystemShell;
}

namespace Ple::Preview {

struct RenderParams;

// How the preview wants one emitter drawn, by the index of the effect compiler's emitter list:
// hidden or shown, and the colours of its debug lines (A) and points (B), each when present
// (32-bit ARGB).
struct EmitterRenderConfig {
    struct Colour {
        bool present = false;
        uint32_t argb = 0;
    };

    bool visible = true;
    Colour colorA;
    Colour colorB;
};

// A count sampled over a while: the last sample, the smallest, the largest, their sum and the
// number of samples. The first four mean nothing while there is no sample.
struct ParticleStat {
    uint32_t current = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t sum = 0;
    uint32_t samples = 0;

    void sample(uint32_t value);
    // "<minimum>", or "<minimum> - <maximum>" when they differ.
    std::string countText() const;
};

// The sampled counts of one emitter.
struct EmitterStats {
    ParticleStat instances;
    ParticleStat particles;
    ParticleStat triangles;
};

// What the layout hands a statistics overlay for one effect.
struct StatsInfo {
    // An emitter of this effect is hovered or selected.
    bool emitterSelected = false;
    // Its index in the effect compiler's emitter list, and its name.
    boost::optional<unsigned> emitterIndex;
    boost::optional<std::string> emitterName;
    // A first line of the overlay; empty for none.
    std::string title;
};

// Seconds of simulated time between two publications of the statistics.
inline constexpr float StatsPeriod = 1.0f;
// The left edge of the statistics overlay's text, in pixels.
inline constexpr int StatsTextX = 25;

// The statistics overlay of a particle renderer, drawn over the view with a painter.
class IStatsRenderer {
public:
    virtual ~IStatsRenderer() = default;

    virtual void render(QPainter* painter, const QFont& font, const QColor& textColour, const QColor& shadowColour,
                        const StatsInfo& info) = 0;
    // What render writes, each line ending in a line feed.
    virtual QString text(const StatsInfo& info) const = 0;
};

// One running simulation of a compiled effect that the view advances and draws. The statistics
// are published copies, unset until the renderer first publishes them, each publication with the
// clock of the update whose count it ends with.
class IParticleRenderer {
public:
    virtual ~IParticleRenderer() = default;

    // Starts the simulation again from its beginning.
    virtual void restart() = 0;
    // Advances the simulation by dt seconds.
    virtual void update(float dt) = 0;
    virtual glm::vec3 position() const = 0;
    virtual void setPosition(const glm::vec3& position) = 0;
    virtual void setRotation(const glm::quat& rotation) = 0;
    virtual void render(const RenderParams& params) = 0;
    virtual void renderDebug(const RenderParams& params) = 0;
    // Takes the configuration over; the argument is left unset.
    virtual void setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config) = 0;
    virtual const boost::optional<ParticleStat>& particleCounts() const = 0;
    virtual const boost::optional<ParticleStat>& triangleCounts() const = 0;
    // Indexed like the emitter list.
    virtual const boost::optional<std::vector<EmitterStats>>& emitterStats() const = 0;
    // The clock at the update whose count the published statistics end with: the seconds of frame
    // time the renderer was given since it was made or last restarted, as the view's clock counts
    // them. A count that comes in frames after its update still carries that update's clock.
    virtual const boost::optional<float>& statsClock() const = 0;
    // Owned by the renderer.
    virtual IStatsRenderer* statsRenderer() = 0;
    // What the renderer was built from: the CPU runtime system, the GPU33 effect source; empty
    // when it has none.
    virtual std::shared_ptr<Ps::MemManagedSystemShell> systemShell() const = 0;
    virtual std::shared_ptr<GPU33::EffectSource> effectSource() const = 0;
    // Something the simulation does otherwise than the effect asks, told once (plain text);
    // empty when there is nothing new. Taking it clears it.
    virtual std::string takeNotice() { return {}; }
    // Whether the latest update built or restarted the effect's instance, work that held the frame
    // up: the next frame's time is counted from its end. Taking it clears it.
    virtual bool takeStarted() { return false; }
    // Whether the effect's presimulation, which runs over several updates, is not done yet.
    virtual bool presimulating() const { return false; }
};

} // namespace Ple::Preview
