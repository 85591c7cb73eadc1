// The main window by keys alone: F6 and Shift+F6 visit the docks on screen, Alt and a digit put
// the focus in a dock, Tab never enters a dock that another tab covers, Shift+F10 opens the
// focused control's context menu, and every menu's entries have mnemonics.
#include "common/project_api/testing/fake_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/testing/widget_testing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStringList>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <set>

namespace {

using Ple::DockWidget;
using Ple::MainWnd;

void processEvents()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

// The letter the text marks as its mnemonic, or a null character.
QChar mnemonic(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
    }
    return {};
}

// A control that takes Shift+F10 itself: the window leaves it the key.
class KeyOwner : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int ownKeys = 0;
    int contextMenus = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            ++ownKeys;
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        ++contextMenus;
        event->accept();
    }
};

// The shell's window with empty tool windows, each given a field that takes the focus, shown
// and active.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        settings->setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<MainWnd>("1.2.3-test", "", *settings, std::make_unique<ProjectTesting::FakeBackend>());
        processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
                d->setAttribute(Qt::WA_DeleteOnClose, false);
                QObject::disconnect(d, &QDialog::finished, nullptr, nullptr);
                d->hide();
                d->deleteLater();
            }
        }
        for (DockWidget* dock : wnd->dockManager()->dockWidgets()) {
            QWidget* content = dock->contentWidget();
            // The comments panel builds its own form when shown.
            if (dock->objectName() != "comments" && !content->layout()) {
                auto* layout = new QVBoxLayout(content);
                auto* field = new QLineEdit(content);
                field->setObjectName(dock->objectName() + "_field");
                layout->addWidget(field);
            }
        }
        wnd->resize(1280, 800);
        wnd->show();
        QApplication::setActiveWindow(wnd.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
        processEvents();
    }

    void TearDown() override
    {
        wnd.reset();
        settings.reset();
        processEvents();
    }

    QString focusedDockName() const
    {
        DockWidget* d = wnd->focusedDock();
        return d ? d->objectName() : QString();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : wnd.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWnd> wnd;
};

TEST_F(Keyboard, F6VisitsTheDocksOnScreenColumnByColumnAndShiftF6GoesBack)
{
    QStringList cycle;
    for (DockWidget* d : wnd->dockCycle()) {
        EXPECT_TRUE(d->isOnScreen()) << d->objectName().toStdString();
        cycle.append(d->objectName());
    }
    // The default layout: Emitters | Preview over the scheme | the guide over the palette and
    // comments, Properties over the Graph Editor.
    EXPECT_EQ(cycle, (QStringList{"system_wnd", "preview_wnd", "emitter_guide", "properties_wnd"}));
    for (DockWidget* d : wnd->dockManager()->dockWidgets()) {
        EXPECT_EQ(cycle.contains(d->objectName()), d->isOnScreen()) << d->objectName().toStdString();
    }

    QStringList visited;
    for (int i = 0; i < cycle.size() + 1; ++i) {
        press(Qt::Key_F6);
        visited.append(focusedDockName());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(QApplication::focusWidget()->objectName().endsWith("_field"));
    }
    EXPECT_EQ(visited, cycle + QStringList{cycle.front()});
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focusedDockName(), cycle.back());
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focusedDockName(), cycle[cycle.size() - 2]);
}

TEST_F(Keyboard, AltAndADigitShowsADockAndPutsTheFocusInIt)
{
    const QList<QAction*>& actions = wnd->dockActions();
    ASSERT_EQ(actions.size(), 10);
    struct Case {
        int index;
        Qt::Key key;
        const char* dock;
    };
    for (const Case c : {Case{2, Qt::Key_3, "emitter_scheme"}, Case{6, Qt::Key_7, "comments"},
                         Case{9, Qt::Key_0, "editor_wnd"}, Case{5, Qt::Key_6, "palette_wnd"},
                         Case{1, Qt::Key_2, "system_wnd"}}) {
        EXPECT_EQ(actions[c.index]->shortcut(), QKeySequence(Qt::ALT | c.key)) << c.dock;
        EXPECT_TRUE(actions[c.index]->isEnabled());
        press(c.key, Qt::AltModifier);
        EXPECT_EQ(focusedDockName(), c.dock);
        EXPECT_TRUE(wnd->dock(c.dock)->isOnScreen()) << c.dock;
    }
    // No project: Alt+1 leaves the focus where it is.
    press(Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(focusedDockName(), "system_wnd");

    // No two actions of the window share a key.
    std::set<QString> keys;
    for (QAction* a : wnd->findChildren<QAction*>()) {
        for (const QKeySequence& key : a->shortcuts()) {
            EXPECT_TRUE(keys.insert(key.toString()).second) << key.toString().toStdString();
        }
    }
}

// The focus never stays in, nor comes by Tab into, a dock behind another tab: keys would type
// where nobody sees.
TEST_F(Keyboard, ACoveredDockKeepsNoFocusAndTabPassesOverIt)
{
    press(Qt::Key_7, Qt::AltModifier);
    ASSERT_EQ(focusedDockName(), "comments");
    // Another tab of the same bar comes to the front: its dock takes the focus.
    wnd->dock("palette_wnd")->raise();
    processEvents();
    EXPECT_FALSE(wnd->dock("comments")->isOnScreen());
    EXPECT_EQ(focusedDockName(), "palette_wnd");

    // Not even on the way: a control given the focus is announced to a screen reader, and kept
    // as its dock's focus for the next visit.
    QStringList passedThrough;
    QObject guard;
    QObject::connect(qApp, &QApplication::focusChanged, &guard, [&](QWidget*, QWidget* now) {
        if (now && wnd->dock("comments")->isAncestorOf(now)) {
            passedThrough << QString::fromLatin1(now->metaObject()->className());
        }
    });
    int visitedDocks = 0;
    QString last;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        DockWidget* d = wnd->focusedDock();
        if (d) {
            EXPECT_TRUE(d->isOnScreen()) << d->objectName().toStdString();
            visitedDocks += d->objectName() != last;
            last = d->objectName();
        }
    }
    EXPECT_GE(visitedDocks, 4) << "Tab goes round the docks on screen";
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        if (DockWidget* d = wnd->focusedDock()) {
            EXPECT_TRUE(d->isOnScreen()) << d->objectName().toStdString();
        }
    }
    EXPECT_TRUE(passedThrough.isEmpty()) << passedThrough.join(", ").toStdString();
}

// A field that hides (as an edited name's field does) hands the focus on past a covered dock
// without giving its controls the focus for a moment: each would be announced to a screen
// reader, and the last kept as the dock's focus for its next visit.
TEST_F(Keyboard, TheFocusMovesOnPastACoveredDockWithoutTouchingItsControls)
{
    // Covered as a dock behind another tab can be: off screen, its controls still visible.
    DockWidget* covered = wnd->dock("palette_wnd");
    Q_EMIT covered->visibilityChanged(false);
    ASSERT_FALSE(covered->isOnScreen());
    auto* coveredField = covered->findChild<QLineEdit*>();
    ASSERT_NE(coveredField, nullptr);
    ASSERT_TRUE(coveredField->isVisible());
    // The field of another dock just before it in the Tab order.
    QLineEdit* start = nullptr;
    for (QWidget* w = coveredField->previousInFocusChain(); w && w != coveredField && !start;
         w = w->previousInFocusChain()) {
        auto* field = qobject_cast<QLineEdit*>(w);
        if (field && field->isVisible() && !covered->isAncestorOf(field)) {
            start = field;
        }
    }
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(start->hasFocus());

    QStringList passedThrough;
    QObject guard;
    QObject::connect(qApp, &QApplication::focusChanged, &guard, [&](QWidget*, QWidget* now) {
        if (now && covered->isAncestorOf(now)) {
            passedThrough << now->objectName();
        }
    });
    start->hide();
    processEvents();
    EXPECT_TRUE(passedThrough.isEmpty()) << passedThrough.join(", ").toStdString();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(covered->isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(covered->contentWidget()->focusWidget(), coveredField);
}

TEST_F(Keyboard, ShiftF10OpensTheFocusedControlsContextMenuUnlessTheControlTakesTheKey)
{
    QWidget* content = wnd->dock("system_wnd")->contentWidget();
    auto* field = content->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(field, &QWidget::customContextMenuRequested);
    field->setFocus();
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_TRUE(field->rect().contains(requested.at(0).at(0).toPoint()));

    auto* owner = new KeyOwner(content);
    content->layout()->addWidget(owner);
    owner->show();
    owner->setFocus();
    processEvents();
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(owner->ownKeys, 1);
    EXPECT_EQ(owner->contextMenus, 0);
    // The Menu key's way for one that leaves the key: the control's own context menu.
    owner->ownKeys = 0;
    EXPECT_TRUE(MainWnd::openFocusContextMenu());
    EXPECT_EQ(owner->contextMenus, 1);
}

TEST_F(Keyboard, EveryMenuOfTheBarAndEachOfItsEntriesHasItsOwnMnemonic)
{
    QStringList titles;
    for (QAction* a : wnd->menuBar()->actions()) {
        titles.append(a->text());
    }
    EXPECT_EQ(titles, (QStringList{"&Effect", "&Projects", "&Windows", "&Help"}));
    for (QAction* bar : wnd->menuBar()->actions()) {
        QMenu* menu = bar->menu();
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        std::set<QChar> seen;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                continue;
            }
            const QChar m = mnemonic(a->text());
            EXPECT_FALSE(m.isNull()) << a->text().toStdString();
            EXPECT_TRUE(seen.insert(m).second) << a->text().toStdString();
        }
    }
    // Texts keep their words: only the marks come in.
    QStringList windows;
    for (QAction* a : wnd->windowsMenu()->actions()) {
        if (!a->isSeparator()) {
            windows.append(a->text().remove(QLatin1Char('&')));
        }
    }
    EXPECT_EQ(windows, (QStringList{"Show Preview", "Reset layout", "Next window", "Previous window", "Project",
                                    "Emitters", "Emitter Scheme", "Preview", "Preview Scene", "Blocks Palette",
                                    "Comments", "Emitter Guide", "Properties", "Graph Editor"}));
}

} // namespace
