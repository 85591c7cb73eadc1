#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>

#include <QObject>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide;

namespace Plm::Eg {
class TexMapping;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class TexMappingGrid;

// The "Texture Grid" section: its group's check box switches between the whole texture and a
// grid of frames, whose settings the group then shows. A reflected emitter's group has no check
// box.
class TexMapping : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    TexMapping(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm);
    ~TexMapping() override;

    // Binds the section (null unbinds); the grid's settings are bound anew.
    void setModel(Plm::Eg::TexMapping* model);
    // Re-reads the section; never calls a setter of the model.
    void updateFromModel();

    // The settings of the grid kind; null for the whole texture.
    TexMappingGrid* grid() const { return grid_.get(); }

private Q_SLOTS:
    void enableToggled(bool state);
    // Stored in the section; no commit, no update pass.
    void collapsed(bool state);
    void updateImplFromModel(bool forceReset);

private:
    void refreshGroup();

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> panelForm_;
    // The kind the controller was built for.
    boost::optional<uint8_t> cachedKind_;
    std::unique_ptr<TexMappingGrid> grid_;
    Plm::Eg::TexMapping* model_ = nullptr;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
