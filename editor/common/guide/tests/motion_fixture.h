#pragma once

// The motion sections' controllers as the panel holds them, and a panel over a reflecting
// emitter.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"

#include "common/guide/panel/section_slot.h"
#include "common/guide/sections/position_change.h"
#include "common/guide/sections/position_start.h"
#include "common/guide/sections/rotation.h"

#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"

namespace GuideTest {

// The controller the panel made for a section.
template <typename Controller, typename Section>
Controller& sectionController(const Ple::EmitterGuide& panel, Ple::Eg::SectionId id)
{
    return dynamic_cast<Ple::Eg::SectionSlotFor<Controller, Section>&>(*panel.section(id)).controller();
}

inline Ple::Eg::PositionStart& positionStartOf(const Ple::EmitterGuide& panel)
{
    return sectionController<Ple::Eg::PositionStart, Plm::Eg::PositionStart>(panel, Ple::Eg::SectionId::PositionStart);
}

inline Ple::Eg::PositionChange& movementOf(const Ple::EmitterGuide& panel)
{
    return sectionController<Ple::Eg::PositionChange, Plm::Eg::PositionChange>(panel,
                                                                               Ple::Eg::SectionId::PositionChange);
}

inline Ple::Eg::Rotation& rotationOf(const Ple::EmitterGuide& panel)
{
    return sectionController<Ple::Eg::Rotation, Plm::Eg::Rotation>(panel, Ple::Eg::SectionId::Rotation);
}

// The panel of the fixture with the guide's motion sections at hand.
class MotionFixture : public GuideFixture {
protected:
    Plm::Eg::PositionChange& movementModel() const { return *guide().positionChange(); }
    Plm::Eg::Rotation& rotationModel() const { return *guide().rotation(); }
    // The movement switched to the kind through the model, and the panel refreshed.
    template <typename Kind>
    Kind& switchMovement(int32_t type)
    {
        EXPECT_TRUE(movementModel().setType(type));
        panel->refreshFromModel();
        return dynamic_cast<Kind&>(*movementModel().kind());
    }
};

// A panel showing the guide of an emitter that reflects another; the update pass refreshes it.
struct ReflectedPanel : private TestApp {
    ReflectedPanel()
    {
        panel.setGuide(&reflected.guide());
        host->onUpdate = [this] { panel.refreshFromModel(); };
    }
    Plm::EmitterGuide& guide() const { return reflected.guide(); }
    Plm::EmitterGuide& source() const { return *reflected.source.guide; }
    // Takes over the source's changes, then the panel refreshes.
    void sync()
    {
        reflected.sync();
        panel.refreshFromModel();
    }
    const Ui_EmitterGuide& form() const { return *panel.form(); }

    GuideTesting::ReflectingEmitter reflected;
    std::shared_ptr<GuideTesting::RecordingHost> host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel{nullptr, host};
};

} // namespace GuideTest
