#pragma once

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Plm {
class SystemExportCompiler;
}

namespace Plm::GPU33 {

class EmitterExportWriter;
class GlslMinifier;

// One chain of attachments through which an emitter is instantiated.
struct InstancePath {
    // Emitter indices from the stand-alone root down to the direct parent; empty for the root
    // instance of a stand-alone emitter.
    std::vector<uint32_t> ancestors;
    // The parent's attachment makes particles when the parent particle ends.
    bool onTerminate = false;
    // The product of the ancestors' particle capacities (1 without ancestors).
    uint32_t instanceCount = 1;
    uint32_t localBase = 0;
    uint32_t globalBase = 0;
    uint32_t activityBase = 0;
    uint32_t activityCells = 0;
};

// How many instances of an emitter exist and where their particles lie. An entry that no path
// filled keeps NotLaidOut in its four numbers.
struct EmitterInstancing {
    static constexpr uint32_t NotLaidOut = 0xFFFFFFFF;

    std::vector<InstancePath> paths;
    uint32_t particleCount = NotLaidOut;
    uint32_t firstParticle = NotLaidOut;
    uint32_t firstRow = NotLaidOut;
    uint32_t activityCellsPerInstance = NotLaidOut;
};

// What one effect source shares while it is written: the emitter writers (one per compiled
// emitter, in the system compiler's order), the image layouts, the instance paths and the flags
// that the writers raise while they lay themselves out. Lives for one written text.
class EffectSourceBuilder : private boost::noncopyable {
public:
    // The description's sorting modes; 2 and 3 are never produced.
    enum SortingMode : uint32_t {
        Unsorted = 0,
        Depth = 1,
        DepthPerEmitterBlending = 4,
        YoungerFirst = 5,
        OlderFirst = 6,
    };

    // Makes the minifier (with "makeFragColor" kept) and one writer per compiled emitter, each of
    // which lays itself out, then lays out the effect: the instance paths, the particle numbering,
    // the particle data image and the activity image. Every layout number is final when it
    // returns. Throws std::invalid_argument when an emitter compiler is not the GPU33 target's and
    // std::length_error when the effect has more particles or image words than 32 bits count.
    EffectSourceBuilder(const Plm::SystemExportCompiler& compiler, bool noMinify, bool skipTextCleanup);
    ~EffectSourceBuilder();

    const Plm::SystemExportCompiler& compiler() const { return *compiler_; }
    bool noMinify() const { return noMinify_ != 0; }
    bool skipTextCleanup() const { return skipTextCleanup_ != 0; }
    GlslMinifier& minifier() const { return *minifier_; }

    uint32_t numWriters() const { return static_cast<uint32_t>(writers_.size()); }
    // The writer of the emitter with the index; the writers made so far while they are made.
    EmitterExportWriter& writer(uint32_t index) const { return *writers_.at(index); }

    // The emitter's instancing; a missing entry is inserted with NotLaidOut numbers. Every
    // compiled emitter has its entry once the builder is made: an emitter that no path reaches has
    // no paths and no particles, and its records take one row after the others'.
    EmitterInstancing& instancing(uint32_t emitterIndex) { return instancing_[emitterIndex]; }
    const std::map<uint32_t, EmitterInstancing>& instancings() const { return instancing_; }

    // Raised by the writers while they lay themselves out; raising twice changes nothing.
    void markUsesSystemTime() { usesSystemTime_ = true; }
    // The simulation (generation, init or update) reads the camera's view direction.
    void markSimulationUsesCameraDir() { simulationUsesCameraDir_ = true; }
    void markUsesIntersectTree() { usesIntersectTree_ = true; }
    void markWideEffectState() { wideEffectState_ = true; }
    // Some quads cannot be drawn as point sprites; never undone.
    void clearRenderAsPoints() { renderAsPoints_ = false; }

    uint32_t totalParticleSlots() const { return totalParticleSlots_; }
    bool usesSystemTime() const { return usesSystemTime_; }
    bool simulationUsesCameraDir() const { return simulationUsesCameraDir_; }
    bool usesIntersectTree() const { return usesIntersectTree_; }
    bool unsortedDraw() const { return unsortedDraw_; }
    // Set while the body is written when the effect is drawn unsorted.
    void setUnsortedDraw(bool unsorted) { unsortedDraw_ = unsorted; }
    bool renderAsPoints() const { return renderAsPoints_; }
    // The effect's own state block holds the rotation (8 words instead of 4).
    bool wideEffectState() const { return wideEffectState_; }
    uint32_t pdiWidth() const { return pdiWidth_; }
    uint32_t pdiHeight() const { return pdiHeight_; }
    const std::vector<uint32_t>& emitterStateBases() const { return emitterStateBases_; }
    uint32_t activityWidth() const { return activityWidth_; }
    uint32_t activityHeight() const { return activityHeight_; }
    uint32_t effectFlagsDisp() const { return effectFlagsDisp_; }

    // From the effect's sorting and blending and the compiled emitters' effective sortings:
    // depth sorting gives Depth, or DepthPerEmitterBlending under per-emitter blending; per-emitter
    // sorting gives OlderFirst or YoungerFirst by the last emitter that sorts by age, else
    // DepthPerEmitterBlending when an emitter sorts by depth, else Unsorted.
    uint32_t renderSortingMode() const;

private:
    void layOutInstancePaths();
    void visitInstancePath(uint32_t emitterIndex, std::vector<uint32_t>& ancestors);
    void layOutParticles();
    void layOutImages();
    void layOutActivity();

    const Plm::SystemExportCompiler* compiler_;
    uint32_t noMinify_;
    uint32_t skipTextCleanup_;
    std::unique_ptr<GlslMinifier> minifier_;
    std::vector<std::unique_ptr<EmitterExportWriter>> writers_;
    uint32_t totalParticleSlots_ = 0;
    bool usesSystemTime_ = false;
    bool simulationUsesCameraDir_ = false;
    bool usesIntersectTree_ = false;
    bool unsortedDraw_ = false;
    bool renderAsPoints_ = true;
    bool wideEffectState_ = false;
    uint32_t pdiWidth_ = 0;
    uint32_t pdiHeight_ = 0;
    std::vector<uint32_t> emitterStateBases_;
    std::map<uint32_t, EmitterInstancing> instancing_;
    uint32_t activityWidth_ = 0;
    uint32_t activityHeight_ = 0;
    uint32_t effectFlagsDisp_ = 0;
};

} // namespace Plm::GPU33
