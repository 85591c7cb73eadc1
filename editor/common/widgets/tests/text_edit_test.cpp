/*
 * Checks a rich text editor through its actions, combos and document. The fixture's spy counts
 * contentChangedByUser, so a case can tell a user's edit, which reports, from loading content or
 * moving the cursor, which must not. Formats are read back from the QTextDocument and not from the
 * tool bar, except where a case checks that the tool bar follows the cursor.
 */
#include "common/widgets/text_edit.h"

#include "common/widgets/testing/widget_testing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTesting;

namespace {

class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        edit = std::make_unique<Ple::TextEdit>(nullptr);
        edit->resize(640, 240);
        edit->show();
        changes = std::make_unique<QSignalSpy>(edit.get(), &Ple::TextEdit::contentChangedByUser);
    }

    QTextEdit* editor() const { return edit->editor(); }
    void placeCursor(int position)
    {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }
    // charFormat() describes the character before the cursor, so formatAt(3) reads the character
    // at index 2. At the start of a paragraph it gives the first character's format.
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }
    void chooseStyle(int index)
    {
        edit->styleCombo()->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, so setCurrentIndex alone would not count as
        // one. The index is set first so that the combo and the signal agree.
        Q_EMIT edit->styleCombo()->activated(index);
    }

    std::unique_ptr<Ple::TextEdit> edit;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(TextEditTest, LoadingIsSilentAndEachUserEditReportsOnce)
{
    edit->setContent(QStringLiteral("<p>Loaded <b>rich</b> text</p>"));
    // Tag-like text is not enough to be taken for HTML: <text> has to survive as written. html()
    // still returns a full HTML document.
    edit->setContent(QStringLiteral("plain <text> without markup"));
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("plain <text> without markup"));
    EXPECT_TRUE(edit->html().startsWith(QStringLiteral("<!DOCTYPE HTML")));

    placeCursor(0);
    QTest::keyClick(editor(), Qt::Key_X);
    EXPECT_EQ(changes->count(), 1);
    // Undoing is an edit by the user too, so it is reported.
    edit->actionUndo()->trigger();
    EXPECT_EQ(changes->count(), 2);
}

TEST_F(TextEditTest, BoldWithoutSelectionFormatsTheWordAndWhatIsTypedNext)
{
    edit->setContent(QStringLiteral("hello world"));
    // Position 2 lies inside "hello" with nothing selected, so the whole word turns bold and
    // "world" stays as it was.
    placeCursor(2);
    edit->actionBold()->trigger();
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(8).fontWeight(), QFont::Bold);
    EXPECT_EQ(changes->count(), 1);

    // characterCount() includes the final paragraph separator, so one less is the last cursor
    // position: 11 for the 11 characters of this text.
    placeCursor(editor()->document()->characterCount() - 1);
    edit->actionItalic()->trigger(); // the end of the last word
    QTest::keyClicks(editor(), "!");
    const QTextCharFormat typed = formatAt(editor()->document()->characterCount() - 1);
    EXPECT_TRUE(typed.fontItalic());
    // One report each for bold, italic and the typed character.
    EXPECT_EQ(changes->count(), 3);
}

TEST_F(TextEditTest, ToolBarFormatsReportTheUsersChangeOnce)
{
    edit->setContent(QStringLiteral("one two three"));
    QTextCursor cursor = editor()->textCursor();
    // Selects "two": the first call places the anchor and the second moves only the cursor.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"underline", [&] { edit->actionUnderline()->trigger(); }},
        {"size", [&] { edit->sizeCombo()->setCurrentText(QStringLiteral("18")); }},
        {"family", [&] {
             QFontComboBox* fonts = edit->fontCombo();
             // Steps to another family whichever is current; the remainder wraps from the last one
             // to the first.
             fonts->setCurrentIndex((fonts->currentIndex() + 1) % fonts->count());
         }},
        {"centre", [&] { edit->actionAlignCenter()->trigger(); }},
        {"justify", [&] { edit->actionAlignJustify()->trigger(); }},
    };
    int expected = 0;
    for (const Step& step : steps) {
        step.act();
        // Each step must add exactly one report. Underline, size and family act on the selection,
        // while the alignments act on the paragraph.
        EXPECT_EQ(changes->count(), ++expected) << step.name;
    }
    EXPECT_TRUE(formatAt(5).fontUnderline());
    EXPECT_EQ(formatAt(5).fontPointSize(), 18.0);
    EXPECT_EQ(editor()->alignment(), Qt::AlignJustify);

    // Showing the format at the cursor applies nothing.
    const QString before = edit->html();
    // Moving the cursor makes the tool bar show the format found there. If setting the combos and
    // buttons were taken for a user's choice, the format would be written back, and both the HTML
    // and the count would change.
    placeCursor(1);
    placeCursor(5);
    EXPECT_EQ(edit->html(), before);
    EXPECT_EQ(changes->count(), expected);
    EXPECT_EQ(edit->sizeCombo()->currentText(), QStringLiteral("18"));
    EXPECT_TRUE(edit->actionUnderline()->isChecked());
    EXPECT_TRUE(edit->actionAlignJustify()->isChecked());

    // A size that is no positive number changes nothing.
    edit->sizeCombo()->setCurrentText(QStringLiteral("0"));
    edit->sizeCombo()->setCurrentText(QStringLiteral("big"));
    EXPECT_EQ(changes->count(), expected);
    EXPECT_EQ(formatAt(5).fontPointSize(), 18.0);
}

TEST_F(TextEditTest, HeadingsAndListsFollowTheParagraphStyleCombo)
{
    edit->setContent(QStringLiteral("Title\nbody"));
    // "Title" takes positions 0 to 5 and "body" starts at 6, so 2 is in the heading and 8 in the
    // body.
    placeCursor(2);
    chooseStyle(10); // Heading 2
    const QTextBlock title = editor()->document()->firstBlock();
    // Index 10 is Heading 2 and index 14 is Heading 6, so the level is the index less 8.
    EXPECT_EQ(title.blockFormat().headingLevel(), 2);
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(3).intProperty(QTextFormat::FontSizeAdjustment), 2);
    EXPECT_EQ(changes->count(), 1);

    placeCursor(8);
    // The combo follows the cursor from paragraph to paragraph, without applying a style to
    // either.
    EXPECT_EQ(edit->styleCombo()->currentIndex(), 0);
    placeCursor(1);
    EXPECT_EQ(edit->styleCombo()->currentIndex(), 10);

    // A list one step deeper than the paragraph's indent; the paragraph's own indent is cleared.
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(8);
    QTextBlockFormat indented = cursor.blockFormat();
    indented.setIndent(1);
    cursor.setBlockFormat(indented);
    editor()->setTextCursor(cursor);
    chooseStyle(4); // decimal
    QTextList* list = editor()->textCursor().currentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDecimal);
    // The paragraph's indent of 1 plus one step for the list. Were the paragraph to keep its own
    // indent, the line would be indented twice.
    EXPECT_EQ(list->format().indent(), 2);
    EXPECT_EQ(editor()->textCursor().blockFormat().indent(), 0);

    chooseStyle(7); // the same list changes its style, keeping its indent
    list = editor()->textCursor().currentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListLowerRoman);
    // The paragraph's indent is 0 by now, so working the list's indent out again from it would
    // give 1.
    EXPECT_EQ(list->format().indent(), 2);
    // Leaving and returning makes the combo read the style from the document; otherwise it would
    // just show the index chooseStyle() set.
    placeCursor(1);
    placeCursor(8);
    EXPECT_EQ(edit->styleCombo()->currentIndex(), 7);

    chooseStyle(0); // Standard leaves the list and resets the line
    EXPECT_EQ(editor()->textCursor().currentList(), nullptr);
    EXPECT_EQ(editor()->textCursor().blockFormat().headingLevel(), 0);
    EXPECT_EQ(formatAt(8).fontWeight(), QFont::Normal);
    EXPECT_EQ(formatAt(8).intProperty(QTextFormat::FontSizeAdjustment), 0);
}

TEST_F(TextEditTest, ColourDialogAppliesTheChosenColourAndCancelChangesNothing)
{
    edit->setContent(QStringLiteral("colour me"));
    placeCursor(2);
    // Must be queued before the action is triggered: the modal dialog blocks in its own event
    // loop, and the timer fires inside that loop to close it.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    edit->actionColor()->trigger();
    EXPECT_EQ(changes->count(), 0);

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            // The dialog returns its current colour on accept, so the colour is set first.
            dialog->setCurrentColor(QColor(200, 30, 30));
            dialog->accept();
        }
    });
    edit->actionColor()->trigger();
    EXPECT_EQ(formatAt(3).foreground().color(), QColor(200, 30, 30));
    EXPECT_EQ(changes->count(), 1);
    // The action's icon shows the chosen colour; the middle pixel keeps clear of any border.
    EXPECT_EQ(edit->actionColor()->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(200, 30, 30));

    edit->setColorActionVisible(false);
    EXPECT_FALSE(edit->actionColor()->isVisible());
}

TEST_F(TextEditTest, ClipboardAndSelectionEnableTheEditActions)
{
    QApplication::clipboard()->setText(QStringLiteral("some text"));
    EXPECT_TRUE(edit->actionPaste()->isEnabled());
    auto* imageOnly = new QMimeData;
    imageOnly->setImageData(QImage(4, 4, QImage::Format_RGB32));
    // The clipboard takes ownership of the mime data, so it is not deleted here. An image without
    // text cannot be pasted, and the action turns off as soon as the clipboard changes.
    QApplication::clipboard()->setMimeData(imageOnly);
    EXPECT_FALSE(edit->actionPaste()->isEnabled());

    edit->setContent(QStringLiteral("select these words"));
    EXPECT_FALSE(edit->actionCut()->isEnabled());
    EXPECT_FALSE(edit->actionCopy()->isEnabled());
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);
    EXPECT_TRUE(edit->actionCut()->isEnabled());
    EXPECT_TRUE(edit->actionCopy()->isEnabled());
    // Setting a position without keeping the anchor drops the selection, which turns the action
    // off again.
    placeCursor(3);
    EXPECT_FALSE(edit->actionCopy()->isEnabled());
}

TEST_F(TextEditTest, ToolBarsShowTheirIconsAndControls)
{
    EXPECT_EQ(edit->editToolBar()->windowTitle(), QStringLiteral("Edit Actions"));
    EXPECT_EQ(edit->formatToolBar()->windowTitle(), QStringLiteral("Format Actions"));
    // The indexes run from 0 to 14. Other cases here choose styles by number, so a new entry in
    // the middle would shift what they select.
    EXPECT_EQ(edit->styleCombo()->count(), 15);
    EXPECT_EQ(edit->styleCombo()->itemText(14), QStringLiteral("Heading 6"));
    EXPECT_EQ(edit->sizeCombo()->objectName(), QStringLiteral("comboSize"));
    for (QAction* action : {edit->actionUndo(), edit->actionRedo(), edit->actionCut(), edit->actionCopy(), edit->actionPaste(),
                            edit->actionBold(), edit->actionItalic(), edit->actionUnderline(), edit->actionAlignLeft(),
                            edit->actionAlignCenter(), edit->actionAlignRight(), edit->actionAlignJustify()}) {
        // A null pixmap means that the icon could not be loaded; the action's text says which.
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << action->text().toStdString();
    }
    edit->setContent(QStringLiteral("<h2>Effect notes</h2><p>A <b>bold</b> and <i>italic</i> line.</p>"
                                     "<ul><li>first point</li><li>second point</li></ul>"));
    saveScreenshot(edit.get(), QStringLiteral("text_edit"));
}

} // namespace

// The editor's keys (Ctrl+E centres, Ctrl+Z undoes the text) act only while the focus is inside
// it: the window's own application-wide commands with the same keys stay unambiguous.
TEST(TextEditShortcuts, EveryKeyIsScopedToTheEditor)
{
    ensureTestApp();
    Ple::TextEdit edit(nullptr);
    // Counts the actions that have a key, so that the loop cannot pass by finding none to check.
    int withKeys = 0;
    for (const QAction* action : edit.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty()) {
            continue;
        }
        ++withKeys;
        // With a wider context, a key also used by the window would be ambiguous, and Qt would
        // then trigger neither action.
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut) << action->text().toStdString();
    }
    EXPECT_GT(withKeys, 5);
}
