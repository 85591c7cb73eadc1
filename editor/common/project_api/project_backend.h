#pragma once

#include <boost/filesystem/path.hpp>

#include <memory>

class QDialog;
class QMenu;
class QObject;
class QWidget;

namespace Ple {

class INotifier;
class IProject;
class IProjectSettings;

// The dialog in which the user describes a new project; its result is 1 when the user created
// one, and then it tells the file to create and the chosen settings.
class ICreateProjectDialog {
public:
    virtual ~ICreateProjectDialog() = default;

    virtual QDialog* dialog() = 0;
    virtual boost::filesystem::path projectFilePath() const = 0;
    virtual std::unique_ptr<IProjectSettings> projectSettings() const = 0;
};

// Opens and creates the editor's projects. A failure shows its own modal error box and
// yields null.
class ProjectBackend {
public:
    struct Context {
        QObject* parent = nullptr;
        QWidget* mainWnd = nullptr;
        INotifier* notifier = nullptr;
        // The project's menu, which the project fills with its own actions.
        QMenu* projectMenu = nullptr;
    };

    virtual ~ProjectBackend() = default;

    virtual IProject* open(const Context& context, const boost::filesystem::path& path) = 0;
    virtual IProject* create(const Context& context, const boost::filesystem::path& path,
                             std::unique_ptr<IProjectSettings> settings) = 0;
    // A new create-project dialog parented to parent; the caller shows and deletes it.
    virtual ICreateProjectDialog* newCreateProjectDialog(QWidget* parent) = 0;
};

} // namespace Ple
