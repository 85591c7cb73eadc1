/*
 * Builds a rich text widget: a QTextEdit below an edit and a format tool bar, whose controls both
 * change the text and show the format at the cursor. A choice runs from an action or combo box to
 * a slot, which makes its change inside userEdit; there suppress_ diverts textChanged into
 * suppressedChanges_, so one change announces contentChangedByUser at most once. Typing announces
 * it directly, setContent not at all. In the other direction, the editor's cursor and format
 * signals reach the show functions, which update the controls without applying a format again.
 */
#include "common/widgets/text_edit.h"

#include "utils/qt_ext/tool_bar_keys.h"
#include "utils/scope/scope_guard.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace Ple {

namespace {

const QString ImagesPrefix = QStringLiteral(":/images/win");

// The theme's icon wins, and the bundled file is the fallback. fallbackFile has to begin with a
// slash, as it is appended to the prefix as is: "/editundo.png" gives ":/images/win/editundo.png".
QIcon themeIcon(const char* name, const char* fallbackFile)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QIcon(ImagesPrefix + QLatin1String(fallbackFile)));
}

QPixmap colorSwatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined pixels until it is filled.
    pixmap.fill(color);
    return pixmap;
}

// The list styles of the paragraph style combo, indices 1 to 8.
constexpr QTextListFormat::Style ListStyles[] = {
    QTextListFormat::ListDisc,       QTextListFormat::ListCircle,     QTextListFormat::ListSquare,
    QTextListFormat::ListDecimal,    QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha,
    QTextListFormat::ListLowerRoman, QTextListFormat::ListUpperRoman,
};
// Index 0 is "Standard" and 1 to 8 are the list styles, so headings start at 9. The item order in
// createFormatToolBar, ListStyles and the index arithmetic in textStyle and cursorPositionChanged
// have to change together.
constexpr int FirstHeadingIndex = 9;

// Takes a paste of nothing (an empty clipboard, a content without formats) as nothing: Qt 6.4
// reads the first format of what it pastes without asking whether there is one, and faults.
class PasteCheckingTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        // The null test comes first because formats() is called on the source.
        if (source && !source->formats().isEmpty()) {
            QTextEdit::insertFromMimeData(source);
        }
    }
};

} // namespace

// The order matters: the editor must exist before the tool bars, whose actions connect to it, and
// the tool bars before the show calls, which write to their controls.
TextEdit::TextEdit(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    textEdit_ = new PasteCheckingTextEdit(this);
    textEdit_->installEventFilter(this);

    connect(textEdit_, &QTextEdit::currentCharFormatChanged, this, &TextEdit::currentCharFormatChanged);
    connect(textEdit_, &QTextEdit::cursorPositionChanged, this, &TextEdit::cursorPositionChanged);
    // Changes made by the widget's own code are counted for userEdit or setContent to settle; with
    // suppress_ unset, as when the user types, each change is announced at once.
    connect(textEdit_, &QTextEdit::textChanged, this, [this] {
        if (suppress_) {
            ++suppressedChanges_;
        } else {
            Q_EMIT contentChangedByUser();
        }
    });

    auto* toolBars = new QHBoxLayout;
    layout->addLayout(toolBars);
    createEditToolBar();
    createFormatToolBar();
    toolBars->addWidget(editToolBar_);
    toolBars->addWidget(formatToolBar_);
    // Every control of the tool bars is a Tab stop, those they have no room for behind "More
    // actions" too, and each bar's actions are in its menu, which the description's menu also
    // holds.
    for (QToolBar* bar : {editToolBar_, formatToolBar_}) {
        QtExt::reachToolBarByKeys(*bar);
    }
    QtExt::toolBarMenu(*editToolBar_)->setTitle(tr("&Edit"));
    QtExt::toolBarMenu(*formatToolBar_)->setTitle(tr("&Format"));
    textEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(textEdit_, &QTextEdit::customContextMenuRequested, this, &TextEdit::showContextMenu);
    toolBars->addStretch();
    layout->addWidget(textEdit_);
    // The tool bars' controls (the style, font and size boxes, the buttons) see the editor's keys
    // first too.
    for (QWidget* control : findChildren<QWidget*>()) {
        // This runs after both tool bars are filled, so that their controls are among the children
        // found. A control added later needs the filter installed separately. The editor already
        // has its own from above.
        if (control != textEdit_) {
            control->installEventFilter(this);
        }
    }

    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    textEdit_->setFont(font);

    // Fills the controls once by hand, since they otherwise follow signals that report changes.
    showFont(textEdit_->font());
    showColor(textEdit_->textColor());
    showAlignment(textEdit_->alignment());

    QTextDocument* document = textEdit_->document();
    // These connections belong to the present document. Giving the editor another one with
    // setDocument would leave Undo and Redo following the old one.
    connect(document, &QTextDocument::undoAvailable, actionUndo_, &QAction::setEnabled);
    connect(document, &QTextDocument::redoAvailable, actionRedo_, &QAction::setEnabled);
    setWindowModified(document->isModified());
    actionUndo_->setEnabled(document->isUndoAvailable());
    actionRedo_->setEnabled(document->isRedoAvailable());

    // There is no selection yet, and copyAvailable reports only changes, so both start disabled.
    actionCut_->setEnabled(false);
    actionCopy_->setEnabled(false);
    connect(textEdit_, &QTextEdit::copyAvailable, actionCut_, &QAction::setEnabled);
    connect(textEdit_, &QTextEdit::copyAvailable, actionCopy_, &QAction::setEnabled);

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TextEdit::clipboardDataChanged);

    textEdit_->setFocus(Qt::OtherFocusReason);

    // Fixes black text on a white page whatever the application's palette, so a dark theme does
    // not alter how the content looks here.
    QPalette palette = textEdit_->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::white, Qt::SolidPattern));
    palette.setBrush(QPalette::All, QPalette::Text, QBrush(Qt::black, Qt::SolidPattern));
    textEdit_->setPalette(palette);

    setLayout(layout);
}

TextEdit::~TextEdit() = default;

// Gives this widget's actions the first claim on a key. Accepting ShortcutOverride stops Qt from
// matching the key against shortcuts, including the window's; the key then arrives as a KeyPress,
// which triggers the action here. Both events pass through the same search.
bool TextEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The type and widget tests guard the two static casts. isAncestorOf is also false for a child
    // in a window of its own, such as a popup menu, which therefore keeps its keys.
    if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) || !watched->isWidgetType()
        || !isAncestorOf(static_cast<QWidget*>(watched))) {
        return QWidget::eventFilter(watched, event);
    }
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* action : actions()) {
        // A disabled action does not claim its key: with nothing to undo, the undo key goes on to
        // the control. The match includes modifiers, so Ctrl+Shift+B does not run the action for
        // Ctrl+B.
        if (!action->isEnabled() || !action->shortcuts().contains(pressed)) {
            continue;
        }
        // Overridden, the key comes back as a key press to the same control, and runs the action.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            action->trigger();
        }
        // Consumes the event, so the control does not handle the same key a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TextEdit::showContextMenu(const QPoint& pos)
{
    // The caller owns the standard menu, hence the unique_ptr. The format menu is only linked into
    // it, since addMenu takes no ownership, and so outlives it.
    const std::unique_ptr<QMenu> menu(textEdit_->createStandardContextMenu(pos));
    menu->addSeparator();
    menu->addMenu(formatMenu());
    // exec blocks until the menu closes, so the menu is not destroyed while open. The position is
    // relative to the viewport, not to the editor's frame.
    menu->exec(textEdit_->viewport()->mapToGlobal(pos));
}

QMenu* TextEdit::formatMenu() const
{
    return QtExt::toolBarMenu(*formatToolBar_);
}

void TextEdit::setEditorShortcut(QAction* action, const QKeySequence& key)
{
    // The keys act while the focus is in the editor or its tool bars: elsewhere the window's own
    // commands (Ctrl+E exports, Ctrl+Z undoes the effect) would meet them and neither would run.
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Besides giving the shortcut its place, this puts the action in actions(), the list
    // eventFilter searches. An action with a shortcut that skips this step would miss the filter.
    addAction(action);
}

void TextEdit::createEditToolBar()
{
    editToolBar_ = new QToolBar(this);
    editToolBar_->setWindowTitle(tr("Edit Actions"));

    // Connects straight to the editor's slot, without userEdit: the resulting textChanged is
    // announced through the constructor's connection.
    auto add = [this](const char* theme, const char* file, const QString& text, QKeySequence::StandardKey key,
                      void (QTextEdit::*target)()) {
        auto* action = new QAction(themeIcon(theme, file), text, this);
        setEditorShortcut(action, key);
        connect(action, &QAction::triggered, textEdit_, target);
        editToolBar_->addAction(action);
        return action;
    };
    actionUndo_ = add("edit-undo", "/editundo.png", tr("&Undo"), QKeySequence::Undo, &QTextEdit::undo);
    actionRedo_ = add("edit-redo", "/editredo.png", tr("&Redo"), QKeySequence::Redo, &QTextEdit::redo);
    actionRedo_->setPriority(QAction::LowPriority);
    actionCut_ = add("edit-cut", "/editcut.png", tr("Cu&t"), QKeySequence::Cut, &QTextEdit::cut);
    actionCut_->setPriority(QAction::LowPriority);
    actionCopy_ = add("edit-copy", "/editcopy.png", tr("&Copy"), QKeySequence::Copy, &QTextEdit::copy);
    actionCopy_->setPriority(QAction::LowPriority);
    actionPaste_ = add("edit-paste", "/editpaste.png", tr("&Paste"), QKeySequence::Paste, &QTextEdit::paste);
    actionPaste_->setPriority(QAction::LowPriority);
    if (const QMimeData* data = QApplication::clipboard()->mimeData()) {
        actionPaste_->setEnabled(data->hasText());
    }
}

void TextEdit::createFormatToolBar()
{
    formatToolBar_ = new QToolBar(this);
    formatToolBar_->setWindowTitle(tr("Format Actions"));

    // The slots hang on triggered, which setChecked does not emit, so showFont can set the buttons
    // without formatting text. By the time triggered arrives the checked state has flipped, and
    // the slots read the new one.
    auto addToggle = [this](const char* theme, const char* file, const QString& text, const QKeySequence& key,
                            void (TextEdit::*slot)()) {
        auto* action = new QAction(themeIcon(theme, file), text, this);
        setEditorShortcut(action, key);
        action->setPriority(QAction::LowPriority);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, slot);
        formatToolBar_->addAction(action);
        return action;
    };
    actionTextBold_ = addToggle("format-text-bold", "/textbold.png", tr("&Bold"), Qt::CTRL | Qt::Key_B, &TextEdit::textBold);
    QFont bold;
    bold.setWeight(QFont::Bold);
    actionTextBold_->setFont(bold);
    actionTextItalic_ = addToggle("format-text-italic", "/textitalic.png", tr("&Italic"), Qt::CTRL | Qt::Key_I, &TextEdit::textItalic);
    QFont italic;
    italic.setItalic(true);
    actionTextItalic_->setFont(italic);
    actionTextUnderline_ = addToggle("format-text-underline", "/textunder.png", tr("&Underline"), Qt::CTRL | Qt::Key_U,
                                     &TextEdit::textUnderline);
    QFont underline;
    underline.setUnderline(true);
    actionTextUnderline_->setFont(underline);

    // The group is exclusive by default, so checking one alignment unchecks the previous one. One
    // connection on the group serves the four actions, and textAlign tells them apart by pointer.
    alignGroup_ = new QActionGroup(this);
    connect(alignGroup_, &QActionGroup::triggered, this, &TextEdit::textAlign);
    auto addAlign = [this](const char* theme, const char* file, const QString& text, const QKeySequence& key) {
        auto* action = new QAction(themeIcon(theme, file), text, this);
        setEditorShortcut(action, key);
        action->setCheckable(true);
        action->setPriority(QAction::LowPriority);
        return action;
    };
    actionAlignLeft_ = addAlign("format-justify-left", "/textleft.png", tr("&Left"), Qt::CTRL | Qt::Key_L);
    actionAlignCenter_ = addAlign("format-justify-center", "/textcenter.png", tr("C&enter"), Qt::CTRL | Qt::Key_E);
    actionAlignRight_ = addAlign("format-justify-right", "/textright.png", tr("&Right"), Qt::CTRL | Qt::Key_R);
    actionAlignJustify_ = addAlign("format-justify-fill", "/textjustify.png", tr("&Justify"), Qt::CTRL | Qt::Key_J);
    // A right-to-left tool bar is laid out from the right, so adding the right alignment first
    // keeps its button on the right-hand side.
    if (QApplication::isLeftToRight()) {
        alignGroup_->addAction(actionAlignLeft_);
        alignGroup_->addAction(actionAlignCenter_);
        alignGroup_->addAction(actionAlignRight_);
    } else {
        alignGroup_->addAction(actionAlignRight_);
        alignGroup_->addAction(actionAlignCenter_);
        alignGroup_->addAction(actionAlignLeft_);
    }
    alignGroup_->addAction(actionAlignJustify_);
    formatToolBar_->addActions(alignGroup_->actions());

    actionTextColor_ = new QAction(colorSwatch(Qt::black), tr("&Color..."), this);
    connect(actionTextColor_, &QAction::triggered, this, &TextEdit::textColor);
    formatToolBar_->addAction(actionTextColor_);

    comboStyle_ = new QComboBox(formatToolBar_);
    comboStyle_->setAccessibleName(tr("Paragraph style"));
    comboStyle_->setToolTip(comboStyle_->accessibleName());
    formatToolBar_->addWidget(comboStyle_);
    comboStyle_->addItems({QStringLiteral("Standard"), QStringLiteral("Bullet List (Disc)"),
                           QStringLiteral("Bullet List (Circle)"), QStringLiteral("Bullet List (Square)"),
                           QStringLiteral("Ordered List (Decimal)"), QStringLiteral("Ordered List (Alpha lower)"),
                           QStringLiteral("Ordered List (Alpha upper)"), QStringLiteral("Ordered List (Roman lower)"),
                           QStringLiteral("Ordered List (Roman upper)"), QStringLiteral("Heading 1"),
                           QStringLiteral("Heading 2"), QStringLiteral("Heading 3"), QStringLiteral("Heading 4"),
                           QStringLiteral("Heading 5"), QStringLiteral("Heading 6")});
    // activated reports a choice by the user and not setCurrentIndex, so cursorPositionChanged can
    // update this box without blocking its signals.
    connect(comboStyle_, &QComboBox::activated, this, &TextEdit::textStyle);

    comboFont_ = new QFontComboBox(formatToolBar_);
    comboFont_->setAccessibleName(tr("Font"));
    comboFont_->setToolTip(comboFont_->accessibleName());
    formatToolBar_->addWidget(comboFont_);
    // Unlike activated, this signal also follows changes made by code, which is why showFont
    // blocks it. The same holds for the size box below.
    connect(comboFont_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) { textFamily(font.family()); });

    comboSize_ = new QComboBox(formatToolBar_);
    comboSize_->setObjectName(QStringLiteral("comboSize"));
    comboSize_->setAccessibleName(tr("Font size"));
    comboSize_->setToolTip(comboSize_->accessibleName());
    formatToolBar_->addWidget(comboSize_);
    comboSize_->setEditable(true);
    const QList<int> sizes = QFontDatabase::standardSizes();
    for (int size : sizes) {
        comboSize_->addItem(QString::number(size));
    }
    // Set before the connection is made, so it applies no format. A size missing from the list
    // gives index -1, no selection.
    comboSize_->setCurrentIndex(static_cast<int>(sizes.indexOf(QApplication::font().pointSize())));
    connect(comboSize_, &QComboBox::currentTextChanged, this, &TextEdit::textSize);
}

// Replaces the content without announcing a user change. Both setters also clear the undo history,
// so the user cannot undo back to the earlier content.
void TextEdit::setContent(const QString& text)
{
    {
        const utils::ScopedValue<bool> suppressed(suppress_, true);
        if (Qt::mightBeRichText(text)) {
            textEdit_->setHtml(text);
        } else {
            textEdit_->setPlainText(text);
        }
    }
    // Drops the changes counted during loading; left over, they would make the next userEdit
    // announce a change even if it made none.
    suppressedChanges_ = 0;
}

// Returns a full HTML document even for content set as plain text; setContent recognises it as
// rich text when it is passed back.
QString TextEdit::html() const
{
    return textEdit_->toHtml();
}

void TextEdit::setColorActionVisible(bool visible)
{
    actionTextColor_->setVisible(visible);
}

// Runs change and turns however many textChanged signals it causes into one contentChangedByUser.
// Slots that alter the text should go through here.
template <typename F>
void TextEdit::userEdit(F&& change)
{
    // Read before the flag is set below. In a nested call it is false, and the count is left for
    // the outermost caller.
    const bool outer = !suppress_;
    {
        const utils::ScopedValue<bool> suppressed(suppress_, true);
        change();
    }
    if (!outer) {
        return;
    }
    // Reset before emitting, so that a receiver that edits the text again starts from zero. Three
    // counted changes give one signal, none gives no signal.
    const bool changed = suppressedChanges_ > 0;
    suppressedChanges_ = 0;
    if (changed) {
        Q_EMIT contentChangedByUser();
    }
}

// Merges rather than replaces: properties absent from format stay as they are, so making text bold
// keeps its font and colour.
void TextEdit::applyCharFormat(const QTextCharFormat& format)
{
    userEdit([&] {
        // Each format lands once, one undo step: the editor's own merge formats its selection
        // (and what is typed next); without one, the word at the cursor is formatted first.
        QTextCursor cursor = textEdit_->textCursor();
        if (!cursor.hasSelection()) {
            cursor.select(QTextCursor::WordUnderCursor);
            cursor.mergeCharFormat(format);
        }
        textEdit_->mergeCurrentCharFormat(format);
    });
}

void TextEdit::textBold()
{
    QTextCharFormat format;
    format.setFontWeight(actionTextBold_->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(format);
}

void TextEdit::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(actionTextUnderline_->isChecked());
    applyCharFormat(format);
}

void TextEdit::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(actionTextItalic_->isChecked());
    applyCharFormat(format);
}

void TextEdit::textFamily(const QString& f)
{
    QTextCharFormat format;
    format.setFontFamilies({f});
    applyCharFormat(format);
}

void TextEdit::textSize(const QString& p)
{
    // Text that is not a number converts to 0 and is ignored, as are negative sizes.
    const double pointSize = p.toDouble();
    if (pointSize > 0) {
        QTextCharFormat format;
        format.setFontPointSize(pointSize);
        applyCharFormat(format);
    }
}

// Applies an entry of the style box: 1 to 8 make a list, 9 to 14 a heading, 0 plain paragraphs.
// The edit block makes the several format steps one undo step.
void TextEdit::textStyle(int styleIndex)
{
    userEdit([&] {
        QTextCursor cursor = textEdit_->textCursor();
        cursor.beginEditBlock();
        QTextBlockFormat blockFormat = cursor.blockFormat();
        if (styleIndex >= 1 && styleIndex <= 8) {
            QTextListFormat listFormat;
            // An existing list passes on its format, including its indent, so only the marker
            // style changes.
            if (QTextList* list = cursor.currentList()) {
                listFormat = list->format();
            } else {
                // Moves the paragraph's indent into the list so that it is not counted twice: a
                // block at indent 2 becomes a list at indent 3 with the block back at 0.
                listFormat.setIndent(blockFormat.indent() + 1);
                blockFormat.setIndent(0);
                cursor.setBlockFormat(blockFormat);
            }
            listFormat.setStyle(ListStyles[styleIndex - 1]);
            cursor.createList(listFormat);
        } else {
            // Index -1 detaches the block from the list it may be in.
            blockFormat.setObjectIndex(-1);
            const int headingLevel = styleIndex >= FirstHeadingIndex ? styleIndex - 8 : 0;
            blockFormat.setHeadingLevel(headingLevel);
            cursor.setBlockFormat(blockFormat);

            QTextCharFormat format;
            format.setFontWeight(headingLevel ? QFont::Bold : QFont::Normal);
            // Steps relative to the normal size: heading 1 gets 4 - 1 = 3, heading 4 gets 0 and
            // heading 6 gets -2. Standard writes 0, clearing a former heading's adjustment.
            format.setProperty(QTextFormat::FontSizeAdjustment, headingLevel ? 4 - headingLevel : 0);
            cursor.select(QTextCursor::LineUnderCursor);
            cursor.mergeCharFormat(format);
            // The local cursor is a copy, so the editor's own current format is set separately for
            // text typed next. It happens before endEditBlock to join the same undo step.
            textEdit_->mergeCurrentCharFormat(format);
        }
        cursor.endEditBlock();
    });
}

void TextEdit::textColor()
{
    const QColor color = QColorDialog::getColor(textEdit_->textColor(), this);
    // A cancelled dialog returns an invalid colour; text and swatch stay as they are.
    if (!color.isValid()) {
        return;
    }
    QTextCharFormat format;
    format.setForeground(QBrush(color, Qt::SolidPattern));
    applyCharFormat(format);
    showColor(color);
}

void TextEdit::textAlign(QAction* a)
{
    userEdit([&] {
        if (a == actionAlignLeft_) {
            // Without AlignAbsolute, left and right mean leading and trailing, and would swap in a
            // right-to-left paragraph.
            textEdit_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        } else if (a == actionAlignCenter_) {
            textEdit_->setAlignment(Qt::AlignHCenter);
        } else if (a == actionAlignRight_) {
            textEdit_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        } else if (a == actionAlignJustify_) {
            textEdit_->setAlignment(Qt::AlignJustify);
        }
    });
}

void TextEdit::currentCharFormatChanged(const QTextCharFormat& format)
{
    showFont(format.font());
    // Text without a foreground of its own yields the default brush, whose colour is black.
    showColor(format.foreground().color());
}

void TextEdit::cursorPositionChanged()
{
    showAlignment(textEdit_->alignment());
    const QTextCursor cursor = textEdit_->textCursor();
    if (const QTextList* list = cursor.currentList()) {
        // A list style outside ListStyles, possible in loaded HTML, leaves -1 and the box shows no
        // entry.
        int index = -1;
        const QTextListFormat::Style style = list->format().style();
        for (int i = 0; i < 8; ++i) {
            if (ListStyles[i] == style) {
                index = i + 1;
                break;
            }
        }
        comboStyle_->setCurrentIndex(index);
    } else {
        const int headingLevel = cursor.blockFormat().headingLevel();
        // Reverses textStyle's arithmetic: heading 2 is index 10, and level 0 is "Standard".
        comboStyle_->setCurrentIndex(headingLevel ? headingLevel + 8 : 0);
    }
}

void TextEdit::clipboardDataChanged()
{
    if (const QMimeData* data = QApplication::clipboard()->mimeData()) {
        actionPaste_->setEnabled(data->hasText());
    }
}

void TextEdit::showFont(const QFont& font)
{
    // Showing the format at the cursor is no choice of the user: it must not apply a format.
    const QSignalBlocker blockFont(comboFont_);
    const QSignalBlocker blockSize(comboSize_);
    // QFontInfo gives the family actually used, so where the requested font is not installed the
    // box shows its substitute.
    comboFont_->setCurrentIndex(comboFont_->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    comboSize_->setCurrentIndex(comboSize_->findText(QString::number(static_cast<int>(font.pointSize()))));
    // The button has two states for many weights: Medium counts as not bold, DemiBold and heavier
    // as bold.
    actionTextBold_->setChecked(font.weight() > QFont::Medium);
    actionTextItalic_->setChecked(font.style() != QFont::StyleNormal);
    actionTextUnderline_->setChecked(font.underline());
}

void TextEdit::showColor(const QColor& color)
{
    actionTextColor_->setIcon(colorSwatch(color));
}

void TextEdit::showAlignment(Qt::Alignment alignment)
{
    // Tests single bits instead of comparing, since the value may carry others such as
    // AlignAbsolute.
    if (alignment & Qt::AlignLeft) {
        actionAlignLeft_->setChecked(true);
    } else if (alignment & Qt::AlignHCenter) {
        actionAlignCenter_->setChecked(true);
    } else if (alignment & Qt::AlignRight) {
        actionAlignRight_->setChecked(true);
    } else if (alignment & Qt::AlignJustify) {
        actionAlignJustify_->setChecked(true);
    } else if (QAction* checked = alignGroup_->checkedAction()) {
        checked->setChecked(false);
    }
}

} // namespace Ple

#include "moc_text_edit.cpp"
