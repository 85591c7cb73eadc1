/*
 * Writes the GLSL text of one effect to a stream: two comment lines that describe it, then one
 * body that holds the update, layer and render shaders side by side, each under its own
 * preprocessor macro. writeEffectSource builds the layouts first, and BodyWriter then combines
 * library texts with code from the emitter writers, using the builder's numbers. The body's
 * prologue must run before the render part, since it stores the unsorted-draw flag which that part
 * reads. The finished body is checked for missing values, then cleaned up and minified unless the
 * caller turns these steps off.
 */
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "exporters/gpu33/glsl_cleanup.h"
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/library/library_texts.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/glsl_helpers.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include <fmt/format.h>

#include <algorithm>
#include <locale>
#include <sstream>
#include <string>

namespace Plm::GPU33 {

namespace {

constexpr uint32_t FormatVersion = 2;

// A string stream that writes numbers in the classic format.
class ClassicStream : public std::ostringstream {
public:
    // A new stream takes the global locale, and one with digit grouping would write 1000 as 1,000,
    // which is not a GLSL number.
    ClassicStream() { imbue(std::locale::classic()); }
};

// A line feed, a comment line of 76 '-' and an empty line.
std::string separator()
{
    return "\n// " + std::string(76, '-') + "\n\n";
}

const std::string& text(LibraryText name)
{
    return libraryText(name);
}

bool sortsByAge(ParticlesSorting sorting)
{
    return sorting == ParticlesSorting::OlderFirst || sorting == ParticlesSorting::YoungerFirst;
}

// The emitter's name for a line comment: a line end in it would end the comment.
std::string commentText(std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return name;
}

class BodyWriter {
public:
    explicit BodyWriter(EffectSourceBuilder& builder)
        : builder_(builder)
        , compiler_(builder.compiler())
        , effect_(compiler_.system())
    {
    }

    void writeDescription(std::ostream& out) const;
    void writeBody(std::ostream& out);

private:
    void writePrologue(std::ostream& out);
    void writeSharedVertex(std::ostream& out);
    void writeInitPdiPtr(std::ostream& out) const;
    void writeUpdate(std::ostream& out);
    void writeLayers(std::ostream& out) const;
    void writeRender(std::ostream& out);
    void writeParticleIndex(std::ostream& out) const;
    bool anyEmitterSorting(bool (*test)(ParticlesSorting)) const;

    // References only, so the builder and the compiler behind it must outlive this object. The
    // order counts too: effect_ is initialized through compiler_, which therefore has to be
    // declared before it.
    EffectSourceBuilder& builder_;
    const Plm::SystemExportCompiler& compiler_;
    const System& effect_;
};

// Writes positional fields without names, each closed by ';', so a reader must take them in this
// order. The line varies in length: a seed follows only after a 1, the emitter count tells how
// many groups follow it, and a maximum age follows only the two age sorting modes. Nothing here
// depends on the body having been written.
void BodyWriter::writeDescription(std::ostream& out) const
{
    const auto field = [&out](const std::string& value) { out << value << ';'; };
    out << "//DESC ";
    field(std::to_string(FormatVersion));
    // The g format drops trailing zeros, so 60 is written as 60 and 29.97 as 29.97; -1 stands for
    // a rate that is not fixed.
    field(effect_.isFixedFps() ? fmt::format("{:g}", effect_.fps()) : std::string("-1"));
    field(floatLiteral(effect_.presimTime()));
    field(floatLiteral(effect_.presimFps()));
    if (effect_.seedType() == Ps::EnumSystemSeedType::Fixed) {
        field("1");
        field(std::to_string(effect_.fixedSeed()));
    } else {
        field("0");
    }
    field(builder_.renderAsPoints() ? "1" : "0");
    field(builder_.wideEffectState() ? "1" : "0");
    field(std::to_string(builder_.pdiWidth()));
    field(std::to_string(builder_.pdiHeight()));
    field(std::to_string(builder_.activityWidth()));
    field(std::to_string(builder_.activityHeight()));
    field(std::to_string(builder_.numWriters()));
    for (uint32_t i = 0; i < builder_.numWriters(); ++i) {
        field(std::to_string(builder_.instancing(i).firstRow));
        field(std::to_string(builder_.emitterStateBases()[i]));
        builder_.writer(i).writeDescription(out);
    }
    const uint32_t sorting = builder_.renderSortingMode();
    field(std::to_string(sorting));
    if (sorting == EffectSourceBuilder::YoungerFirst || sorting == EffectSourceBuilder::OlderFirst) {
        field(floatLiteral(effect_.maxAgeSorting()));
    }
    out << "\n//TEXTURES ";
    const std::vector<std::string>& textures = compiler_.textures();
    for (size_t i = 0; i < textures.size(); ++i) {
        out << (i == 0 ? "" : ";") << textures[i];
    }
    out << "\n\n";
}

// The order matters twice: GLSL needs a function declared before its use, and the render part's
// main calls initPdiPtr from the shared vertex part; the prologue's macros also have to precede
// the code that uses them.
void BodyWriter::writeBody(std::ostream& out)
{
    writePrologue(out);
    out << separator();
    writeSharedVertex(out);
    out << separator();
    writeUpdate(out);
    out << separator();
    writeLayers(out);
    out << separator();
    writeRender(out);
    out << separator();
}

void BodyWriter::writePrologue(std::ostream& out)
{
    // GLSL ES gives fragment shaders no default float precision, and usampler2D and sampler3D none
    // in any stage, so these lines precede the other code.
    for (const char* type : {"float", "int", "sampler2D", "usampler2D", "sampler3D"}) {
        out << "precision highp " << type << ";\n";
    }
    out << "#define PDI_WIDTH " << uintLiteral(builder_.pdiWidth()) << "\n";
    out << "#define _NUM_TEXTURES " << uintLiteral(static_cast<uint32_t>(compiler_.textures().size())) << "\n";
    // Set in the prologue because writeParticleIndex later chooses by it between reading an
    // attribute and deriving the particle from gl_VertexID.
    builder_.setUnsortedDraw(builder_.renderSortingMode() == EffectSourceBuilder::Unsorted);
    out << "#define MAX_EMITTERS " << uintLiteral(builder_.numWriters()) << "\n";
    out << text(LibraryText::SharedParticles) << "\n\n";
}

void BodyWriter::writeSharedVertex(std::ostream& out)
{
    out << "#if defined(UPDATE_VERTEX_SHADER) || defined(RENDER_VERTEX_SHADER) || "
           "defined(CALC_DEPTH_LAYERS_VERTEX_SHADER) || defined(CALC_AGE_LAYERS_VERTEX_SHADER)\n\n";
    out << text(LibraryText::RandomTauss88) << "\n" << text(LibraryText::Math) << "\n"
        << text(LibraryText::SharedPDI) << "\n";
    writeInitPdiPtr(out);
    for (uint32_t i = 0; i < builder_.numWriters(); ++i) {
        builder_.writer(i).writeCalcEmitterStatePtr(out);
    }
    out << "#endif\n";
}

// Writes a GLSL function that points _pdiPtr at the first word of a particle's record and returns
// the emitter's index with the offset of the flags inside the record. With firstRow 1, width 109
// and 12-word records, particle 5 lies at 109 + 5 * 12 = 169.
void BodyWriter::writeInitPdiPtr(std::ostream& out) const
{
    out << "\n" << "uvec2 initPdiPtr(uint globPartIndex)\n{\n";
    const uint32_t count = builder_.numWriters();
    const auto firstWord = [&](uint32_t i) {
        return uintLiteral(uint64_t{builder_.instancing(i).firstRow} * builder_.pdiWidth());
    };
    if (count == 1) {
        // A lone emitter's first particle is 0, so nothing needs subtracting and no range test is
        // written.
        const EmitterExportWriter& writer = builder_.writer(0);
        out << "\t_pdiPtr = " << firstWord(0) << " + globPartIndex * " << uintLiteral(writer.particleDataSize())
            << ";\n";
        out << "\treturn uvec2(0u, " << uintLiteral(writer.flagsAttributeOffset()) << "); \n";
    } else {
        // The first particle of each emitter, never descending, splits the global numbers into
        // ranges. If emitter 1 starts at 10, particle 12 is its record 2.
        std::vector<std::string> starts;
        for (uint32_t i = 0; i < count; ++i) {
            starts.push_back(uintLiteral(builder_.instancing(i).firstParticle));
        }
        std::string indentation = "\t";
        writeRangeDispatch(out, indentation, "globPartIndex", starts, {" { \n", " { \n", "} \n"}, [&](size_t i) {
            const EmitterExportWriter& writer = builder_.writer(static_cast<uint32_t>(i));
            out << indentation << "_pdiPtr = " << firstWord(static_cast<uint32_t>(i)) << " + (globPartIndex - "
                << starts[i] << ") * " << uintLiteral(writer.particleDataSize()) << "; \n";
            out << indentation << "return uvec2(" << uintLiteral(static_cast<uint64_t>(i)) << ", "
                << uintLiteral(writer.flagsAttributeOffset()) << "); \n";
        });
    }
    out << "}\n\n";
}

// Unlike the render part, which covers the emitters in one program, this text compiles for one
// emitter at a time: _EMITTER_INDEX selects a branch of the #if chain. The library header precedes
// the chain and the footer follows it, so the footer sees the macros and functions of the chosen
// branch.
void BodyWriter::writeUpdate(std::ostream& out)
{
    out << "#ifdef UPDATE_VERTEX_SHADER\n\n" << text(LibraryText::UpdateVertexHeader) << "\n";
    if (builder_.usesIntersectTree()) {
        out << text(LibraryText::IntersectTree) << "\n";
    }
    out << "\n";
    if (builder_.usesSystemTime()) {
        out << "uniform float uniSystemTime;\n" << "\n";
    }
    if (builder_.simulationUsesCameraDir()) {
        out << "uniform vec3 uniCameraDir;\n" << "\n";
    }
    const std::string width = uintLiteral(builder_.activityWidth());
    // Turns a linear cell number into column and row for the uvec2 overload, row by row as
    // layOutActivity sized the image: at width 4, cell 9 is column 1, row 2.
    out << "uint readActivity(uint globActivityIndex)\n{\n"
        << "\treturn readActivity(uvec2(globActivityIndex % " << width << ", globActivityIndex / " << width
        << "));\n"
        << "}\n\n"
        << "uvec2 _targetActivityPos;\n\n"
        << "\n";
    for (uint32_t i = 0; i < builder_.numWriters(); ++i) {
        EmitterExportWriter& writer = builder_.writer(i);
        out << "\n" << (i == 0 ? "#if" : "#elif") << " (_EMITTER_INDEX == " << std::to_string(i) << ")"
            << " // " << commentText(writer.emitter().name()) << "\n\n";
        if (!writer.attachedEmitters().empty()) {
            out << "#define _EMITTER_WITH_ATTACH\n\n";
        }
        if (writer.reportsGenerationEnd()) {
            out << "#define _EMITTER_REPORTS_GENERATION_END\n\n";
        }
        if (writer.keepsGenerationState()) {
            out << "#define _EMITTER_KEEPS_GENERATION_STATE\n\n";
        }
        out << "#define _EMITTER_GLOB_PART_INDEX_BASE " << uintLiteral(builder_.instancing(i).firstParticle)
            << "\n\n";
        writer.writeSetupTargetActivity(out);
        out << "\n";
        writer.writeParticleStateToGenerate(out);
        out << "\n";
        writer.writeParticleVariables(out);
        out << "\n";
        writer.writeGlobPartIndex(out);
        out << "\n";
        writer.writeInitRandomGenerator(out);
        out << "\n";
        writer.writeGenerate(out);
        out << "\n";
        writer.writeInit(out);
        out << "\n";
        writer.writeUpdate(out);
    }
    out << "\n#endif\n\n" << text(LibraryText::UpdateVertexFooter) << "\n\n"
        << "#endif //PARTICLE_UPDATE_VERTEX_SHADER\n";
    out << "#ifdef UPDATE_FRAGMENT_SHADER\n\n" << text(LibraryText::UpdateFragment) << "\n\n" << "#endif\n\n";
}

bool BodyWriter::anyEmitterSorting(bool (*test)(ParticlesSorting)) const
{
    for (uint32_t i = 0; i < builder_.numWriters(); ++i) {
        if (test(builder_.writer(i).emitter().effectiveSorting())) {
            return true;
        }
    }
    return false;
}

// Writes the layer shaders that the sorting needs. Per-emitter sorting can need both kinds: with
// one emitter sorted by age and another by depth, all four sections are written, although
// renderSortingMode then reports the age mode. Without such sorting nothing is written.
void BodyWriter::writeLayers(std::ostream& out) const
{
    const bool perEmitter = effect_.sorting() == SystemSorting::PerEmitter;
    const bool depth = effect_.sorting() == SystemSorting::DepthCorrect
                       || (perEmitter && anyEmitterSorting([](ParticlesSorting s) {
                              return s == ParticlesSorting::DepthCorrect;
                          }));
    const bool age = perEmitter && anyEmitterSorting(sortsByAge);
    const auto section = [&out](bool needed, const char* macro, LibraryText body) {
        if (needed) {
            out << "#ifdef " << macro << "\n\n" << text(body) << "\n\n" << "#endif\n\n";
        }
    };
    section(depth, "CALC_DEPTH_LAYERS_VERTEX_SHADER", LibraryText::CalcDepthLayersVertex);
    section(age, "CALC_AGE_LAYERS_VERTEX_SHADER", LibraryText::CalcAgeLayersVertex);
    section(depth, "CALC_DEPTH_LAYERS_FRAGMENT_SHADER", LibraryText::CalcDepthLayersFragment);
    section(age, "CALC_AGE_LAYERS_FRAGMENT_SHADER", LibraryText::CalcAgeLayersFragment);
}

// Writes a GLSL function that returns the particle's global number and the vertex within it. A
// sorted draw reads them from an attribute with the vertex in the low 8 bits, so 0x503 is particle
// 5, vertex 3.
void BodyWriter::writeParticleIndex(std::ostream& out) const
{
    if (!builder_.unsortedDraw()) {
        out << "\n\nin uint inPartIndex;\n\nuvec2 particleIndex()\n{\n\treturn uvec2(inPartIndex >> 8, inPartIndex & "
               "0xFFu);\n}\n\n";
        return;
    }
    out << "uvec2 particleIndex()\n{\n";
    const uint32_t count = builder_.numWriters();
    std::vector<uint32_t> vertices;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = builder_.writer(i).verticesPerParticle();
        // A point sprite needs one vertex whatever the quad would take, but an emitter that draws
        // nothing keeps its 0.
        vertices.push_back(builder_.renderAsPoints() && v != 0 ? 1 : v);
    }
    // With one step for all emitters, plain division gives the global number, since the emitters'
    // particles follow each other: at 6 vertices, vertex 13 is particle 2, vertex 1.
    if (count > 0 && std::all_of(vertices.begin(), vertices.end(), [&](uint32_t v) { return v == vertices[0]; })) {
        // Emitters that draw nothing still number their particles one vertex each.
        const std::string v = uintLiteral(std::max(vertices[0], 1u));
        out << "\treturn uvec2(uint(gl_VertexID) / " << v << ", " << "uint(gl_VertexID) % " << v << ");\n";
    } else {
        std::vector<std::string> starts;
        uint64_t start = 0;
        for (uint32_t i = 0; i < count; ++i) {
            starts.push_back(uintLiteral(start));
            // Sums up to the next emitter's first vertex. If emitter 0 has 10 particles of 6
            // vertices, emitter 1 starts at vertex 60 and particle 10; with 4 vertices each there,
            // vertex 69 has localIndex 9 and is particle 12, vertex 1.
            start += uint64_t{std::max(vertices[i], 1u)} * builder_.instancing(i).particleCount;
        }
        std::string indentation = "\t";
        writeRangeDispatch(out, indentation, "uint(gl_VertexID)", starts, {" {\n", " {\n", "}\n"}, [&](size_t i) {
            const std::string h = uintLiteral(std::max(vertices[i], 1u));
            out << indentation << "uint localIndex = uint(gl_VertexID) - " << starts[i] << ";\n"
                << indentation << "return uvec2("
                << uintLiteral(builder_.instancing(static_cast<uint32_t>(i)).firstParticle) << " + localIndex / " << h
                << ", localIndex % " << h << ");\n";
        });
    }
    out << "}";
}

void BodyWriter::writeRender(std::ostream& out)
{
    const uint32_t sorting = builder_.renderSortingMode();
    out << "#ifdef RENDER_VERTEX_SHADER\n\n" << text(LibraryText::RenderVertex) << "\n\n";
    // Depth-correct sorting never yields Unsorted, so the delay test in main below has this
    // uniform whenever it is written.
    if (sorting != EffectSourceBuilder::Unsorted) {
        out << "uniform uint uniUpdateProcessDelay;\n\n";
    }
    if (builder_.usesSystemTime()) {
        // A system time read by a constructor.
        out << "uniform float uniSystemTime;\n\n";
    }
    writeParticleIndex(out);
    out << text(builder_.renderAsPoints() ? LibraryText::RenderVertexPoints : LibraryText::RenderVertexQuads)
        << "\n\n";
    for (uint32_t i = 0; i < builder_.numWriters(); ++i) {
        builder_.writer(i).writeConstruction(out);
        out << "\n";
    }
    // initPdiPtr has to run before dataUint, as it sets _pdiPtr. The low two bits of the flags are
    // the state; a slot that is not alive is discarded before its emitter's construction function
    // is called.
    out << "void main() {\n\tuvec2 _particleIndex = particleIndex();\n\tuint globPartIndex = _particleIndex.x;\n"
           "\tuint vertexIndex = _particleIndex.y;\n\n\tuvec2 emitterIndexFlagsDisp = initPdiPtr(globPartIndex);\n"
           "\tuint emitterIndex = emitterIndexFlagsDisp.x;\n\tuint flagsDisp = emitterIndexFlagsDisp.y;\n"
           "\tuint flags = dataUint(_pdiPtr + flagsDisp);\n\tuint state = flags & 3u;\n\n"
           "\tif (state != PARTICLE_STATE_ALIVE)\n\t{\n\t\tdiscardVertex();\n\t\treturn;\n\t}\n";
    // Bits 2 and 3 hold a number from 0 to 3: with 1 there and a delay of 2, the vertex is
    // discarded.
    if (effect_.sorting() == SystemSorting::DepthCorrect) {
        out << "\n\tif (((flags >> 2u) & 3u) < uniUpdateProcessDelay)\n\t{\n\t\tdiscardVertex();\n\t\treturn;\n\t}\n";
    }
    // By halves, not a switch: Mesa lowers a switch to conditions nested a level per case.
    std::vector<std::string> indices;
    for (uint32_t i = 0; i < builder_.numWriters(); ++i) {
        indices.push_back(uintLiteral(i));
    }
    std::string indentation = "\t";
    writeRangeDispatch(out, indentation, "emitterIndex", indices, {"\n", " \n", ""}, [&](size_t i) {
        out << indentation << builder_.writer(static_cast<uint32_t>(i)).constructionFunctionName()
            << "(globPartIndex, vertexIndex);\n";
    });
    out << "}\n\n#endif //RENDER_VERTEX_SHADER\n\n#ifdef RENDER_FRAGMENT_SHADER\n\n";
    out << text(LibraryText::RenderFragment) << "\n\n"
        << text(builder_.renderAsPoints() ? LibraryText::RenderFragmentPoints : LibraryText::RenderFragmentQuads)
        << "\n\n";
    // The runtime puts a main that samples the particle's texture in place of this marker.
    out << "in makeFragColor()\n";
    out << "\n#endif // RENDER_FRAGMENT_SHADER\n";
}

// A read of a value that the writers did not give stands for "_export_error", which no GLSL declares:
// such a text is refused with the reads, as the effect's other refusals are.
void refuseMissingValues(const EffectSourceBuilder& builder, const std::string& text)
{
    // Only the marker in the text refuses the effect: reads that a writer noted do not count when
    // the body has no marker.
    if (text.find(EmitterExportWriter::MissingValue) == std::string::npos) {
        return;
    }
    std::string reads;
    for (uint32_t i = 0; i < builder.numWriters(); ++i) {
        const EmitterExportWriter& writer = builder.writer(i);
        for (const std::string& missing : writer.missingValues()) {
            reads += fmt::format("{0}emitter \"{1}\": {2}", reads.empty() ? "" : "; ",
                                 commentText(writer.emitter().name()), missing);
        }
    }
    throw MissingValueError("The GPU33 target can't write a value the effect reads: " +
                            (reads.empty() ? std::string("a block's output has no value where it is read") : reads) +
                            ".");
}

} // namespace

void writeEffectSource(std::ostream& out, const Plm::SystemExportCompiler& compiler, bool noMinify,
                       bool skipTextCleanup)
{
    EffectSourceBuilder builder(compiler, noMinify, skipTextCleanup);
    BodyWriter writer(builder);

    // Kept apart from the body because its lines are GLSL comments, which stripGlslComments would
    // take out.
    ClassicStream description;
    writer.writeDescription(description);
    out << description.str();

    ClassicStream body;
    writer.writeBody(body);
    std::string text = body.str();
    // Runs on the raw text, so a missing value is refused even in a function that the clean-up
    // would have removed as unused.
    refuseMissingValues(builder, text);
    if (!builder.skipTextCleanup()) {
        // Blank lines go last, so the gaps left by removed comments and functions are closed as
        // well.
        text = collapseBlankLines(::GPU33::removeUnusedGlslFunctions(stripGlslComments(std::move(text))));
    }
    if (builder.noMinify()) {
        out << text;
        return;
    }
    std::istringstream input(std::move(text));
    ClassicStream minified;
    builder.minifier().minify(input, minified);
    out << minified.str();
}

} // namespace Plm::GPU33
