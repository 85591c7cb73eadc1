/*
 * Hands the transparency group and its content widget to QuadsValueSection, from which the section
 * takes its behaviour.
 */
#include "common/guide/sections/transparency.h"

#include "ui_emitter_guide.h"

namespace Ple::Eg {

Transparency::Transparency(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : QuadsValueSection(panel, form, form->transparency, form->transparencyContent)
{
}

Transparency::~Transparency() = default;

} // namespace Ple::Eg

#include "moc_transparency.cpp"
