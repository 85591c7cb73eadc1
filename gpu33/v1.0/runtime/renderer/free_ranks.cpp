/*
 * Counts on the GPU, with full-screen passes into textures, how many free slots of an effect lie
 * before each slot. One fragment program does every kind of pass; FreeRankPass picks the kind
 * through uniforms, while FreeRanks owns the images and chooses target and inputs for each pass.
 * When an emitter's flags are marked by its update program, beginMarking and those draws come
 * first, then count, and only then does the rank image hold the new result. Passes read what
 * earlier ones wrote, so their order inside count is fixed.
 */
#include "gpu33/v1.0/runtime/renderer/free_ranks.h"

#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/postprocess/fbo.h"

#include <GL/glew.h>

#include <algorithm>

namespace GPU33 {

namespace {

// A fragment turns its pixel into an entry, row times width plus column, and computes that entry
// alone. In mode 0 a binary search finds the emitter of the word's first slot, and the loop moves
// on to later emitters as slots reach them, which needs the table in ascending order of first
// slots. Marked flags are compared with half of 1/1023, so small rounding cannot flip them. In
// modes 2 to 4 the sum stops just before the entry itself: entry 130 lies in group 2 and adds up
// entries 128 and 129.
constexpr const char* FreeRankFragment = R"(precision highp float;
precision highp int;
precision highp sampler2D;
precision highp usampler2D;

// A texel per emitter, in the order of their first slots: its first slot, its first word in the
// particle data image, words per record, and the flags word's place with how its slots are read in
// the two top bits.
uniform usampler2D uniEmitters;
uniform uint uniEmitterCount;
// Flags that update programs marked (a 1023rd for each free slot), and the particle data image.
uniform sampler2D uniFlags;
uniform usampler2D uniData;
// The free flags of 32 slots a word, and the counts of a level above the words.
uniform usampler2D uniWords;
uniform usampler2D uniCounts;
// The free slots before each entry of the level above, or the counts of the top.
uniform usampler2D uniParents;
// 0 words of the slots' flags; 1 sums of groups; prefixes within the group and before it: 2 from
// the level above, 3 from the top's counts, 4 none (the top's own).
uniform uint uniMode;
// Entries a row of the target, and entries of the level read: the slots, the words or the counts.
uniform uint uniWidth;
uniform uint uniInputs;
uniform uint uniFromWords;

out uvec4 Count;

const uint WordSlots = 32u;
const uint FanIn = 64u;
const uint Marked = 0x80000000u;
const uint NotCounted = 0x40000000u;

uint texelAt(usampler2D image, uint entry)
{
    uint width = uint(textureSize(image, 0).x);
    return texelFetch(image, ivec2(int(entry % width), int(entry / width)), 0).r;
}

uvec4 emitterAt(uint e)
{
    return texelFetch(uniEmitters, ivec2(int(e), 0), 0);
}

uint firstSlotAfter(uint e)
{
    return e + 1u < uniEmitterCount ? emitterAt(e + 1u).x : 0xFFFFFFFFu;
}

uint bitCountOf(uint v)
{
    v = v - ((v >> 1u) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2u) & 0x33333333u);
    return (((v + (v >> 4u)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24u;
}

// The free flags of the slots [first, end), bit i - first for slot i, read emitter by emitter.
uint freeBits(uint first, uint end)
{
    // The emitter of the first slot: the last one whose first slot is not past it.
    uint low = 0u;
    uint high = uniEmitterCount;
    while (high - low > 1u)
    {
        uint middle = (low + high) / 2u;
        if (emitterAt(middle).x <= first)
            low = middle;
        else
            high = middle;
    }
    uvec4 emitter = emitterAt(low);
    uint next = firstSlotAfter(low);
    uint flagsWidth = uint(textureSize(uniFlags, 0).x);
    uint bits = 0u;
    for (uint i = first; i < end; ++i)
    {
        while (i >= next)
        {
            ++low;
            emitter = emitterAt(low);
            next = firstSlotAfter(low);
        }
        bool free = false;
        if ((emitter.w & NotCounted) != 0u)
            free = false;
        else if ((emitter.w & Marked) != 0u)
            free = texelFetch(uniFlags, ivec2(int(i % flagsWidth), int(i / flagsWidth)), 0).r > 0.5 / 1023.0;
        else
            free = (texelAt(uniData, emitter.y + (i - emitter.x) * emitter.z + (emitter.w & 0x3FFFFFFFu)) & 3u)
                   == 0u;
        if (free)
            bits |= 1u << (i - first);
    }
    return bits;
}

// The sum of the entries [first, end) of the level read.
uint sumOf(uint first, uint end)
{
    uint sum = 0u;
    for (uint i = first; i < end; ++i)
        sum += uniFromWords != 0u ? bitCountOf(texelAt(uniWords, i)) : texelAt(uniCounts, i);
    return sum;
}

void main()
{
    uint entry = uint(gl_FragCoord.y) * uniWidth + uint(gl_FragCoord.x);
    if (uniMode == 0u)
    {
        uint first = entry * WordSlots;
        Count = uvec4(freeBits(first, min(first + WordSlots, uniInputs)), 0u, 0u, 0u);
        return;
    }
    uint group = entry / FanIn;
    uint first = uniMode == 1u ? entry * FanIn : group * FanIn;
    uint sum = sumOf(first, min(uniMode == 1u ? first + FanIn : entry, uniInputs));
    if (uniMode == 2u)
        sum += texelAt(uniParents, group);
    else if (uniMode == 3u)
    {
        for (uint i = 0u; i < group; ++i)
            sum += texelAt(uniParents, i);
    }
    // The words' prefixes keep each word's bits beside them.
    Count = uniMode >= 2u && uniFromWords != 0u ? uvec4(texelAt(uniWords, entry), sum, 0u, 0u)
                                                 : uvec4(sum, 0u, 0u, 0u);
}
)";

// Each sampler of the program has a unit of its own, because OpenGL refuses a draw in which
// samplers of different types, such as sampler2D and usampler2D, point at the same unit.
enum Unit : GLint {
    IdleUnit = 4,
    FlagsUnit = 5,
    CountsUnit = 6,
    ParentsUnit = 7,
    DataUnit = 8,
    EmittersUnit = 9,
    WordsUnit = 10
};

// The unit is made active first, since glBindTexture acts on the active one, and the changer hears
// of the texture before the bind. The texture stays bound to the unit afterwards.
void bindTexture2D(RenderStateChanger& changer, GLint unit, uint32_t texture)
{
    changer.setActiveTexture(static_cast<unsigned>(unit));
    changer.beforeBindTexture(TextureKind2D, texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GL_CHECK();
}

uint32_t widthOf(uint32_t entries)
{
    return std::min(entries, FreeRankImageWidth);
}

// Entries fill rows of at most FreeRankImageWidth texels and the height is rounded up: 5000
// entries give 4096 by 2. The entry count must be at least 1, or the division by the width fails.
// Nearest filtering is needed because integer textures are incomplete with linear filtering.
std::unique_ptr<gl::postprocess::FBO> image(uint32_t entries, gl::postprocess::FBO::ColorFormat format,
                                            uint32_t pixelType)
{
    const uint32_t width = widthOf(entries);
    const uint32_t height = (entries + width - 1) / width;
    return std::make_unique<gl::postprocess::FBO>(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                  std::vector<gl::postprocess::FBO::ColorFormat>{format}, GL_NEAREST,
                                                  pixelType, false);
}

std::unique_ptr<gl::postprocess::FBO> countImage(uint32_t entries)
{
    return image(entries, {GL_RED_INTEGER, GL_R32UI}, GL_UNSIGNED_INT);
}

} // namespace

// The shader text is a plain string with its own 32 and 64, so changing a constant in the header
// without the text must stop the build.
static_assert(FreeRankWordSlots == 32 && FreeRankFanIn == 64, "the pass's text packs 32 slots and sums groups of 64");

FreeRankPass::FreeRankPass() = default;

FreeRankPass::~FreeRankPass() = default;

const char* FreeRankPass::fragmentBody()
{
    return FreeRankFragment;
}

// Locations are looked up only once the build has succeeded. Until then they stay -1, a location
// that glUniform calls ignore.
gl::helpers::ErrorResult FreeRankPass::init(const std::string& versionHeader)
{
    gl::helpers::ErrorResult built = FullScreenQuad::init(versionHeader.c_str(), FreeRankFragment, false);
    if (built.failed) {
        return built;
    }
    const gl::helpers::Material& program = material();
    uniEmitters_ = program.uniformLocation("uniEmitters");
    uniEmitterCount_ = program.uniformLocation("uniEmitterCount");
    uniFlags_ = program.uniformLocation("uniFlags");
    uniData_ = program.uniformLocation("uniData");
    uniWords_ = program.uniformLocation("uniWords");
    uniCounts_ = program.uniformLocation("uniCounts");
    uniParents_ = program.uniformLocation("uniParents");
    uniMode_ = program.uniformLocation("uniMode");
    uniWidth_ = program.uniformLocation("uniWidth");
    uniInputs_ = program.uniformLocation("uniInputs");
    uniFromWords_ = program.uniformLocation("uniFromWords");
    return built;
}

// Draws one step into whichever target the caller has bound. The step's width must be that
// target's width, because the shader derives its entry number from it.
void FreeRankPass::render(RenderStateChanger& changer, const Step& step, const Sources& sources)
{
    gl::helpers::Material& program = material();
    program.bind();
    // The words image is the target of this step, so it is not among the inputs bound here.
    if (step.mode == Mode::Words) {
        bindTexture2D(changer, EmittersUnit, sources.emitterTable);
        bindTexture2D(changer, FlagsUnit, sources.markedFlags);
        bindTexture2D(changer, DataUnit, sources.dataImage);
    } else if (step.counts == 0) {
        // Texture name 0 is never handed out by glGenTextures, so a counts value of 0 can mean
        // that the level read is the words, whose counts are the number of bits set.
        bindTexture2D(changer, WordsUnit, sources.words);
    } else {
        bindTexture2D(changer, CountsUnit, step.counts);
        if (step.mode != Mode::Sums) {
            bindTexture2D(changer, WordsUnit, sources.words);
        }
    }
    if (step.mode == Mode::Prefixes || step.mode == Mode::PrefixesUnderTheTop) {
        bindTexture2D(changer, ParentsUnit, step.parents);
    }
    // With the idle unit active, a later bind that does not choose a unit cannot replace one of
    // the pass's inputs.
    changer.setActiveTexture(IdleUnit);
    const std::pair<int32_t, GLint> samplers[] = {{uniEmitters_, EmittersUnit}, {uniFlags_, FlagsUnit},
                                                  {uniData_, DataUnit},         {uniWords_, WordsUnit},
                                                  {uniCounts_, CountsUnit},     {uniParents_, ParentsUnit}};
    // All six samplers are set in every mode, even those the mode does not read, so none is left
    // at the default unit 0 beside a sampler of another type.
    for (const auto& [location, unit] : samplers) {
        glUniform1i(location, unit);
        GL_CHECK();
    }
    glUniform1ui(uniEmitterCount_, sources.emitterCount);
    GL_CHECK();
    glUniform1ui(uniMode_, static_cast<GLuint>(step.mode));
    GL_CHECK();
    glUniform1ui(uniWidth_, step.width);
    GL_CHECK();
    glUniform1ui(uniInputs_, step.inputs);
    GL_CHECK();
    // In the words step the shader returns before it looks at this flag, so its value matters only
    // for sums and prefixes.
    glUniform1ui(uniFromWords_, step.mode != Mode::Words && step.counts == 0 ? 1u : 0u);
    GL_CHECK();
    changer.beforeDraw();
    draw();
    program.unbind();
}

// Builds the pyramid from the words upward. 1,000,000 slots give levels of 31250, 489 and 8
// entries, and the loop stops there because 8 is not above the fan-in of 64. Raising zero slots to
// one keeps every image at least one texel in size.
FreeRanks::FreeRanks(uint32_t slots, std::span<const FreeSlotsOfEmitter> emitters)
    : slots_(std::max(slots, 1u))
{
    const uint32_t words = (slots_ + FreeRankWordSlots - 1) / FreeRankWordSlots;
    // The words' level has two images: the bits alone, which the sums read, and the pairs of bits
    // and prefix that update passes read. They are separate because the prefix pass reads the
    // first while it writes the second.
    levels_.push_back({words, countImage(words), image(words, {GL_RG_INTEGER, GL_RG32UI}, GL_UNSIGNED_INT)});
    while (levels_.back().entries > FreeRankFanIn) {
        const uint32_t above = (levels_.back().entries + FreeRankFanIn - 1) / FreeRankFanIn;
        // The top gets no prefix image: it has at most 64 entries, few enough for the level below
        // to add up directly in the shader.
        levels_.push_back({above, countImage(above), nullptr});
    }
    // Every level between the words' and the top hands prefixes down.
    for (size_t level = 1; level + 1 < levels_.size(); ++level) {
        levels_[level].prefixes = countImage(levels_[level].entries);
    }
    // One texel per slot. Red has 10 bits in this format, so its smallest step above zero is the
    // 1/1023 that marks a free slot.
    flags_ = image(slots_, {GL_RGBA, GL_RGB10_A2}, GL_UNSIGNED_INT_2_10_10_10_REV);
    marked_ = std::any_of(emitters.begin(), emitters.end(),
                          [](const FreeSlotsOfEmitter& e) { return e.source == FreeSlotsOfEmitter::Source::Marked; });
    makeEmitterTable(emitters);
}

// Defined here, where FBO is a complete type, as the unique_ptr members need for deleting it. The
// table is deleted under a guard that drops errors, since an exception must not leave a
// destructor.
FreeRanks::~FreeRanks()
{
    gl::helpers::runDroppingErrors("GPU33::FreeRanks", [this] { deleteEmitterTable(); });
}

// Writes one texel per emitter in the order given. Nothing sorts here, so the caller must pass the
// emitters by ascending first slot for the shader's search to work.
void FreeRanks::makeEmitterTable(std::span<const FreeSlotsOfEmitter> emitters)
{
    std::vector<uint32_t> texels;
    for (const FreeSlotsOfEmitter& emitter : emitters) {
        // Only the low 30 bits keep the flags word's place, which leaves the top two for the
        // source. A marked emitter with place 5 becomes 0x80000005, and one read from its records
        // keeps both top bits clear.
        uint32_t flags = emitter.flagsWord & 0x3FFFFFFFu;
        if (emitter.source == FreeSlotsOfEmitter::Source::Marked) {
            flags |= 0x80000000u;
        } else if (emitter.source == FreeSlotsOfEmitter::Source::None) {
            flags |= 0x40000000u;
        }
        texels.insert(texels.end(), {emitter.firstSlot, emitter.firstWord, emitter.recordWords, flags});
    }
    // The shader reads texel 0 even when there are no emitters, so a single texel that counts
    // nothing stands in and every slot comes out as not free.
    if (texels.empty()) {
        texels.insert(texels.end(), {0u, 0u, 0u, 0x40000000u});
    }
    emitterCount_ = static_cast<uint32_t>(texels.size() / 4);
    glGenTextures(1, &emitterTable_);
    GL_CHECK();
    // The bind goes to whichever unit is active and ends by leaving that unit without a 2D
    // texture.
    glBindTexture(GL_TEXTURE_2D, emitterTable_);
    GL_CHECK();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL_CHECK();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GL_CHECK();
    // The table is a single row, so the number of emitters may not exceed the largest texture
    // width of the context.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, static_cast<GLsizei>(emitterCount_), 1, 0, GL_RGBA_INTEGER,
                 GL_UNSIGNED_INT, texels.data());
    GL_CHECK();
    glBindTexture(GL_TEXTURE_2D, 0);
    GL_CHECK();
}

void FreeRanks::deleteEmitterTable()
{
    if (emitterTable_ != 0) {
        glDeleteTextures(1, &emitterTable_);
        // The name is cleared before the error check, so that a check that throws cannot leave a
        // deleted name behind.
        emitterTable_ = 0;
        GL_CHECK();
    }
}

// Leaves the flags image bound for the update programs to draw into. glClear obeys the scissor
// test and the colour mask, so neither may hold back the clear, or marks from an earlier step
// would remain.
void FreeRanks::beginMarking()
{
    flags_->bind();
    glClearColor(0, 0, 0, 0);
    GL_CHECK();
    glClear(GL_COLOR_BUFFER_BIT);
    GL_CHECK();
}

uint32_t FreeRanks::flagsImage() const
{
    return flags_->texture(0);
}

uint32_t FreeRanks::flagsWidth() const
{
    return static_cast<uint32_t>(flags_->width());
}

uint32_t FreeRanks::flagsHeight() const
{
    return static_cast<uint32_t>(flags_->height());
}

// Each pass needs the results of those before it: words first, then sums from the lowest level to
// the top, then prefixes from just under the top back to the words.
void FreeRanks::count(FreeRankPass& pass, RenderStateChanger& changer, uint32_t dataImage)
{
    const FreeRankPass::Sources sources{emitterTable_, emitterCount_, flags_->texture(0), dataImage,
                                        levels_.front().sums->texture(0)};
    const auto width = [](const gl::postprocess::FBO& target) { return static_cast<uint32_t>(target.width()); };
    gl::postprocess::FBO& words = *levels_.front().sums;
    words.bind();
    pass.render(changer, {FreeRankPass::Mode::Words, width(words), slots_, 0, 0}, sources);
    // The counts of a level: the words' own bits, or the sums of a level above.
    const size_t top = levels_.size() - 1;
    const auto counts = [this](size_t level) { return level == 0 ? 0u : levels_[level].sums->texture(0); };
    // Each level sums the one below, so level 1 reads the words' bits and the higher levels read
    // counts.
    for (size_t level = 1; level <= top; ++level) {
        gl::postprocess::FBO& target = *levels_[level].sums;
        target.bind();
        pass.render(changer,
                    {FreeRankPass::Mode::Sums, width(target), levels_[level - 1].entries, counts(level - 1), 0},
                    sources);
    }
    // With at most 64 words, up to 2048 slots, there is only one level. Its prefixes are plain
    // sums of the words before each one, and no parent is read.
    if (top == 0) {
        gl::postprocess::FBO& target = *levels_.front().prefixes;
        target.bind();
        pass.render(changer, {FreeRankPass::Mode::PrefixesAtTheTop, width(target), levels_.front().entries, 0, 0},
                    sources);
        return;
    }
    // The decrement in the condition makes the first level handled the one under the top, and the
    // last one level 0.
    for (size_t level = top; level-- > 0;) {
        gl::postprocess::FBO& target = *levels_[level].prefixes;
        target.bind();
        const bool underTheTop = level + 1 == top;
        // Just under the top the parents are the top's counts, of which the shader adds those
        // before the entry's group; lower down, one texel of the parent's prefixes already holds
        // that sum. With 100,000 slots, word 130 takes top entries 0 and 1 and adds words 128 and
        // 129.
        pass.render(changer,
                    {underTheTop ? FreeRankPass::Mode::PrefixesUnderTheTop : FreeRankPass::Mode::Prefixes,
                     width(target), levels_[level].entries, counts(level),
                     underTheTop ? levels_[top].sums->texture(0) : levels_[level + 1].prefixes->texture(0)},
                    sources);
    }
}

// Valid after count has run. Slot 70 is bit 6 of word 2, so its rank is that word's prefix plus
// the number of bits set in its bits masked with 63.
uint32_t FreeRanks::rankImage() const
{
    return levels_.front().prefixes->texture(0);
}

uint32_t FreeRanks::rankWidth() const
{
    return static_cast<uint32_t>(levels_.front().prefixes->width());
}

uint32_t FreeRanks::rankHeight() const
{
    return static_cast<uint32_t>(levels_.front().prefixes->height());
}

// One pass for the words, then either the single prefix pass or one pass up and one down for each
// level above the words: 1,000,000 slots have a top of 2 and take 5.
uint32_t FreeRanks::passCount() const
{
    const auto top = static_cast<uint32_t>(levels_.size() - 1);
    return 1 + (top == 0 ? 1 : 2 * top);
}

} // namespace GPU33
