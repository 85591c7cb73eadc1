#include "common/widgets/accessible_widgets.h"

#include "qt_ext/mnemonic.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <map>

namespace Ple {

namespace {

// A combo box heard by its name or its label, its list and its field as Qt's own interface gives
// them.
class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        const QString value = combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text()
                                                                            : combo()->currentText();
        if (t == QAccessible::Value) {
            return value;
        }
        if (t == QAccessible::Name) {
            if (const QString name = combo()->accessibleName(); !name.isEmpty()) {
                return name;
            }
            const QString label = labelText();
            return label.isEmpty() ? value : label;
        }
        return QAccessibleWidget::text(t);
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
    // The text of the first label whose buddy the box is, as shown.
    QString labelText() const
    {
        for (const auto& [other, relation] : relations(QAccessible::Label)) {
            const auto* label = other ? qobject_cast<const QLabel*>(other->object()) : nullptr;
            if (label && label->buddy() == combo()) {
                const QString text = Qt::mightBeRichText(label->text())
                                         ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                         : QtExt::shownText(label->text());
                if (!text.trimmed().isEmpty()) {
                    return text.trimmed();
                }
            }
        }
        return {};
    }
};

QAccessibleInterface* comboFactory(const QString&, QObject* object)
{
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        return new NamedComboAccessible(combo);
    }
    return nullptr;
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

} // namespace

void installTabBarAccessibility()
{
    QAccessible::installFactory(&tabBarFactory);
}

void installComboBoxAccessibility()
{
    // Qt keeps one of each factory however often it is installed.
    QAccessible::installFactory(&comboFactory);
}

void nameComboByItsName(QComboBox* combo)
{
    installComboBoxAccessibility();
    // An interface made before (a value set while the box was built) is made again.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(combo);
    if (made && !dynamic_cast<NamedComboAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace Ple
