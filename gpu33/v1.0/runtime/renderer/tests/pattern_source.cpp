/*
 * Writes GLSL source whose update pass fills each transform feedback record with numbers that tell
 * where they belong. patternBody emits one section per shader stage, behind #ifdef guards, and
 * takes the varyings of each emitter from varyingsOf. patternWord computes the same numbers on the
 * CPU, so its formula and the emitted one must change together. patternDesc supplies a minimal
 * description to go with the source, and the options put a syntax error into chosen passes.
 */
#include "pattern_source.h"

#include <fmt/format.h>

#include <algorithm>

namespace GPU33::Testing {

namespace {

// The plain names and component counts of an emitter's varyings.
std::vector<std::pair<std::string, int32_t>> varyingsOf(const EffectDesc& desc, size_t emitter, bool birthCopy)
{
    const EffectDesc::Emitter& record = desc.emitters[emitter];
    std::vector<std::pair<std::string, int32_t>> varyings;
    for (const EffectDesc::ParticleAttribute& a : record.attributes) {
        varyings.emplace_back("vsout" + a.name, a.componentCount);
    }
    // j is the place in this emitter's attached list, not the index of the attached emitter, and
    // it is what the names carry. A negative offset means that the state is absent and takes no
    // words.
    for (size_t j = 0; j < record.attachedEmitters.size(); ++j) {
        const EffectDesc::Emitter& attached = desc.emitters[static_cast<size_t>(record.attachedEmitters[j])];
        const std::string prefix = "vsoutAtt" + std::to_string(j);
        if (attached.velocityOffset >= 0) {
            varyings.emplace_back(prefix + "EmitterVelocity", 3);
        }
        if (attached.traveledDistOffset >= 0) {
            varyings.emplace_back(prefix + "EmitterTraveledDist", 1);
        }
        if (attached.timeOffset >= 0) {
            varyings.emplace_back(prefix + "EmitterTime", 1);
        }
        for (const EffectDesc::EmitterProperty& p : attached.properties) {
            varyings.emplace_back(prefix + p.name, p.componentCount);
        }
    }
    if (birthCopy && !record.attachedEmitters.empty()) {
        // Taken before the loop, since the vector grows inside it and the twins must not get twins
        // of their own.
        const size_t count = varyings.size();
        for (size_t k = 0; k < count; ++k) {
            // Drops the five letters of "vsout": "vsoutPos" becomes "vsoutBirth_Pos". A name with
            // a leading '_' gets no second one, as GLSL reserves double underscores.
            const std::string name = varyings[k].first.substr(5);
            varyings.emplace_back((name.starts_with('_') ? "vsoutBirth" : "vsoutBirth_") + name, varyings[k].second);
        }
    }
    return varyings;
}

std::string glslType(int32_t components)
{
    // GLSL has no vec1, so a single component is a float.
    return components == 1 ? "float" : "vec" + std::to_string(components);
}

constexpr const char* Broken = "\tthis is not glsl;\n";

} // namespace

float patternWord(uint32_t emitter, uint32_t slot, uint32_t word)
{
    // Emitter 2, slot 5, word 3 gives 2005.1875. Sixteenths are exact in a float, and values stay
    // distinct for up to 16 words and 1000 slots.
    return 1000.0f * static_cast<float>(emitter) + static_cast<float>(slot) + static_cast<float>(word) / 16.0f;
}

EffectDesc patternDesc()
{
    EffectDesc desc;
    desc.particleDataWidth = 16;
    desc.particleDataHeight = 3;
    desc.activityImageWidth = 1;
    desc.activityImageHeight = 1;
    EffectDesc::Emitter& e = desc.emitters.emplace_back();
    e.firstDataRow = 1;
    e.stateOffset = 4;
    e.isRoot = true;
    // Eight slots of four words fill 32 words, two rows of 16, which from row 1 on just fit the
    // image's three rows.
    e.capacity = 8;
    e.attributes = {{"Pos", 4}};
    return desc;
}

std::string patternBody(const EffectDesc& desc, const PatternOptions& options)
{
    std::string text = "#define _NUM_TEXTURES 1u\n\n#ifdef UPDATE_VERTEX_SHADER\n";
    for (size_t e = 0; e < desc.emitters.size(); ++e) {
        // Each emitter is a branch of one #if chain, so a compile sees a single main. The
        // description needs at least one emitter, or the #endif that closes the chain has no #if.
        text += fmt::format("{} (_EMITTER_INDEX == {})\n", e == 0 ? "#if" : "#elif", e);
        const auto varyings = varyingsOf(desc, e, options.birthCopy);
        for (const auto& [name, components] : varyings) {
            text += fmt::format("out {} {};\n", glslType(components), name);
        }
        text += fmt::format("void main()\n{{\n\tfloat base = {}.0 + float(gl_VertexID);\n", 1000 * e);
        // Runs on across the varyings, as it is the offset in the whole record: after a vec4 with
        // words 0 to 3, a float gets word 4.
        uint32_t word = 0;
        for (const auto& [name, components] : varyings) {
            std::string values;
            for (int32_t c = 0; c < components; ++c, ++word) {
                values += fmt::format("{}base + {}.0 / 16.0", c == 0 ? "" : ", ", word);
            }
            text += fmt::format("\t{} = {}({});\n", name, glslType(components), values);
        }
        // The default of -1 matches no emitter. The error sits inside this emitter's branch, so
        // the others still compile.
        if (options.brokenEmitter == static_cast<int>(e)) {
            text += Broken;
        }
        // On a 1 x 1 activity image, -0.5 maps to window coordinate 0.25, inside the only texel.
        text += "\tgl_Position = vec4(-0.5, -0.5, 0.0, 1.0);\n}\n";
    }
    // The first #endif closes the chain of emitters, the second the update vertex section.
    text += "#endif\n#endif\n\n#ifdef UPDATE_FRAGMENT_SHADER\nout vec4 fragColor;\nvoid main()\n{\n"
            "\tfragColor = vec4(1.01 / 1024.0, 0.0, 0.0, 0.0);\n}\n#endif\n\n";
    for (const char* pass : {"CALC_DEPTH_LAYERS", "CALC_AGE_LAYERS"}) {
        // A position of -2 with w = 1 is outside the clip volume, so the points are dropped before
        // any fragment. brokenLayers breaks the vertex shaders of both passes.
        text += fmt::format("#ifdef {}_VERTEX_SHADER\nflat out uint vsoutDepthLayer;\nvoid main()\n{{\n"
                            "\tvsoutDepthLayer = 0u;\n{}\tgl_Position = vec4(-2.0, -2.0, 0.0, 1.0);\n}}\n#endif\n\n"
                            "#ifdef {}_FRAGMENT_SHADER\nout vec4 fragColor;\nvoid main()\n{{\n"
                            "\tfragColor = vec4(0.0);\n}}\n#endif\n\n",
                            pass, options.brokenLayers ? Broken : "", pass);
    }
    text += fmt::format("#ifdef RENDER_VERTEX_SHADER\nvoid main()\n{{\n{}\tgl_Position = vec4(-2.0, -2.0, 0.0, 1.0);\n"
                        "\tgl_PointSize = 1.0;\n}}\n#endif\n\n",
                        options.brokenRender ? Broken : "");
    text += "#ifdef RENDER_FRAGMENT_SHADER\nout vec4 fragColor;\n"
            "void makeFragColor(sampler2D tex, mat3x2 mapping)\n{\n"
            "\tfragColor = texture(tex, mapping * vec3(0.5, 0.5, 1.0));\n}\n";
    if (options.withMarker) {
        // The marker is not GLSL and the section defines no main, so it has to be replaced before
        // the program can be built.
        text += "in makeFragColor()\n";
    }
    text += "#endif // RENDER_FRAGMENT_SHADER\n";
    return text;
}

} // namespace GPU33::Testing
