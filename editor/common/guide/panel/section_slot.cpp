#include "common/guide/panel/section_slot.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/position_change.h"
#include "common/guide/sections/position_start.h"
#include "common/guide/sections/rotation.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"

namespace Ple::Eg {

namespace {

// A controller made with the panel and its form, fed by the guide's accessor of its section.
template <typename Controller, typename Section>
std::unique_ptr<SectionSlot> sectionOf(EmitterGuide& panel, Section* (Plm::EmitterGuide::*accessor)() const)
{
    return makeSectionSlot(std::make_unique<Controller>(&panel, panel.form()), accessor);
}

} // namespace

std::unique_ptr<SectionSlot> createSection(SectionId id, EmitterGuide& panel)
{
    switch (id) {
    case SectionId::PositionStart:
        return sectionOf<PositionStart>(panel, &Plm::EmitterGuide::positionStart);
    case SectionId::PositionChange:
        return sectionOf<PositionChange>(panel, &Plm::EmitterGuide::positionChange);
    case SectionId::Rotation:
        return sectionOf<Rotation>(panel, &Plm::EmitterGuide::rotation);
    default:
        // The sections without their controller yet.
        return nullptr;
    }
}

} // namespace Ple::Eg
