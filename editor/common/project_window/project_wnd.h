#pragma once

#include "common/documents/project_windows.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QWidget>

namespace Ple {

class INotifier;
class Project;
class ThinProgressBar;

namespace Pw {
class Tree;
}

// The window of one open project: its tree of folders and resources under a thin progress bar
// that shows while the tree is built. It keeps the project's active resource (the one open for
// editing) and announces it. The tree is built when the window is first shown or first asked for
// something, not when the project opens.
class ProjectWnd : public QWidget, public IProjectWnd {
    Q_OBJECT

public:
    // parentWindow (the main window) parents this window, its rows' boxes and editors.
    ProjectWnd(QWidget* parentWindow, Project* project, INotifier* notifier);
    ~ProjectWnd() override;

    QWidget* widget() override { return this; }
    // Drops an active resource the model no longer has (no signal), then brings the tree in step.
    void refresh() override;
    void closeAllResources() override;
    // Forgets the active resource without a signal and empties the tree; the next use builds it anew.
    void detachModel() override;
    void focusTree() override;
    boost::optional<boost::filesystem::path> activeResource() const override { return active_; }
    bool isActiveResource(const boost::filesystem::path& path) const override;
    void activateResource(const boost::filesystem::path& path) override;
    void scrollToResource(const boost::filesystem::path& path) override;
    void selectResource(const boost::filesystem::path& path) override;
    void setExportCompilers(const boost::filesystem::path& path, const ExportCompilers& compilers) override;
    std::vector<QAction*> createActions() const override;

    QWidget* parentWindow() const { return parentWindow_; }
    Project* project() const { return project_; }
    INotifier* notifier() const { return notifier_; }
    Pw::Tree* tree() const { return tree_; }
    ThinProgressBar* progressBar() const { return progressBar_; }
    bool isModelAttached() const { return modelAttached_; }

Q_SIGNALS:
    // An effect or a stand-alone emitter became the active resource.
    void resourceActivated(const boost::filesystem::path& p);
    void allResourcesClosed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attachWhenNeeded();

    QWidget* parentWindow_;
    Project* project_;
    INotifier* notifier_;
    Pw::Tree* tree_;
    ThinProgressBar* progressBar_;
    boost::optional<boost::filesystem::path> active_;
    bool modelAttached_ = false;
};

} // namespace Ple
