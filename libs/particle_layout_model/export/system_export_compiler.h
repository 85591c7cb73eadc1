#pragma once

#include "particle_layout_model/export/export_error.h"

#include <boost/core/noncopyable.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Plm {

class BlockConstruct;
class Emitter;
class EmitterExportCompilerBase;
class System;

// Compiles one effect for one target: picks the emitters, has the target compile each, works out
// the particle capacities through attachments and gathers the materials, textures, meshes and
// render styles of the whole effect. Owned by a std::shared_ptr and compiled once.
class SystemExportCompiler : public std::enable_shared_from_this<SystemExportCompiler>, private boost::noncopyable {
public:
    // At most this many render styles fit the effect description.
    static constexpr size_t MaxRenderStyles = 256;

    struct EmitterEntry {
        const Emitter* emitter = nullptr;
        boost::uuids::uuid emitterId{};
        // The most particles that can exist at once over all instances of the emitter.
        uint32_t capacity = 0;
        std::shared_ptr<EmitterExportCompilerBase> compiler;
    };

    // One kind of constructor in use, represented by the first of its blocks met.
    struct MeshEntry {
        const BlockConstruct* construct = nullptr;
        uint32_t capacity = 0;
    };

    // A combination of a material and textures (indices into materials and textures).
    struct RenderStyle {
        uint16_t material = 0;
        uint8_t numTextures = 0;
        std::array<uint16_t, 8> textures{};

        friend bool operator==(const RenderStyle& a, const RenderStyle& b)
        {
            if (a.material != b.material || a.numTextures != b.numTextures) {
                return false;
            }
            for (uint8_t i = 0; i < a.numTextures && i < a.textures.size(); ++i) {
                if (a.textures[i] != b.textures[i]) {
                    return false;
                }
            }
            return true;
        }
    };

    explicit SystemExportCompiler(System& system);
    virtual ~SystemExportCompiler();

    // Compiles every enabled stand-alone emitter with what it attaches, then the effect-wide
    // lists. Attachment cycles and capacities beyond 32 bits are effect errors.
    virtual void compile();
    // The target's emitter compiler for the emitter, owned by a std::shared_ptr and compiled.
    virtual std::shared_ptr<EmitterExportCompilerBase> createEmitterCompiler(Emitter& emitter) = 0;

    // Compiles the emitter after the emitters it attaches; true when it is among the compiled.
    bool compileEmitter(Emitter& emitter);
    // Adds the emitter's maximum times factor to its capacity and the total, and passes its
    // capacity on as the factor of the compiled emitters it attaches.
    void addMaxParticles(const Emitter& emitter, uint32_t factor);

    System& system() const { return *system_; }
    const std::vector<EmitterEntry>& emitterEntries() const { return emitters_; }
    uint32_t numEmitters() const { return static_cast<uint32_t>(emitters_.size()); }
    EmitterExportCompilerBase* emitterCompiler(uint32_t index) const { return emitters_[index].compiler.get(); }
    const boost::uuids::uuid& emitterId(uint32_t index) const { return emitters_[index].emitterId; }
    // Position of the emitter's entry, or numEmitters().
    uint32_t emitterIndex(const Emitter* emitter) const;
    bool isEmitterCompiled(const Emitter* emitter) const { return emitterIndex(emitter) < numEmitters(); }
    EmitterExportCompilerBase* failedEmitterCompiler(const boost::uuids::uuid& emitterId) const;
    bool hasFailedEmitterCompiler(const boost::uuids::uuid& emitterId) const;
    // In ascending order of emitter id.
    std::vector<std::shared_ptr<EmitterExportCompilerBase>> failedEmitterCompilers() const;
    // The compiled emitters' compilers that hold notes, in the order of the compiled emitters.
    std::vector<std::shared_ptr<EmitterExportCompilerBase>> notedEmitterCompilers() const;

    const std::vector<ExportError>& errors() const { return errors_; }
    std::vector<std::string> errorMessages() const;
    bool hasError(const ExportError& error) const;
    bool hasStandaloneEmitter() const;
    // No effect error and at least one stand-alone emitter compiled.
    bool canExport() const;

    const std::vector<int32_t>& materials() const { return materials_; }
    const std::vector<std::string>& textures() const { return textures_; }
    const std::vector<MeshEntry>& meshes() const { return meshes_; }
    const std::vector<RenderStyle>& renderStyles() const { return renderStyles_; }
    uint32_t totalMaxParticles() const { return totalParticles_; }
    // Position of the emitter's effective material in materials, or its size.
    uint32_t materialIndex(const Emitter* emitter) const;
    // Position of the first mesh of the constructor's kind, or the number of meshes.
    uint32_t meshIndex(const BlockConstruct* construct) const;
    // The render style to use under each material index, for a registered pair.
    const std::vector<int32_t>& renderStyleIndices(const Emitter* emitter, const BlockConstruct* construct) const;
    // Position of the style of the emitter's effective material and the block's texture, or the
    // number of styles.
    uint32_t renderStyleIndex(const Emitter* emitter, const BlockConstruct* construct) const;

private:
    void addError(const ExportError& error);
    EmitterEntry* entryOf(const Emitter* emitter);
    uint16_t indexOfMaterial(int32_t material);
    uint16_t indexOfTexture(const std::string& texture);
    uint32_t indexOfRenderStyle(const RenderStyle& style);
    bool onPath(const Emitter* emitter) const;

    System* system_;
    std::vector<EmitterEntry> emitters_;
    std::map<boost::uuids::uuid, std::shared_ptr<EmitterExportCompilerBase>> failedCompilers_;
    std::vector<ExportError> errors_;
    std::vector<MeshEntry> meshes_;
    std::vector<int32_t> materials_;
    std::vector<std::string> textures_;
    std::vector<RenderStyle> renderStyles_;
    uint32_t totalParticles_ = 0;
    std::map<std::pair<const Emitter*, const BlockConstruct*>, std::vector<int32_t>> renderStyleTables_;
    // The emitters whose attachments are being followed, outermost first.
    std::vector<const Emitter*> path_;
};

} // namespace Plm
