#pragma once

#include <QLabel>

class QLineEdit;

namespace Ple {

// A label that the user renames in place: a double click (when editable) opens a line edit over
// it, a name field (QtExt::NameField: one line, bounded); Enter or focus loss commits, Escape
// cancels, and neither key goes on to the widgets around.
// Each editingStarted is followed by exactly one editingFinished; textEdited follows a commit that
// changed the text.
class EditableLabel : public QLabel {
    Q_OBJECT

public:
    explicit EditableLabel(QWidget* parent);
    ~EditableLabel() override;

    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    bool isEditing() const { return editor_ != nullptr; }
    // The open line edit, or null; it is a QtExt::NameField.
    QLineEdit* editor() const { return editor_; }

    // Opens the line edit (committing an open edit first), also when not editable.
    void startEditing();
    // Ends an open edit without taking its text.
    void cancelEditing();

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void textEdited(const QString& text);
    void editingStarted();
    void editingFinished();

public Q_SLOTS:
    void onEditingFinished();
    void onFocusChanged(QWidget* old, QWidget* now);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeEditor();
    // Closes the line edit without touching the label's text.
    void dropEditor();
    // Hands the focus of the closing line edit to the nearest control around it that takes one.
    static void returnFocus(QLineEdit* editor);

    QWidget* editorParent_;
    QLineEdit* editor_ = nullptr;
    bool editable_ = true;
    bool cancelled_ = false;
};

} // namespace Ple
