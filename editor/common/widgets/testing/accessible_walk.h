#pragma once

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QAccessibleInterface;
class QWidget;

namespace WidgetTesting {

// The faults of the accessible tree under an interface, one line each: the object's path of
// roles and object names, and what is wrong with its name. An object is checked when a user
// reaches it (focusable) or acts on it (an action other than taking the focus); hidden parts, and
// parts heard by their kind (windows, scroll bars, tab lists; client areas and panes unless they
// take the focus themselves, with no focus proxy), are left out. A name is wrong when it is empty,
// "...", a lone symbol (no letter or digit), the object's own value (a field heard by what it
// holds), or the title of a group it lies in when another control of that group has it too
// (controls heard by their section). A combo box is heard by its label and named by its value, as
// this platform's readers hear one (installComboBoxAccessibility): its label (labelOf) is checked as
// a name is, and a name other than its value is wrong.
struct AccessibleWalk {
    QStringList faults;
    // The objects checked.
    int checked = 0;
};

AccessibleWalk walkAccessibleTree(QAccessibleInterface* root, const QString& rootName);
AccessibleWalk walkAccessibleTree(QWidget* root);

// The label a reader hears an object by through its Label relations (a combo box's): the names of
// the labels, in order; empty without one.
QString labelOf(QAccessibleInterface* iface);

// Why a name says nothing of its object, or an empty text when it says something.
QString namelessReason(const QString& name);

// What the editor tells the accessibility bus while the recorder lives (the events sent through
// QtExt::sendAccessibleEvent, seen whether a screen reader listens or not), each kept with the
// name, role and description of its object at the time it was sent. One recorder at a time; GUI
// thread only.
class BusRecorder {
public:
    struct Event {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QString description;
        QString value;
    };

    BusRecorder();
    ~BusRecorder();
    BusRecorder(const BusRecorder&) = delete;
    BusRecorder& operator=(const BusRecorder&) = delete;

    const std::vector<Event>& events() const { return events_; }
    void clear() { events_.clear(); }
    // The name of the object the last focus event told of; empty when none was told.
    QString lastFocusName() const;
    // Whether an event of the type told of an object of that name.
    bool told(QAccessible::Event type, const QString& name) const;
    // Every event, one line each: type, role, name, description.
    QString dump() const;

private:
    static void record(QAccessibleEvent* event);

    std::vector<Event> events_;
    void (*previous_)(QAccessibleEvent*) = nullptr;
};

// What a screen reader hears of the focus: the focus widget's accessible object followed down
// through the children that hold the focus (a view's current cell, a scheme's block), its name.
// Empty when no widget has the focus.
QString focusedName();
// The objects under the root (the root included) whose state says they have the focus, each as
// its role and name: one at most when the bus is told the truth.
QStringList focusedObjects(QAccessibleInterface* root);

} // namespace WidgetTesting
