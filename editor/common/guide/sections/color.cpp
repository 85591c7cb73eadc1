/*
 * Points QuadsValueSection at the panel form's color group and content, adding no behaviour
 * itself.
 */
#include "common/guide/sections/color.h"

#include "ui_emitter_guide.h"

namespace Ple::Eg {

Color::Color(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : QuadsValueSection(panel, form, form->color, form->colorContent)
{
}

Color::~Color() = default;

} // namespace Ple::Eg

#include "moc_color.cpp"
