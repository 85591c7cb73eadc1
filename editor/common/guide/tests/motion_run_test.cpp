// Motion edited in the panel reaches the effect: it is written as the runtime's description and
// run, and the particles move and turn as the edits say.

#include "motion_fixture.h"
#include "ui_rotation.h"
#include "ui_value.h"
#include "ui_value_fixed.h"

#include "common/guide/sections/point.h"
#include "common/guide/sections/position_change_forces.h"
#include "common/guide/sections/velocity_start.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/guide/values/value_fixed.h"

#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/sections/position_change_forces.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value.h"

#include <QPushButton>
#include <QToolButton>

#include <glm/geometric.hpp>

#include <cmath>
#include <vector>

namespace GuideTest {

namespace {

// The mean centre of the quads.
glm::vec3 meanCentre(const std::vector<GuideTesting::GuidedEffect::Quad>& quads)
{
    glm::vec3 sum(0.0f);
    for (const auto& quad : quads) {
        sum += quad.centre();
    }
    return sum / static_cast<float>(quads.size());
}

// How far, on average, the particles' x axes turn away from the way they moved from the
// emitter at the origin, seen along z: the sine of the angle between the two (0 along the
// motion or against it, 1 across it). Particles near the origin are left out.
float meanTurnFromMotion(const std::vector<GuideTesting::GuidedEffect::Quad>& quads)
{
    float sum = 0.0f;
    int counted = 0;
    for (const auto& quad : quads) {
        const glm::vec2 motion(quad.centre());
        const glm::vec2 axis(quad.xAxis());
        if (glm::length(motion) < 5.0f || glm::length(axis) < 1e-3f) {
            continue;
        }
        const glm::vec2 m = glm::normalize(motion);
        const glm::vec2 a = glm::normalize(axis);
        sum += std::abs(m.x * a.y - m.y * a.x);
        ++counted;
    }
    EXPECT_GE(counted, 5);
    return counted > 0 ? sum / static_cast<float>(counted) : 1.0f;
}

class MotionRun : public MotionFixture {
protected:
    // The particles drawn where the guide moves them, from the start position at the origin.
    MotionRun()
    {
        auto* positioner = dynamic_cast<Plm::BlockPositioner*>(effect.emitter.findBlock(guide().positionerBlockId()));
        positioner->positionProp().setExternal(true);
        effect.emitter.connectToBlock(*movementModel().positionConnector(), *positioner,
                                      Plm::BlockPositioner::PositionKey);
        guide().onEmitterChanged();
        panel->refreshFromModel();
    }
    // The fixed value editor of a value list shown in the panel.
    static Ple::Eg::ValueFixed& fixedEditor(Ple::Eg::MultiValue& values)
    {
        return dynamic_cast<Ple::Eg::ValueFixed&>(*values.singleEditor()->kindWidget());
    }
    void editVector(Ple::Eg::MultiValue& values, const glm::vec3& v)
    {
        const Ui_EmitterGuide_ValueFixed& fixed = fixedEditor(values).form();
        edit(fixed.fixed0, v.x);
        edit(fixed.fixed1, v.y);
        edit(fixed.fixed2, v.z);
    }
    // The start velocity made a fixed vector through its kind switcher.
    void fixStartVelocity(const glm::vec3& v)
    {
        Ple::Eg::MultiValue& values = movementOf(*panel).velocityStart().point().values();
        modal.choose("Fixed value");
        values.singleEditor()->form().type->click();
        editVector(movementOf(*panel).velocityStart().point().values(), v);
    }
};

} // namespace

TEST_F(MotionRun, ADirectedForceMovesTheParticlesTheWayItPoints)
{
    form().changePosition_Forces->click();
    fixStartVelocity(glm::vec3(0.0f));
    Ple::Eg::PositionChangeForces& forces = movementOf(*panel).forces();
    ASSERT_EQ(forces.rows().size(), 1u);
    auto& directed = dynamic_cast<Ple::Eg::Point&>(*forces.rows().at(0)->controller);

    const glm::vec3 pushes[] = {{2000.0f, 0.0f, 0.0f}, {0.0f, -2000.0f, 0.0f}};
    for (const glm::vec3& push : pushes) {
        host->clearLog();
        editVector(directed.values(), push);
        EXPECT_GE(host->count("commit"), 1);
        const auto quads = effect.quadsAfter(3.0f);
        ASSERT_GE(quads.size(), 8u);
        // Half a second of life at most: a mean age near a quarter second, a mean way of about
        // F t² / 2 over the ages.
        const glm::vec3 mean = meanCentre(quads);
        const glm::vec3 along = glm::normalize(push);
        EXPECT_GT(glm::dot(mean, along), 40.0f);
        EXPECT_LT(glm::length(mean - glm::dot(mean, along) * along), 1.0f);
    }

    // A turbulence force added from the menu keeps the effect running.
    modal.choose("Turbulence");
    form().changePositionForces_AddForce->click();
    ASSERT_EQ(forces.rows().size(), 2u);
    EXPECT_GE(effect.quadsAfter(3.0f).size(), 8u);
}

TEST_F(MotionRun, VelocityFacedParticlesTurnWithTheirMotion)
{
    // Steady motion from the origin in random directions: each particle moves along the line
    // from the origin to its centre.
    ASSERT_EQ(movementModel().mode(), Plm::Eg::PositionChange::Steady);
    const float faced = meanTurnFromMotion(effect.quadsAfter(3.0f));
    // Random directions: about 2/π on average.
    EXPECT_GT(faced, 0.4f);

    rotationOf(*panel).form().velocityFaced->click();
    EXPECT_EQ(host->count("commit"), 1);
    EXPECT_LT(meanTurnFromMotion(effect.quadsAfter(3.0f)), 0.05f);
}

} // namespace GuideTest
