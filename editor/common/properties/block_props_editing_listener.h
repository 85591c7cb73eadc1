#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>

Q_MOC_INCLUDE("common/properties/sheet/property_browser_object.h")

namespace Ple {

// The block ids of the signal's text, "boost::optional<bid::uuid>".
namespace bid = boost::uuids;

class MainWnd;
class PropertyBrowserObject;

// Tells which block the properties panel shows: the main window connects the browser's
// "objectIsBeingEdited(PropertyBrowserObject*)" to it, and its blockIsBeingEdited to the
// emitter guide.
class BlockPropsEditingListener : public QObject {
    Q_OBJECT

public:
    explicit BlockPropsEditingListener(QObject* parent);
    // A listener owned by the main window and connected to its properties panel, when it has one.
    static BlockPropsEditingListener* create(MainWnd& wnd);

Q_SIGNALS:
    // The id of the shown block; none when the panel shows no block or nothing.
    void blockIsBeingEdited(boost::optional<bid::uuid> id);

public Q_SLOTS:
    void onObjectIsBeingEdited(PropertyBrowserObject* object);
};

} // namespace Ple
