#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <locale.h>

namespace GPU33 {

namespace {

constexpr std::string_view DescMarker = "//DESC ";
constexpr std::string_view TexturesMarker = "//TEXTURES ";
constexpr uint32_t MaxSortingMode = 6;
constexpr float MinSortingAge = 0.001f;
constexpr int32_t MaxComponents = 4;

// The tokens of a header line: the text after the first occurrence of the marker up to the line
// end, split at every ";"; an empty token at the end of the line is dropped.
std::vector<std::string_view> headerTokens(std::string_view text, std::string_view marker)
{
    std::vector<std::string_view> tokens;
    const size_t found = text.find(marker);
    if (found == std::string_view::npos) {
        return tokens;
    }
    std::string_view line = text.substr(found + marker.size());
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty()) {
        return tokens;
    }
    size_t start = 0;
    for (;;) {
        const size_t semicolon = line.find(';', start);
        if (semicolon == std::string_view::npos) {
            if (start < line.size()) {
                tokens.push_back(line.substr(start));
            }
            return tokens;
        }
        tokens.push_back(line.substr(start, semicolon - start));
        start = semicolon + 1;
    }
}

// The classic "C" locale for number parsing, whatever the process's locale is.
locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Reads tokens from the front; a read past the last token gives 0, 0.0, false or an empty name
// and marks the reading incomplete.
class TokenReader {
public:
    explicit TokenReader(std::vector<std::string_view> tokens)
        : tokens_(std::move(tokens))
    {
    }

    bool incomplete() const { return incomplete_; }
    size_t remaining() const { return tokens_.size() - next_; }

    // As atoi reads it; values beyond 32 bits are clamped.
    int32_t readInt()
    {
        const std::string token = take();
        const long long value = strtoll_l(token.c_str(), nullptr, 10, classicLocale());
        return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    }

    // As atof reads it; values beyond the float range become infinities.
    float readFloat()
    {
        const std::string token = take();
        const double value = strtod_l(token.c_str(), nullptr, classicLocale());
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
            return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(value);
    }

    bool readBool() { return readInt() != 0; }
    std::string readName() { return take(); }

    // A count of list entries that each take at least `tokensPerEntry` tokens: a count the line
    // cannot hold is refused (0 or less reads no entries).
    bool readCount(int32_t& count, size_t tokensPerEntry)
    {
        count = readInt();
        return count <= 0 || static_cast<uint64_t>(count) * tokensPerEntry <= remaining();
    }

private:
    std::string take()
    {
        if (next_ == tokens_.size()) {
            incomplete_ = true;
            return {};
        }
        return std::string(tokens_[next_++]);
    }

    std::vector<std::string_view> tokens_;
    size_t next_ = 0;
    bool incomplete_ = false;
};

bool readEmitter(TokenReader& in, int32_t formatVersion, int32_t emitterCount, EffectDesc::Emitter& e)
{
    e.firstDataRow = in.readInt();
    e.stateOffset = in.readInt();
    e.isRoot = in.readBool();
    e.capacity = in.readInt();
    e.blendMode = in.readInt();
    e.velocityOffset = in.readInt();
    e.traveledDistOffset = in.readInt();
    e.timeOffset = in.readInt();
    e.verticesPerParticle = in.readInt();

    int32_t count = 0;
    if (!in.readCount(count, 2)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        EffectDesc::EmitterProperty& p = e.properties.emplace_back();
        p.name = in.readName();
        p.componentCount = in.readInt();
        if (p.componentCount < 0 || p.componentCount > MaxComponents) {
            return false;
        }
        for (int32_t c = 0; c < p.componentCount; ++c) {
            p.initialValues[static_cast<size_t>(c)] = in.readFloat();
        }
    }
    if (!in.readCount(count, 2)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        EffectDesc::ParticleAttribute& a = e.attributes.emplace_back();
        a.name = in.readName();
        a.componentCount = in.readInt();
        if (a.componentCount < 0 || a.componentCount > MaxComponents) {
            return false;
        }
    }
    if (!in.readCount(count, 1)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = in.readInt();
        if (index < 0 || index >= emitterCount) {
            return false;
        }
        e.attachedEmitters.push_back(index);
    }
    if (formatVersion >= 2) {
        e.lifetimeOffset = in.readInt();
    }
    return true;
}

// Whether an offset of a value of `width` words lies inside a record of `words` words; -1 is none.
bool fitsInRecord(int32_t offset, int64_t width, int64_t words)
{
    return offset == -1 || (offset >= 0 && offset + width <= words);
}

// The checks that the numbers of a complete description fit together.
bool fitsTogether(const EffectDesc& d)
{
    if (d.particleDataWidth < 0 || d.particleDataHeight < 0 || d.activityImageWidth < 0 ||
        d.activityImageHeight < 0) {
        return false;
    }
    // The rows above the first emitter's particles hold the global state area.
    const int64_t stateAreaWords = static_cast<int64_t>(d.emitters.front().firstDataRow) * d.particleDataWidth;
    int64_t totalCapacity = 0;
    for (size_t i = 0; i < d.emitters.size(); ++i) {
        const EffectDesc::Emitter& e = d.emitters[i];
        const bool rowsIncrease = i == 0 ? e.firstDataRow >= 0 : e.firstDataRow > d.emitters[i - 1].firstDataRow;
        if (!rowsIncrease || e.firstDataRow >= d.particleDataHeight) {
            return false;
        }
        const int64_t words = e.stateWords();
        if (!fitsInRecord(e.velocityOffset, 3, words) || !fitsInRecord(e.traveledDistOffset, 1, words) ||
            !fitsInRecord(e.timeOffset, 1, words)) {
            return false;
        }
        if (e.isRoot && (e.stateOffset < 0 || e.stateOffset + words > stateAreaWords)) {
            return false;
        }
        if (e.capacity < 0) {
            return false;
        }
        totalCapacity += e.capacity;
    }
    return totalCapacity <= std::numeric_limits<int32_t>::max();
}

} // namespace

int64_t EffectDesc::Emitter::stateWords() const
{
    int64_t words = (velocityOffset >= 0 ? 3 : 0) + (traveledDistOffset >= 0 ? 1 : 0) + (timeOffset >= 0 ? 1 : 0);
    for (const EmitterProperty& p : properties) {
        words += std::max(p.componentCount, 0);
    }
    return words;
}

EffectSource::EffectSource(std::string text)
    : text_(std::move(text))
{
}

std::shared_ptr<EffectSource> EffectSource::fromText(std::string text)
{
    std::shared_ptr<EffectSource> source(new EffectSource(std::move(text)));
    if (!source->parse()) {
        return nullptr;
    }
    return source;
}

bool EffectSource::parse()
{
    TokenReader in(headerTokens(text_, DescMarker));
    if (in.remaining() == 0) {
        return false;
    }
    EffectDesc& d = desc_;
    const int32_t formatVersion = in.readInt();
    d.fixedUpdateRate = in.readInt();
    d.presimTime = in.readFloat();
    d.presimRate = in.readFloat();
    d.hasFixedSeed = in.readBool();
    if (d.hasFixedSeed) {
        d.fixedSeed = in.readInt();
    }
    d.pointSprites = in.readBool();
    d.globalStateRotation = in.readBool();
    d.particleDataWidth = in.readInt();
    d.particleDataHeight = in.readInt();
    d.activityImageWidth = in.readInt();
    d.activityImageHeight = in.readInt();

    // An emitter takes at least its nine fields and three counts.
    int32_t emitterCount = 0;
    if (!in.readCount(emitterCount, 12)) {
        return false;
    }
    for (int32_t i = 0; i < emitterCount; ++i) {
        EffectDesc::Emitter emitter;
        if (!readEmitter(in, formatVersion, emitterCount, emitter)) {
            return false;
        }
        d.emitters.push_back(std::move(emitter));
    }
    if (d.emitters.empty()) {
        return false;
    }

    const uint32_t sortingMode = static_cast<uint32_t>(in.readInt());
    if (sortingMode > MaxSortingMode) {
        return false;
    }
    d.sortingMode = sortingMode;
    if (sortingMode == 5 || sortingMode == 6) {
        const float age = in.readFloat();
        d.maxSortingAge = age > MinSortingAge ? age : MinSortingAge; // NaN too
    }

    for (std::string_view name : headerTokens(text_, TexturesMarker)) {
        textureNames_.emplace_back(name);
    }
    return !in.incomplete() && fitsTogether(d);
}

} // namespace GPU33
