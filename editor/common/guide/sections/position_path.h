#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <memory>

class Ui_EmitterGuide;

namespace Plm::Eg {
class PositionChangePath;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class ValuePointFromPath;

// The "Move along path" kind of the movement section: the path's "Apply emitter's rotation" and
// the editor of the point on the path, made on the first binding and kept across path kinds.
class PositionPath : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    PositionPath(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form);
    ~PositionPath() override;

    // Binds the kind, then refreshes; null deletes the point's editor and empties its parent.
    void setModel(Plm::Eg::PositionChangePath* model);
    void updateFromModel();

    // The point's editor; null while no kind is bound.
    ValuePointFromPath* valueWidget() const { return valueWidget_.get(); }

public Q_SLOTS:
    void applyEmitterRotationChanged(int state);

private:
    void refreshCheckBox();

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> form_;
    std::unique_ptr<ValuePointFromPath> valueWidget_;
    Plm::Eg::PositionChangePath* model_ = nullptr;
    bool updating_ = false;
};

} // namespace Eg
} // namespace Ple
