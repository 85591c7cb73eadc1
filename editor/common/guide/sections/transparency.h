#pragma once

#include "common/guide/sections/quads_value_section.h"

namespace Ple::Eg {

// The "Transparency" section: the particles' opacity.
class Transparency final : public QuadsValueSection {
    Q_OBJECT

public:
    Transparency(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~Transparency() override;
};

} // namespace Ple::Eg
