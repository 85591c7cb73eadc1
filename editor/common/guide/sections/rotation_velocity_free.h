#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <memory>

class Ui_EmitterGuide_Rotation;

namespace Plm::Eg {
class RotationVelocityFree;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

struct VectorSpins;

// "By velocity free": the pair of particle axes (velocity axis + soft axis) and the soft axis
// vector, written whole, with its reflection frame.
class RotationVelocityFree : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    RotationVelocityFree(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide_Rotation> form);
    ~RotationVelocityFree() override;

    void setModel(Plm::Eg::RotationVelocityFree* model);
    void updateFromModel();

    Plm::Eg::RotationVelocityFree* model() const { return model_; }

public Q_SLOTS:
    void axesChanged(int value);
    void softAxisEdited();
    void discardSoftAxis();

private:
    VectorSpins softAxisSpins() const;

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide_Rotation> form_;
    Plm::Eg::RotationVelocityFree* model_ = nullptr;
    bool updating_ = false;
};

} // namespace Eg
} // namespace Ple
