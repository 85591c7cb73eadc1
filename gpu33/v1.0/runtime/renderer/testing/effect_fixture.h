#pragma once

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GPU33::Testing {

// Whether the flags word of a particle record holds a live particle: the state in its two low bits.
constexpr bool isLive(uint32_t flags)
{
    return (flags & 3u) == 2u;
}

// Whether it holds its slot: a live particle, or one that waits for its attached emitters to end.
constexpr bool isTaken(uint32_t flags)
{
    return (flags & 3u) != 0u;
}

// The live particles among the flags words of particle records.
uint32_t liveCount(const std::vector<uint32_t>& flags);

// The two description lines of an effect source ("//DESC " and "//TEXTURES ", then an empty line).
std::string headerLines(const EffectDesc& desc, const std::vector<std::string>& textures);

// An effect source: the description lines, then the GLSL body minified as the exporter does it.
std::string effectSourceText(const EffectDesc& desc, const std::vector<std::string>& textures, const std::string& body);

// One emitter of the hand-written effect.
struct FixtureEmitter {
    int32_t capacity = 16;
    int32_t blendMode = 1;  // 0 normal, 1 add, 2 multiply
    float rate = 30.0f;     // particles per second, born in slot order
    float lifetime = 10.0f; // seconds
    // The particles move along it (turned by the effect rotation) at the property "Speed".
    glm::vec3 direction{1.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    // A particle is born at the effect position plus a random offset of up to half this in x and y.
    float jitter = 0.0f;
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float size = 4.0f;               // pixels: a point's size or a quad's edge
    int32_t verticesPerParticle = 6; // a quad of two triangles; 0 draws nothing
    uint32_t textureIndex = 0;
    bool isRoot = true;
    std::vector<int32_t> attached; // indices of attached emitters
    // Emitter properties after "Speed".
    std::vector<EffectDesc::EmitterProperty> extraProperties;
};

// What the hand-written effect does.
struct FixtureEffect {
    std::vector<FixtureEmitter> emitters{FixtureEmitter{}};
    int32_t fixedUpdateRate = -1;
    float presimTime = 0.0f;
    float presimRate = 0.0f;
    bool hasFixedSeed = false;
    int32_t fixedSeed = 0;
    bool pointSprites = true;
    bool globalStateRotation = false;
    uint32_t sortingMode = 0;
    std::vector<std::string> textures{"white.png"};
    uint32_t chunkSlots = 64;      // particle slots per activity texel
    int32_t particleDataWidth = 0; // 0: laid out as the exporter does
};

// One particle record of the hand-written effect.
struct Particle {
    glm::vec3 position{0.0f};
    float age = 0.0f;
    uint32_t flags = 0;
    // The age of slot 0 of the next emitter as this particle's update pass read it.
    float probe = 0.0f;

    bool alive() const { return isLive(flags); }
};

// A hand-written GPU33 effect source shaped as the exporter writes one: the description, then
// update, layer and render sections selected by the stage macros, minified. Each emitter's particles
// are born in slot order at `rate` per second of emitter time (the time word of its state record,
// or the system time for attached emitters) at the effect position, move at their emitter's "Speed"
// and die at `lifetime`; a live particle adds one sample to the activity texel of its chunk of
// slots. Sorted effects get layer passes that key live particles by their distance along the camera
// direction or by their age, as the exporter's do.
// Records: position (3 words), age, flags, probe, then the states of attached emitters.
// Emitter state records: velocity (3), traveled distance, time, "Speed", then the extra properties.
class EffectFixture {
public:
    explicit EffectFixture(FixtureEffect effect);

    const FixtureEffect& effect() const { return effect_; }
    const EffectDesc& desc() const { return desc_; }
    const std::string& text() const { return text_; }
    // The parsed source; throws std::runtime_error when the reader refuses it.
    std::shared_ptr<EffectSource> source() const;

    uint32_t recordWords(size_t emitter) const { return recordWords_[emitter]; }
    // The particle of slot `slot` of an emitter, from the words of a particle data image.
    Particle particle(const std::vector<uint32_t>& words, size_t emitter, uint32_t slot) const;
    // Live particles of an emitter (all emitters when it is -1).
    uint32_t liveParticles(const std::vector<uint32_t>& words, int emitter = -1) const;

private:
    std::string body() const;
    std::string updateSection() const;
    std::string renderSection() const;
    std::string layerSections() const;

    FixtureEffect effect_;
    EffectDesc desc_;
    std::vector<uint32_t> recordWords_;
    std::vector<uint32_t> activityBases_;
    std::string text_;
};

// The words of a particle data image (GL_R32UI), row after row.
std::vector<uint32_t> readDataImage(uint32_t texture, uint32_t width, uint32_t height);
// A particle data image (GL_R32UI, sampled at the nearest texel) of the words in rows of `width`,
// the last one filled up with `fill`; the caller deletes it.
uint32_t makeDataImage(std::vector<uint32_t> words, uint32_t width, uint32_t fill = 0u);
// The live counts of an activity image (red of GL_RGB10_A2 times 1023), row after row.
std::vector<uint32_t> readActivityCounts(uint32_t texture, uint32_t width, uint32_t height);
// The float a data word holds.
float asFloat(uint32_t word);

} // namespace GPU33::Testing
