/*
 * Declares the controller that ties the X and Y buttons of the shared rotation form to a model
 * that may be absent.
 */
#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <memory>

class Ui_EmitterGuide_Rotation;

namespace Plm::Eg {
class RotationVelocityFaced;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

// "By velocity faced": which particle axis, "X" or "Y", points along the motion.
class RotationVelocityFaced : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    RotationVelocityFaced(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form);
    ~RotationVelocityFaced() override;

    // Null unbinds: the group is disabled and clicks change nothing until a model is set again.
    void setModel(Plm::Eg::RotationVelocityFaced* model);
    void updateFromModel();

    Plm::Eg::RotationVelocityFaced* model() const { return model_; }

public Q_SLOTS:
    void axisXClicked();
    void axisYClicked();

private:
    void setAxis(uint8_t axis);

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide_Rotation> form_;
    // Borrowed, not deleted here; rebind or unbind before the model object goes away.
    Plm::Eg::RotationVelocityFaced* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
