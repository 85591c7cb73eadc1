#pragma once

#include <boost/core/noncopyable.hpp>

#include <memory>

namespace Plm::Eg {
class PositionChangeSteady;
}

namespace Ple::Eg {

class VelocityStart;

// The "Steady motion" kind: particles keep their start velocity, whose group it binds.
class PositionChangeSteady : private boost::noncopyable {
public:
    explicit PositionChangeSteady(std::shared_ptr<VelocityStart> velocityStart);
    ~PositionChangeSteady();

    // Binds the kind and hands the start velocity group its start velocity; null leaves the
    // group's binding alone.
    void setModel(Plm::Eg::PositionChangeSteady* model);
    void updateFromModel();

    Plm::Eg::PositionChangeSteady* model() const { return model_; }

private:
    std::shared_ptr<VelocityStart> velocityStart_;
    Plm::Eg::PositionChangeSteady* model_ = nullptr;
};

} // namespace Ple::Eg
