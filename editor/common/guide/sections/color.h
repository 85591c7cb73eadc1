#pragma once

#include "common/guide/sections/quads_value_section.h"

namespace Ple::Eg {

// The "Color" section: the particles' colour.
class Color final : public QuadsValueSection {
    Q_OBJECT

public:
    Color(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~Color() override;
};

} // namespace Ple::Eg
