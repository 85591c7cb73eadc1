#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueEmitterPosition;
class Ui_EmitterGuide_ValueParticlePosition;

namespace Ple::Eg {

// The particle's current position: a label; nothing to edit.
class ValueParticlePosition final : public ValueBase {
public:
    ValueParticlePosition(EmitterGuide* panel, QWidget* container);
    ~ValueParticlePosition() override;

    void setModel(Plm::Eg::Value::ValuesBase* /*model*/) override {}
    void updateFromModel() override {}

private:
    std::unique_ptr<Ui_EmitterGuide_ValueParticlePosition> form_;
};

// The emitter's current position: a label; nothing to edit.
class ValueEmitterPosition final : public ValueBase {
public:
    ValueEmitterPosition(EmitterGuide* panel, QWidget* container);
    ~ValueEmitterPosition() override;

    void setModel(Plm::Eg::Value::ValuesBase* /*model*/) override {}
    void updateFromModel() override {}

private:
    std::unique_ptr<Ui_EmitterGuide_ValueEmitterPosition> form_;
};

} // namespace Ple::Eg
