#pragma once

#include "common/properties/tree/qtreftreepropertybrowser.h"

#include <boost/filesystem/path.hpp>

#include <memory>

Q_MOC_INCLUDE("common/properties/sheet/property_browser_object.h")

class QtBoolPropertyManager;
class QtCheckBoxFactory;
class QtDoublePropertyManager;
class QtDoubleSpinBoxFactory;
class QtEnumEditorFactory;
class QtEnumPropertyManager;
class QtGroupPropertyManager;
class QtIntPropertyManager;
class QtLineEditFactory;
class QtSpinBoxFactory;
class QtStringPropertyManager;

namespace Ple {

class DirectoryPathEditFactory;
class FileEditFactory;
class ImagePathEditFactory;
class MainWnd;
class PropertyBrowserObject;
class VideoPathEditFactory;

// The browser of the properties panel. It owns one manager per value kind with its editor
// factory, shows at most one object at a time and announces it, and carries the dynamic property
// "editing" (for the style sheet's outline) exactly while it shows one. Rows that objects build
// take their properties from its managers. The rows of texture files, images, videos and image
// sequences are edited with file pickers: textures inside the textures folder of the shown
// object's project, the others relative to the folder of the effect opened last.
class PropertyBrowser : public QtRefTreePropertyBrowser {
    Q_OBJECT

public:
    PropertyBrowser(MainWnd* mainWnd, QWidget* parent);
    // Destroys the factories, then the managers, each last made first. The shown object is
    // neither detached nor told.
    ~PropertyBrowser() override;

    // Detaches the shown object, empties the tree and shows the new object (nothing for null),
    // handing its project to the texture picker first; always announces the result through
    // objectIsBeingEdited.
    void setObject(PropertyBrowserObject* object);
    // Re-reads the shown object's rows when its revision changed, or drops it when it is no
    // longer valid.
    void refresh();
    // The shown object; null when the panel is empty.
    PropertyBrowserObject* object() const { return object_; }
    MainWnd* mainWnd() const { return mainWnd_; }

    // The managers: the browser keeps them; the file manager's rows hold texture paths.
    QtIntPropertyManager* intManager() const { return intManager_.get(); }
    QtDoublePropertyManager* doubleManager() const { return doubleManager_.get(); }
    QtStringPropertyManager* stringManager() const { return stringManager_.get(); }
    QtEnumPropertyManager* enumManager() const { return enumManager_.get(); }
    QtGroupPropertyManager* groupManager() const { return groupManager_.get(); }
    QtBoolPropertyManager* boolManager() const { return boolManager_.get(); }
    QtStringPropertyManager* fileManager() const { return fileManager_.get(); }
    // Rows of the preview's pictures, videos and image sequences.
    QtStringPropertyManager* imagePathManager() const { return imagePathManager_.get(); }
    QtStringPropertyManager* videoPathManager() const { return videoPathManager_.get(); }
    QtStringPropertyManager* directoryPathManager() const { return directoryPathManager_.get(); }

    FileEditFactory* fileEditFactory() const { return fileEditFactory_.get(); }
    ImagePathEditFactory* imagePathEditFactory() const { return imagePathEditFactory_.get(); }
    VideoPathEditFactory* videoPathEditFactory() const { return videoPathEditFactory_.get(); }
    DirectoryPathEditFactory* directoryPathEditFactory() const { return directoryPathEditFactory_.get(); }

public Q_SLOTS:
    // The folder of the effect being edited: image, video and image-sequence editors made from
    // now on work relative to it.
    void onCurrentResourceParentPathChanged(boost::filesystem::path resourceParentPath);

Q_SIGNALS:
    void objectIsBeingEdited(PropertyBrowserObject* object);

private:
    // The shown object died: the panel empties without a call into it.
    void onObjectDestroyed(QObject* object);
    // Deletes the properties of every manager: nothing shows them any more.
    void dropProperties();

    MainWnd* mainWnd_;
    std::unique_ptr<QtIntPropertyManager> intManager_;
    std::unique_ptr<QtDoublePropertyManager> doubleManager_;
    std::unique_ptr<QtStringPropertyManager> stringManager_;
    std::unique_ptr<QtEnumPropertyManager> enumManager_;
    std::unique_ptr<QtGroupPropertyManager> groupManager_;
    std::unique_ptr<QtBoolPropertyManager> boolManager_;
    std::unique_ptr<QtStringPropertyManager> fileManager_;
    std::unique_ptr<QtStringPropertyManager> imagePathManager_;
    std::unique_ptr<QtStringPropertyManager> videoPathManager_;
    std::unique_ptr<QtStringPropertyManager> directoryPathManager_;
    // Declared after the managers: destroyed before them, the path factories first.
    std::unique_ptr<QtSpinBoxFactory> spinBoxFactory_;
    std::unique_ptr<QtDoubleSpinBoxFactory> doubleSpinBoxFactory_;
    std::unique_ptr<QtLineEditFactory> lineEditFactory_;
    std::unique_ptr<QtEnumEditorFactory> enumEditorFactory_;
    std::unique_ptr<QtCheckBoxFactory> checkBoxFactory_;
    std::unique_ptr<FileEditFactory> fileEditFactory_;
    std::unique_ptr<ImagePathEditFactory> imagePathEditFactory_;
    std::unique_ptr<VideoPathEditFactory> videoPathEditFactory_;
    std::unique_ptr<DirectoryPathEditFactory> directoryPathEditFactory_;
    PropertyBrowserObject* object_ = nullptr;
};

} // namespace Ple
