/*
 * Plays the user on the properties panel of a real main window and reads the panel back as text
 * for comparison. A row path is looked up as a QtProperty or a tree item, and a path that finds
 * nothing throws with the path in the message. An edit clicks the value cell, sends QTest input to
 * the widget that opens over it, runs the event loop and deletes that widget again. Showing a
 * block clears the fixture's log as its last step, so the log afterwards holds what the edits
 * caused.
 */
#include "common/block_editors/testing/editor_panel.h"

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"
#include "utils/testing/hang_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItem>

#include <functional>
#include <limits>
#include <stdexcept>

namespace BeTest {

namespace {

// Tree columns used here: the value cell, the revert button and the link icon.
constexpr int ValueColumn = 1;
constexpr int ActionColumn = 2;
constexpr int LinkColumn = 3;

QString qtPath(const std::string& path)
{
    return QString::fromStdString(path);
}

QStringList namesOf(const QList<QtProperty*>& properties)
{
    QStringList names;
    for (const QtProperty* p : properties) {
        names.append(p->propertyName());
    }
    return names;
}

// The kind of a value-less group row by its components.
QString vectorKind(const QtProperty* group)
{
    // Names and their order are the only mark of a vector row here, so a plain group with exactly
    // the children x and y is also reported as vec2.
    const QStringList names = namesOf(group->subProperties());
    if (names == QStringList({"x", "y"})) {
        return QStringLiteral("vec2");
    }
    if (names == QStringList({"x", "y", "z"})) {
        return QStringLiteral("vec3");
    }
    if (names == QStringList({"axis x", "axis y", "axis z", "angle"})) {
        return QStringLiteral("quat");
    }
    return QString();
}

// Prints one end of a range. The largest float and the largest int both become "max", so the word
// before the range has to tell the types apart. The lowest int has no short form and would print
// as -2.147484e+09.
QString limit(double value)
{
    if (value == static_cast<double>(std::numeric_limits<float>::max())
        || value == static_cast<double>(std::numeric_limits<int>::max())) {
        return QStringLiteral("max");
    }
    if (value == -static_cast<double>(std::numeric_limits<float>::max())) {
        return QStringLiteral("-max");
    }
    // Seven significant digits drop the tail a float gets when widened: 0.001f is
    // 0.00100000004749... as a double and prints as 0.001.
    return QString::number(value, 'g', 7);
}

} // namespace

// Mouse clicks need a window that is laid out and on the screen, so the constructor waits for
// exposure. If it throws, the destructor does not run and owner_ goes with its parent, the main
// window.
EditorPanel::EditorPanel(EditorWindow& window)
    : window_(window)
    , owner_(new QObject(&window.mainWnd()))
{
    Ple::MainWnd& wnd = window_.mainWnd();
    wnd.resize(1280, 900);
    wnd.show();
    if (!QTest::qWaitForWindowExposed(&wnd, utils::testing::HangGuardMs)) {
        throw std::runtime_error("the main window is not shown");
    }
    wnd.raisePropertiesWindow();
    processEvents();
}

// The panel lets go of the current editor before owner_ deletes the editors that are its children.
EditorPanel::~EditorPanel()
{
    hide();
    delete owner_;
}

Ple::BlockPropsEditor* EditorPanel::show(Plm::Block& block)
{
    // The editor belongs to owner_. Showing another block does not delete the earlier editor here;
    // it lives at the latest until the panel goes.
    Ple::BlockPropsEditor* editor = Ple::Be::createEditor(owner_, &window_.mainWnd(), &window_.project(),
                                                          Ple::makeBlockAccessor(block));
    if (editor) {
        window_.mainWnd().setCurrentObjectPropsEditor(editor);
        view().expandAll();
    }
    processEvents();
    // Cleared after the event loop has run, so refreshes caused by the showing itself are not
    // counted as a test's edits.
    window_.log.clear();
    return editor;
}

void EditorPanel::hide()
{
    closeEditors();
    window_.mainWnd().setCurrentObjectPropsEditor(nullptr);
    processEvents();
}

std::vector<std::string> EditorPanel::rowTable() const
{
    const Ple::PropertyBrowser& browser = window_.browser();
    std::vector<std::string> lines;
    // A std::function, because the lambda calls itself for the children.
    std::function<void(const QList<QtProperty*>&, const QString&)> walk = [&](const QList<QtProperty*>& level,
                                                                              const QString& prefix) {
        for (QtProperty* p : level) {
            const QString path = prefix + p->propertyName();
            QString line = path + QStringLiteral(": ");
            QtAbstractPropertyManager* manager = p->propertyManager();
            // The components of a vector row are not listed.
            bool listChildren = true;
            // The manager that made a property tells its kind. Vector names are tried after the
            // typed managers, so a choice with child rows, such as "Rotation type" with "Angle"
            // below it, is still listed as a choice.
            if (manager == browser.doubleManager()) {
                line += QStringLiteral("float ") + limit(browser.doubleManager()->minimum(p)) + QStringLiteral("..")
                        + limit(browser.doubleManager()->maximum(p));
            } else if (manager == browser.intManager()) {
                line += QStringLiteral("int ") + limit(browser.intManager()->minimum(p)) + QStringLiteral("..")
                        + limit(browser.intManager()->maximum(p));
            } else if (manager == browser.boolManager()) {
                line += QStringLiteral("bool");
            } else if (manager == browser.stringManager()) {
                line += QStringLiteral("text");
            } else if (manager == browser.fileManager()) {
                line += QStringLiteral("file");
            } else if (manager == browser.enumManager()) {
                line += QStringLiteral("choice [") + browser.enumManager()->enumNames(p).join(QStringLiteral(", "))
                        + QStringLiteral("]");
            } else if (const QString kind = vectorKind(p); !kind.isEmpty()) {
                // The first component's range stands for the whole vector; a matched kind has at
                // least two components.
                QtProperty* first = p->subProperties().front();
                line += kind + QStringLiteral(" ") + limit(browser.doubleManager()->minimum(first))
                        + QStringLiteral("..") + limit(browser.doubleManager()->maximum(first));
                listChildren = false;
            } else {
                // A row of a manager not tested above also ends up here.
                line += QStringLiteral("group");
            }
            const auto icon = browser.iconState(p);
            if (icon.visible) {
                line += icon.enabled ? QStringLiteral(" link on") : QStringLiteral(" link");
            }
            // The suffixes have a fixed order, link before disabled, as in "Init value: float
            // -max..max link on disabled".
            if (!p->isEnabled()) {
                line += QStringLiteral(" disabled");
            }
            lines.push_back(line.toStdString());
            if (listChildren) {
                walk(p->subProperties(), path + QStringLiteral("/"));
            }
        }
    };
    walk(browser.properties(), QString());
    return lines;
}

std::vector<std::string> EditorPanel::childrenOf(const std::string& path) const
{
    const QList<QtProperty*> level = path.empty() ? window_.browser().properties() : property(path)->subProperties();
    std::vector<std::string> names;
    for (const QtProperty* p : level) {
        names.push_back(p->propertyName().toStdString());
    }
    return names;
}

// Throws instead of returning null, so callers can use the result directly.
QtProperty* EditorPanel::property(const std::string& path) const
{
    QtProperty* p = PropertiesTesting::propertyNamed(window_.browser(), qtPath(path));
    if (!p) {
        throw std::runtime_error("no row " + path);
    }
    return p;
}

QTreeWidgetItem* EditorPanel::item(const std::string& path) const
{
    QTreeWidgetItem* row = PropertiesTesting::rowNamed(window_.browser(), qtPath(path));
    if (!row) {
        throw std::runtime_error("no tree row " + path);
    }
    return row;
}

QString EditorPanel::shownText(const std::string& path) const
{
    return item(path)->text(ValueColumn);
}

// Reads the number from the double manager, not from the cell's text, so the path has to name a
// float row.
double EditorPanel::shownNumber(const std::string& path) const
{
    return window_.browser().doubleManager()->value(property(path));
}

QString EditorPanel::description(const std::string& path) const
{
    return property(path)->descriptionToolTip();
}

QtRefPropertyEditorView& EditorPanel::view() const
{
    return *PropertiesTesting::viewOf(window_.browser());
}

QWidget* EditorPanel::openEditor(const std::string& path)
{
    closeEditors();
    QTreeWidgetItem* row = item(path);
    // A row inside a collapsed branch has no cell on the screen, so its ancestors are expanded
    // before the scroll and the click.
    for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) {
        up->setExpanded(true);
    }
    view().scrollToItem(row);
    processEvents();
    PropertiesTesting::clickCell(view(), row, ValueColumn);
    processEvents();
    QWidget* editor = nullptr;
    // The open cell editor is a visible direct child of the viewport. closeEditors() ran first, so
    // an older one is not mistaken for it.
    for (QWidget* child : view().viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            editor = child;
        }
    }
    if (!editor) {
        throw std::runtime_error("no cell editor opens on " + path);
    }
    return editor;
}

void EditorPanel::closeEditors()
{
    for (QWidget* editor : view().viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (editor->isVisible()) {
            // As a click elsewhere in the window closes it.
            delete editor;
        }
    }
    processEvents();
}

void EditorPanel::type(const std::string& path, const QString& text)
{
    QWidget* editor = openEditor(path);
    QWidget* input = editor;
    // A spin box takes the keys itself. Otherwise they go to a line edit inside the cell editor,
    // or to the cell editor when it is the line edit. Selecting all first makes the typed text
    // replace the old.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        spin->selectAll();
    } else if (auto* line = editor->findChild<QLineEdit*>(); line || qobject_cast<QLineEdit*>(editor)) {
        input = line ? line : editor;
        static_cast<QLineEdit*>(input)->selectAll();
    }
    QTest::keyClicks(input, text);
    QTest::keyClick(input, Qt::Key_Return);
    processEvents();
    // Looks the open widgets up again instead of using the pointer from above, since a committed
    // edit may rebuild rows.
    closeEditors();
}

void EditorPanel::choose(const std::string& path, int index)
{
    auto* combo = qobject_cast<QComboBox*>(openEditor(path));
    if (!combo) {
        throw std::runtime_error("no combo box on " + path);
    }
    // Qt signals only a changed index, so choosing the item already shown commits nothing.
    combo->setCurrentIndex(index);
    processEvents();
    closeEditors();
}

void EditorPanel::toggle(const std::string& path)
{
    QWidget* editor = openEditor(path);
    // The check box sits inside the cell editor, and a click flips it, so the result depends on
    // the value before.
    auto* box = editor->findChild<QCheckBox*>();
    if (!box) {
        throw std::runtime_error("no check box on " + path);
    }
    QTest::mouseClick(box, Qt::LeftButton);
    processEvents();
    closeEditors();
}

void EditorPanel::revert(const std::string& path)
{
    closeEditors();
    PropertiesTesting::clickCell(view(), item(path), ActionColumn);
    processEvents();
}

void EditorPanel::clickLink(const std::string& path)
{
    closeEditors();
    PropertiesTesting::clickCell(view(), item(path), LinkColumn);
    processEvents();
}

QString EditorPanel::screenshot(const QString& name) const
{
    return WidgetTesting::saveScreenshot(window_.mainWnd().dock(Ple::DockId::Properties), name);
}

} // namespace BeTest
