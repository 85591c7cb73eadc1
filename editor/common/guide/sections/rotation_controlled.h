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
class Point;
class RotationChange;

// The controlled rotation ("Faced" and "Free"): the starting angle, the rotation axis of the
// free mode ("Random" or "Custom", with the custom axis's point value) and the changing angle.
class RotationControlled : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    RotationControlled(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form);
    ~RotationControlled() override;

    // Binds the kind (null for none) with its parts, then refreshes.
    void setModel(Plm::Eg::RotationControlled* model);
    // Refreshes; the custom axis is bound anew when the free mode's axis kind changed since.
    void updateFromModel();

    Plm::Eg::RotationControlled* model() const { return model_; }
    MultiValue& startAngle() const { return *startAngle_; }
    RotationChange& change() const { return *change_; }
    Point& customAxis() const { return *customAxis_; }

public Q_SLOTS:
    void axisRandomClicked();
    void axisCustomClicked();

private:
    void refreshControls();
    void setAxisType(int32_t axisType);

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide_Rotation> form_;
    std::unique_ptr<MultiValue> startAngle_;
    std::unique_ptr<RotationChange> change_;
    std::unique_ptr<Point> customAxis_;
    bool axisCached_ = false;
    int32_t cachedAxisType_ = 0;
    Plm::Eg::RotationControlled* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
