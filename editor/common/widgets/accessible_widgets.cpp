#include "common/widgets/accessible_widgets.h"

#include "common/widgets/collapsible_group_box.h"

#include "qt_ext/accessible_events.h"
#include "qt_ext/mnemonic.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QWindow>

#include <map>

namespace Ple {

namespace {

// The property that marks a combo box whose list follows its current item.
constexpr const char* ListFollowsCurrent = "Ple.listFollowsCurrent";

// Selects the combo box's current item in its list, and only it: a reader finds the value among
// the list's items while the list is closed, as while it is open.
void selectCurrentItem(QComboBox* combo)
{
    QItemSelectionModel* selection = combo->view() ? combo->view()->selectionModel() : nullptr;
    if (!selection) {
        return;
    }
    const QModelIndex current = combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
    if (current.isValid()) {
        selection->select(current, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
}

// The label of a combo box that its own accessible name gives (a version box among others of its
// kind, the editor of a table's cell): what the Label relation names, where no label widget does.
class NameAsLabel : public QAccessibleInterface {
public:
    explicit NameAsLabel(QComboBox* combo)
        : combo_(combo)
    {
    }

    bool isValid() const override { return combo_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return combo_ && combo_->window() ? combo_->window()->windowHandle() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        if (!combo_ || !(match & QAccessible::Labelled)) {
            return {};
        }
        return {qMakePair(QAccessible::queryAccessibleInterface(combo_.data()), QAccessible::Labelled)};
    }
    QAccessibleInterface* parent() const override
    {
        return combo_ ? QAccessible::queryAccessibleInterface(combo_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return combo_ && t == QAccessible::Name ? combo_->accessibleName() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        return combo_ ? QRect(combo_->mapToGlobal(QPoint(0, 0)), combo_->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !combo_ || !combo_->isVisible();
        return s;
    }

private:
    QPointer<QComboBox> combo_;
};

// A combo box as readers of this platform hear one: named by its value (its current item's text,
// or its field's), labelled through the Label relation by the label whose buddy it is, or by its
// own accessible name where it has one; its list, with the current item selected, and the field
// of an editable box are its children.
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }
    ~ComboAccessible() override
    {
        if (nameAsLabel_) {
            QAccessible::deleteAccessibleInterface(nameAsLabel_);
        }
    }
    ComboAccessible(const ComboAccessible&) = delete;
    ComboAccessible& operator=(const ComboAccessible&) = delete;

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value) {
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
        }
        return QAccessibleWidget::text(t);
    }

    // Its label: its own accessible name, else the labels whose buddy it is.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found = QAccessibleWidget::relations(match);
        if (!(match & QAccessible::Label) || combo()->accessibleName().isEmpty()) {
            return found;
        }
        found.removeIf([](const auto& relation) { return relation.second == QAccessible::Label; });
        if (!nameAsLabel_) {
            nameAsLabel_ = QAccessible::registerAccessibleInterface(new NameAsLabel(combo()));
        }
        found.prepend(qMakePair(QAccessible::accessibleInterface(nameAsLabel_), QAccessible::Label));
        return found;
    }

    // The list, then the field of an editable box.
    int childCount() const override { return combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(combo()->view());
        }
        return index == 1 && combo()->isEditable() ? QAccessible::queryAccessibleInterface(combo()->lineEdit())
                                                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) {
            return -1;
        }
        if (child->object() == combo()->view()) {
            return 0;
        }
        return combo()->isEditable() && child->object() == combo()->lineEdit() ? 1 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QLineEdit* field = combo()->isEditable() ? combo()->lineEdit() : nullptr;
        return field && field->rect().contains(field->mapFromGlobal(QPoint(x, y))) ? child(1) : nullptr;
    }
    // An editable box is the focus proxy of its field, which a reader hears as the focus.
    QAccessibleInterface* focusChild() const override { return combo()->isEditable() ? child(1) : nullptr; }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    mutable QAccessible::Id nameAsLabel_ = 0;
};

QAccessibleInterface* comboFactory(const QString&, QObject* object)
{
    auto* combo = qobject_cast<QComboBox*>(object);
    if (!combo) {
        return nullptr;
    }
    if (!combo->property(ListFollowsCurrent).toBool()) {
        combo->setProperty(ListFollowsCurrent, true);
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { selectCurrentItem(combo); });
        // Once the interface is made: the selection tells the bus, which asks for the interface.
        QMetaObject::invokeMethod(combo, [combo] { selectCurrentItem(combo); }, Qt::QueuedConnection);
    }
    return new ComboAccessible(combo);
}

// A tab of a bar, looked up by index each time.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar* bar, int index)
        : bar_(bar)
        , index_(index)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return bar_ && bar_->window() ? bar_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid()) {
            return {};
        }
        if (t == QAccessible::Name) {
            const QString own = bar_->accessibleTabName(index_);
            return own.isEmpty() ? QtExt::shownText(bar_->tabText(index_)) : own;
        }
        if (t == QAccessible::Description) {
            return bar_->tabToolTip(index_);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect tab = bar_->tabRect(index_);
        return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !bar_->isVisible() || !bar_->isTabVisible(index_)) {
            s.invisible = true;
            return s;
        }
        const bool current = index_ == bar_->currentIndex();
        s.focusable = bar_->focusPolicy() != Qt::NoFocus;
        s.selectable = true;
        s.selected = current;
        s.checkable = true;
        s.checked = current;
        s.focused = current && bar_->hasFocus();
        s.disabled = !bar_->isTabEnabled(index_);
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && isValid()) {
            bar_->setCurrentIndex(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> bar_;
    int index_;
};

// A tab bar: its tabs, then its own child widgets (the scroll buttons).
class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }
    ~TabBarAccessible() override
    {
        for (const auto& [index, id] : tabs_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0) {
            return nullptr;
        }
        if (index >= bar()->count()) {
            return QAccessibleWidget::child(index - bar()->count());
        }
        if (const auto found = tabs_.find(index); found != tabs_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* made = new TabAccessible(bar(), index);
        tabs_[index] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < bar()->count(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        const int widget = QAccessibleWidget::indexOfChild(child);
        return widget < 0 ? -1 : widget + bar()->count();
    }
    QAccessibleInterface* focusChild() const override
    {
        return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }

private:
    mutable std::map<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* tabBarFactory(const QString&, QObject* object)
{
    if (auto* bar = qobject_cast<QTabBar*>(object)) {
        return new TabBarAccessible(bar);
    }
    return nullptr;
}

// Tells the part of the widget that holds the focus (the widget's interface's focus child, a part
// of its own such as a view's cell, a tab or a scheme's block) as the focus, while the widget holds
// it. A part that is a widget (an editable combo box's field) is told by its own focus.
void tellFocusedPart(QWidget* widget)
{
    if (!widget || !widget->hasFocus() || !QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface* part = iface ? iface->focusChild() : nullptr;
    if (!part || part == iface || (part->object() && part->object()->isWidgetType())) {
        return;
    }
    const int index = iface->indexOfChild(part);
    if (index < 0) {
        return;
    }
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(index);
    QtExt::sendAccessibleEvent(event);
}

// Watches every focus the application's widgets take; the part is told once the widget's own
// focus has been (Qt tells it after the widget's focus-in).
class FocusedPartTeller : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() && QAccessible::isActive()) {
            QPointer<QWidget> widget(static_cast<QWidget*>(watched));
            QMetaObject::invokeMethod(this, [widget] { tellFocusedPart(widget); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

// A folding group box: with a check box, a check box; folding without one, a button that says
// whether it is expanded; else a group. Named by its title.
class CollapsibleAccessible : public QAccessibleWidget {
public:
    explicit CollapsibleAccessible(CollapsibleGroupBox* box)
        : QAccessibleWidget(box)
    {
    }

    CollapsibleGroupBox* box() const { return static_cast<CollapsibleGroupBox*>(widget()); }
    bool folds() const { return !box()->isCheckable() && box()->isCollapsible(); }

    QAccessible::Role role() const override
    {
        if (box()->isCheckable()) {
            return QAccessible::CheckBox;
        }
        return folds() ? QAccessible::Button : QAccessible::Grouping;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = box()->accessibleName();
            return own.isEmpty() ? QtExt::shownText(box()->title()) : own;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (box()->isCheckable()) {
            s.checkable = true;
            s.checked = box()->isChecked();
        }
        if (box()->isCollapsible()) {
            s.expandable = true;
            s.expanded = !box()->isCollapsed();
            s.collapsed = box()->isCollapsed();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        if (box()->isCheckable()) {
            return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
        }
        return folds() ? QStringList{pressAction()} + QAccessibleWidget::actionNames() : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == toggleAction() && box()->isCheckable()) {
            box()->setChecked(!box()->isChecked());
            return;
        }
        if (action == pressAction() && folds()) {
            // As Space on the box: its owner hears the request as it does the key's.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(box(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(box(), &release);
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* collapsibleFactory(const QString&, QObject* object)
{
    if (auto* box = qobject_cast<CollapsibleGroupBox*>(object)) {
        return new CollapsibleAccessible(box);
    }
    return nullptr;
}

} // namespace

void installFocusedPartTelling()
{
    static QPointer<FocusedPartTeller> teller;
    if (!teller && qApp) {
        teller = new FocusedPartTeller(qApp);
        qApp->installEventFilter(teller);
    }
}

void installCollapsibleGroupBoxAccessibility()
{
    QAccessible::installFactory(&collapsibleFactory);
}

void installTabBarAccessibility()
{
    QAccessible::installFactory(&tabBarFactory);
}

void installComboBoxAccessibility()
{
    // Qt keeps one of each factory however often it is installed.
    QAccessible::installFactory(&comboFactory);
}

void labelComboByItsName(QComboBox* combo)
{
    installComboBoxAccessibility();
    // An interface made before (a value set while the box was built) is made again.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(combo);
    if (made && !dynamic_cast<ComboAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace Ple
