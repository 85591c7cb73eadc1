// Pins the simulation and the geometry: the benchmark effects, the fuzz corpus and the effects the
// tests describe (stored in data/stepped_effects) run 1,000 steps of a moving, turning instance
// with geometry built along the way, and a checksum of every particle's state, the counters and
// every built vertex must equal the recorded one. Speed work on the runtime must keep it so.
//
// To record the values afresh (only when a change of results is intended):
//   PS_RECORD_CHECKSUMS=1 particle_system_tests --gtest_filter='SteppedChecksum.*'

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/operation.h"
#include "particle_system/particle.h"
#include "particle_system/render_types.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/benchmark_effects.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/exceptions.h"
#include "utils/testing/test_files.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int stepCount = 1000;
constexpr int geometryEvery = 20;

class Hash {
public:
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ p[i]) * 1099511628211ull;
        }
    }
    template <typename T>
    void add(const T& v)
    {
        bytes(&v, sizeof(v));
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 1469598103934665603ull;
};

// Particle records may hold addresses inside the instance block (a strip's predecessor, the
// attached instance a parameter drives): they follow from the rest of the state and depend on
// the block's layout, so each enters the checksum as a mark. Each operation's record enters
// without the zero bytes that end it: the padding between records depends on the layout, and
// every record starts cleared.
void addRecords(Hash& hash, const Ps::Emitter& emitter, const uint8_t* data, uintptr_t blockBegin, uintptr_t blockEnd)
{
    constexpr uint64_t addressMark = 0xADD2E55;
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < emitter.operationCount(); ++k) {
        const Ps::Operation& op = *emitter.operation(k);
        const uint32_t size = op.particleDataSize();
        if (size == 0) {
            continue;
        }
        const uint8_t* const record = data + op.particleDataOffset();
        bytes.clear();
        uint32_t i = 0;
        while (i < size) {
            if (i + sizeof(uintptr_t) <= size) {
                uintptr_t word = 0;
                std::memcpy(&word, record + i, sizeof(word));
                if (word >= blockBegin && word < blockEnd) {
                    const auto* mark = reinterpret_cast<const uint8_t*>(&addressMark);
                    bytes.insert(bytes.end(), mark, mark + sizeof(addressMark));
                    i += sizeof(uintptr_t);
                    continue;
                }
            }
            bytes.push_back(record[i]);
            ++i;
        }
        while (!bytes.empty() && bytes.back() == 0) {
            bytes.pop_back();
        }
        hash.add(k);
        hash.add(bytes.size());
        hash.bytes(bytes.data(), bytes.size());
    }
}

void addInstance(Hash& hash, const Ps::EmitterInst& inst, uintptr_t blockBegin, uintptr_t blockEnd)
{
    const Ps::Emitter& emitter = *inst.description();
    hash.add(inst.aliveCount());
    hash.add(inst.position());
    hash.add(inst.rotation());
    hash.add(inst.time());
    hash.add(inst.velocity());
    hash.add(inst.traveledDistance());
    hash.add(inst.isGenerating());
    inst.forEachAlive([&](uint32_t s) {
        const Ps::Particle* p = inst.particle(s);
        hash.add(s);
        addRecords(hash, emitter, inst.slotData(s), blockBegin, blockEnd);
        hash.add(p->dead);
        hash.add(inst.frameTime(s));
        hash.add(p->position);
        for (uint32_t c = 0; c < emitter.connectedCount(); ++c) {
            addInstance(hash, *p->child(c), blockBegin, blockEnd);
        }
    });
}

void addMesh(Hash& hash, const Ps::Mesh& mesh)
{
    hash.add(mesh.vertexCount());
    hash.add(mesh.indexCount());
    hash.bytes(mesh.vertices(), static_cast<size_t>(mesh.vertexCount()) * mesh.stride());
}

void addGeometry(Hash& hash, const Ps::SystemInst& inst)
{
    hash.add(inst.primitiveCount());
    for (uint32_t m = 0; m < inst.meshCount(); ++m) {
        addMesh(hash, *inst.mesh(m));
    }
    hash.add(inst.renderCallCount());
    for (uint32_t i = 0; i < inst.renderCallCount(); ++i) {
        hash.add(*inst.renderCall(i));
    }
    addMesh(hash, inst.wireframeMesh());
    addMesh(hash, inst.pointMesh());
}

// Steps an instance along a circle while it turns; builds geometry every few steps from a camera
// that turns too, every other time with the debug overlays on and the last emitter hidden.
uint64_t steppedChecksum(const std::shared_ptr<Ps::MemManagedSystemShell>& shell)
{
    const Ps::System& system = *shell->system();
    Ps::MemManagedSystemInstShell instance(shell->system(), glm::vec3(0.0f), PsTest::identity);
    Ps::SystemInst& inst = *instance.instance();
    const auto blockBegin = reinterpret_cast<uintptr_t>(&inst);
    const uintptr_t blockEnd = blockBegin + system.instanceBlockSize();

    Ps::EmitterRenderSettings shown;
    shown.points = {true, 0xFF00FF00u};
    shown.wireframe = {true, 0xFF0000FFu};
    std::vector<Ps::EmitterRenderSettings> settings(system.emitterCount(), shown);
    if (!settings.empty()) {
        settings.back().enabled = 0;
    }

    Hash hash;
    for (int step = 0; step < stepCount; ++step) {
        const float t = static_cast<float>(step) / 60.0f;
        const glm::vec3 position(3.0f * std::cos(t), 3.0f * std::sin(t), 0.25f * t);
        const glm::quat rotation = glm::angleAxis(0.7f * t, glm::normalize(glm::vec3(0.2f, 0.3f, 1.0f)));
        inst.update(position, rotation, 1.0f / 60.0f);
        hash.add(inst.time());
        hash.add(inst.particleCount());
        for (const Ps::SystemInst::EmitterStats& stats : inst.emitterStats()) {
            hash.add(stats);
        }
        for (uint32_t r = 0; r < inst.rootCount(); ++r) {
            addInstance(hash, *inst.rootEmitterInst(r), blockBegin, blockEnd);
        }
        if (step % geometryEvery == geometryEvery - 1) {
            const float yaw = 0.05f * static_cast<float>(step);
            const glm::vec3 view(std::sin(yaw), 0.0f, std::cos(yaw));
            const glm::vec3 up(0.0f, 1.0f, 0.0f);
            const glm::vec3 right = glm::cross(up, view);
            const bool overlays = (step / geometryEvery) % 2 == 1;
            inst.buildGeometry(view, up, right, overlays ? &settings : nullptr);
            addGeometry(hash, inst);
        }
    }
    return hash.value();
}

std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every effect by name: the benchmark effects, then the corpus and the stored test effects by
// file name.
std::map<std::string, std::vector<uint8_t>> effects()
{
    std::map<std::string, std::vector<uint8_t>> all;
    all["bench_busy_1000"] = PsTest::busySystem(1000).bytes();
    all["bench_quads_faced"] = PsTest::drawnSystem(5000, PsTest::GeometryKind::FacedQuads).bytes();
    all["bench_quads_free"] = PsTest::drawnSystem(5000, PsTest::GeometryKind::FreeQuads).bytes();
    all["bench_strip"] = PsTest::drawnSystem(5000, PsTest::GeometryKind::Strips).bytes();
    for (const auto& [prefix, dir] : {std::pair<std::string, fs::path>{"corpus_", PS_FUZZ_CORPUS_DIR},
             std::pair<std::string, fs::path>{"test_", fs::path(PS_TEST_DATA_DIR) / "stepped_effects"}}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                all[prefix + entry.path().filename().string()] = readFile(entry.path());
            }
        }
    }
    return all;
}

const fs::path checksumFile = fs::path(PS_TEST_DATA_DIR) / "stepped_checksums.txt";

std::map<std::string, std::string> recordedChecksums()
{
    std::map<std::string, std::string> recorded;
    std::ifstream in(checksumFile);
    std::string name;
    std::string value;
    while (in >> name >> value) {
        recorded[name] = value;
    }
    return recorded;
}

std::string checksumText(const std::vector<uint8_t>& bytes)
{
    std::shared_ptr<Ps::MemManagedSystemShell> shell;
    try {
        shell = PsTest::load(bytes);
    } catch (const Sl::Exception&) {
        return "refused";
    }
    if (!shell->system()->seed()) {
        // Seeded from the clock: such an effect is pinned through a copy with a stored seed.
        return "unseeded";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%016" PRIx64, steppedChecksum(shell));
    return text;
}

TEST(SteppedChecksum, EveryEffectMatchesTheRecordedRun)
{
    const std::map<std::string, std::vector<uint8_t>> all = effects();
    ASSERT_GE(all.size(), 10u);
    if (std::getenv("PS_RECORD_CHECKSUMS") != nullptr) {
        std::string text;
        for (const auto& [name, bytes] : all) {
            text += name + ' ' + checksumText(bytes) + '\n';
        }
        TestFiles::writeFile(checksumFile, text);
        GTEST_SKIP() << "recorded " << all.size() << " checksums";
    }
    const std::map<std::string, std::string> recorded = recordedChecksums();
    for (const auto& [name, bytes] : all) {
        const auto found = recorded.find(name);
        ASSERT_NE(found, recorded.end()) << name << " has no recorded checksum";
        EXPECT_EQ(checksumText(bytes), found->second) << name;
    }
    EXPECT_EQ(recorded.size(), all.size());
}

TEST(SteppedChecksum, TwoRunsOfOneEffectAgree)
{
    // The checksum holds no addresses: two instances of one effect, in different blocks, agree.
    const auto shell = PsTest::load(PsTest::drawnSystem(300, PsTest::GeometryKind::Strips));
    const auto other = PsTest::load(PsTest::drawnSystem(300, PsTest::GeometryKind::Strips));
    EXPECT_EQ(steppedChecksum(shell), steppedChecksum(other));
}

} // namespace
