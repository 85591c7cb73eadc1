#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide;

namespace Plm::Eg {
class PositionStart;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class Point;

// The "Starting position" section: where particles are born (a point value) and whether the
// emitter's rotation turns it, with the flag's reflection frame.
class PositionStart : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    PositionStart(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~PositionStart() override;

    // Binds the section (null for none) and its point, then refreshes.
    void setModel(Plm::Eg::PositionStart* model);
    // Refreshes; the point is bound anew only when the section's mode changed since.
    void updateFromModel();

    Point& point() const { return *point_; }

public Q_SLOTS:
    void applyEmitterRotationChanged(int state);
    void applyEmitterRotationDiscarded();
    void collapsed(bool state);

private:
    void refreshControls();
    void bindPoint();

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> form_;
    std::unique_ptr<Point> point_;
    bool modeCached_ = false;
    uint32_t cachedMode_ = 0;
    Plm::Eg::PositionStart* model_ = nullptr;
    bool updating_ = false;
};

} // namespace Eg
} // namespace Ple
