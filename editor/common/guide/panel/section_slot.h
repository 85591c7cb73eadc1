#pragma once

#include <memory>
#include <utility>

namespace Plm {
class EmitterGuide;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

// The panel's sections, in the order the panel creates their controllers and hands them their
// models.
enum class SectionId {
    CustomValues,
    Generation,
    Termination,
    PositionStart,
    PositionChange,
    Rotation,
    Size,
    Color,
    Transparency,
    TexMapping,
};
constexpr int SectionCount = 10;

// One section controller as the panel drives it: it is handed its section of the shown guide
// (null for none) and re-reads it on every refresh.
class SectionSlot {
public:
    virtual ~SectionSlot() = default;

    virtual void setGuide(Plm::EmitterGuide* guide) = 0;
    virtual void updateFromModel() = 0;
};

// A controller with setModel(Section*) and updateFromModel(), handed the guide's section through
// the guide's accessor.
template <typename Controller, typename Section>
class SectionSlotFor final : public SectionSlot {
public:
    using Accessor = Section* (Plm::EmitterGuide::*)() const;

    SectionSlotFor(std::unique_ptr<Controller> controller, Accessor accessor)
        : controller_(std::move(controller))
        , accessor_(accessor)
    {
    }

    void setGuide(Plm::EmitterGuide* guide) override { controller_->setModel(guide ? (guide->*accessor_)() : nullptr); }
    void updateFromModel() override { controller_->updateFromModel(); }
    Controller& controller() const { return *controller_; }

private:
    std::unique_ptr<Controller> controller_;
    Accessor accessor_;
};

template <typename Controller, typename Section>
std::unique_ptr<SectionSlot> makeSectionSlot(std::unique_ptr<Controller> controller,
                                             Section* (Plm::EmitterGuide::*accessor)() const)
{
    return std::make_unique<SectionSlotFor<Controller, Section>>(std::move(controller), accessor);
}

// The controller of a section, made on the panel's first set-up with the panel, whose form exists
// by then; null while the section has none (the panel then keeps its group disabled).
std::unique_ptr<SectionSlot> createSection(SectionId id, EmitterGuide& panel);

} // namespace Eg
} // namespace Ple
