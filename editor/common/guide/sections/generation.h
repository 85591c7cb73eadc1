#pragma once

#include <boost/core/noncopyable.hpp>

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>

class Ui_EmitterGuide;
class Ui_EmitterGuide_Generation;

namespace Plm::Eg {
class Generation;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class GenerationKind;

// The "Generation" section: six kind buttons, the settings of the current kind in its group, and
// a button that hands the kind's generator block to the properties panel for the rest.
class Generation : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    static constexpr size_t KindCount = 6;

    Generation(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm);
    ~Generation() override;

    // Binds the section (null unbinds every kind and disables the group).
    void setModel(Plm::Eg::Generation* model);
    // Re-reads the section: after a kind switch the new kind's settings are bound anew and every
    // other kind's unbound, later refreshes only refresh them.
    void updateFromModel();

    Ui_EmitterGuide_Generation& form() const { return *form_; }
    // The settings of the kinds in button order: periodic, by distance, approximate rate,
    // approximate distance, even periodic, manual keys.
    GenerationKind& kind(size_t i) const { return *kinds_[i]; }

public Q_SLOTS:
    void typePeriodicClicked();
    void typeDistanceClicked();
    void typeApproxRateClicked();
    void typeApproxDistanceClicked();
    void typeEvenPeriodicClicked();
    void typeApproxManualClicked();
    // Stored in the section; no commit, no update pass.
    void collapsed(bool state);
    // Selects the current kind's generator block; no commit.
    void propertiesClicked();

private:
    void typeClicked(int32_t type);
    // Binds the current kind's settings and unbinds the others.
    void bindKinds();
    void refreshControls();

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> panelForm_;
    std::shared_ptr<Ui_EmitterGuide_Generation> form_;
    std::array<std::unique_ptr<GenerationKind>, KindCount> kinds_;
    Plm::Eg::Generation* model_ = nullptr;
    // A model was bound to the kinds since the last null model, for the type lastType.
    bool applied_ = false;
    int32_t lastType_ = 0;
};

} // namespace Eg
} // namespace Ple
