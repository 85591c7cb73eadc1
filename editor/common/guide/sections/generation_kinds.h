#pragma once

#include "common/guide/values/value_limits.h"

#include <boost/core/noncopyable.hpp>

#include <memory>

class QGroupBox;
class Ui_EmitterGuide_Generation;

namespace Plm::Eg {
class GenerationBase;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;

// The settings of one generation kind: the editor of the kind's main value (rate, distance or
// start time) in the kind's group of the Generation section's form, hidden while unbound.
class GenerationKind : private boost::noncopyable {
public:
    GenerationKind(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Generation> form, QGroupBox* group,
                   ValueLimits limits);
    ~GenerationKind();

    // Binds a kind object of this kind (null unbinds).
    void setModel(Plm::Eg::GenerationBase* kind);
    // Refreshes the bound kind; nothing while unbound.
    void updateFromModel();

    Plm::Eg::GenerationBase* model() const { return kind_; }
    MultiValue& editor() const { return *editor_; }

private:
    std::shared_ptr<Ui_EmitterGuide_Generation> form_;
    std::unique_ptr<MultiValue> editor_;
    Plm::Eg::GenerationBase* kind_ = nullptr;
};

} // namespace Eg
} // namespace Ple
