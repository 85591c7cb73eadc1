#pragma once

#include <boost/uuid/uuid.hpp>

namespace Ple::Eg {

// What the guide panel and its editors use of the main window: the commit and update that follow
// every edit, and the block selection of the emitter the scheme shows. The program
// implements it over the main window.
class GuideHost {
public:
    virtual ~GuideHost() = default;

    // What follows every edit: commitCurrentResource, then updateAllWindows.
    void commitEdit()
    {
        commitCurrentResource();
        updateAllWindows();
    }
    // Stores the edit just made as one history step of the current resource.
    virtual void commitCurrentResource() = 0;
    // The refresh pass of all windows; the scheme's refresh makes the panel re-read its guide.
    virtual void updateAllWindows() = 0;

    // Whether the emitter the scheme shows holds a block of this id; false when none is shown.
    virtual bool hasEditableBlock(const boost::uuids::uuid& id) const = 0;
    // The shown emitter's selection: emptied, extended by a block it holds, then applied (one
    // selected block becomes the properties panel's object). Nothing when no emitter is shown.
    virtual void clearSelection() = 0;
    virtual void addToSelection(const boost::uuids::uuid& id) = 0;
    virtual void applySelection() = 0;
};

} // namespace Ple::Eg
