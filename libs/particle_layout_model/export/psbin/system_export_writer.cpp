/*
 * Compiles an effect and writes it to a saver as one sequential description. create builds and
 * compiles the writer, and createEmitterCompiler supplies the compiled form of each emitter. write
 * then puts out the shared tables, the emitters and finally the settings of the whole effect.
 * Lists are preceded by their counts and optional values by the flag or type that announces them,
 * so a change of order or condition here needs the same change in the reader.
 */
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/emitter_export_writer.h"

#include "particle_system/enums.h"

#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <cmath>

namespace Plm::PSBin {

namespace {

// NaN and both infinities become 0, so the float settings below hold finite numbers only.
float finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

std::shared_ptr<SystemExportWriter> SystemExportWriter::create(System& system)
{
    // The constructor is protected, so std::make_shared cannot reach it. Compiling waits until the
    // object is complete, when virtual calls reach this class's overrides.
    std::shared_ptr<SystemExportWriter> writer(new SystemExportWriter(system));
    writer->compile();
    return writer;
}

SystemExportWriter::SystemExportWriter(System& system)
    : SystemExportCompiler(system)
{
}

SystemExportWriter::~SystemExportWriter() = default;

std::shared_ptr<EmitterExportCompilerBase> SystemExportWriter::createEmitterCompiler(Emitter& emitter)
{
    auto compiler = std::make_shared<EmitterExportCompiler>(*this, emitter);
    // Compiled before it is returned, so the caller receives a finished result.
    compiler->compile();
    return compiler;
}

void SystemExportWriter::write(Sl::Saver& saver, boost::optional<boost::uuids::uuid> revision) const
{
    {
        // The braces end the group's lifetime before the material count is written.
        Sl::SaverGroup group("revision", saver, 0);
        saver.writeBool(nullptr, revision.has_value());
        if (revision) {
            Sl::saveUuid(nullptr, saver, *revision);
        }
    }

    saver.writeUInt32("num_materials", static_cast<uint32_t>(materials().size()));
    for (const int32_t material : materials()) {
        saver.writeUInt8("mat", static_cast<uint8_t>(material));
    }

    saver.writeUInt32("num_textures", static_cast<uint32_t>(textures().size()));
    for (const std::string& texture : textures()) {
        // Counts the terminating zero too: a name of 5 characters gives length 6, and an empty one
        // gives 1.
        const uint32_t length = static_cast<uint32_t>(texture.size() + 1);
        saver.writeUInt32("length", length);
        // c_str() holds the terminating zero.
        saver.writeBlob("tex", texture.c_str(), length);
    }

    saver.writeUInt32("num_rstyles", static_cast<uint32_t>(renderStyles().size()));
    for (const RenderStyle& style : renderStyles()) {
        saver.writeUInt16("mat_index", style.material);
        saver.writeUInt8("num_tex", style.numTextures);
        for (uint8_t i = 0; i < style.numTextures && i < style.textures.size(); ++i) {
            saver.writeUInt16("tex_index", style.textures[i]);
        }
    }

    saver.writeUInt32("num_meshes", static_cast<uint32_t>(meshes().size()));
    for (const MeshEntry& mesh : meshes()) {
        saver.writeUInt32("max_num_particles", mesh.capacity);
        mesh.construct->writeMeshFactory(saver);
    }

    saver.writeUInt32("num_emitters", numEmitters());
    for (uint32_t i = 0; i < numEmitters(); ++i) {
        // A new writer for each emitter starts with an empty operation list, so operation indices
        // count from 0 within each emitter. The cast is unchecked and relies on the compilers made
        // by createEmitterCompiler deriving from EmitterExportCompilerOld.
        EmitterExportWriter writer(*this, static_cast<const EmitterExportCompilerOld&>(*emitterCompiler(i)), saver);
        writer.write();
    }

    const System& effect = system();
    saver.writeUInt32("num_rcalls", totalMaxParticles());
    saver.writeBool("fixed_fps", effect.isFixedFps());
    // The rate is present only after a true flag.
    if (effect.isFixedFps()) {
        saver.writeFloat("fps", finite(effect.fps()));
    }
    {
        Sl::SaverGroup group("seed", saver, 0);
        const uint8_t seedType = static_cast<uint8_t>(effect.seedType());
        saver.writeUInt8("seed_type", seedType);
        // Only seed type 0 is followed by a seed value; other types end the group after the type
        // byte.
        if (seedType == 0) {
            saver.writeUInt32("fixed_seed", effect.fixedSeed());
        }
    }
    saver.writeFloat("presim_time", finite(effect.presimTime()));
    saver.writeFloat("presim_fps", finite(effect.presimFps()));
    // Every sorting mode other than DepthCorrect is written as false, so the description does not
    // tell them apart here.
    saver.writeBool("global_depth_sort", effect.sorting() == SystemSorting::DepthCorrect);
}

} // namespace Plm::PSBin
