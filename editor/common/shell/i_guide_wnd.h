#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

class QWidget;

namespace Plm {
class EmitterGuide;
}

namespace Ple {

// The emitter guide panel as the main window and the emitter scheme reach it; the program makes
// it through ToolWindows::guide.
class IGuideWnd {
public:
    // The panel's widget, which the "Emitter Guide" dock holds.
    virtual QWidget* widget() = 0;
    // Shows the guide of the emitter the scheme shows, or "N/A" for null; the panel never keeps
    // the guide alive, so the scheme hands null (or the new guide) before the guide goes.
    virtual void setGuide(Plm::EmitterGuide* guide) = 0;
    // Re-reads the shown guide into every section.
    virtual void refreshFromModel() = 0;
    // The block whose editor the properties panel shows (none for another object or nothing);
    // the next refresh marks its edit button.
    virtual void onBlockIsBeingEdited(boost::optional<boost::uuids::uuid> id) = 0;

protected:
    ~IGuideWnd() = default;
};

} // namespace Ple
