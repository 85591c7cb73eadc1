#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide;

namespace Plm::Eg {
class VelocityStart;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class Point;

// The "Start velocity" group of the movement section: the velocity's point value, "Add emitter's
// velocity" and "Apply emitter's rotation" with their reflection frames. Shared by the steady
// and forces kinds, each of which binds it to its own start velocity.
class VelocityStart : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    VelocityStart(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~VelocityStart() override;

    // Binds the start velocity (null for none), then refreshes.
    void setModel(Plm::Eg::VelocityStart* model);
    // Refreshes; the point is bound anew when the velocity type changed since.
    void updateFromModel();

    Plm::Eg::VelocityStart* model() const { return model_; }
    Point& point() const { return *point_; }

public Q_SLOTS:
    void addEmitterChanged(int state);
    void addEmitterDiscarded();
    void applyEmitterRotationChanged(int state);
    void applyEmitterRotationDiscarded();

private:
    void updateControls();
    // Binds the point anew, or only refreshes it; a legacy shape leaves it unbound.
    void refreshPoint(bool rebind);
    // Runs a flag setter; commits when it changed the flag.
    void setFlag(bool (Plm::Eg::VelocityStart::*setter)(bool), int state);
    // Runs a discard, then commits.
    void discardFlag(void (Plm::Eg::VelocityStart::*discard)());

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> form_;
    std::unique_ptr<Point> point_;
    bool bound_ = false;
    int lastType_ = 0;
    Plm::Eg::VelocityStart* model_ = nullptr;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
