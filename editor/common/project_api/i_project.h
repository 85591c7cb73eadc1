#pragma once

#include <boost/filesystem/path.hpp>

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace Ple {

// The settings of a project that the main window reads and changes.
class IProjectSettings {
public:
    virtual ~IProjectSettings() = default;

    // A separately owned copy.
    virtual std::unique_ptr<IProjectSettings> clone() const = 0;
    // The preview renderer: 0 the CPU runtime, 1 the GPU renderer.
    virtual int rendererType() const = 0;
    virtual void setRendererType(int type) = 0;
};

// The description and video tutorial address stored with an effect resource. Each setter
// stores a differing text, marks the resource modified and returns true; an equal text
// changes nothing and returns false.
class IEffectTexts {
public:
    virtual ~IEffectTexts() = default;

    virtual const std::string& comments() const = 0;
    virtual const std::string& videoUrl() const = 0;
    virtual bool setComments(const std::string& text) = 0;
    virtual bool setVideoUrl(const std::string& text) = 0;
};

// What a project holds under a resource path.
struct ResourceLookup {
    enum State { NoHandler, NotLoaded, Effect, OtherResource };
    State state = NoHandler;
    // Set exactly for Effect.
    IEffectTexts* effect = nullptr;
};

// A project open in the editor, as the main window and its panels use it. The project is a
// child object of the main window; it deletes itself after it has closed and emitted closed.
class IProject : public QObject {
    Q_OBJECT

public:
    using Continuation = std::function<void()>;

    explicit IProject(QObject* parent)
        : QObject(parent)
    {
    }

    // The project file's path, as it was opened or created, or as the project followed it since
    // (pathChanged).
    virtual boost::filesystem::path path() const = 0;
    // The project window, the widget of the project's dock.
    virtual QWidget* projectWnd() = 0;
    // The project window drops its active resource and emits allResourcesClosed.
    virtual void closeAllResources() = 0;
    // The project window's tree takes the keyboard focus.
    virtual void focusTree() = 0;

    // Brings the export cache up to date and refreshes the project window.
    virtual void updateViews() = 0;
    // Saves every modified resource, then has the main window update all windows; false when a
    // file could not be written (the user has been told).
    virtual bool saveAllResources() = 0;
    // Asks to save modified work; when that ends well the project closes itself on the next
    // pass (closed is emitted) and succeeded runs, otherwise failed runs. Both may be empty.
    virtual void saveWithConfirmation(Continuation succeeded, Continuation failed) = 0;
    // Whether the user has unsaved settings; saveSettings writes them and is false when the file
    // could not be written (the user has been told).
    virtual bool hasUnsavedSettings() const = 0;
    virtual bool saveSettings() = 0;
    // Asks, resource by resource, whether to save the modified resources (saving or reverting
    // each); false when the user cancelled.
    virtual bool askToSaveResources(QWidget* dialogParent) = 0;

    virtual const IProjectSettings& settings() const = 0;
    // Applies a copy of the given settings through the project's settings change.
    virtual void applyProjectSettings(const IProjectSettings& settings) = 0;

    // The resource the project holds under exactly that path.
    virtual ResourceLookup findResource(const boost::filesystem::path& resourcePath) = 0;

Q_SIGNALS:
    void resourceActivated(const boost::filesystem::path& resourcePath);
    void resourceRebuilt(const boost::filesystem::path& resourcePath);
    void allResourcesClosed();
    void closed();
    void projectSaveStatusChanged();
    // The project follows its file to the name another editor renamed it to: path() names it now.
    void pathChanged();
};

} // namespace Ple
