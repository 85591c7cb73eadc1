#pragma once

#include <QWidget>

class QAction;
class QActionGroup;
class QColor;
class QComboBox;
class QFont;
class QFontComboBox;
class QKeySequence;
class QMenu;
class QPoint;
class QTextCharFormat;
class QTextEdit;
class QToolBar;

namespace Ple {

// A rich-text editor: Edit and Format tool bars above a QTextEdit. Its tool-bar controls follow
// the format at the text cursor; each is a Tab stop, and in its bar's menu. contentChangedByUser reports every change the user makes
// (typing, formatting, pasting, undo), never the loading of content.
class TextEdit : public QWidget {
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent);
    ~TextEdit() override;

    // Loads text as HTML when it may be rich text, else as plain text; silent.
    void setContent(const QString& text);
    QString html() const;
    void setColorActionVisible(bool visible);

    QTextEdit* editor() const { return textEdit_; }
    QToolBar* editToolBar() const { return editToolBar_; }
    QToolBar* formatToolBar() const { return formatToolBar_; }
    QComboBox* styleCombo() const { return comboStyle_; }
    QFontComboBox* fontCombo() const { return comboFont_; }
    QComboBox* sizeCombo() const { return comboSize_; }
    QAction* actionUndo() const { return actionUndo_; }
    QAction* actionRedo() const { return actionRedo_; }
    QAction* actionCut() const { return actionCut_; }
    QAction* actionCopy() const { return actionCopy_; }
    QAction* actionPaste() const { return actionPaste_; }
    QAction* actionBold() const { return actionTextBold_; }
    QAction* actionItalic() const { return actionTextItalic_; }
    QAction* actionUnderline() const { return actionTextUnderline_; }
    QAction* actionAlignLeft() const { return actionAlignLeft_; }
    QAction* actionAlignCenter() const { return actionAlignCenter_; }
    QAction* actionAlignRight() const { return actionAlignRight_; }
    QAction* actionAlignJustify() const { return actionAlignJustify_; }
    QAction* actionColor() const { return actionTextColor_; }
    // The Format tool bar's actions, its boxes' choices among them; also in the description's
    // context menu.
    QMenu* formatMenu() const;

Q_SIGNALS:
    void contentChangedByUser();

protected:
    // While the focus is in the editor or on a control of its tool bars, its own shortcuts win over
    // the window's (Ctrl+E centres here and exports elsewhere): two matching shortcuts would run
    // neither.
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void textBold();
    void textUnderline();
    void textItalic();
    void textFamily(const QString& f);
    void textSize(const QString& p);
    void textStyle(int styleIndex);
    void textColor();
    void textAlign(QAction* a);
    void currentCharFormatChanged(const QTextCharFormat& format);
    void cursorPositionChanged();
    void clipboardDataChanged();

private:
    // The editor's own menu with the Format menu.
    void showContextMenu(const QPoint& pos);
    // The action joins the editor with a shortcut that acts only while the focus is inside it.
    void setEditorShortcut(QAction* action, const QKeySequence& key);
    void createEditToolBar();
    void createFormatToolBar();
    void applyCharFormat(const QTextCharFormat& format);
    void showFont(const QFont& font);
    void showColor(const QColor& color);
    void showAlignment(Qt::Alignment alignment);
    // Runs a change the widget makes for the user: reported once, when the document changed.
    template <typename F>
    void userEdit(F&& change);

    QTextEdit* textEdit_;
    QToolBar* editToolBar_ = nullptr;
    QToolBar* formatToolBar_ = nullptr;
    QAction* actionUndo_ = nullptr;
    QAction* actionRedo_ = nullptr;
    QAction* actionCut_ = nullptr;
    QAction* actionCopy_ = nullptr;
    QAction* actionPaste_ = nullptr;
    QAction* actionTextBold_ = nullptr;
    QAction* actionTextItalic_ = nullptr;
    QAction* actionTextUnderline_ = nullptr;
    QAction* actionAlignLeft_ = nullptr;
    QAction* actionAlignCenter_ = nullptr;
    QAction* actionAlignRight_ = nullptr;
    QAction* actionAlignJustify_ = nullptr;
    QAction* actionTextColor_ = nullptr;
    QActionGroup* alignGroup_ = nullptr;
    QComboBox* comboStyle_ = nullptr;
    QFontComboBox* comboFont_ = nullptr;
    QComboBox* comboSize_ = nullptr;
    bool suppress_ = false;
    // textChanged signals seen while suppressed.
    int suppressedChanges_ = 0;
};

} // namespace Ple
