#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide;

namespace Plm::Eg {
class PositionChange;
class PositionChangeBase;
} // namespace Plm::Eg

namespace Ple {

class EmitterGuide;

namespace Eg {

class PositionChangeForces;
class PositionChangeSteady;
class PositionPath;
class VelocityStart;

// The "Movement" section: the kind radios ("None", "Move along path", "Steady motion", "Motion
// with forces"), the group of the current kind, and one controller per kind with a start velocity
// group shared by the steady and forces kinds. At a kind switch the controllers of the other
// kinds are unbound, since the model drops their kind objects.
class PositionChange : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    PositionChange(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~PositionChange() override;

    // Binds the section (null for none) and hands each kind controller its kind, then refreshes.
    void setModel(Plm::Eg::PositionChange* model);
    // Refreshes; binds the kind controllers anew when the kind changed since.
    void updateFromModel();

    PositionPath& path() const { return *path_; }
    VelocityStart& velocityStart() const { return *velocityStart_; }
    PositionChangeSteady& steady() const { return *steady_; }
    PositionChangeForces& forces() const { return *forces_; }

public Q_SLOTS:
    void typeNonePressed();
    void typePathPressed();
    void typeSteadyPressed();
    void typeForcePressed();
    void collapsed(bool state);

private:
    void bindKinds();
    void refreshControls();
    void setType(int32_t type);

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> form_;
    std::unique_ptr<PositionPath> path_;
    std::shared_ptr<VelocityStart> velocityStart_;
    std::unique_ptr<PositionChangeSteady> steady_;
    std::unique_ptr<PositionChangeForces> forces_;
    bool applied_ = false;
    int32_t lastKind_ = 0;
    // The kind object the controllers were bound to: a sync may replace it under the same kind.
    const Plm::Eg::PositionChangeBase* lastKindObject_ = nullptr;
    Plm::Eg::PositionChange* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
