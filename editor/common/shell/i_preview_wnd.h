#pragma once

#include <boost/filesystem/path.hpp>

class QWidget;

namespace Ple {

class IProject;

// The preview as the main window and the resource window reach it; the program makes it through
// ToolWindows::preview.
class IPreviewWnd {
public:
    // The preview's widget, which the "Preview" dock holds.
    virtual QWidget* widget() = 0;
    // Shows the effect at the path of the project, compiled by the project's compile cache.
    virtual void setCurrentResource(IProject* project, const boost::filesystem::path& path) = 0;
    // Drops the shown effect and resets the preview scene.
    virtual void clearCurrentResource() = 0;
    // Follows the model after a change; the last step of the main window's update pass.
    virtual void syncScene() {}
    // The compile cache rebuilt the resource at the path.
    virtual void onResourceChanged(const boost::filesystem::path& path) { (void)path; }

protected:
    ~IPreviewWnd() = default;
};

} // namespace Ple
