/*
 * Checks how widgets present themselves to screen readers. One part walks the accessible tree
 * depth first, counts the controls it examines and lists those whose names don't tell a listener
 * what they are. Another, BusRecorder, installs itself as the watcher of accessible events and
 * keeps a copy of what each said, to be searched or dumped later. The remaining functions report
 * which objects hold the focus. The recursive walks share one depth limit and skip invisible
 * branches.
 */
#include "common/widgets/testing/accessible_walk.h"

#include "qt_ext/accessible_events.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QWidget>

namespace WidgetTesting {

namespace {

// Deeper than any window of the editor: a guard against a tree that loops.
constexpr int MaxDepth = 64;

QString roleName(QAccessible::Role role)
{
    // Hexadecimal, without a prefix: role 43 reads as "2b".
    return QString::number(static_cast<int>(role), 16);
}

// Whether a user acts on the object: an action beyond taking the focus.
bool isActedOn(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions) {
        return false;
    }
    for (const QString& action : actions->actionNames()) {
        if (action != QAccessibleActionInterface::setFocusAction()) {
            return true;
        }
    }
    return false;
}

// Whether the object takes the focus itself: a widget with a focus proxy (a tab widget, a spin
// box's field) hands it on.
bool takesFocus(QAccessibleInterface* iface, const QAccessible::State& state)
{
    // An object without a widget behind it has no proxy, so its state alone decides.
    const auto* widget = qobject_cast<const QWidget*>(iface->object());
    return state.focusable && !(widget && widget->focusProxy());
}

// Parts that screen readers present by their kind, never by a name. A client area or pane that
// takes the focus is a control of its own (a canvas, a view, a focus stop): it is named.
bool isNamedByKind(QAccessible::Role role, bool takingFocus)
{
    if ((role == QAccessible::Client || role == QAccessible::Pane) && takingFocus) {
        return false;
    }
    return role == QAccessible::ScrollBar || role == QAccessible::Window || role == QAccessible::Dialog
        || role == QAccessible::Client || role == QAccessible::Pane || role == QAccessible::ToolTip
        || role == QAccessible::PopupMenu || role == QAccessible::MenuBar || role == QAccessible::ToolBar
        || role == QAccessible::Grouping || role == QAccessible::PageTabList || role == QAccessible::Separator
        || role == QAccessible::Row || role == QAccessible::ColumnHeader || role == QAccessible::RowHeader;
}

// Roles whose value is what the user typed or chose: a name equal to it names nothing. A combo box
// is named by its value on this platform, and heard by its label.
bool holdsValue(QAccessible::Role role)
{
    return role == QAccessible::EditableText || role == QAccessible::SpinBox;
}

// A group on the way down: its title, and the controls under it heard by that title.
struct Section {
    // Holds up to two spellings, the accessible name and the title of the group box, since a
    // control may repeat either.
    QStringList titles;
    QStringList namedLikeIt;
};

// Checks one object, then its children. sections is the stack of groups open around the object;
// path grows by one step per level and lets a fault be located.
void walk(QAccessibleInterface* iface, const QString& path, QList<Section>& sections, AccessibleWalk& result,
          int depth)
{
    // An invisible object ends its whole branch, whereas a disabled one is merely not checked
    // itself and its children are still walked.
    if (!iface || !iface->isValid() || iface->state().invisible || depth > MaxDepth) {
        return;
    }
    const QObject* object = iface->object();
    const QAccessible::Role role = iface->role();
    QString here = path + " > " + roleName(role);
    if (object && !object->objectName().isEmpty()) {
        here += ":" + object->objectName();
    }
    const QAccessible::State state = iface->state();
    const bool combo = role == QAccessible::ComboBox;
    // A combo box is judged by its label here, because its own name is expected to be its value.
    const QString name = combo ? labelOf(iface) : iface->text(QAccessible::Name).trimmed();
    if (!state.disabled && !isNamedByKind(role, takesFocus(iface, state)) && (state.focusable || isActedOn(iface))) {
        ++result.checked;
        const QString className = object ? QString::fromLatin1(object->metaObject()->className()) : QString();
        // The three texts go in by one call, so a "%1" inside a name is not taken for a
        // placeholder.
        const QString described = QStringLiteral("%1 (%2) \"%3\"").arg(here, className, name);
        QString reason = combo && name.isEmpty() ? QStringLiteral("no label") : namelessReason(name);
        if (reason.isEmpty() && holdsValue(role) && name == iface->text(QAccessible::Value).trimmed()) {
            reason = QStringLiteral("named by its value");
        }
        // The counterpart of the label check: a labelled combo box must also carry its value as
        // its name.
        if (reason.isEmpty() && combo && iface->text(QAccessible::Name) != iface->text(QAccessible::Value)) {
            reason = QStringLiteral("not named by its value");
        }
        if (!reason.isEmpty()) {
            result.faults.append(described + ": " + reason);
        } else {
            // Every open group is compared, not just the innermost, so a control can repeat the
            // title of an outer one. Controls already at fault are left out, which keeps them to
            // one reason here.
            for (Section& section : sections) {
                if (section.titles.contains(name)) {
                    section.namedLikeIt.append(described);
                }
            }
        }
    }
    // A QGroupBox opens a section whatever role it reports. This comes after the check above, so a
    // group that is itself a control is not counted as repeating its own title.
    const auto* box = qobject_cast<const QGroupBox*>(object);
    const bool isSection = role == QAccessible::Grouping || box;
    if (isSection) {
        Section section;
        if (!name.isEmpty()) {
            section.titles.append(name);
        }
        if (box && !box->title().isEmpty()) {
            // The mnemonic mark goes: "&Size" is compared as "Size".
            section.titles.append(QString(box->title()).remove(QLatin1Char('&')).trimmed());
        }
        // Pushed before the children and taken off after them, so the last entry is this group
        // again when the loop ends.
        sections.append(section);
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        walk(iface->child(i), here, sections, result, depth + 1);
    }
    if (isSection) {
        // Two controls heard by the title of their group: neither says which it is.
        const Section section = sections.takeLast();
        // One control that bears the title is accepted; with two, both are reported.
        if (section.namedLikeIt.size() > 1) {
            for (const QString& described : section.namedLikeIt) {
                result.faults.append(described + ": named by its section, as another control of it");
            }
        }
    }
}

} // namespace

QString labelOf(QAccessibleInterface* iface)
{
    QStringList labels;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label)) {
        if (label && label->isValid() && !label->text(QAccessible::Name).trimmed().isEmpty()) {
            labels << label->text(QAccessible::Name).trimmed();
        }
    }
    // Several labels are heard as one: "Width" and "mm" give "Width mm".
    return labels.join(QLatin1Char(' '));
}

// Returns an empty string for a usable name. The dots are tested before the loop, which would
// otherwise report them as a symbol; "+" is a symbol, while "+1" passes for its digit.
QString namelessReason(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("no name");
    }
    if (trimmed == QStringLiteral("...") || trimmed == QString(QChar(0x2026))) {
        return QStringLiteral("named \"...\"");
    }
    for (const QChar c : trimmed) {
        if (c.isLetterOrNumber()) {
            return {};
        }
    }
    return QStringLiteral("named by a symbol");
}

AccessibleWalk walkAccessibleTree(QAccessibleInterface* root, const QString& rootName)
{
    AccessibleWalk result;
    QList<Section> sections;
    walk(root, rootName, sections, result, 0);
    return result;
}

namespace {

// The watcher is a plain static function without an object of its own, so it finds its recorder
// through this one pointer.
BusRecorder*& currentRecorder()
{
    static BusRecorder* current = nullptr;
    return current;
}

// Goes on below a focused object, so that several objects claiming the focus at once all show up.
void collectFocused(QAccessibleInterface* iface, QStringList& found, int depth)
{
    if (!iface || !iface->isValid() || depth > MaxDepth || iface->state().invisible) {
        return;
    }
    if (iface->state().focused) {
        found.append(roleName(iface->role()) + QStringLiteral(" \"") + iface->text(QAccessible::Name) + QLatin1Char('"'));
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        collectFocused(iface->child(i), found, depth + 1);
    }
}

} // namespace

BusRecorder::BusRecorder()
{
    // Set before the watcher is installed, so that the first event already finds its recorder; the
    // destructor undoes the two in the opposite order.
    currentRecorder() = this;
    previous_ = QtExt::setAccessibleEventWatcher(&BusRecorder::record);
}

BusRecorder::~BusRecorder()
{
    QtExt::setAccessibleEventWatcher(previous_);
    currentRecorder() = nullptr;
}

void BusRecorder::record(QAccessibleEvent* event)
{
    BusRecorder* recorder = currentRecorder();
    if (!recorder) {
        return;
    }
    Event kept;
    kept.type = event->type();
    kept.object = event->object();
    // An object being destroyed is no longer asked anything.
    QAccessibleInterface* iface =
        event->type() == QAccessible::ObjectDestroyed ? nullptr : event->accessibleInterface();
    // The texts are taken now, as they were when the event came: the object may change or be gone
    // by the time they are compared. Without a valid interface they stay empty.
    if (iface && iface->isValid()) {
        kept.role = iface->role();
        kept.name = iface->text(QAccessible::Name);
        kept.description = iface->text(QAccessible::Description);
        kept.value = iface->text(QAccessible::Value);
    }
    recorder->events_.push_back(std::move(kept));
}

// Searches from the newest event back. The name is the one recorded with the event, and it is
// empty both when no focus event came and when the focused object had no name.
QString BusRecorder::lastFocusName() const
{
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (it->type == QAccessible::Focus) {
            return it->name;
        }
    }
    return {};
}

// Looks through the whole recording for an exact match of the name, whatever came before or after.
bool BusRecorder::told(QAccessible::Event type, const QString& name) const
{
    for (const Event& e : events_) {
        if (e.type == type && e.name == name) {
            return true;
        }
    }
    return false;
}

QString BusRecorder::dump() const
{
    QStringList lines;
    for (const Event& e : events_) {
        // One line per event: type and role in hexadecimal, then name and description; the value
        // is not printed.
        lines.append(QStringLiteral("%1 %2 \"%3\" \"%4\"")
                         .arg(QString::number(static_cast<int>(e.type), 16), roleName(e.role), e.name, e.description));
    }
    return lines.join(QLatin1Char('\n'));
}

// Starts at the widget with the keyboard focus and follows focusChild down, since a view may keep
// the focus while one of its items is the current one. Empty when no widget has the focus.
QString focusedName()
{
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* iface = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    for (int depth = 0; iface && depth < MaxDepth; ++depth) {
        QAccessibleInterface* child = iface->focusChild();
        // An object may name itself as its focus child; that ends the descent as a null child
        // does.
        if (!child || child == iface) {
            break;
        }
        iface = child;
    }
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList focusedObjects(QAccessibleInterface* root)
{
    QStringList found;
    collectFocused(root, found, 0);
    return found;
}

AccessibleWalk walkAccessibleTree(QWidget* root)
{
    // A null root yields a null interface, which the walk turns into a result without faults.
    return walkAccessibleTree(QAccessible::queryAccessibleInterface(root),
                              root ? QString::fromLatin1(root->metaObject()->className()) : QString());
}

} // namespace WidgetTesting
