/*
 * Gives chosen combo boxes an accessible interface that reports the accessible name as the name
 * and the choice as the value. nameComboByItsName() installs the factory and marks the box with a
 * property. When Qt asks for an interface, the factory checks that property and returns nullptr
 * for other objects, which leaves them to the remaining factories.
 */
#include "common/widgets/accessible_combo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace Ple {

namespace {

// Set on the combo boxes heard by their name.
constexpr const char* NamedByName = "accessibleNamedByName";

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
            const QString name = combo()->accessibleName();
            // With no accessible name set, the value is given as the name too.
            return name.isEmpty() ? value : name;
        }
        return QAccessibleWidget::text(t);
    }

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
};

QAccessibleInterface* namedComboFactory(const QString&, QObject* object)
{
    auto* combo = qobject_cast<QComboBox*>(object);
    if (combo && combo->property(NamedByName).toBool()) {
        return new NamedComboAccessible(combo);
    }
    return nullptr;
}

} // namespace

void nameComboByItsName(QComboBox* combo)
{
    // The initializer of the static runs on the first call only, so later calls do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&namedComboFactory);
        return true;
    }();
    (void)installed;
    // Set before the query below, which may make the interface through the factory that reads this
    // mark.
    combo->setProperty(NamedByName, true);
    // An interface made before the mark (a value set while the box was built) is made again.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(combo);
    // Qt caches one interface per object, so deleting the old one sends the next query back to the
    // factory.
    if (made && !dynamic_cast<NamedComboAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace Ple
