#pragma once

#include "common/guide/sections/base.h"

#include <QObject>

#include <memory>

class QWidget;
class Ui_EmitterGuide_NoiseFromPosition;

namespace Plm::Eg {
class NoiseFromPosition;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;
struct VectorSpins;

// The editor of one turbulence force in its row: the noise's smoothness and animation speed,
// each with its reflection frame, and its scale value. The spin boxes report finished edits
// only, so one edit makes at most one commit.
class NoiseFromPosition : public QObject, public Base {
    Q_OBJECT

public:
    NoiseFromPosition(EmitterGuide* panel, QWidget* parent);
    ~NoiseFromPosition() override;

    // A Plm::Eg::NoiseFromPosition or null.
    void setModel(Plm::Eg::Base* model) override;
    void updateFromModel() override;

    Ui_EmitterGuide_NoiseFromPosition& form() const { return *form_; }
    MultiValue& scale() const { return *scale_; }

public Q_SLOTS:
    void smoothnessEdited();
    void discardSmoothness();
    void animationEdited();
    void discardAnimation();

private:
    void refreshControls();
    VectorSpins animationSpins() const;

    EmitterGuide* panel_;
    std::unique_ptr<Ui_EmitterGuide_NoiseFromPosition> form_;
    std::unique_ptr<MultiValue> scale_;
    Plm::Eg::NoiseFromPosition* model_ = nullptr;
    bool updating_ = false;
};

} // namespace Eg
} // namespace Ple
