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

using Guide = Plm::EmitterGuide;

// The controller, made with the panel and its form, handed the section the accessor gives.
template <typename Controller, auto Accessor>
std::unique_ptr<SectionSlot> make(EmitterGuide& panel)
{
    return makeSectionSlot(std::make_unique<Controller>(&panel, panel.form()), Accessor);
}

struct SectionRow {
    SectionId id;
    std::unique_ptr<SectionSlot> (*make)(EmitterGuide& panel);
};

// One row per section that has its controller.
const SectionRow Sections[] = {
    {SectionId::PositionStart, &make<PositionStart, &Guide::positionStart>},
    {SectionId::PositionChange, &make<PositionChange, &Guide::positionChange>},
    {SectionId::Rotation, &make<Rotation, &Guide::rotation>},
};

} // namespace

std::unique_ptr<SectionSlot> createSection(SectionId id, EmitterGuide& panel)
{
    for (const SectionRow& row : Sections) {
        if (row.id == id) {
            return row.make(panel);
        }
    }
    return nullptr;
}

} // namespace Ple::Eg
