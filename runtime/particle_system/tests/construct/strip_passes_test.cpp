// A strip built for the whole emitter at once (its particles evaluated in their slots, the look
// read once, a piece's far side taken from the piece before it) must equal the strip built one
// particle at a time in the scratch record. The reference emitter holds a curve function, which
// does not work in place; its output is unused.

#include "particle_system/testing/psbin_builder.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mesh.h"
#include "particle_system/system_inst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace PsTest;

System stripSystem(uint8_t sorting, bool sizePerParticle, bool oneAtATime)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}};
    sys.meshes = {Mesh::quads(40), Mesh::strip(40)};
    Emitter& e = sys.addEmitter(40);
    e.sorting = sorting;
    e.generator(op::periodic().rate(120.0f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    if (oneAtATime) {
        e.add(op::curves(Link{age}, {op::Curve{{{0.0f, 1.0f, {0.0f, 1.0f}}}}}), {InitChain});
    }
    e.add(op::terminatorLess(Link{age}, 0.25f));
    e.add(op::strip().mesh(1).texRep(0.7f).size(sizePerParticle ? Input(Link{age}) : Input(0.5f)));
    return sys;
}

std::string meshBytes(const Ps::Mesh& mesh)
{
    return {reinterpret_cast<const char*>(mesh.vertices()), static_cast<size_t>(mesh.vertexCount()) * mesh.stride()};
}

TEST(StripPasses, WholeEmitterMatchesOneParticleAtATime)
{
    const glm::vec3 view = glm::normalize(glm::vec3(0.3f, -0.2f, 1.0f));
    for (uint8_t sorting : {0, 1, 2}) {
        for (bool sizePerParticle : {false, true}) {
            for (bool degenerate : {false, true}) {
                Running whole(stripSystem(sorting, sizePerParticle, false));
                Running single(stripSystem(sorting, sizePerParticle, true));
                ASSERT_TRUE(whole.root().description()->worksInPlace());
                ASSERT_FALSE(single.root().description()->worksInPlace());
                for (int i = 0; i < 40; ++i) {
                    // A helix, seen from a tilted camera: the sides turn from piece to piece. The
                    // degenerate path first stands still (pieces without length), then runs along the
                    // view direction (pieces without a side of their own).
                    const float t = 0.3f * static_cast<float>(i);
                    const glm::vec3 at = degenerate && i < 8 ? glm::vec3(0.0f)
                        : degenerate && i < 16               ? view * (0.1f * static_cast<float>(i - 7))
                                                             : glm::vec3(std::cos(t), std::sin(t), 0.2f * t);
                    whole.step(1.0f / 60.0f, at);
                    single.step(1.0f / 60.0f, at);
                    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), view));
                    const glm::vec3 up = glm::cross(view, right);
                    whole.inst().buildGeometry(view, up, right);
                    single.inst().buildGeometry(view, up, right);
                    const Ps::Mesh& built = *whole.inst().mesh(1);
                    ASSERT_EQ(built.vertexCount(), single.inst().mesh(1)->vertexCount());
                    EXPECT_EQ(meshBytes(built), meshBytes(*single.inst().mesh(1)))
                        << "sorting " << int(sorting) << ", size per particle " << sizePerParticle << ", degenerate "
                        << degenerate << ", step " << i;
                }
                EXPECT_GT(whole.inst().mesh(1)->vertexCount(), 50u);
            }
        }
    }
}

} // namespace
