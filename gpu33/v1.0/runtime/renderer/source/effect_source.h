#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GPU33 {

// What the "//DESC " line of an effect source says: image sizes, emitters and how to step and sort.
struct EffectDesc {
    struct EmitterProperty {
        std::string name;
        int32_t componentCount = 0;
        std::array<float, 4> initialValues{}; // the first componentCount are read, the others stay 0
    };

    struct ParticleAttribute {
        std::string name;
        int32_t componentCount = 0;
    };

    struct Emitter {
        int32_t firstDataRow = 0;
        int32_t stateOffset = 0; // word offset of its state record in the global state area
        bool isRoot = false;     // standalone: attached to no other emitter
        int32_t capacity = 0;
        int32_t blendMode = 0; // 0 normal, 1 add, 2 multiply
        int32_t velocityOffset = -1; // word offsets in the state record, -1 when absent
        int32_t traveledDistOffset = -1;
        int32_t timeOffset = -1;
        int32_t verticesPerParticle = 0; // 0 when not drawn
        std::vector<EmitterProperty> properties;
        std::vector<ParticleAttribute> attributes; // in transform-feedback order
        std::vector<int32_t> attachedEmitters;     // indices into emitters
        int32_t lifetimeOffset = -1; // of the "Lifetime" value in a particle record; -1 when absent

        // Words of its state record: velocity, traveled distance, time, then the properties.
        int64_t stateWords() const;
    };

    int32_t fixedUpdateRate = -1; // steps per second; -1 steps with the frame time
    float presimTime = 0;
    float presimRate = 0;
    bool hasFixedSeed = false;
    int32_t fixedSeed = 0;
    bool pointSprites = false;
    bool globalStateRotation = false;
    int32_t particleDataWidth = 0;
    int32_t particleDataHeight = 0;
    int32_t activityImageWidth = 0;
    int32_t activityImageHeight = 0;
    std::vector<Emitter> emitters; // at least one
    uint32_t sortingMode = 0;      // 0 to 6
    float maxSortingAge = 0;       // at least 0.001 for sorting modes 5 and 6, else 0
};

// One GPU33 effect source: the exporter's text with the description read from its header lines.
// Immutable once made, shared by the effect model, its instances and render strategies.
class EffectSource {
public:
    // Reads the header lines of the text; null when they do not describe an effect: no "//DESC "
    // line or a token missing, no emitter, a sorting mode above 6, or numbers that cannot fit
    // together (more than 4 components, an attached index outside the emitters, emitter rows not
    // increasing or outside the image, state records beyond the rows before the particles, counts
    // that run past the line or wrap). Numbers read as atoi and atof read them in the "C" locale.
    static std::shared_ptr<EffectSource> fromText(std::string text);

    const std::string& text() const { return text_; }
    const std::vector<std::string>& textureNames() const { return textureNames_; }
    const EffectDesc& desc() const { return desc_; }

private:
    explicit EffectSource(std::string text);
    bool parse();

    std::string text_;
    std::vector<std::string> textureNames_;
    EffectDesc desc_;
};

} // namespace GPU33
