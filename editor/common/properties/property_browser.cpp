/*
 * Pairs each property manager with the factory that makes editors for its rows, and exchanges the
 * one object whose rows are shown. The exchange runs through setObject: the old object lets go,
 * the tree and the managers are emptied, the new object builds its rows, and the result is
 * announced. A refresh that finds the object invalid and the death of the object both take the
 * same path with null, so an emptied panel ends in the same state either way. The folder for the
 * path pickers arrives on its own and does not touch the rows.
 */
#include "common/properties/property_browser.h"

#include "common/properties/paths/directory_path_edit.h"
#include "common/properties/paths/file_edit.h"
#include "common/properties/paths/image_path_edit.h"
#include "common/properties/paths/video_path_edit.h"
#include "common/properties/sheet/property_browser_object.h"
#include "common/shell/main_wnd.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtcheckboxfactory.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtdoublespinboxfactory.h"
#include "property_browser/qtenumeditorfactory.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtlineeditfactory.h"
#include "property_browser/qtspinboxfactory.h"
#include "property_browser/qtstringpropertymanager.h"
#include "utils/qt_ext/name_field.h"
#include "utils/qt_ext/repolish.h"

#include <QLineEdit>
#include <QVariant>

namespace Ple {

namespace {

// The text rows name things (blocks, a formula's inputs): their editors are name fields.
class NameEditFactory final : public QtLineEditFactory {
protected:
    // Lets the base factory build the editor and only adds to it. qobject_cast gives null for a
    // null editor or another widget type, and such an editor is returned as it came.
    QWidget* createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent) override
    {
        QWidget* editor = QtLineEditFactory::createEditor(manager, property, parent);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            QtExt::NameField::attach(line);
        }
        return editor;
    }
};

} // namespace

PropertyBrowser::PropertyBrowser(MainWnd* mainWnd, QWidget* parent)
    : QtRefTreePropertyBrowser(parent)
    , mainWnd_(mainWnd)
    , intManager_(std::make_unique<QtIntPropertyManager>())
    , doubleManager_(std::make_unique<QtDoublePropertyManager>())
    , stringManager_(std::make_unique<QtStringPropertyManager>())
    , enumManager_(std::make_unique<QtEnumPropertyManager>())
    , groupManager_(std::make_unique<QtGroupPropertyManager>())
    , boolManager_(std::make_unique<QtBoolPropertyManager>())
    , fileManager_(std::make_unique<QtStringPropertyManager>())
    , imagePathManager_(std::make_unique<QtStringPropertyManager>())
    , videoPathManager_(std::make_unique<QtStringPropertyManager>())
    , directoryPathManager_(std::make_unique<QtStringPropertyManager>())
    , spinBoxFactory_(std::make_unique<QtSpinBoxFactory>())
    , doubleSpinBoxFactory_(std::make_unique<QtDoubleSpinBoxFactory>())
    , lineEditFactory_(std::make_unique<NameEditFactory>())
    , enumEditorFactory_(std::make_unique<QtEnumEditorFactory>())
    , checkBoxFactory_(std::make_unique<QtCheckBoxFactory>())
    , fileEditFactory_(std::make_unique<FileEditFactory>(mainWnd_))
    , imagePathEditFactory_(std::make_unique<ImagePathEditFactory>(mainWnd_))
    , videoPathEditFactory_(std::make_unique<VideoPathEditFactory>(mainWnd_))
    , directoryPathEditFactory_(std::make_unique<DirectoryPathEditFactory>(mainWnd_))
{
    // Group rows get no editor.
    setFactoryForManager(intManager_.get(), spinBoxFactory_.get());
    setFactoryForManager(doubleManager_.get(), doubleSpinBoxFactory_.get());
    setFactoryForManager(stringManager_.get(), lineEditFactory_.get());
    setFactoryForManager(enumManager_.get(), enumEditorFactory_.get());
    setFactoryForManager(boolManager_.get(), checkBoxFactory_.get());
    // An editor is chosen by manager, not by property. The four path managers have the same type
    // as stringManager_ and are separate so that each can have its own picker.
    setFactoryForManager(fileManager_.get(), fileEditFactory_.get());
    setFactoryForManager(imagePathManager_.get(), imagePathEditFactory_.get());
    setFactoryForManager(videoPathManager_.get(), videoPathEditFactory_.get());
    setFactoryForManager(directoryPathManager_.get(), directoryPathEditFactory_.get());

    setPropertiesWithoutValueMarked(false);
    setHeaderVisible(false);
    // Set before the first change, so that showing nothing re-polishes nothing.
    setProperty("editing", false);
}

PropertyBrowser::~PropertyBrowser() = default;

void PropertyBrowser::setObject(PropertyBrowserObject* object)
{
    // The old object goes first, while its properties still exist: once it has disconnected,
    // nothing done to the tree and the managers below reaches its slots.
    if (object_) {
        // An object that is set again would otherwise collect one more connection each time.
        disconnect(object_, &QObject::destroyed, this, &PropertyBrowser::onObjectDestroyed);
        object_->deinitProperties();
    }
    // The tree lets go of its rows before the managers delete the properties behind them.
    clear();
    dropProperties();
    object_ = object;
    fileEditFactory_->setProject(object_ ? object_->project() : nullptr);
    if (object_) {
        object_->initProperties(this);
        connect(object_, &QObject::destroyed, this, &PropertyBrowser::onObjectDestroyed);
    }
    // Also emitted when the same object is set again, which rebuilds its rows. Directly connected
    // slots run before "editing" is brought up to date.
    Q_EMIT objectIsBeingEdited(object_);
    // Going from one object to another leaves the value at true; it flips only between an empty
    // and a filled panel.
    QtExt::setPropertyIfChanged(this, "editing", object_ != nullptr);
}

void PropertyBrowser::refresh()
{
    if (!object_) {
        return;
    }
    // An invalid object must still be alive here, because setObject calls its deinitProperties
    // before letting it go.
    if (object_->isValid()) {
        object_->refreshIfChanged();
    } else {
        setObject(nullptr);
    }
}

void PropertyBrowser::onCurrentResourceParentPathChanged(boost::filesystem::path resourceParentPath)
{
    // The texture factory is left out, as it works from the project that setObject hands it.
    imagePathEditFactory_->setResourceParentPath(resourceParentPath);
    videoPathEditFactory_->setResourceParentPath(resourceParentPath);
    directoryPathEditFactory_->setResourceParentPath(resourceParentPath);
}

void PropertyBrowser::onObjectDestroyed(QObject* object)
{
    // QObject emits destroyed from its own destructor, when the derived part of the object is
    // already gone. Clearing object_ first makes setObject skip the disconnect and
    // deinitProperties, which would run on that dead part.
    if (object && object == object_) {
        object_ = nullptr;
        setObject(nullptr);
    }
}

void PropertyBrowser::dropProperties()
{
    // A manager added to the class must be listed here too, or its properties would outlive the
    // object that made them and pile up with every exchange.
    for (QtAbstractPropertyManager* manager : std::initializer_list<QtAbstractPropertyManager*>{
             intManager_.get(), doubleManager_.get(), stringManager_.get(), enumManager_.get(), groupManager_.get(),
             boolManager_.get(), fileManager_.get(), imagePathManager_.get(), videoPathManager_.get(),
             directoryPathManager_.get()}) {
        manager->clear();
    }
}

} // namespace Ple

#include "moc_property_browser.cpp"
