#pragma once

#include <QString>

#include <string>
#include <vector>

class QObject;
class QTreeWidgetItem;
class QtProperty;
class QtRefPropertyEditorView;
class QWidget;

namespace Plm {
class Block;
}

namespace Ple {
class BlockPropsEditor;
}

namespace BeTest {

class EditorWindow;

// The properties panel of the fixture's main window, shown on the screen as the program shows it,
// and the user's hand on it: a block's editor made by the editor factory becomes the current
// editor as a click on the block in the scheme makes it, and rows are edited through their cell
// editors with the mouse and the keyboard (QTest). Rows are named by their path from the top,
// "Num. forces/force #0/x".
class EditorPanel {
public:
    explicit EditorPanel(EditorWindow& window);
    ~EditorPanel();
    EditorPanel(const EditorPanel&) = delete;
    EditorPanel& operator=(const EditorPanel&) = delete;

    // Makes the block's editor with the factory (a child of the panel's owner object) and makes
    // it current; the fixture's log is cleared. Null when the kind has no editor.
    Ple::BlockPropsEditor* show(Plm::Block& block);
    // No current editor.
    void hide();

    // One line per row in tree order: "<path>: <kind>", then where they apply " <min>..<max>"
    // ("max" for the largest float or integer), " link" for a link icon (" link on" while the
    // value is an input), " [item, ...]" for a choice and " disabled". Kinds: float, int, bool,
    // text, file, choice, group, and vec2, vec3, quat for vector rows (whose components are not
    // listed).
    std::vector<std::string> rowTable() const;
    // The paths of the rows directly under a row ("" for the top level).
    std::vector<std::string> childrenOf(const std::string& path) const;

    QtProperty* property(const std::string& path) const;
    QTreeWidgetItem* item(const std::string& path) const;
    // The value shown in the row's value column.
    QString shownText(const std::string& path) const;
    double shownNumber(const std::string& path) const;
    // The row's description tool tip.
    QString description(const std::string& path) const;

    // Types the text into the row's cell editor (all text replaced) and presses Return.
    void type(const std::string& path, const QString& text);
    // Chooses the item at index in the row's combo box.
    void choose(const std::string& path, int index);
    // Clicks the row's check box.
    void toggle(const std::string& path);
    // Clicks the row's revert button and its link icon.
    void revert(const std::string& path);
    void clickLink(const std::string& path);

    // Grabs the properties dock into <build>/screenshots/<name>.png; its path.
    QString screenshot(const QString& name) const;

private:
    QtRefPropertyEditorView& view() const;
    // Opens the value cell's editor with a click.
    QWidget* openEditor(const std::string& path);
    void closeEditors();

    EditorWindow& window_;
    QObject* owner_;
};

} // namespace BeTest
