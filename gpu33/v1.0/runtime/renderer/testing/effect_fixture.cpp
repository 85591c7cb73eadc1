/*
 * Builds a synthetic particle effect for tests and reads back what the GPU made of it. The
 * constructor turns a FixtureEffect into a descriptor with a complete data image layout, then
 * generates the header and the GLSL from that same layout, so shaders, header and readback agree
 * on where each word lies. source() hands the text to the reader, while particle() and
 * liveParticles() decode words fetched with readDataImage. The texture helpers at the end need a
 * current GL context.
 */
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace GPU33::Testing {

namespace {

// Words of a particle record before the attached emitters' states.
constexpr uint32_t OwnRecordWords = 6;
// Words 0 to 2 of a record hold the position. The generated GLSL partly uses literal offsets such
// as record + 3u and record + 4u, so moving a word here means changing the shader text too.
constexpr uint32_t AgeWord = 3;
constexpr uint32_t FlagsWord = 4;
constexpr uint32_t ProbeWord = 5;
// Emitter state record: velocity, traveled distance, time, "Speed".
constexpr uint32_t OwnStateWords = 6;
// Offsets count from the start of a state record, with the velocity in words 0 to 2. The "Speed"
// property follows the time directly, and extra properties come after it.
constexpr int32_t VelocityOffset = 0;
constexpr int32_t TraveledDistOffset = 3;
constexpr int32_t TimeOffset = 4;
constexpr uint32_t SpeedOffset = 5;

std::string glslFloat(float value)
{
    // Fixed notation always writes a decimal point, so 1 becomes 1.0000000 and GLSL reads it as a
    // float, not an int. Magnitudes below about 5e-8 are written as zero.
    return fmt::format("{:.7f}", value);
}

std::string glslVec3(const glm::vec3& v)
{
    return fmt::format("vec3({}, {}, {})", glslFloat(v.x), glslFloat(v.y), glslFloat(v.z));
}

std::string glslVec4(const glm::vec4& v)
{
    return fmt::format("vec4({}, {}, {}, {})", glslFloat(v.x), glslFloat(v.y), glslFloat(v.z), glslFloat(v.w));
}

uint32_t ceilDiv(uint64_t value, uint64_t divisor)
{
    // Rounds up: 7 words in rows of 4 need 2 rows. Zero gives zero, which is why callers that need
    // at least one row or cell wrap the result in std::max. The divisor must not be zero.
    return static_cast<uint32_t>((value + divisor - 1) / divisor);
}

uint32_t stateWords(const FixtureEmitter& emitter)
{
    // The six fixed words already include "Speed", so only the extra properties are added; one
    // extra vec3 makes 9 words.
    uint32_t words = OwnStateWords;
    for (const EffectDesc::EmitterProperty& property : emitter.extraProperties) {
        words += static_cast<uint32_t>(property.componentCount);
    }
    return words;
}

std::string glslType(uint32_t components)
{
    return components == 1 ? "float" : "vec" + std::to_string(components);
}

// Joins the texts made of 0, 1, ... count-1.
template <class Text>
std::string joined(size_t count, Text text)
{
    std::string result;
    for (size_t i = 0; i < count; ++i) {
        result += (i == 0 ? "" : ", ") + text(i);
    }
    return result;
}

} // namespace

std::string headerLines(const EffectDesc& desc, const std::vector<std::string>& textures)
{
    // The format is purely positional: each value is followed by a semicolon and nothing names the
    // fields, so the order of the add calls is the format itself. Optional fields appear only when
    // an earlier field announces them, and every list is preceded by its length.
    std::string line = "//DESC 2;";
    const auto add = [&line](const auto& value) { line += fmt::format("{};", value); };
    add(desc.fixedUpdateRate);
    add(desc.presimTime);
    add(desc.presimRate);
    // Flags are turned into 1 or 0 by hand because fmt would print a bool as true or false.
    add(desc.hasFixedSeed ? 1 : 0);
    if (desc.hasFixedSeed) {
        add(desc.fixedSeed);
    }
    add(desc.pointSprites ? 1 : 0);
    add(desc.globalStateRotation ? 1 : 0);
    add(desc.particleDataWidth);
    add(desc.particleDataHeight);
    add(desc.activityImageWidth);
    add(desc.activityImageHeight);
    add(desc.emitters.size());
    for (const EffectDesc::Emitter& e : desc.emitters) {
        for (int32_t value : {e.firstDataRow, e.stateOffset, e.isRoot ? 1 : 0, e.capacity, e.blendMode,
                              e.velocityOffset, e.traveledDistOffset, e.timeOffset, e.verticesPerParticle}) {
            add(value);
        }
        add(e.properties.size());
        for (const EffectDesc::EmitterProperty& p : e.properties) {
            add(p.name);
            add(p.componentCount);
            // Only the components the property has are written, although the initial values have
            // room for more.
            for (int32_t c = 0; c < p.componentCount; ++c) {
                add(p.initialValues[static_cast<size_t>(c)]);
            }
        }
        add(e.attributes.size());
        for (const EffectDesc::ParticleAttribute& a : e.attributes) {
            add(a.name);
            add(a.componentCount);
        }
        add(e.attachedEmitters.size());
        for (int32_t attached : e.attachedEmitters) {
            add(attached);
        }
        add(e.lifetimeOffset);
    }
    add(desc.sortingMode);
    // The same two modes for which the constructor sets a maximum age; in the others the field is
    // absent, not zero.
    if (desc.sortingMode == 5 || desc.sortingMode == 6) {
        add(desc.maxSortingAge);
    }
    // Texture names are separated, not terminated, by semicolons, so the last one has none after
    // it.
    std::string names;
    for (size_t i = 0; i < textures.size(); ++i) {
        names += (i == 0 ? "" : ";") + textures[i];
    }
    return line + "\n//TEXTURES " + names + "\n\n";
}

std::string effectSourceText(const EffectDesc& desc, const std::vector<std::string>& textures, const std::string& body)
{
    // Only the body goes through the minifier; the header lines are put in front exactly as
    // headerLines wrote them.
    return headerLines(desc, textures) + minifyAsExporter(body);
}

// Lays out the data image in two passes. The first assigns the state records and record sizes,
// because the image width depends on their totals; the second, with the width known, gives each
// emitter its first row and its activity cells. Example: one root emitter of 100 particles, with
// no extras, rotation or preset width, needs 10 state words and 600 record words. The root of 610
// truncates to a width of 24, so the state takes row 0, the records take rows 1 to 25 and the
// height is 26.
EffectFixture::EffectFixture(FixtureEffect effect)
    : effect_(std::move(effect))
{
    EffectDesc& d = desc_;
    // Reads from the member, since the parameter has been moved from by now.
    const FixtureEffect& f = effect_;
    d.fixedUpdateRate = f.fixedUpdateRate;
    d.presimTime = f.presimTime;
    d.presimRate = f.presimRate;
    d.hasFixedSeed = f.hasFixedSeed;
    d.fixedSeed = f.fixedSeed;
    d.pointSprites = f.pointSprites;
    d.globalStateRotation = f.globalStateRotation;
    d.sortingMode = f.sortingMode;
    d.maxSortingAge = f.sortingMode == 5 || f.sortingMode == 6 ? 1.0f : 0.0f;

    // Global state: the effect's words, then the state records of the root emitters.
    uint32_t stateEnd = f.globalStateRotation ? 8 : 4;
    uint64_t words = 0;
    uint32_t widest = 0;
    for (const FixtureEmitter& fe : f.emitters) {
        EffectDesc::Emitter& e = d.emitters.emplace_back();
        // Only a root emitter reserves words here. Others still get the current end as their
        // offset, but the update shader reads no state through it.
        e.stateOffset = static_cast<int32_t>(stateEnd);
        if (fe.isRoot) {
            stateEnd += stateWords(fe);
        }
        e.isRoot = fe.isRoot;
        e.capacity = fe.capacity;
        e.blendMode = fe.blendMode;
        e.velocityOffset = VelocityOffset;
        e.traveledDistOffset = TraveledDistOffset;
        e.timeOffset = TimeOffset;
        e.verticesPerParticle = fe.verticesPerParticle;
        // "Speed" must stay the first property, since SpeedOffset points right behind the time;
        // the extras then follow in the order in which stateWords counts them.
        e.properties.push_back({"Speed", 1, {fe.speed, 0, 0, 0}});
        e.properties.insert(e.properties.end(), fe.extraProperties.begin(), fe.extraProperties.end());
        e.attributes = {{"Position", 3}, {"Age", 1}, {"Flags", 1}, {"Probe", 1}};
        e.attachedEmitters = fe.attached;
        e.lifetimeOffset = static_cast<int32_t>(AgeWord);
        // A particle carries a full state record for each emitter attached to it, so one attached
        // emitter without extra properties doubles the record from 6 to 12 words.
        uint32_t record = OwnRecordWords;
        for (int32_t attached : fe.attached) {
            record += stateWords(f.emitters[static_cast<size_t>(attached)]);
        }
        recordWords_.push_back(record);
        words += static_cast<uint64_t>(record) * static_cast<uint32_t>(fe.capacity);
        widest = std::max(widest, record);
    }
    words += stateEnd;
    widest = std::max(widest, stateEnd);
    // A preset width is taken as it is. Otherwise the image is made roughly square, but never
    // narrower than the largest record or the global state block.
    const uint32_t width = f.particleDataWidth > 0
                               ? static_cast<uint32_t>(f.particleDataWidth)
                               : std::max(widest, static_cast<uint32_t>(std::sqrt(static_cast<float>(words))));
    uint32_t height = std::max(1u, ceilDiv(stateEnd, width));
    uint32_t activityCells = 0;
    for (size_t i = 0; i < d.emitters.size(); ++i) {
        // Each emitter starts on a fresh row and takes at least one, even with a capacity of zero,
        // so no two emitters share a first row.
        d.emitters[i].firstDataRow = static_cast<int32_t>(height);
        const uint64_t emitterWords = static_cast<uint64_t>(recordWords_[i])
                                      * static_cast<uint32_t>(d.emitters[i].capacity);
        height += std::max(1u, ceilDiv(emitterWords, width));
        activityBases_.push_back(activityCells);
        // One activity cell stands for chunkSlots neighbouring slots: 100 particles in chunks of
        // 32 take 4 cells. The base recorded just before is where this emitter's cells begin in
        // the shared activity image.
        activityCells += std::max(1u, ceilDiv(static_cast<uint32_t>(d.emitters[i].capacity), f.chunkSlots));
    }
    d.particleDataWidth = static_cast<int32_t>(width);
    d.particleDataHeight = static_cast<int32_t>(height);
    // Truncating the root and adding one gives a width that is at least 1. Four cells make an
    // image 3 wide and 2 high, whose last two cells stay unused.
    const uint32_t activityWidth = static_cast<uint32_t>(std::sqrt(static_cast<double>(activityCells))) + 1;
    d.activityImageWidth = static_cast<int32_t>(activityWidth);
    d.activityImageHeight = static_cast<int32_t>((activityCells - 1) / activityWidth + 1);

    // Has to come last: body() reads the finished descriptor, the record sizes and the activity
    // bases.
    text_ = effectSourceText(desc_, f.textures, body());
}

std::shared_ptr<EffectSource> EffectFixture::source() const
{
    // Parses the stored text anew on each call. A refusal becomes an exception carrying the whole
    // text, so a failing test shows what was generated.
    std::shared_ptr<EffectSource> source = EffectSource::fromText(text_);
    if (!source) {
        throw std::runtime_error("the reader refuses the effect source:\n" + text_);
    }
    return source;
}

Particle EffectFixture::particle(const std::vector<uint32_t>& words, size_t emitter, uint32_t slot) const
{
    // The same address arithmetic as in the shaders: first row times width, plus slot times record
    // size. In a 24-wide image with 6-word records, slot 2 of an emitter starting at row 1 begins
    // at word 36. The words must be the whole image row after row, and neither emitter nor slot is
    // range-checked.
    const size_t record = static_cast<size_t>(desc_.emitters[emitter].firstDataRow) * desc_.particleDataWidth
                          + static_cast<size_t>(slot) * recordWords_[emitter];
    Particle p;
    p.position = {asFloat(words[record]), asFloat(words[record + 1]), asFloat(words[record + 2])};
    p.age = asFloat(words[record + AgeWord]);
    p.flags = words[record + FlagsWord];
    p.probe = asFloat(words[record + ProbeWord]);
    return p;
}

uint32_t EffectFixture::liveParticles(const std::vector<uint32_t>& words, int emitter) const
{
    uint32_t live = 0;
    for (size_t e = 0; e < desc_.emitters.size(); ++e) {
        // A negative emitter counts the particles of all emitters; an index past the last one
        // matches nothing and gives 0.
        if (emitter >= 0 && static_cast<size_t>(emitter) != e) {
            continue;
        }
        for (uint32_t slot = 0; slot < static_cast<uint32_t>(desc_.emitters[e].capacity); ++slot) {
            live += particle(words, e, slot).alive() ? 1 : 0;
        }
    }
    return live;
}

std::string EffectFixture::body() const
{
    // The defines come first because every section's dataWord uses PDI_WIDTH to split a linear
    // word index into column and row. The u suffix keeps that arithmetic unsigned.
    return fmt::format("#define PDI_WIDTH {}u\n#define _NUM_TEXTURES {}u\n\n", desc_.particleDataWidth,
                       effect_.textures.size())
           + updateSection() + layerSections() + renderSection();
}

std::string EffectFixture::updateSection() const
{
    const FixtureEffect& f = effect_;
    // This raw string is appended as it is, so its braces are single; the texts that pass through
    // fmt::format further down need them doubled.
    std::string text = R"(#ifdef UPDATE_VERTEX_SHADER
uniform float uniDt;
uniform float uniPrevDt;
uniform uint uniRandomBase;
uniform float uniSystemTime;
uniform uint uniRenderHappened;
uniform uint uniGeneratorsPaused;
uniform usampler2D uniParticlesDataImage;
uniform usampler2D uniPrevParticlesDataImage;
uniform sampler2D uniActivityImage;
uniform sampler3D uniTurbulenceTexture;
out vec3 vsoutPosition;
out float vsoutAge;
flat out uint vsoutFlags;
out float vsoutProbe;

uint dataWord(uint word)
{
	return texelFetch(uniParticlesDataImage, ivec2(int(word % PDI_WIDTH), int(word / PDI_WIDTH)), 0).r;
}

float dataFloat(uint word)
{
	return uintBitsToFloat(dataWord(word));
}

uint prevWord(uint word)
{
	return texelFetch(uniPrevParticlesDataImage, ivec2(int(word % PDI_WIDTH), int(word / PDI_WIDTH)), 0).r;
}

float prevFloat(uint word)
{
	return uintBitsToFloat(prevWord(word));
}

uint hashWord(uint x)
{
	x ^= x >> 16u;
	x *= 0x7feb352du;
	x ^= x >> 15u;
	x *= 0x846ca68bu;
	x ^= x >> 16u;
	return x;
}

)";
    // Rotates by the quaternion in global words 3 to 6, which has to be of unit length for this
    // formula. Without rotation those words do not exist, so the function returns its input and
    // main can call it either way.
    if (f.globalStateRotation) {
        text += R"(vec3 effectTurn(vec3 v)
{
	vec4 q = vec4(dataFloat(3u), dataFloat(4u), dataFloat(5u), dataFloat(6u));
	return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}

)";
    } else {
        text += "vec3 effectTurn(vec3 v)\n{\n\treturn v;\n}\n\n";
    }
    const uint32_t width = static_cast<uint32_t>(desc_.particleDataWidth);
    for (size_t i = 0; i < f.emitters.size(); ++i) {
        const FixtureEmitter& fe = f.emitters[i];
        const EffectDesc::Emitter& e = desc_.emitters[i];
        const uint32_t state = static_cast<uint32_t>(e.stateOffset);
        // One preprocessor branch per emitter, all defining the same constants and functions, so
        // that the single main below serves every emitter.
        text += fmt::format("{} (_EMITTER_INDEX == {})\n", i == 0 ? "#if" : "#elif", i);
        text += fmt::format("const uint firstWord = {}u;\n", static_cast<uint32_t>(e.firstDataRow) * width);
        text += fmt::format("const uint recordWords = {}u;\n", recordWords_[i]);
        // The shader takes a remainder by the capacity, so a capacity of zero is raised to 1.
        text += fmt::format("const int capacity = {};\n", std::max(fe.capacity, 1));
        text += fmt::format("const float rate = {};\n", glslFloat(fe.rate));
        text += fmt::format("const float lifetime = {};\n", glslFloat(fe.lifetime));
        text += fmt::format("const vec3 direction = {};\n", glslVec3(fe.direction));
        text += fmt::format("const float jitter = {};\n", glslFloat(fe.jitter));
        text += fmt::format("const uint activityBase = {}u;\n", activityBases_[i]);
        // A root emitter's time and speed come from its state record, so changes to those words
        // take effect. Without rotation the first root's state starts at word 4, which puts its
        // time at word 8 and its speed at word 9. Other emitters use the system time and a
        // constant.
        if (fe.isRoot) {
            text += fmt::format("float emitterTime()\n{{\n\treturn dataFloat({}u);\n}}\n", state + TimeOffset);
            text += fmt::format("float emitterSpeed()\n{{\n\treturn dataFloat({}u);\n}}\n", state + SpeedOffset);
        } else {
            text += "float emitterTime()\n{\n\treturn uniSystemTime;\n}\n";
            text += fmt::format("float emitterSpeed()\n{{\n\treturn {};\n}}\n", glslFloat(fe.speed));
        }
        // The probe copies the age of slot 0 of the next emitter out of the current image, not the
        // previous one, so it reveals what that image held when this emitter was updated. The last
        // emitter has no successor and writes 0.
        const std::string probe = i + 1 < f.emitters.size() ? fmt::format(
                                      "dataFloat({}u)",
                                      static_cast<uint32_t>(desc_.emitters[i + 1].firstDataRow) * width + AgeWord)
                                                            : "0.0";
        text += fmt::format("float probe()\n{{\n\treturn {};\n}}\n", probe);
        // The states of attached emitters: the parent's motion and the properties' initial values.
        std::string writes;
        // The outputs are declared in the order of a state record: velocity, distance, time,
        // "Speed", extras. Their sizes must add up to stateWords of the child, as the constructor
        // reserved that much in the parent's record.
        for (size_t j = 0; j < fe.attached.size(); ++j) {
            const FixtureEmitter& child = f.emitters[static_cast<size_t>(fe.attached[j])];
            const std::string prefix = "vsoutAtt" + std::to_string(j);
            text += fmt::format(
                "out vec3 {0}EmitterVelocity;\nout float {0}EmitterTraveledDist;\nout float {0}EmitterTime;\n"
                "out float {0}Speed;\n",
                prefix);
            writes += fmt::format(
                "\t{0}EmitterVelocity = velocity;\n\t{0}EmitterTraveledDist = age * length(velocity);\n"
                "\t{0}EmitterTime = age;\n\t{0}Speed = {1};\n",
                prefix, glslFloat(child.speed));
            for (const EffectDesc::EmitterProperty& p : child.extraProperties) {
                const auto n = static_cast<uint32_t>(p.componentCount);
                text += fmt::format("out {} {}{};\n", glslType(n), prefix, p.name);
                writes += fmt::format("\t{}{} = {}({});\n", prefix, p.name, glslType(n),
                                      joined(n, [&](size_t c) { return glslFloat(p.initialValues[c]); }));
            }
        }
        // Declarations must stand at global scope but assignments inside a function, hence the two
        // strings. The function is written even with nothing attached, because main always calls
        // it.
        text += "void writeAttached(vec3 velocity, float age)\n{\n" + writes + "}\n";
    }
    // Closes the chain of emitter branches; the vertex shader's own #ifdef stays open until after
    // main.
    text += "#endif\n\n";
    // Each vertex updates one slot: it ages and moves the old record, then may replace it with a
    // birth, even if the old particle still lives. Births are numbered, and a slot takes the
    // numbers equal to it modulo the capacity. With rate 10, time 0.7 and step 0.2, numbers 5 and
    // 6 are born; at capacity 4, slot 1 gets 5 and slot 2 gets 6, while slot 3 finds only 3 and
    // keeps its particle. The test last >= index keeps the remainder from going negative. Dead
    // slots are positioned outside the clip volume.
    text += fmt::format(R"(void main()
{{
	uint slot = uint(gl_VertexID);
	uint record = firstWord + slot * recordWords;
	vec3 position = vec3(prevFloat(record), prevFloat(record + 1u), prevFloat(record + 2u));
	float age = prevFloat(record + 3u);
	uint flags = prevWord(record + 4u);
	bool alive = (flags & 3u) == 2u;
	vec3 velocity = effectTurn(direction) * emitterSpeed();
	if (alive)
	{{
		age += uniDt;
		position += velocity * uniDt;
		alive = age < lifetime;
	}}
	float time = emitterTime();
	if (uniGeneratorsPaused == 0u && dataWord({}u) == 2u)
	{{
		int first = int(floor((time - uniDt) * rate + 0.5));
		int last = int(floor(time * rate + 0.5)) - 1;
		int index = int(slot);
		if (last >= index)
		{{
			int born = last - (last - index) % capacity;
			if (born >= first)
			{{
				uint salt = hashWord(uniRandomBase ^ (slot * 0x9e3779b9u));
				vec2 offset = (vec2(float(salt & 1023u), float((salt >> 10u) & 1023u)) / 1023.0 - 0.5) * jitter;
				position = vec3(dataFloat(0u), dataFloat(1u), dataFloat(2u)) + vec3(offset, 0.0);
				age = 0.0;
				flags = salt << 4u;
				alive = true;
			}}
		}}
	}}
	flags = (flags & 0xfffffffcu) | (alive ? 2u : 0u);
	vsoutPosition = position;
	vsoutAge = age;
	vsoutFlags = flags;
	vsoutProbe = probe();
	writeAttached(velocity, age);
	uint chunk = activityBase + slot / {}u;
	vec2 cell = (vec2(float(chunk % {}u), float(chunk / {}u)) + 0.5) / vec2({}, {});
	gl_Position = alive ? vec4(cell * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
}}

#endif

#ifdef UPDATE_FRAGMENT_SHADER
out vec4 fragColor;
void main()
{{
	fragColor = vec4(1.01 / 1024.0, 0.0, 0.0, 0.0);
}}
#endif

)",
                        f.globalStateRotation ? 7 : 3, f.chunkSlots, desc_.activityImageWidth, desc_.activityImageWidth,
                        glslFloat(static_cast<float>(desc_.activityImageWidth)),
                        glslFloat(static_cast<float>(desc_.activityImageHeight)));
    return text;
}

std::string EffectFixture::layerSections() const
{
    if (effect_.sortingMode == 0) {
        return {};
    }
    // Where each emitter's slots start and its records lie.
    const auto width = static_cast<uint32_t>(desc_.particleDataWidth);
    // Generates a chain of tests against rising slot limits, so the first match is the right
    // emitter. With capacities 100 and 50, global slot 120 passes the first test and lands in the
    // second as its local slot 20. The result pairs the emitter index with the record's first
    // word. The final return covers a slot past the end, which can occur because each vertex
    // handles two slots.
    std::string locate = "uvec2 recordOf(uint globalSlot)\n{\n";
    uint32_t first = 0;
    for (size_t i = 0; i < effect_.emitters.size(); ++i) {
        const auto capacity = static_cast<uint32_t>(effect_.emitters[i].capacity);
        locate += fmt::format("\tif (globalSlot < {}u)\n\t\treturn uvec2({}u, {}u + (globalSlot - {}u) * {}u);\n",
                              first + capacity, i, static_cast<uint32_t>(desc_.emitters[i].firstDataRow) * width, first,
                              recordWords_[i]);
        first += capacity;
    }
    locate += "\treturn uvec2(0u, 0u);\n}\n";
    // Shared by both key passes and inserted as a format argument, so its braces are not
    // interpreted a second time. The depth pass outputs negated and plain distance, so a maximum
    // over all particles yields the negated minimum and the maximum. layerOf undoes this: with
    // distances from 2 to 10, a particle at 4 gets (4 - 2) / 8 = 0.25 and layer 255. Slot keys are
    // packed with the even slot in the low 16 bits and the odd one in the high 16.
    const std::string common = fmt::format(R"(uniform usampler2D uniParticlesDataImage;
uniform uint uniMaxNumParticles;
flat out uint vsoutDepthLayer;

uint dataWord(uint word)
{{
	return texelFetch(uniParticlesDataImage, ivec2(int(word % PDI_WIDTH), int(word / PDI_WIDTH)), 0).r;
}}

{}
)",
                                           locate);
    // Keys as the exporter's passes make them: a layer of 0 to 1023 for a live particle, 1024 for
    // any other slot, two slots a vertex; the depth pass also measures the distance range.
    return fmt::format(R"(#ifdef CALC_DEPTH_LAYERS_VERTEX_SHADER
{0}uniform sampler2D uniMinMaxBuf;
uniform vec3 uniCameraDir;
flat out vec2 vsoutMinMax;

float particleDistance;

uint layerOf(uint globalSlot)
{{
	uvec2 record = recordOf(globalSlot);
	if (globalSlot >= uniMaxNumParticles || (dataWord(record.y + {1}u) & 3u) != 2u)
		return 1024u;
	vec3 position = uintBitsToFloat(uvec3(dataWord(record.y), dataWord(record.y + 1u), dataWord(record.y + 2u)));
	particleDistance = dot(position, uniCameraDir);
	vec4 range = texelFetch(uniMinMaxBuf, ivec2(0, 0), 0);
	float x = (particleDistance + range.r) / max(range.g + range.r, 1e-6);
	return uint(clamp(x, 0.0, 1.0) * 1023.0);
}}

void main()
{{
	uint first = 2u * uint(gl_VertexID);
	vec2 minMax = vec2(-3.4e38);
	uint low = layerOf(first);
	if (low < 1024u)
		minMax = max(minMax, vec2(-particleDistance, particleDistance));
	uint high = layerOf(first + 1u);
	if (high < 1024u)
		minMax = max(minMax, vec2(-particleDistance, particleDistance));
	vsoutDepthLayer = low | (high << 16u);
	vsoutMinMax = minMax;
	gl_Position = vec4(minMax.y > -3.0e38 ? 0.0 : -2.0, 0.0, 0.0, 1.0);
	gl_PointSize = 1.0;
}}
#endif

#ifdef CALC_DEPTH_LAYERS_FRAGMENT_SHADER
flat in vec2 vsoutMinMax;
out vec4 fragColor;
void main()
{{
	fragColor = vec4(vsoutMinMax, 0.0, 0.0);
}}
#endif

#ifdef CALC_AGE_LAYERS_VERTEX_SHADER
{0}uniform float uniMaxAge;
uniform uint uniLifetimeDisps[{2}];

uint layerOf(uint globalSlot)
{{
	uvec2 record = recordOf(globalSlot);
	if (globalSlot >= uniMaxNumParticles || (dataWord(record.y + {1}u) & 3u) != 2u)
		return 1024u;
	float age = uintBitsToFloat(dataWord(record.y + uniLifetimeDisps[record.x]));
	return uint(clamp(age / uniMaxAge, 0.0, 1.0) * 1023.0);
}}

void main()
{{
	uint first = 2u * uint(gl_VertexID);
	vsoutDepthLayer = layerOf(first) | (layerOf(first + 1u) << 16u);
	gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
	gl_PointSize = 1.0;
}}
#endif

#ifdef CALC_AGE_LAYERS_FRAGMENT_SHADER
out vec4 fragColor;
void main()
{{
	fragColor = vec4(0.0);
}}
#endif

)",
                       common, FlagsWord, effect_.emitters.size());
}

std::string EffectFixture::renderSection() const
{
    const FixtureEffect& f = effect_;
    const size_t count = f.emitters.size();
    const bool points = f.pointSprites;
    const uint32_t width = static_cast<uint32_t>(desc_.particleDataWidth);
    std::vector<uint32_t> firstSlots;
    uint32_t slots = 0;
    for (const FixtureEmitter& fe : f.emitters) {
        // Global slots number the particles of all emitters in one row, the same numbering that
        // recordOf resolves in the sorting passes.
        firstSlots.push_back(slots);
        slots += static_cast<uint32_t>(fe.capacity);
    }

    std::string text = R"(#ifdef RENDER_VERTEX_SHADER
layout (std140) uniform ContextBlock
{
	vec3 cameraPos;
	float unusedA;
	vec3 cameraUp;
	uint windowSizeX;
	vec3 cameraDir;
	uint windowSizeY;
	vec3 cameraRight;
	float unusedB;
	mat4 viewProjMatrix;
};
uniform usampler2D uniParticlesDataImage;
uniform mat4 uniModelMatrix;
out vec4 vsoutColor;
out vec2 vsoutUv;
flat out uint vsoutTexIndex;
)";
    // When sorting, the vertex attribute names the particle: the slot sits above bit 8 and the
    // vertex within the particle in the low 8 bits. Otherwise both are worked out from the vertex
    // number.
    if (f.sortingMode != 0) {
        text += "uniform uint uniUpdateProcessDelay;\nin uint inPartIndex;\n\n"
                "uvec2 particleIndex()\n{\n\treturn uvec2(inPartIndex >> 8u, inPartIndex & 255u);\n}\n\n";
    } else {
        // Vertex numbers as the exporter gives them: each particle one number as a point, else its
        // vertices, and an emitter drawn with none one per particle.
        text += "uvec2 particleIndex()\n{\n\tuint vertex = uint(gl_VertexID);\n";
        uint32_t start = 0;
        for (size_t i = 0; i < count; ++i) {
            const FixtureEmitter& fe = f.emitters[i];
            const uint32_t numbers = points ? 1 : static_cast<uint32_t>(std::max(fe.verticesPerParticle, 1));
            const uint32_t end = start + numbers * static_cast<uint32_t>(fe.capacity);
            // With 100 and then 50 particles of six vertices each, vertex 615 is number 15 of the
            // second emitter, which gives slot 102 and corner 3.
            text += fmt::format("\tif (vertex < {}u)\n\t{{\n\t\tuint local = vertex - {}u;\n"
                                "\t\treturn uvec2({}u + local / {}u, local % {}u);\n\t}}\n",
                                end, start, firstSlots[i], numbers, numbers);
            start = end;
        }
        text += fmt::format("\treturn uvec2({}u, 0u);\n}}\n\n", slots);
    }
    // Writes a GLSL array constructor with one entry per emitter; the tables below are all indexed
    // by emitter number.
    const auto uints = [count](auto value) {
        return fmt::format("uint[{}]({})", count,
                           joined(count, [&](size_t i) { return std::to_string(value(i)) + "u"; }));
    };
    text += fmt::format("const uint emitterSlots[{}] = {};\n", count, uints([&](size_t i) { return firstSlots[i]; }));
    text += fmt::format("const uint emitterFirstWord[{}] = {};\n", count,
                        uints([&](size_t i) { return static_cast<uint32_t>(desc_.emitters[i].firstDataRow) * width; }));
    text += fmt::format("const uint emitterRecordWords[{}] = {};\n", count,
                        uints([&](size_t i) { return recordWords_[i]; }));
    // Unlike the numbering above, this keeps a vertex count of zero, which main uses to move such
    // an emitter's particles out of view.
    text += fmt::format("const uint emitterVertices[{}] = {};\n", count,
                        uints([&](size_t i) { return static_cast<uint32_t>(f.emitters[i].verticesPerParticle); }));
    text += fmt::format("const uint emitterTexture[{}] = {};\n", count,
                        uints([&](size_t i) { return f.emitters[i].textureIndex; }));
    text += fmt::format("const vec4 emitterColor[{}] = vec4[{}]({});\n", count, count,
                        joined(count, [&](size_t i) { return glslVec4(f.emitters[i].color); }));
    text += fmt::format("const float emitterSize[{}] = float[{}]({});\n", count, count,
                        joined(count, [&](size_t i) { return glslFloat(f.emitters[i].size); }));
    // Six vertices per quad in strip order. Repeating the first and last corners makes the
    // triangles between neighbouring quads degenerate, so a single strip can run through all
    // particles. Bit 0 of a corner is its x and bit 1 its y.
    text += "const uint quadCorners[6] = uint[6](0u, 0u, 1u, 2u, 3u, 3u);\n\n";
    text += R"(uint dataWord(uint word)
{
	return texelFetch(uniParticlesDataImage, ivec2(int(word % PDI_WIDTH), int(word / PDI_WIDTH)), 0).r;
}

float dataFloat(uint word)
{
	return uintBitsToFloat(dataWord(word));
}

void main()
{
	uvec2 index = particleIndex();
	uint emitter = 0u;
)";
    // Picks the last emitter whose first slot is not above the particle's. An emitter of zero
    // capacity shares its start with the next one, which then wins.
    text += fmt::format("\tfor (uint i = 1u; i < {}u; ++i)\n", count);
    text += R"(	{
		if (index.x >= emitterSlots[i])
		{
			emitter = i;
		}
	}
	uint record = emitterFirstWord[emitter] + (index.x - emitterSlots[emitter]) * emitterRecordWords[emitter];
	vsoutColor = emitterColor[emitter];
	vsoutTexIndex = emitterTexture[emitter];
	vsoutUv = vec2(0.5);
	gl_PointSize = emitterSize[emitter];
	if ((dataWord(record + 4u) & 3u) != 2u || emitterVertices[emitter] == 0u)
	{
		gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
		return;
	}
	vec3 position = vec3(dataFloat(record), dataFloat(record + 1u), dataFloat(record + 2u));
	vec4 clip = viewProjMatrix * (uniModelMatrix * vec4(position, 1.0));
)";
    // The size is in pixels and clip space spans 2 units, so half an edge is size divided by
    // window size: 10 pixels in a 200-pixel window give 0.05. Multiplying by clip.w cancels the
    // later perspective divide and keeps the size independent of distance.
    if (!points) {
        text += R"(	uint corner = quadCorners[min(index.y, 5u)];
	vec2 uv = vec2(float(corner & 1u), float(corner >> 1u));
	vsoutUv = uv;
	vec2 halfEdge = vec2(emitterSize[emitter] / float(windowSizeX), emitterSize[emitter] / float(windowSizeY));
	clip.xy += (uv * 2.0 - 1.0) * halfEdge * clip.w;
)";
    }
    // The texture coordinate is the only part that differs here: points have no corners and use
    // gl_PointCoord. A negative color multiplier leaves the color unchanged.
    text += fmt::format(R"(	gl_Position = clip;
}}

#endif //RENDER_VERTEX_SHADER

#ifdef RENDER_FRAGMENT_SHADER
uniform float uniColorMultiplier;
in vec4 vsoutColor;
in vec2 vsoutUv;
flat in uint vsoutTexIndex;
out vec4 fragColor;

void makeFragColor(sampler2D tex, mat3x2 mapping)
{{
	vec2 uv = mapping * vec3({}, 1.0);
	vec4 color = texture(tex, uv) * vsoutColor;
	if (uniColorMultiplier >= 0.0)
	{{
		color.rgb *= uniColorMultiplier;
	}}
	fragColor = color;
}}

in makeFragColor()

#endif // RENDER_FRAGMENT_SHADER
)",
                        points ? "gl_PointCoord" : "vsoutUv");
    return text;
}

namespace {

// The 32-bit texels of level 0 of a 2D texture, row after row.
std::vector<uint32_t> readTexels(uint32_t texture, uint32_t width, uint32_t height, GLenum format, GLenum type)
{
    // The width and height must be those of the texture, since glGetTexImage writes the whole
    // level whatever the size of the buffer.
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Each texel takes 4 bytes, so this alignment leaves no padding between rows. The setting
    // stays in force after the call, and the 2D binding ends at zero.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    GL_CHECK();
    return texels;
}

} // namespace

std::vector<uint32_t> readDataImage(uint32_t texture, uint32_t width, uint32_t height)
{
    // Integer textures can only be read with an integer format; the result is the word list that
    // particle() expects.
    return readTexels(texture, width, height, GL_RED_INTEGER, GL_UNSIGNED_INT);
}

uint32_t makeDataImage(std::vector<uint32_t> words, uint32_t width, uint32_t fill)
{
    const auto height = static_cast<uint32_t>((words.size() + width - 1) / width);
    // Fills up the last row: 10 words at width 4 become 3 rows, the last two words being the fill
    // value. The words are taken by value so that they can be extended here.
    words.resize(size_t{width} * height, fill);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_RED_INTEGER, GL_UNSIGNED_INT, words.data());
    // Integer textures cannot be filtered linearly, and the default minifying filter expects
    // mipmaps that are not created here. The caller owns the returned texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

std::vector<uint32_t> readActivityCounts(uint32_t texture, uint32_t width, uint32_t height)
{
    std::vector<uint32_t> texels = readTexels(texture, width, height, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    for (uint32_t& texel : texels) {
        // In this packed format red occupies the low 10 bits. The update pass outputs 1.01 / 1024
        // in red, which times 1023 is about 1.009, or one step of such a channel.
        texel &= 0x3FFu;
    }
    return texels;
}

uint32_t liveCount(const std::vector<uint32_t>& flags)
{
    return static_cast<uint32_t>(std::count_if(flags.begin(), flags.end(), isLive));
}

float asFloat(uint32_t word)
{
    // Reinterprets the bits without converting the number, the counterpart of uintBitsToFloat in
    // the shaders: 0x3F800000 gives 1.0.
    return std::bit_cast<float>(word);
}

} // namespace GPU33::Testing
