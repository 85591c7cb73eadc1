#pragma once

#include "gl/postprocess/full_screen_quad.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gl::postprocess {
class FBO;
}

namespace GPU33 {

class RenderStateChanger;

// Slots whose free flags one word of bits holds.
constexpr uint32_t FreeRankWordSlots = 32;
// Entries of one level that an entry of the level above counts.
constexpr uint32_t FreeRankFanIn = 64;
// The widest row of a free rank image; longer levels wrap into more rows.
constexpr uint32_t FreeRankImageWidth = 4096;

// How the free slots of one emitter are found: from the flags words of its records in the particle
// data image (free: state 0 in the word's two low bits), from an image of flags its update program
// marked (a 1023rd for each free slot), or not at all (none counted free).
struct FreeSlotsOfEmitter {
    enum class Source : uint32_t { Records, Marked, None };

    Source source = Source::None;
    // The emitter's first slot of the effect.
    uint32_t firstSlot = 0;
    // Its first word in the particle data image, words per record and the flags word's place.
    uint32_t firstWord = 0;
    uint32_t recordWords = 0;
    uint32_t flagsWord = 0;
};

// The full-screen pass that counts free slots, into GL_R32UI (or GL_RG32UI) targets whose entries
// lie row after row. First it packs the free flags of each FreeRankWordSlots slots into a word of
// bits, reading the slots emitter by emitter as a table of FreeSlotsOfEmitter says. Then, over the
// words (whose counts are their bits), up a pyramid it sums each group of FreeRankFanIn entries of
// the level below; down it gives each entry the free slots before it: those of the entries before
// it in its group, plus those before its group, which the level above holds (or, under the top,
// the sum of the top's entries before it). The words' own level keeps each word's bits beside it.
class FreeRankPass : public gl::postprocess::FullScreenQuad {
public:
    enum class Mode : uint32_t { Words = 0, Sums = 1, Prefixes = 2, PrefixesUnderTheTop = 3, PrefixesAtTheTop = 4 };

    // One pass into the bound target: `width` entries a row, from the `inputs` entries of the level
    // read (the slots for Mode::Words; the words when `counts` is 0, else that counts image);
    // `parents`, the prefixes of the level above (Mode::Prefixes) or the counts of the top
    // (Mode::PrefixesUnderTheTop).
    struct Step {
        Mode mode = Mode::Sums;
        uint32_t width = 0;
        uint32_t inputs = 0;
        uint32_t counts = 0;
        uint32_t parents = 0;
    };
    // What the passes read: the emitter table (GL_RGBA32UI, a texel per emitter in the order of
    // their first slots: first slot, first word, words per record, flags word with the source in
    // its two top bits) and its length, the marked flags, the particle data image and the words.
    struct Sources {
        uint32_t emitterTable = 0;
        uint32_t emitterCount = 0;
        uint32_t markedFlags = 0;
        uint32_t dataImage = 0;
        uint32_t words = 0;
    };

    FreeRankPass();
    ~FreeRankPass() override;

    // Builds the program after the version header; a build failure comes back unchanged.
    gl::helpers::ErrorResult init(const std::string& versionHeader);
    // Uses texture units 5 to 10 and leaves unit 4 active.
    void render(RenderStateChanger& changer, const Step& step, const Sources& sources);

    // The fragment text of the pass (after the version header).
    static const char* fragmentBody();

private:
    int32_t uniEmitters_ = -1;
    int32_t uniEmitterCount_ = -1;
    int32_t uniFlags_ = -1;
    int32_t uniData_ = -1;
    int32_t uniWords_ = -1;
    int32_t uniCounts_ = -1;
    int32_t uniParents_ = -1;
    int32_t uniMode_ = -1;
    int32_t uniWidth_ = -1;
    int32_t uniInputs_ = -1;
    int32_t uniFromWords_ = -1;
};

// The free slots of an effect counted at the start of a step, before its emitters' passes: each
// slot learns how many free slots of the effect lie before it (a slot's rank in its instance is
// that count less the count of the instance's first slot). The slots' free flags are packed into
// words of bits, a pyramid of counts, FreeRankFanIn entries to one, is summed up from the words,
// and the prefixes are handed down from under its top. The rank image the update passes read
// (GL_RG32UI, word w at (w % width, w / width)) holds each word's bits and the free slots before
// it: slot i counts the free slots before word i / 32 and the bits below bit i % 32 of its word.
// Counting the ranks of 1,000 slots takes two passes, of 100,000 slots three. Made and used with
// the OpenGL context current.
class FreeRanks {
public:
    // The targets for `slots` slots (at least one) and the emitter table, with an image of flags for
    // the update programs to mark.
    FreeRanks(uint32_t slots, std::span<const FreeSlotsOfEmitter> emitters);
    ~FreeRanks();

    FreeRanks(const FreeRanks&) = delete;
    FreeRanks& operator=(const FreeRanks&) = delete;

    // Whether an update program marks free slots in the image of flags before they are counted.
    bool marked() const { return marked_; }
    // Binds the flags image as the render target with its viewport, cleared to no free slot.
    void beginMarking();
    // The flags image (slot i at (i % width, i / width)) and its size.
    uint32_t flagsImage() const;
    uint32_t flagsWidth() const;
    uint32_t flagsHeight() const;
    // Counts the free slots, reading records in the data image: the words, then one pass per level
    // up and one per level down, each binding its target.
    void count(FreeRankPass& pass, RenderStateChanger& changer, uint32_t dataImage);
    // The words' bits and prefixes, and its size.
    uint32_t rankImage() const;
    uint32_t rankWidth() const;
    uint32_t rankHeight() const;
    // The passes one count runs.
    uint32_t passCount() const;

private:
    struct Level {
        uint32_t entries = 0;
        // The counts of the level's entries: for the words, their bits.
        std::unique_ptr<gl::postprocess::FBO> sums;
        // The free slots before each entry (none for the top's).
        std::unique_ptr<gl::postprocess::FBO> prefixes;
    };

    void makeEmitterTable(std::span<const FreeSlotsOfEmitter> emitters);
    void deleteEmitterTable();

    uint32_t slots_;
    std::unique_ptr<gl::postprocess::FBO> flags_;
    bool marked_ = false;
    uint32_t emitterTable_ = 0;
    uint32_t emitterCount_ = 0;
    // From the words up to the first level of at most FreeRankFanIn entries.
    std::vector<Level> levels_;
};

} // namespace GPU33
