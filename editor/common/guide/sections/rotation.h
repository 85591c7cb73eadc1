#pragma once

#include <QObject>

#include <boost/core/noncopyable.hpp>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide;
class Ui_EmitterGuide_Rotation;

namespace Plm::Eg {
class Rotation;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class RotationControlled;
class RotationVelocityFaced;
class RotationVelocityFree;

// The "Rotation" section, with a form of its own in the panel's "rotationContent": the radios
// "Faced" and "Free" (the controlled kind in its two modes), "By velocity faced" and "By velocity
// free", and one controller per kind, of which only the current one is shown and refreshed.
class Rotation : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    Rotation(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm);
    ~Rotation() override;

    // Binds the section (null for none) and hands each kind controller the kind object when it
    // is of its class, then refreshes.
    void setModel(Plm::Eg::Rotation* model);
    // Refreshes the current kind's controller, bound anew when the kind changed since.
    void updateFromModel();

    Ui_EmitterGuide_Rotation& form() const { return *form_; }
    RotationControlled& controlled() const { return *controlled_; }
    RotationVelocityFaced& velocityFaced() const { return *velocityFaced_; }
    RotationVelocityFree& velocityFree() const { return *velocityFree_; }

public Q_SLOTS:
    void facedClicked();
    void freeClicked();
    void velocityFacedClicked();
    void velocityFreeClicked();
    void collapsed(bool state);

private:
    void bindKinds();
    void refreshControls();
    // The controlled kind in the mode (faced or free): one commit when kind or mode changed.
    void setControlledMode(int32_t mode);
    void setType(int32_t type);

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> panelForm_;
    std::shared_ptr<Ui_EmitterGuide_Rotation> form_;
    std::unique_ptr<RotationControlled> controlled_;
    std::unique_ptr<RotationVelocityFaced> velocityFaced_;
    std::unique_ptr<RotationVelocityFree> velocityFree_;
    bool kindCached_ = false;
    int32_t cachedKind_ = 0;
    Plm::Eg::Rotation* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
