#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

class QObject;
class QWidget;

namespace Plm {
class ProjectFolder;
}

namespace Ple {

class IProject;

// The resource window ("Emitters") as the main window, the emitter scheme and the preview reach
// it; the program makes it through ToolWindows::resource. It edits one resource of one project at
// a time and is where every edit is committed. Its widget emits, for windows that connect by
// signature text, "emittersVisibilityChanged()", "emittersWireframeVisibilityChanged()",
// "mouseGotInEmitter(bid::uuid)" and "mouseGotOutEmitter(bid::uuid)".
class IResourceWnd {
public:
    // The window's widget, which the "Emitters" dock holds.
    virtual QWidget* widget() = 0;

    // Opens the resource at the path of the project, dropping what was open; a path whose
    // resource is not loaded leaves the window holding the path with nothing shown.
    virtual void editResource(IProject* project, const boost::filesystem::path& path) = 0;
    // Gives the project's hold on the open path back, then shows nothing.
    virtual void closeResource() = 0;
    // Stores the edit of the open resource as one undo step (reflections in line, view state
    // kept with it); nothing while nothing resolves.
    virtual void commitCurrentResource() = 0;
    // Follows the model after any change; closes when the open resource file is gone.
    virtual void refresh() = 0;
    // The compile cache rebuilt the resource at the path: an open effect shows its new
    // validation results.
    virtual void isEditing(const boost::filesystem::path& path) = 0;
    virtual void updateActions() = 0;

    // The project and path held; none when closed (also while the resource is not loaded).
    virtual IProject* currentProject() const = 0;
    virtual boost::optional<boost::filesystem::path> currentPath() const = 0;
    // The folder of the open resource's file (the project's resources folder when it has no
    // folder of its own, or nothing is open); null without a project or a resolvable resource.
    virtual Plm::ProjectFolder* currentFolder() const = 0;

    // The view state record of the open resource, written and read back.
    virtual void saveViewData(std::vector<uint8_t>& out) = 0;
    virtual void loadViewData(const uint8_t* data, size_t size) = 0;

    // Disconnects every signal of the open resource's emitter scenes from the receiver.
    virtual void disconnectEmitters(QObject* receiver) = 0;

protected:
    ~IResourceWnd() = default;
};

} // namespace Ple
