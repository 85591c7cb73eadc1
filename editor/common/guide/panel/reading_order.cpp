#include "common/guide/panel/reading_order.h"

#include "qt_ext/mnemonic.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Ple::Eg {

namespace {

// Set on the controls named here, so that a later call names them again.
constexpr const char* NamedByGuide = "accessibleNameFromGroup";
// The title of a group made from a template before it is given its own.
const QString TemplateTitle = QStringLiteral("GroupBox");

bool takesTabFocus(const QWidget& w)
{
    return !w.isWindow() && (w.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w.focusProxy();
}

// Whether a button's text says what it is: not empty, not "...", not a lone sign or letter.
bool textNamesButton(const QString& text)
{
    const QString shown = QtExt::shownText(text).trimmed();
    if (shown.size() < 2 || shown == QStringLiteral("...")) {
        return false;
    }
    return std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The title of the nearest group that shows the widget; empty when there is none.
QString groupTitle(const QWidget& w, const QWidget& root)
{
    for (const QWidget* p = w.parentWidget(); p && p != root.parentWidget(); p = p->parentWidget()) {
        if (const auto* group = qobject_cast<const QGroupBox*>(p)) {
            const QString title = QtExt::shownText(group->title()).trimmed();
            if (!title.isEmpty() && title != TemplateTitle) {
                return title;
            }
        }
    }
    return {};
}

QStringList componentNames(const QWidget& w)
{
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget()) {
        const QVariant names = p->property(ComponentNamesProperty);
        if (names.isValid()) {
            return names.toStringList();
        }
    }
    return {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
}

// The component a number field edits when its parent shows several; empty otherwise.
QString componentOf(const QAbstractSpinBox& spin)
{
    std::vector<const QAbstractSpinBox*> shown;
    for (const QObject* child : spin.parentWidget()->children()) {
        const auto* sibling = qobject_cast<const QAbstractSpinBox*>(child);
        if (sibling && !sibling->isHidden()) {
            shown.push_back(sibling);
        }
    }
    const auto at = std::find(shown.begin(), shown.end(), &spin);
    if (shown.size() < 2 || at == shown.end()) {
        return {};
    }
    const QStringList names = componentNames(spin);
    const auto index = static_cast<qsizetype>(at - shown.begin());
    return index < names.size() ? names[index] : QString::number(index + 1);
}

// The first sentence of a tool tip, as plain text without its full stop.
QString purposeOf(const QString& toolTip)
{
    QString text = QTextDocumentFragment::fromHtml(toolTip.section(QStringLiteral("</p>"), 0, 0)).toPlainText();
    text = text.section(QStringLiteral(". "), 0, 0).trimmed();
    while (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

// The name a control needs, or an empty text when it names itself or cannot be named here.
QString neededName(QWidget& w, const QWidget& root)
{
    if (qobject_cast<QGroupBox*>(&w) || qobject_cast<QLabel*>(&w)) {
        return {};
    }
    auto* button = qobject_cast<QAbstractButton*>(&w);
    if (button && textNamesButton(button->text())) {
        return {};
    }
    const bool field = qobject_cast<QAbstractSpinBox*>(&w) || qobject_cast<QLineEdit*>(&w) || qobject_cast<QComboBox*>(&w);
    if (!button && !field) {
        return {};
    }
    const QString title = groupTitle(w, root);
    if (title.isEmpty()) {
        return {};
    }
    if (button) {
        const QString purpose = purposeOf(w.toolTip());
        return purpose.isEmpty() ? title : title + QStringLiteral(": ") + purpose;
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(&w)) {
        const QString component = componentOf(*spin);
        return component.isEmpty() ? title : title + QLatin1Char(' ') + component;
    }
    return title;
}

// The children of a widget in reading order: rows from top to bottom (a widget whose middle lies
// within the first widget of a row joins that row), each row from left to right.
std::vector<QWidget*> childrenInReadingOrder(const QWidget& parent)
{
    std::vector<QWidget*> children;
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow()) {
            children.push_back(w);
        }
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().center().y() < b->geometry().center().y(); });
    std::vector<QWidget*> ordered;
    for (size_t start = 0; start < children.size();) {
        const QRect first = children[start]->geometry();
        size_t end = start + 1;
        while (end < children.size() && children[end]->geometry().center().y() <= first.bottom()) {
            ++end;
        }
        std::stable_sort(children.begin() + static_cast<std::ptrdiff_t>(start),
                         children.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const QWidget* a, const QWidget* b) { return a->geometry().x() < b->geometry().x(); });
        ordered.insert(ordered.end(), children.begin() + static_cast<std::ptrdiff_t>(start),
                       children.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    return ordered;
}

// Controls whose children are their own parts: their order is theirs.
bool isWholeControl(const QWidget& w)
{
    return qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QComboBox*>(&w)
           || qobject_cast<const QAbstractItemView*>(&w) || qobject_cast<const QLineEdit*>(&w);
}

void collectInReadingOrder(const QWidget& parent, std::vector<QWidget*>& controls)
{
    for (QWidget* child : childrenInReadingOrder(parent)) {
        if (takesTabFocus(*child)) {
            controls.push_back(child);
        }
        if (!isWholeControl(*child)) {
            collectInReadingOrder(*child, controls);
        }
    }
}

} // namespace

void nameUnlabelledControls(QWidget& root)
{
    QSet<const QWidget*> labelled;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->buddy() && !label->text().trimmed().isEmpty()) {
            labelled.insert(label->buddy());
        }
    }
    for (QWidget* w : root.findChildren<QWidget*>()) {
        const bool ours = w->property(NamedByGuide).toBool();
        if ((!ours && !w->accessibleName().isEmpty()) || labelled.contains(w)) {
            continue;
        }
        const QString name = neededName(*w, root);
        if (name.isEmpty()) {
            continue;
        }
        if (w->accessibleName() != name) {
            w->setAccessibleName(name);
        }
        w->setProperty(NamedByGuide, true);
    }
}

void setReadingTabOrder(QWidget& root)
{
    std::vector<QWidget*> controls;
    collectInReadingOrder(root, controls);
    for (size_t i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(controls[i - 1], controls[i]);
    }
}

} // namespace Ple::Eg
