/*
 * Loads a particle system from serialized data into a block allocator and answers how much memory
 * and presimulation an instance of it needs. loadSystemMeasure walks the data and adds up bytes
 * without building anything; loadSystem walks the same fields in the same order and fills the
 * tables. Materials, textures, styles and mesh factories are loaded before the emitters, whose
 * constructors are checked against them. Capacities are then lowered to what the emitters can
 * produce, and the finished description goes into the System, whose size queries rely on those
 * capacities.
 */
#include "particle_system/system.h"

#include "particle_system/block_allocator.h"
#include "particle_system/constructor.h"
#include "particle_system/emitter.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/mesh_factory.h"
#include "particle_system/mesh_factory_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/random_generator.h"
#include "particle_system/render_types.h"
#include "particle_system/system_build_context.h"
#include "particle_system/system_inst.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace Ps {

namespace {

const MeshFactoryFactory& meshFactoryFactoryFor(const OperationRegistry& registry, uint8_t kind)
{
    // The kind comes from the loaded data, so one without a registered factory is reported as
    // corrupted data.
    const MeshFactoryFactory* factory = registry.meshFactoryFactory(kind);
    if (factory == nullptr) {
        throw Sl::CorruptedDataException();
    }
    return *factory;
}

// Reads a texture name blob of exactly `length` bytes ending with its NUL into `destination`.
void readTextureName(Sl::Loader& loader, uint32_t length, void* destination)
{
    // The blob size is compared before reading because destination holds just length bytes;
    // refusing zero keeps length - 1 below from wrapping.
    if (length == 0 || loader.readBlobSize() != length) {
        throw Sl::CorruptedDataException();
    }
    loader.readBlobData(destination);
    if (static_cast<const char*>(destination)[length - 1] != '\0') {
        throw Sl::CorruptedDataException();
    }
}

// 1 / rate when that is a positive, finite step.
boost::optional<float> stepOf(float rate)
{
    // A zero or tiny rate can give an infinite step and an infinite rate a step of 0; both are
    // refused, as are negative rates and NaN. A rate of 60 gives about 0.0167.
    const float step = 1.0f / rate;
    if (rate > 0.0f && std::isfinite(step) && step > 0.0f) {
        return step;
    }
    return boost::none;
}

void checkConstructor(const Emitter& emitter, const System::Description& d)
{
    const Constructor* constructor = emitter.constructor();
    if (constructor == nullptr) {
        return;
    }
    // The index test must come first, since the kind test uses the index to reach the factory.
    // limitCapacities later indexes its per-mesh totals by meshIndex without testing it again.
    if (constructor->meshIndex() >= d.meshCount
        || d.meshFactories[constructor->meshIndex()]->kind() != constructor->meshKind()
        || constructor->renderStyle() >= d.renderStyleCount) {
        throw Sl::CorruptedDataException();
    }
    for (uint32_t i = 0; i < constructor->materialStyleCount(); ++i) {
        if (constructor->materialStyle(i) >= d.renderStyleCount) {
            throw Sl::CorruptedDataException();
        }
    }
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b)
{
    // Dividing the maximum by a tells whether a * b would wrap without computing it; the test for
    // 0 keeps that division defined.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
        return std::numeric_limits<uint64_t>::max();
    }
    return a * b;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    // Totals stick at the maximum instead of wrapping to a small number, which would cut a
    // capacity below what is needed.
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Lowers the render-call capacity and the particle capacity of every mesh to what the emitters
// can produce in one frame of one instance. Instances of an emitter: one when it is standalone,
// plus one per particle of every emitter it is attached to (attached emitters come earlier).
void limitCapacities(System::Description& d)
{
    std::unordered_map<const Emitter*, uint32_t> indexOf;
    for (uint32_t i = 0; i < d.emitterCount; ++i) {
        indexOf.emplace(d.emitters[i], i);
    }
    std::vector<uint64_t> instances(d.emitterCount, 0);
    std::vector<uint64_t> meshParticles(d.meshCount, 0);
    uint64_t calls = 0;
    // Going backwards completes an emitter's instance count before it is used, as the emitters it
    // is attached to have higher indices. If emitter 1 is standalone with 10 particles and carries
    // emitter 0, not standalone, with 5, then emitter 0 gets 10 instances and 50 particles. With
    // constructors on both, that makes 10 + 10 calls, or 10 + 50 under global depth sort.
    for (uint32_t i = d.emitterCount; i-- > 0;) {
        const Emitter& emitter = *d.emitters[i];
        instances[i] = saturatingAdd(instances[i], emitter.standalone() ? 1 : 0);
        const uint64_t particles = saturatingMultiply(instances[i], emitter.maxParticles());
        for (uint32_t c = 0; c < emitter.connectedCount(); ++c) {
            uint64_t& childInstances = instances[indexOf.at(emitter.connected(c).emitter)];
            childInstances = saturatingAdd(childInstances, particles);
        }
        if (const Constructor* constructor = emitter.constructor()) {
            uint64_t& meshRoom = meshParticles[constructor->meshIndex()];
            meshRoom = saturatingAdd(meshRoom, particles);
            // A leaf emitter makes at most one call per instance; otherwise one per particle.
            const bool callPerParticle = d.globalDepthSort || emitter.connectedCount() != 0;
            // Without particles an emitter has nothing to draw, however many instances it has.
            const uint64_t instanceCalls = emitter.maxParticles() == 0 ? 0 : instances[i];
            calls = saturatingAdd(calls, callPerParticle ? particles : instanceCalls);
        }
    }
    // Taking the minimum with the 32-bit capacity before the cast means that no bits are lost and
    // that the loaded value can only go down.
    d.renderCallCapacity = static_cast<uint32_t>(std::min<uint64_t>(d.renderCallCapacity, calls));
    for (uint32_t m = 0; m < d.meshCount; ++m) {
        // A mesh that no constructor refers to has a total of 0 and so ends with no particle room.
        d.meshFactories[m]->limitParticleCapacity(
            static_cast<uint32_t>(std::min<uint64_t>(d.meshFactories[m]->particleCapacity(), meshParticles[m])));
    }
}

} // namespace

System::System(const Description& description)
    : d_(description)
{
    for (uint32_t i = 0; i < d_.emitterCount; ++i) {
        // loadSystem constructs the System in the allocator, so the address given to each emitter
        // is that of the placed object; i is the emitter's position in the table.
        d_.emitters[i]->bind(this, i);
    }
}

void System::setTextureTransform(uint32_t i, const glm::vec2& u, const glm::vec2& v, const glm::vec2& offset)
{
    // i must be below the texture count, the length of this table. The whole transform is
    // replaced, so all three vectors have to be given.
    d_.textureTransforms[i] = {u, v, offset};
}

uint32_t System::indexOfEmitter(const Emitter* emitter) const
{
    for (uint32_t i = 0; i < d_.emitterCount; ++i) {
        if (d_.emitters[i] == emitter) {
            return i;
        }
    }
    // The emitter count, which is no valid index, stands for "not found"; callers have to compare
    // against it before indexing.
    return d_.emitterCount;
}

uint64_t System::instanceDataSize() const
{
    // Adds up the generator with its slot, a pointer and a body for each mesh, the render calls,
    // and a pointer and a body for each standalone emitter. The render-call share follows the
    // capacity lowered by limitCapacities. Widening to uint64_t keeps the products from being
    // worked out in 32 bits.
    uint64_t size = RandomGenerator::requiredSize();
    size += sizeof(Mesh*) * uint64_t{d_.meshCount};
    for (uint32_t i = 0; i < d_.meshCount; ++i) {
        size += d_.meshFactories[i]->size();
    }
    size += sizeof(RenderCall) * uint64_t{d_.renderCallCapacity};
    for (uint32_t i = 0; i < d_.emitterCount; ++i) {
        if (d_.emitters[i]->standalone()) {
            size += sizeof(EmitterInst*) + uint64_t{d_.emitters[i]->instanceSize()};
        }
    }
    return size;
}

uint64_t System::instanceBlockSize() const
{
    return instanceDataSize() + sizeof(SystemInst);
}

uint64_t System::presimStepCount() const
{
    // The instance steps while more than one step of time remains.
    if (!(d_.presimTime > FLT_MIN) || !std::isfinite(d_.presimTime) || !(d_.presimStep > 0.0f)
        || !std::isfinite(d_.presimStep)) {
        // The negated comparisons catch NaN as well, and the infinite step that loadSystem stores
        // for an unusable rate also ends here.
        return 0;
    }
    const double time = d_.presimTime;
    const double step = d_.presimStep;
    // A last step or less is left over, hence the minus one: time 1.0 with step 0.25 gives 3 steps
    // and leaves 0.25. With a fixed step of 0.1, the code below adds ceil(2.5) = 3, for 6 in all.
    double steps = std::max(std::ceil(time / step) - 1.0, 0.0);
    // What is left, up to one presimulation step, stays carried: the first update of an effect at
    // a fixed rate simulates it in steps of that rate.
    if (d_.fixedStep) {
        // More than nothing and at most one step in exact arithmetic; rounding may leave less than
        // nothing, which a tiny fixed step would turn into a count below zero.
        steps += std::ceil(std::clamp(time - steps * step, 0.0, step) / *d_.fixedStep);
    }
    // Counts of 2^63 or more, infinity included, are reported as the largest value, because
    // casting a double beyond the integer's range is undefined.
    if (!(steps < 0x1p63)) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(steps);
}

// Must read or skip exactly the fields that loadSystem reads, in the same order, and add an amount
// for each allocation made there. A field or table added to one has to be added to the other, or
// the sizes and the read position drift apart. Index ranges are not tested here but in loadSystem.
uint32_t loadSystemMeasure(Sl::Loader& loader, const OperationRegistry& registry)
{
    loader.skipGroup();

    uint32_t materialCount = 0;
    loader.readUInt32(&materialCount);
    // Each material is one byte in the data but takes a uint32_t in the table.
    uint32_t size = tableSize(materialCount, sizeof(uint32_t));
    for (uint32_t i = 0; i < materialCount; ++i) {
        loader.skipUInt8();
    }

    uint32_t textureCount = 0;
    loader.readUInt32(&textureCount);
    size = addSizes(size, tableSize(textureCount, sizeof(const char*)));
    std::vector<uint8_t> name;
    for (uint32_t i = 0; i < textureCount; ++i) {
        uint32_t length = 0;
        loader.readUInt32(&length);
        if (length == 0 || loader.readBlobSize() != length) {
            throw Sl::CorruptedDataException();
        }
        // The characters go into a scratch buffer, reused from name to name, only to check the
        // closing NUL; just their length enters the size.
        name.resize(length);
        loader.readBlobData(name.data());
        if (name.back() != 0) {
            throw Sl::CorruptedDataException();
        }
        size = addSizes(size, tableSize(length, 1));
    }
    size = addSizes(size, tableSize(textureCount, sizeof(TextureTransform)));

    uint32_t styleCount = 0;
    loader.readUInt32(&styleCount);
    size = addSizes(size, tableSize(styleCount, sizeof(RenderStyle)));
    for (uint32_t i = 0; i < styleCount; ++i) {
        loader.skipUInt16();
        uint8_t textures = 0;
        loader.readUInt8(&textures);
        // The count decides how many indices are skipped next, so it is checked before the loop.
        if (textures > RenderStyle::maxTextures) {
            throw Sl::CorruptedDataException();
        }
        for (uint32_t t = 0; t < textures; ++t) {
            loader.skipUInt16();
        }
    }

    uint32_t meshCount = 0;
    loader.readUInt32(&meshCount);
    size = addSizes(size, tableSize(meshCount, sizeof(MeshFactory*)));
    for (uint32_t i = 0; i < meshCount; ++i) {
        loader.skipUInt32();
        uint8_t kind = 0;
        loader.readUInt8(&kind);
        // The factory for the kind reads past its own part of the data while measuring, which
        // leaves the loader at the next mesh.
        size = addSizes(size, meshFactoryFactoryFor(registry, kind).measure(loader));
    }

    uint32_t emitterCount = 0;
    loader.readUInt32(&emitterCount);
    // Three amounts per emitter match loadSystem: a context pointer, a separately constructed
    // context rounded up to the granularity, and an emitter pointer. The emitters themselves are
    // added in the loop.
    size = addSizes(size, tableSize(emitterCount, sizeof(EmitterBuildContext*)));
    size = addSizes(size, tableSize(emitterCount, roundUpToGranularity(sizeof(EmitterBuildContext))));
    size = addSizes(size, tableSize(emitterCount, sizeof(Emitter*)));
    for (uint32_t i = 0; i < emitterCount; ++i) {
        size = addSizes(size, loadEmitterMeasure(loader, registry));
    }

    loader.skipUInt32();
    bool fixed = false;
    loader.readBool(&fixed);
    if (fixed) {
        loader.skipFloat();
    }
    // Passes over the seed group as a whole, whichever seed type it holds.
    loader.skipGroup();
    loader.skipFloat();
    loader.skipFloat();
    loader.skipBool();
    return addSizes(size, roundUpToGranularity(sizeof(System)));
}

System* loadSystem(Sl::Loader& loader, const OperationRegistry& registry, BlockAllocator& allocator)
{
    System::Description d;
    d.registry = &registry;
    loader.skipGroup();

    loader.readUInt32(&d.materialCount);
    auto* materials = allocator.allocateTable<uint32_t>(d.materialCount);
    for (uint32_t i = 0; i < d.materialCount; ++i) {
        uint8_t material = 0;
        loader.readUInt8(&material);
        materials[i] = material;
    }
    d.materials = materials;

    loader.readUInt32(&d.textureCount);
    auto* names = allocator.allocateTable<const char*>(d.textureCount);
    for (uint32_t i = 0; i < d.textureCount; ++i) {
        uint32_t length = 0;
        loader.readUInt32(&length);
        void* name = allocator.allocate(length);
        readTextureName(loader, length, name);
        names[i] = static_cast<const char*>(name);
    }
    d.textureNames = names;
    d.textureTransforms = allocator.allocateTable<TextureTransform>(d.textureCount);
    for (uint32_t i = 0; i < d.textureCount; ++i) {
        // Each texture starts with the identity transform, which setTextureTransform can replace
        // later.
        new (&d.textureTransforms[i]) TextureTransform();
    }

    loader.readUInt32(&d.renderStyleCount);
    auto* styles = allocator.allocateTable<RenderStyle>(d.renderStyleCount);
    for (uint32_t i = 0; i < d.renderStyleCount; ++i) {
        RenderStyle& style = styles[i];
        loader.readUInt16(&style.materialIndex);
        loader.readUInt8(&style.textureCount);
        // The count is tested before the loop below writes into textureIndices, which has only
        // maxTextures places.
        if (style.textureCount > RenderStyle::maxTextures || style.materialIndex >= d.materialCount) {
            throw Sl::CorruptedDataException();
        }
        for (uint32_t t = 0; t < style.textureCount; ++t) {
            loader.readUInt16(&style.textureIndices[t]);
            if (style.textureIndices[t] >= d.textureCount) {
                throw Sl::CorruptedDataException();
            }
        }
    }
    d.renderStyles = styles;

    loader.readUInt32(&d.meshCount);
    auto* meshFactories = allocator.allocateTable<MeshFactory*>(d.meshCount);
    for (uint32_t i = 0; i < d.meshCount; ++i) {
        uint32_t maxParticles = 0;
        loader.readUInt32(&maxParticles);
        uint8_t kind = 0;
        loader.readUInt8(&kind);
        // The factories have to exist before the emitters are loaded, because checkConstructor
        // compares each constructor's mesh kind with them.
        meshFactories[i] = meshFactoryFactoryFor(registry, kind).create(loader, maxParticles, allocator);
    }
    d.meshFactories = meshFactories;

    loader.readUInt32(&d.emitterCount);
    SystemBuildContext build;
    build.registry = &registry;
    build.emitterCount = d.emitterCount;
    build.contexts = allocator.allocateTable<EmitterBuildContext*>(d.emitterCount);
    build.emitters = allocator.allocateTable<Emitter*>(d.emitterCount);
    for (uint32_t i = 0; i < d.emitterCount; ++i) {
        build.contexts[i] = allocator.construct<EmitterBuildContext>(&build);
        build.emitters[i] = loadEmitter(*build.contexts[i], loader, registry, allocator);
        // Raised only once the emitter is in the table, so that loaded counts finished entries and
        // the rest of the table is not yet filled.
        build.loaded = i + 1;
        checkConstructor(*build.emitters[i], d);
    }
    for (uint32_t i = 0; i < d.emitterCount; ++i) {
        // The contexts were constructed with the address of build, a local variable, so they are
        // detached before it goes out of scope.
        build.contexts[i]->detach();
    }
    d.emitters = build.emitters;

    loader.readUInt32(&d.renderCallCapacity);
    bool fixed = false;
    loader.readBool(&fixed);
    if (fixed) {
        float fps = 0.0f;
        loader.readFloat(&fps);
        // An unusable rate leaves fixedStep empty, as if the data had given no fixed rate.
        d.fixedStep = stepOf(fps);
    }
    {
        Sl::LoaderGroup group(loader, 0);
        uint8_t seedType = 0;
        loader.readUInt8(&seedType);
        // Only type 0 is followed by a seed that is read here; for other types d.seed keeps its
        // initial state.
        if (seedType == 0) {
            uint32_t seed = 0;
            loader.readUInt32(&seed);
            d.seed = seed;
        }
    }
    loader.readFloat(&d.presimTime);
    float presimFps = 0.0f;
    loader.readFloat(&presimFps);
    // Infinity marks an unusable rate, and presimStepCount answers 0 for it.
    d.presimStep = stepOf(presimFps).value_or(std::numeric_limits<float>::infinity());
    loader.readBool(&d.globalDepthSort);

    // Has to follow the loading of the render-call capacity and the check of every constructor,
    // and precede the construction below, which takes the description with its lowered capacities.
    limitCapacities(d);
    return allocator.construct<System>(d);
}

} // namespace Ps
