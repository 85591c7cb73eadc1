#pragma once

#include <QString>
#include <QStringList>

class QAccessibleInterface;
class QWidget;

namespace WidgetTesting {

// The faults of the accessible tree under an interface, one line each: the object's path of
// roles and object names, and what is wrong with its name. An object is checked when a user
// reaches it (focusable) or acts on it (an action other than taking the focus); hidden parts, and
// parts heard by their kind (windows, scroll bars, tab lists; client areas and panes unless they
// take the focus themselves, with no focus proxy), are left out. A name is wrong when it is empty, "...", a lone symbol (no letter or digit), the
// object's own value with no label linked to it (a combo box or field heard by what it holds:
// Linux names a combo box by its value, its label comes as a relation), or the title of a group it
// lies in when another control of that group has it too (controls heard by their section).
struct AccessibleWalk {
    QStringList faults;
    // The objects checked.
    int checked = 0;
};

AccessibleWalk walkAccessibleTree(QAccessibleInterface* root, const QString& rootName);
AccessibleWalk walkAccessibleTree(QWidget* root);

// Why a name says nothing of its object, or an empty text when it says something.
QString namelessReason(const QString& name);

} // namespace WidgetTesting
