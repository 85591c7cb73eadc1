#include "common/guide/panel/section_slot.h"

namespace Ple::Eg {

std::unique_ptr<SectionSlot> createSection(SectionId /*id*/, EmitterGuide& /*panel*/)
{
    // No section has its controller yet.
    return nullptr;
}

} // namespace Ple::Eg
