#pragma once

#include "common/guide/sections/item_rows.h"

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class QSignalMapper;
class Ui_EmitterGuide;
class Ui_EmitterGuide_ForceTemplate;

namespace Plm::Eg {
class PositionChangeForces;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;
class VelocityStart;

// The "Motion with forces" kind: the start velocity (shared with the steady kind), the air
// resistance and one row per force, titled "#<index>: Directed" or "#<index>: Turbulence" with the
// force's editor and a remove button. The rows are rebuilt only when the model's force list
// changed since they were built; value edits refresh them in place.
class PositionChangeForces : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    PositionChangeForces(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form,
                         std::shared_ptr<VelocityStart> velocityStart);
    ~PositionChangeForces() override;

    // Binds the kind (null for none) and rebuilds the rows; null leaves the start velocity group's
    // binding alone.
    void setModel(Plm::Eg::PositionChangeForces* model);
    void updateFromModel();

    // One force's row: its widget in the list, the row's form and the force's controller.
    using Row = ItemRow<Ui_EmitterGuide_ForceTemplate>;

    Plm::Eg::PositionChangeForces* model() const { return model_; }
    MultiValue& airResistance() const { return *airResistance_; }
    const std::vector<std::unique_ptr<Row>>& rows() const { return rows_.rows(); }
    // The mapper that turns each row's remove button into its index.
    QSignalMapper& removeMapper() const { return *removeMapper_; }

public Q_SLOTS:
    void addForcePressed();
    void addDirectedForce();
    void addPointForce();
    void addNoiseForce();
    void removeForcePressed(int forceIndex);

private:
    void addForce(int32_t kind);
    // One row per force of the model, in model order.
    void rebuildRows();
    bool isReflected() const;

    QSignalMapper* removeMapper_;
    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> form_;
    std::shared_ptr<VelocityStart> velocityStart_;
    std::unique_ptr<MultiValue> airResistance_;
    Plm::Eg::PositionChangeForces* model_ = nullptr;
    // Counts the bindings: a menu that returns after a new binding belongs to no section.
    uint64_t binding_ = 0;
    ItemRows<Ui_EmitterGuide_ForceTemplate> rows_;
};

} // namespace Eg
} // namespace Ple
