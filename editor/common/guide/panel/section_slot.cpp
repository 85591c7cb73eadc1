/*
 * Turns a section id into a ready controller behind the common slot interface. createSection looks
 * the id up in a table whose rows hold plain function pointers, each an instance of one template.
 * That function constructs the controller on the panel and its form and pairs it with the guide
 * accessor for its section. No guide is passed at this stage; the model arrives through a later
 * setGuide call.
 */
#include "common/guide/panel/section_slot.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/sections/color.h"
#include "common/guide/sections/custom_values.h"
#include "common/guide/sections/generation.h"
#include "common/guide/sections/position_change.h"
#include "common/guide/sections/position_start.h"
#include "common/guide/sections/rotation.h"
#include "common/guide/sections/size.h"
#include "common/guide/sections/termination.h"
#include "common/guide/sections/tex_mapping.h"
#include "common/guide/sections/transparency.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

namespace Ple::Eg {

namespace {

using Guide = Plm::EmitterGuide;

// The controller, made with the panel and its form, handed the section the accessor gives.
template <typename Controller, auto Accessor>
std::unique_ptr<SectionSlot> make(EmitterGuide& panel)
{
    // The section type is deduced from the accessor's return type, so a row that pairs a
    // controller with a section its setModel cannot take fails to compile.
    return makeSectionSlot(std::make_unique<Controller>(&panel, panel.form()), Accessor);
}

struct SectionRow {
    SectionId id;
    std::unique_ptr<SectionSlot> (*make)(EmitterGuide& panel);
};

// One row per section that has its controller.
const SectionRow Sections[] = {
    {SectionId::CustomValues, &make<CustomValues, &Guide::customValues>},
    {SectionId::Generation, &make<Generation, &Guide::generation>},
    {SectionId::Termination, &make<Termination, &Guide::termination>},
    {SectionId::PositionStart, &make<PositionStart, &Guide::positionStart>},
    {SectionId::PositionChange, &make<PositionChange, &Guide::positionChange>},
    {SectionId::Rotation, &make<Rotation, &Guide::rotation>},
    {SectionId::Size, &make<Size, &Guide::size>},
    {SectionId::Color, &make<Color, &Guide::color>},
    {SectionId::Transparency, &make<Transparency, &Guide::transparency>},
    {SectionId::TexMapping, &make<TexMapping, &Guide::texMapping>},
};

} // namespace

std::unique_ptr<SectionSlot> createSection(SectionId id, EmitterGuide& panel)
{
    // Rows are matched by id, so their order in the table has no effect; an id without a row falls
    // through to null.
    for (const SectionRow& row : Sections) {
        if (row.id == id) {
            return row.make(panel);
        }
    }
    return nullptr;
}

} // namespace Ple::Eg
