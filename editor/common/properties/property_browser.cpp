#include "common/properties/property_browser.h"

#include "common/properties/sheet/property_browser_object.h"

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
#include "utils/qt_ext/repolish.h"

#include <QVariant>

namespace Ple {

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
    , spinBoxFactory_(std::make_unique<QtSpinBoxFactory>())
    , doubleSpinBoxFactory_(std::make_unique<QtDoubleSpinBoxFactory>())
    , lineEditFactory_(std::make_unique<QtLineEditFactory>())
    , enumEditorFactory_(std::make_unique<QtEnumEditorFactory>())
    , checkBoxFactory_(std::make_unique<QtCheckBoxFactory>())
{
    // Group rows get no editor; file rows get theirs from the texture picker.
    setFactoryForManager(intManager_.get(), spinBoxFactory_.get());
    setFactoryForManager(doubleManager_.get(), doubleSpinBoxFactory_.get());
    setFactoryForManager(stringManager_.get(), lineEditFactory_.get());
    setFactoryForManager(enumManager_.get(), enumEditorFactory_.get());
    setFactoryForManager(boolManager_.get(), checkBoxFactory_.get());

    setPropertiesWithoutValueMarked(false);
    setHeaderVisible(false);
    // Set before the first change, so that showing nothing re-polishes nothing.
    setProperty("editing", false);
}

PropertyBrowser::~PropertyBrowser() = default;

void PropertyBrowser::setObject(PropertyBrowserObject* object)
{
    if (object_) {
        disconnect(object_, &QObject::destroyed, this, &PropertyBrowser::onObjectDestroyed);
        object_->deinitProperties();
    }
    clear();
    dropProperties();
    object_ = object;
    if (object_) {
        object_->initProperties(this);
        connect(object_, &QObject::destroyed, this, &PropertyBrowser::onObjectDestroyed);
    }
    emit objectIsBeingEdited(object_);
    QtExt::setPropertyIfChanged(this, "editing", object_ != nullptr);
}

void PropertyBrowser::refresh()
{
    if (!object_) {
        return;
    }
    if (object_->isValid()) {
        object_->refreshIfChanged();
    } else {
        setObject(nullptr);
    }
}

void PropertyBrowser::onObjectDestroyed(QObject* object)
{
    if (object && object == object_) {
        object_ = nullptr;
        setObject(nullptr);
    }
}

void PropertyBrowser::dropProperties()
{
    for (QtAbstractPropertyManager* manager : std::initializer_list<QtAbstractPropertyManager*>{
             intManager_.get(), doubleManager_.get(), stringManager_.get(), enumManager_.get(), groupManager_.get(),
             boolManager_.get(), fileManager_.get()}) {
        manager->clear();
    }
}

} // namespace Ple
