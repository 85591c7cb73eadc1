/*
 * Turns the property browser's notice about the object being edited into a signal that carries
 * just a block id. create() makes the connection, and each notice is passed on at once, with
 * nothing stored.
 */
#include "common/properties/block_props_editing_listener.h"

#include "common/properties/property_browser.h"
#include "common/properties/sheet/property_browser_object.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"

namespace Ple {

BlockPropsEditingListener::BlockPropsEditingListener(QObject* parent)
    : QObject(parent)
{
}

BlockPropsEditingListener* BlockPropsEditingListener::create(MainWnd& wnd)
{
    auto* listener = new BlockPropsEditingListener(&wnd);
    if (IPropsWnd* props = wnd.propsWnd()) {
        // This connection is matched by text at run time, so a change to the signal's or slot's
        // parameter type must be repeated here; the compiler will not notice.
        connect(props->propertyBrowser(), SIGNAL(objectIsBeingEdited(PropertyBrowserObject*)), listener,
                SLOT(onObjectIsBeingEdited(PropertyBrowserObject*)));
    }
    return listener;
}

void BlockPropsEditingListener::onObjectIsBeingEdited(PropertyBrowserObject* object)
{
    Q_EMIT blockIsBeingEdited(object ? object->editedBlockId() : boost::none);
}

} // namespace Ple

#include "moc_block_props_editing_listener.cpp"
