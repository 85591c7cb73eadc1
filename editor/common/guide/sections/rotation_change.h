#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide_Rotation;

namespace Plm::Eg {
class RotationControlled;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;

// How the controlled rotation's angle changes over a particle's life: "None", "Steady" (a speed
// in degrees per second) or "By value" (a value added to the starting angle).
class RotationChange : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    RotationChange(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form);
    ~RotationChange() override;

    // The controlled kind whose change part is edited (null for none); refreshes.
    void setModel(Plm::Eg::RotationControlled* model);
    // Refreshes; the editor of the change type is bound anew when the type changed since.
    void updateFromModel();

    MultiValue& speed() const { return *speed_; }
    MultiValue& value() const { return *value_; }

public Q_SLOTS:
    void typeNonePressed();
    void typeSteadyPressed();
    void typeGraphPressed();

private:
    void bindValues();
    void refreshControls();
    void setType(int32_t type);

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide_Rotation> form_;
    std::unique_ptr<MultiValue> speed_;
    std::unique_ptr<MultiValue> value_;
    bool typeCached_ = false;
    int32_t cachedType_ = 0;
    Plm::Eg::RotationControlled* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
