#include "common/comments/comments.h"
#include "common/notifications/i_notifier.h"
#include "common/project_api/testing/fake_project.h"
#include "common/widgets/testing/shortcut_scan.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/text_edit.h"

#include "qt_ext/testing/url_recorder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

using Ple::Comments;
using ProjectTesting::FakeEffect;
using ProjectTesting::FakeProject;

struct RecordingNotifier : Ple::INotifier {
    struct Message {
        Type type;
        Duration duration;
        QString text;
        QObject* context;
        std::function<void(QString)> onLink;
    };
    void notify(Type type, Duration duration, const QString& text, QObject* context, std::function<void(QString)> onLink) override
    {
        messages.push_back({type, duration, text, context, std::move(onLink)});
    }
    void notify(Type type, Duration duration, const QString& text) override { messages.push_back({type, duration, text, nullptr, {}}); }

    std::vector<Message> messages;
};

class CommentsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        project = new FakeProject(nullptr, "/p/project.cvproj", nullptr);
        panel = std::make_unique<Comments>(nullptr, &notifier);
    }
    void TearDown() override
    {
        panel.reset();
        delete project;
    }

    // An effect described "words" open in the panel, shown active at about the width of its dock in
    // the default layout.
    FakeEffect& openNarrow()
    {
        FakeEffect& fx = project->addEffect("/p/fx.cved");
        fx.comments_ = "words";
        panel->onResourceOpened(project, "/p/fx.cved");
        panel->resize(320, 300);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        return fx;
    }

    // Types text into the description as the user does.
    void typeDescription(const QString& text)
    {
        QTextEdit* editor = panel->commentsEdit()->editor();
        editor->setFocus();
        editor->textCursor().insertText(text);
    }

    RecordingNotifier notifier;
    FakeProject* project = nullptr;
    std::unique_ptr<Comments> panel;
};

TEST_F(CommentsPanel, OpeningAnEffectLoadsItsTextsWithoutStoringAndNotifiesAboutItsVideo)
{
    FakeEffect& fx = project->addEffect("/p/fx/Fire & <Smoke>.cved");
    fx.comments_ = "<p>Hot</p>";
    fx.videoUrl_ = "https://v.example/?a=1&b=2";
    QSignalSpy updates(panel.get(), &Comments::updateViewRequested);
    panel->onResourceOpened(project, "/p/fx/Fire & <Smoke>.cved");
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(panel->commentsEdit()->editor()->toPlainText(), "Hot");
    EXPECT_EQ(panel->videoUrlEdit()->text(), "https://v.example/?a=1&b=2");
    EXPECT_EQ(fx.modifications, 0);
    EXPECT_EQ(updates.count(), 0);

    ASSERT_EQ(notifier.messages.size(), 1u);
    const auto& m = notifier.messages.front();
    EXPECT_EQ(m.type, Ple::INotifier::Info);
    EXPECT_EQ(m.duration, Ple::INotifier::Long);
    EXPECT_EQ(m.context, panel.get());
    EXPECT_EQ(m.text, "<big><center><b>Video tutorial available for \"Fire &amp; &lt;Smoke&gt;\" effect.</b><br>"
                      "<a href=\"link\">https://v.example/?a=1&amp;b=2</a></center></big>");
    EXPECT_TRUE(static_cast<bool>(m.onLink));

    // Opened again, it notifies again; an effect without an address does not.
    panel->onResourceOpened(project, "/p/fx/Fire & <Smoke>.cved");
    EXPECT_EQ(notifier.messages.size(), 2u);
    project->addEffect("/p/quiet.cved");
    panel->onResourceOpened(project, "/p/quiet.cved");
    EXPECT_EQ(notifier.messages.size(), 2u);
}

// The address comes with the project, perhaps a received one: it is offered and opened only as a
// page of the web, never as a local file, a program or another scheme.
TEST_F(CommentsPanel, AVideoAddressOpensOnlyAsAPageOfTheWeb)
{
    QtExtTesting::UrlRecorder recorder({"http", "https", "file", "javascript", "smb"});
    const struct {
        const char* address;
        const char* opened; // null: no notification and nothing opened
    } cases[] = {
        {"https://v.example/watch?v=1", "https://v.example/watch?v=1"},
        {"v.example/tutorial", "http://v.example/tutorial"},
        {"file:///home/user/.bashrc", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://v.example/share/run.exe", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        notifier.messages.clear();
        recorder.opened.clear();
        FakeEffect& fx = project->addEffect("/p/fx.cved");
        fx.videoUrl_ = c.address;
        panel->onResourceOpened(project, "/p/fx.cved");
        // The field shows the address as stored, whatever it is.
        EXPECT_EQ(panel->videoUrlEdit()->text(), QString::fromUtf8(c.address));
        if (!c.opened) {
            EXPECT_TRUE(notifier.messages.empty());
            continue;
        }
        ASSERT_EQ(notifier.messages.size(), 1u);
        ASSERT_TRUE(static_cast<bool>(notifier.messages.front().onLink));
        notifier.messages.front().onLink("link");
        EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QString::fromUtf8(c.opened))});
    }
}

TEST_F(CommentsPanel, AnAddressWithPlaceholdersIsInsertedOnce)
{
    EXPECT_EQ(Comments::videoNotificationText("%2", "name %1"),
              "<big><center><b>Video tutorial available for \"name %1\" effect.</b><br><a href=\"link\">%2</a></center></big>");
}

TEST_F(CommentsPanel, TypingStoresAtOnceAndRequestsTheUpdateOnce2000msAfterTheLastChange)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    panel->onResourceOpened(project, "/p/fx.cved");
    QSignalSpy updates(panel.get(), &Comments::updateViewRequested);
    typeDescription("a");
    EXPECT_NE(fx.comments_.find(">a<"), std::string::npos) << fx.comments_;
    typeDescription("b");
    EXPECT_NE(fx.comments_.find(">ab<"), std::string::npos);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(WidgetTesting::timerIntervals(panel->applyTimer()), QList<int>{Comments::ApplyDelayMs});
    EXPECT_EQ(WidgetTesting::fireTimers(panel->applyTimer(), Comments::ApplyDelayMs), 1);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(panel->applyTimer()->isActive());
}

TEST_F(CommentsPanel, AnEditedAddressIsStoredAndUpdatesAtOnceCancellingAPendingUpdate)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    panel->onResourceOpened(project, "/p/fx.cved");
    QSignalSpy updates(panel.get(), &Comments::updateViewRequested);
    typeDescription("x");
    ASSERT_TRUE(panel->applyTimer()->isActive());
    panel->videoUrlEdit()->setText("https://v.example/1");
    Q_EMIT panel->videoUrlEdit()->editingFinished();
    EXPECT_EQ(fx.videoUrl_, "https://v.example/1");
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(panel->applyTimer()->isActive());
    // Unchanged: nothing stored, nothing requested.
    const int modifications = fx.modifications;
    Q_EMIT panel->videoUrlEdit()->editingFinished();
    EXPECT_EQ(fx.modifications, modifications);
    EXPECT_EQ(updates.count(), 1);
}

TEST_F(CommentsPanel, ClosingWithinTheDelayKeepsTheTextAndRunsNoUpdate)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    panel->onResourceOpened(project, "/p/fx.cved");
    QSignalSpy updates(panel.get(), &Comments::updateViewRequested);
    typeDescription("kept");
    panel->onResourceClosed();
    EXPECT_NE(fx.comments_.find("kept"), std::string::npos);
    EXPECT_FALSE(panel->applyTimer()->isActive());
    EXPECT_EQ(updates.count(), 0);
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_TRUE(panel->commentsEdit()->editor()->toPlainText().isEmpty());
    EXPECT_TRUE(panel->videoUrlEdit()->text().isEmpty());
}

TEST_F(CommentsPanel, OtherResourcesAndUnloadedOnesAreShownEmptyAndNothingIsStored)
{
    project->setResourceState("/p/emitter.cved", Ple::ResourceLookup::OtherResource);
    project->setResourceState("/p/unloaded.cved", Ple::ResourceLookup::NotLoaded);
    for (const char* path : {"/p/emitter.cved", "/p/unloaded.cved"}) {
        panel->onResourceOpened(project, path);
        EXPECT_TRUE(panel->isEnabled()) << path;
        QSignalSpy updates(panel.get(), &Comments::updateViewRequested);
        typeDescription("lost");
        panel->videoUrlEdit()->setText("u");
        Q_EMIT panel->videoUrlEdit()->editingFinished();
        EXPECT_EQ(updates.count(), 0);
        EXPECT_FALSE(panel->applyTimer()->isActive());
    }
}

TEST_F(CommentsPanel, PlainStoredTextIsShownAsTextAndStoredBackAsHtml)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    fx.comments_ = "just words";
    panel->onResourceOpened(project, "/p/fx.cved");
    EXPECT_EQ(panel->commentsEdit()->editor()->toPlainText(), "just words");
    typeDescription("!");
    EXPECT_NE(fx.comments_.find("<html>"), std::string::npos);
    panel->show();
    panel->resize(469, 232);
    WidgetTesting::saveScreenshot(panel.get(), "comments_panel");
}

// Tab leaves the description for the next field and types nothing; Ctrl+Tab types a tab.
TEST_F(CommentsPanel, TabMovesTheFocusOnAndCtrlTabTypesATab)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    fx.comments_ = "words";
    panel->onResourceOpened(project, "/p/fx.cved");
    panel->show();
    QTextEdit* editor = panel->commentsEdit()->editor();
    QApplication::setActiveWindow(panel.get());
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    const int modifications = fx.modifications;
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_EQ(editor->toPlainText(), "words");
    EXPECT_EQ(fx.modifications, modifications);

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->toPlainText(), "words\t");
    EXPECT_GT(fx.modifications, modifications);
}

// In the panel of a window whose Export, Undo and Redo are Ctrl+E, Ctrl+Z and Ctrl+Y, those keys on
// a control of the description's tool bars (the style box) act on the description, as they do in it:
// where both met, neither ran. No key of the window is answered twice anywhere in the panel.
TEST_F(CommentsPanel, TheDescriptionsKeysActFromItsToolBarsAndMeetNoOtherAction)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    fx.comments_ = "words";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    panel->setParent(&window);
    layout->addWidget(panel.get());
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
    layout->addWidget(elsewhere);
    struct WindowKey {
        QKeySequence key;
        int runs = 0;
    };
    WindowKey keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_E)}, {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                        {QKeySequence(Qt::CTRL | Qt::Key_Y)}};
    for (WindowKey& k : keys) {
        auto* action = new QAction(k.key.toString(), &window);
        action->setShortcut(k.key);
        action->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(action);
        QObject::connect(action, &QAction::triggered, [&k] { ++k.runs; });
    }
    panel->onResourceOpened(project, "/p/fx.cved");
    window.resize(1200, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QTextEdit* editor = panel->commentsEdit()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " more");
    ASSERT_EQ(editor->toPlainText(), "words more");

    QComboBox* style = panel->commentsEdit()->styleCombo();
    style->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(style->hasFocus());
    QTest::keyClick(style, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), "words") << "Ctrl+Z undid the typing";
    QTest::keyClick(style, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), "words more") << "Ctrl+Y redid it";
    QTest::keyClick(style, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(editor->alignment(), Qt::AlignHCenter) << "Ctrl+E centred the paragraph";
    for (const WindowKey& k : keys) {
        EXPECT_EQ(k.runs, 0) << k.key.toString().toStdString();
    }
    const WidgetTesting::ShortcutScan scan = WidgetTesting::scanShortcuts(&window);
    EXPECT_GE(scan.controls, 4);
    EXPECT_EQ(scan.faults.join("\n").toStdString(), "");

    // Away from the description, the window's keys are the window's.
    elsewhere->setFocus(Qt::TabFocusReason);
    QTest::keyClick(elsewhere, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(keys[0].runs, 1);
    panel->setParent(nullptr);
}

// The focus Shift+Tab gives from the widget, stepping back from it as a user does.
QWidget* shiftTabFrom(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Backtab, Qt::ShiftModifier);
    return QApplication::focusWidget();
}

// Runs `act` on the menu that pops up next, from the event loop that shows it, then closes it.
void onNextMenu(const std::function<void(QMenu&)>& act)
{
    QTimer::singleShot(0, [act] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            onNextMenu(act);
            return;
        }
        const QPointer<QMenu> alive(menu);
        act(*menu);
        if (alive && alive->isVisible()) {
            alive->close();
        }
    });
}

// The context menu event the Menu key (Shift+F10) sends to the focus widget.
void pressMenuKey(QWidget* focus)
{
    const QPoint centre = focus->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, focus->mapToGlobal(centre));
    QApplication::sendEvent(focus, &event);
}

QAction* entryNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The submenu of the entry named so, as it is filled when it opens; null when there is none.
QMenu* submenuNamed(const QMenu& menu, const QString& text)
{
    QAction* entry = entryNamed(menu, text);
    QMenu* submenu = entry ? entry->menu() : nullptr;
    if (submenu) {
        Q_EMIT submenu->aboutToShow();
    }
    return submenu;
}

// Triggers the entry named in the submenu named; false when either is missing.
bool chooseIn(const QMenu& menu, const QString& submenu, const QString& entry)
{
    QMenu* choices = submenuNamed(menu, submenu);
    QAction* chosen = choices ? entryNamed(*choices, entry) : nullptr;
    if (chosen) {
        chosen->trigger();
    }
    return chosen != nullptr;
}

// The texts of the menu's visible entries, separators aside.
QStringList visibleEntries(const QMenu& menu)
{
    QStringList texts;
    for (QAction* entry : menu.actions()) {
        if (!entry->isSeparator() && entry->isVisible()) {
            texts << entry->text();
        }
    }
    return texts;
}

// At the width of its dock in the default layout the tool bars keep the style, font and size boxes
// behind "More actions". By keys alone a user reaches every button and More actions, whose menu
// sets a style and a font; wide enough, Tab reaches the boxes and their arrows choose.
TEST_F(CommentsPanel, EveryToolBarControlIsReachedByKeysTheHiddenOnesThroughMoreActions)
{
    FakeEffect& fx = openNarrow();
    Ple::TextEdit* text = panel->commentsEdit();
    QTextEdit* editor = text->editor();
    ASSERT_FALSE(text->styleCombo()->isVisible()) << "the boxes are behind More actions at this width";

    // Shift+Tab from the description: the enabled buttons that show, and More actions.
    editor->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached;
    QToolButton* more = nullptr;
    for (QWidget* focus = shiftTabFrom(editor); focus && focus != editor && !reached.contains(focus);
         focus = shiftTabFrom(focus)) {
        reached << focus;
        if (focus->accessibleName() == "More actions" && text->formatToolBar()->isAncestorOf(focus)) {
            more = qobject_cast<QToolButton*>(focus);
        }
    }
    for (QToolBar* bar : {text->editToolBar(), text->formatToolBar()}) {
        for (QAction* action : bar->actions()) {
            QWidget* control = bar->widgetForAction(action);
            if (control && control->isVisible() && control->isEnabled() && !action->isSeparator()) {
                EXPECT_TRUE(reached.contains(control)) << action->text().toStdString();
            }
        }
    }
    ASSERT_NE(more, nullptr) << "More actions of the Format tool bar is a Tab stop";

    // Space on More actions opens the menu of what the bar has no room for: its buttons, and its
    // boxes as menus of their choices, which choose as the boxes do.
    editor->selectAll();
    QStringList hidden;
    QString family;
    onNextMenu([&](QMenu& menu) {
        hidden = visibleEntries(menu);
        EXPECT_TRUE(chooseIn(menu, "Paragraph style", "Bullet List (Disc)"));
        QMenu* font = submenuNamed(menu, "Font");
        ASSERT_NE(font, nullptr);
        for (QAction* choice : font->actions()) {
            if (!choice->isChecked() && family.isEmpty()) {
                family = choice->text();
                choice->trigger();
            }
        }
    });
    QTest::keyClick(more, Qt::Key_Space);
    for (const char* box : {"Paragraph style", "Font", "Font size"}) {
        EXPECT_TRUE(hidden.contains(box)) << box << " in " << hidden.join(", ").toStdString();
    }
    EXPECT_NE(editor->document()->firstBlock().textList(), nullptr) << "a bullet list";
    ASSERT_FALSE(family.isEmpty());
    EXPECT_EQ(text->fontCombo()->currentText(), family);
    editor->selectAll();
    EXPECT_EQ(editor->textCursor().charFormat().fontFamilies().toStringList(), QStringList{family});
    EXPECT_GT(fx.modifications, 0);

    // Wide enough for every control: Tab reaches the boxes, whose arrows choose.
    panel->resize(1400, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->sizeCombo()->isVisible(); }));
    QApplication::setActiveWindow(panel.get());
    editor->setFocus(Qt::TabFocusReason);
    QWidget* focus = editor;
    QList<QWidget*> boxes;
    for (int i = 0; i < 40 && boxes.size() < 3; ++i) {
        focus = shiftTabFrom(focus);
        if (focus == text->styleCombo() || focus == text->fontCombo() || text->sizeCombo()->isAncestorOf(focus)
            || focus == text->sizeCombo()) {
            boxes << focus;
        }
    }
    EXPECT_EQ(boxes.size(), 3) << "the style, font and size boxes";
    text->styleCombo()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(text->styleCombo(), Qt::Key_Up);
    EXPECT_EQ(editor->document()->firstBlock().textList(), nullptr) << "Standard again";
}

// The description's menu (the Menu key in it) holds a Format menu with every action of the Format
// tool bar, its boxes as menus of their choices; the Menu key on a tool-bar button opens its
// bar's menu.
TEST_F(CommentsPanel, TheFormatMenuHoldsEveryFormatActionAndTheBoxesChoices)
{
    openNarrow();
    Ple::TextEdit* text = panel->commentsEdit();
    QTextEdit* editor = text->editor();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();

    QStringList formatEntries;
    onNextMenu([&](QMenu& menu) {
        QMenu* format = submenuNamed(menu, "&Format");
        ASSERT_NE(format, nullptr);
        formatEntries = visibleEntries(*format);
        EXPECT_TRUE(chooseIn(*format, "Paragraph style", "Heading 2"));
        EXPECT_TRUE(chooseIn(*format, "Font size", "36"));
    });
    pressMenuKey(editor);
    const QStringList expected = {"&Bold", "&Italic", "&Underline", "&Left", "C&enter", "&Right", "&Justify",
                                  "Paragraph style", "Font", "Font size"};
    EXPECT_EQ(formatEntries, expected) << "the colour action is hidden in the panel, and so in its menu";
    EXPECT_EQ(editor->document()->firstBlock().blockFormat().headingLevel(), 2);
    EXPECT_EQ(text->styleCombo()->currentText(), "Heading 2");
    editor->selectAll();
    EXPECT_EQ(editor->textCursor().charFormat().fontPointSize(), 36);

    QStringList barEntries;
    onNextMenu([&](QMenu& menu) {
        for (QAction* entry : menu.actions()) {
            barEntries << entry->text();
        }
    });
    QWidget* bold = text->formatToolBar()->widgetForAction(text->actionBold());
    bold->setFocus(Qt::TabFocusReason);
    pressMenuKey(bold);
    EXPECT_TRUE(barEntries.contains("&Bold") && barEntries.contains("Font size")) << barEntries.join(", ").toStdString();
}

// A font size chosen from the Format bar's menu (the Menu key on one of its buttons) is one undo
// step of the description, over a selection as over the word at the cursor: one Ctrl+Z gives the
// size back.
TEST_F(CommentsPanel, AFontSizeChosenFromTheBarsMenuIsOneUndoStep)
{
    openNarrow();
    Ple::TextEdit* text = panel->commentsEdit();
    QTextEdit* editor = text->editor();
    int effects = 0;
    const struct {
        const char* where;
        std::function<void()> place;
    } cases[] = {
        {"over a selection", [&] { QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier); }},
        {"at the cursor in a word", [&] { QTest::keyClick(editor, Qt::Key_End); QTest::keyClick(editor, Qt::Key_Left); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // An effect of its own: a history of its own.
        const std::string path = "/p/fx" + std::to_string(++effects) + ".cved";
        project->addEffect(path).comments_ = "words";
        panel->onResourceOpened(project, path);
        editor->setFocus(Qt::OtherFocusReason);
        c.place();
        QTextCursor word = editor->textCursor();
        word.select(QTextCursor::WordUnderCursor);
        const qreal before = word.charFormat().fontPointSize();

        onNextMenu([&](QMenu& menu) {
            QAction* size = entryNamed(menu, "Font size");
            ASSERT_NE(size, nullptr);
            ASSERT_NE(size->menu(), nullptr);
            QAction* big = entryNamed(*size->menu(), "48");
            ASSERT_NE(big, nullptr);
            big->trigger();
        });
        QWidget* bold = text->formatToolBar()->widgetForAction(text->actionBold());
        bold->setFocus(Qt::TabFocusReason);
        pressMenuKey(bold);
        word = editor->textCursor();
        word.select(QTextCursor::WordUnderCursor);
        ASSERT_EQ(word.charFormat().fontPointSize(), 48);

        editor->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        word = editor->textCursor();
        word.select(QTextCursor::WordUnderCursor);
        EXPECT_EQ(word.charFormat().fontPointSize(), before) << "one Ctrl+Z gives the size back";
        EXPECT_EQ(editor->toPlainText(), "words");
        EXPECT_FALSE(editor->document()->isUndoAvailable()) << "and leaves nothing more to undo";
    }
}

// Texts that change in the effect (a discard reloads it) are shown at the next refresh; a refresh
// over unchanged texts leaves what is shown, the cursor included.
TEST_F(CommentsPanel, ARefreshShowsTextsTheEffectChangedAndKeepsUnchangedOnes)
{
    FakeEffect& fx = project->addEffect("/p/fx.cved");
    fx.comments_ = "saved";
    panel->onResourceOpened(project, "/p/fx.cved");
    typeDescription(" typed");
    QTextEdit* editor = panel->commentsEdit()->editor();
    const int cursor = editor->textCursor().position();
    panel->refreshFromEffect();
    EXPECT_EQ(editor->textCursor().position(), cursor);
    EXPECT_NE(editor->toPlainText().indexOf("typed"), -1);

    // As a discard leaves it: the stored texts back.
    fx.comments_ = "saved";
    fx.videoUrl_ = "https://v.example/2";
    QSignalSpy updates(panel.get(), &Comments::updateViewRequested);
    panel->refreshFromEffect();
    EXPECT_EQ(editor->toPlainText(), "saved");
    EXPECT_EQ(panel->videoUrlEdit()->text(), "https://v.example/2");
    EXPECT_FALSE(panel->applyTimer()->isActive()) << "the typed text's update is gone with it";
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(fx.comments_, "saved");
}

} // namespace
