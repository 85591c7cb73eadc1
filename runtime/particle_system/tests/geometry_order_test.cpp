#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/mesh.h"
#include "particle_system/render_types.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using namespace PsTest;

const glm::vec3 ViewDir(0.0f, 0.0f, 1.0f);
const glm::vec3 UpDir(0.0f, 1.0f, 0.0f);
const glm::vec3 RightDir(1.0f, 0.0f, 0.0f);

std::vector<Ps::EmitterRenderSettings> showPoints(size_t emitters, bool enabled = true)
{
    Ps::EmitterRenderSettings s;
    s.enabled = enabled;
    s.points = {true, 0xFF00FF00u};
    return std::vector<Ps::EmitterRenderSettings>(emitters, s);
}

// z of the points drawn, in drawing order.
std::vector<float> pointDepths(const Ps::SystemInst& inst)
{
    std::vector<float> zs;
    const Ps::Mesh& points = inst.pointMesh();
    for (uint32_t i = 0; i < points.vertexCount(); ++i) {
        glm::vec3 p;
        std::memcpy(&p, points.vertex(i), sizeof(p));
        zs.push_back(p.z);
        uint32_t colour = 0;
        std::memcpy(&colour, points.vertex(i) + 12, 4);
        EXPECT_EQ(colour, 0xFF00FF00u);
        EXPECT_EQ(points.indices()[i], i);
    }
    return zs;
}

TEST(GeometryOrder, SortingOfAnEmitter)
{
    struct Case {
        uint8_t sorting;
        std::vector<float> drawn;
    };
    // Particles born at z = 2, then 5, then 1.
    const Case cases[] = {
        {0, {1.0f, 5.0f, 2.0f}},
        {1, {2.0f, 5.0f, 1.0f}},
        {2, {5.0f, 2.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        System sys;
        Emitter& e = sys.addEmitter(5);
        e.generator(op::periodic().rate(0.0f));
        e.sorting = c.sorting;
        Running r(sys);
        for (float z : {2.0f, 5.0f, 1.0f}) {
            r.root().setPosition({0.0f, 0.0f, z});
            r.root().spawn(1, 0.0f, nullptr);
        }
        const auto settings = showPoints(1);
        r.inst().buildGeometry(ViewDir, UpDir, RightDir, &settings);
        EXPECT_EQ(pointDepths(r.inst()), c.drawn) << int(c.sorting);
        EXPECT_EQ(r.inst().cameraDirection(), ViewDir);

        // Without settings nothing but the meshes is drawn; a disabled emitter draws nothing.
        r.inst().buildGeometry(ViewDir, UpDir, RightDir);
        EXPECT_EQ(r.inst().pointMesh().vertexCount(), 0u);
        const auto disabled = showPoints(1, false);
        r.inst().buildGeometry(ViewDir, UpDir, RightDir, &disabled);
        EXPECT_EQ(r.inst().pointMesh().vertexCount(), 0u);
    }
}

TEST(GeometryOrder, SettingsShorterThanTheEmittersAreRefused)
{
    System sys;
    sys.addEmitter(2).generator(op::periodic().startPhase(1.0f));
    sys.addEmitter(2).generator(op::periodic().startPhase(1.0f));
    Running r(sys);
    r.step(0.01f);
    const auto settings = showPoints(1);
    EXPECT_THROW(r.inst().buildGeometry(ViewDir, UpDir, RightDir, &settings), std::out_of_range);
}

// Stands in for a constructor: appends `triangles` triangles (two per quad) to mesh 0.
void appendQuads(Ps::Mesh& mesh, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q) {
        for (uint32_t v = 0; v < 4; ++v) {
            const glm::vec3 corner(static_cast<float>(mesh.vertexCount() + v), 0.0f, 0.0f);
            std::memcpy(mesh.vertex(mesh.vertexCount() + v), &corner, sizeof(corner));
        }
        mesh.advance(4, 6);
    }
}

// Emitters that never fire, one drawing into each mesh with one call per particle, so that the
// loader keeps the meshes' room and the render calls the tests fill by hand.
void drawnByQuietEmitters(System& sys)
{
    sys.globalDepthSort = true;
    for (uint8_t m = 0; m < sys.meshes.size(); ++m) {
        Emitter& e = sys.addEmitter(sys.meshes[m].maxParticles);
        e.generator(op::periodic().rate(0.0f));
        e.add(op::quads().mesh(m));
    }
}

TEST(GeometryOrder, RenderCallsMergeWhileMeshAndStyleAgree)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}, {0, {}}};
    sys.meshes = {Mesh::quads(8), Mesh::quads(8)};
    drawnByQuietEmitters(sys);
    sys.renderCalls = 3;
    Running r(sys);
    Ps::SystemInst& inst = r.inst();
    inst.buildGeometry(ViewDir, UpDir, RightDir);
    Ps::Mesh& mesh0 = *inst.mesh(0);
    Ps::Mesh& mesh1 = *inst.mesh(1);

    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 0, 2, {});
    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 0, 2, {});
    ASSERT_EQ(inst.renderCallCount(), 1u);
    EXPECT_EQ(inst.renderCall(0)->triangleCount, 4u);

    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 1, 2, {});
    appendQuads(mesh1, 2);
    inst.addRenderCall(1, 1, 4, {});
    ASSERT_EQ(inst.renderCallCount(), 3u);
    EXPECT_EQ(inst.renderCall(1)->firstTriangle, 4u);
    EXPECT_EQ(inst.renderCall(1)->triangleCount, 2u);
    EXPECT_EQ(inst.renderCall(2)->meshIndex, 1u);
    EXPECT_EQ(inst.renderCall(2)->firstTriangle, 0u);

    // Past the capacity a call that cannot merge is dropped.
    appendQuads(mesh0, 1);
    inst.addRenderCall(0, 0, 2, {});
    EXPECT_EQ(inst.renderCallCount(), 3u);

    // The last call does not take in triangles behind dropped ones: it would draw the dropped
    // triangles in its style instead of its own.
    appendQuads(mesh1, 1);
    inst.addRenderCall(1, 0, 2, {});
    appendQuads(mesh1, 1);
    inst.addRenderCall(1, 1, 2, {});
    EXPECT_EQ(inst.renderCallCount(), 3u);
    EXPECT_EQ(inst.renderCall(2)->triangleCount, 4u);
}

TEST(GeometryOrder, WireframeCopiesTheEdgesOfTheNewTriangles)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}};
    sys.meshes = {Mesh::quads(4)};
    drawnByQuietEmitters(sys);
    Running r(sys);
    Ps::SystemInst& inst = r.inst();
    inst.buildGeometry(ViewDir, UpDir, RightDir);
    Ps::Mesh& mesh = *inst.mesh(0);
    appendQuads(mesh, 1);
    inst.addRenderCall(0, 0, 2, {});
    appendQuads(mesh, 1);
    inst.addRenderCall(0, 0, 2, {true, 0x11223344u});

    const Ps::Mesh& lines = inst.wireframeMesh();
    ASSERT_EQ(lines.vertexCount(), 4u);
    ASSERT_EQ(lines.indexCount(), 12u);
    glm::vec3 first;
    std::memcpy(&first, lines.vertex(0), sizeof(first));
    EXPECT_EQ(first.x, 4.0f) << "vertices of the second quad only";
    uint32_t colour = 0;
    std::memcpy(&colour, lines.vertex(0) + 12, 4);
    EXPECT_EQ(colour, 0x11223344u);
    // Quad indices b, b+3, b+1 / b+1, b+3, b+2 become the edges of each triangle.
    const std::vector<uint32_t> edges(lines.indices(), lines.indices() + 12);
    EXPECT_EQ(edges, (std::vector<uint32_t>{0, 3, 3, 1, 1, 0, 1, 3, 3, 2, 2, 1}));
}

} // namespace
