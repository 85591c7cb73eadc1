// The "Emitters" window over a real project in the main window: opening an effect, an emitter
// resource or a path that shows nothing, the effect tree's commands with undo and redo, the
// clipboard text, the view state, the "Effect" menu and a file deleted on disk.
#include "resource_wnd_fixture.h"

#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/resource_window/emitter_clipboard.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/resource_window/tree_widget_emitter.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/test_text_export_handler.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <fstream>
#include <string>
#include <vector>

namespace {

using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

using RwTest::effectName;

// No select() call is made here: opening by itself must pick the first of the three emitters, show
// its scene and mark its row. The checks then move on to the history and the "Effect" menu.
TEST_F(ResourceWndTest, OpeningAnEffectShowsItsRowsAndFirstEmitterWithUndoDisabled)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);

    EXPECT_EQ(wnd().currentPath(), path);
    EXPECT_EQ(wnd().currentProject(), &env->project());
    // rowIds() also checks that the one row without an emitter is the footer and that it comes
    // last. The assertion stops the test on a mismatch, since the lines below take the front id.
    ASSERT_EQ(rowIds(), env->emitterIds(path));
    ASSERT_NE(shownScene(), nullptr);
    // This compares pointers, so the scheme view has to show the very scene object the effect
    // holds for that emitter, not an equal copy.
    EXPECT_EQ(shownScene(), system().scene(env->emitterIds(path).front()));
    EXPECT_EQ(env->mainWnd().currentResource()->second, path);
    // The view marks the selected emitter's row.
    ASSERT_EQ(tree().selectedItems().size(), 1);
    EXPECT_EQ(tree().selectedItems().front(), tree().itemOf(env->emitterIds(path).front()));

    // The first opening starts the history: nothing to undo yet.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
    EXPECT_FALSE(wnd().redoAction()->isEnabled());
    EXPECT_TRUE(wnd().closeAction()->isEnabled());
    EXPECT_FALSE(wnd().saveAction()->isEnabled());

    QStringList texts;
    for (const QAction* action : wnd().menu()->actions()) {
        // Separators become "-", so the joined text pins the grouping of the entries as well as
        // their order.
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
              "Undo|Redo|-|Save|Discard unsaved changes|Export|-|Duplicate|Rename|Reveal in file manager|-|Close");
    EXPECT_EQ(wnd().exportAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(wnd().closeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(wnd().closeAction()->shortcutContext(), Qt::ApplicationShortcut);
}

TEST_F(ResourceWndTest, CloseDropsTheEffectAndTheScheme)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    wnd().closeAction()->trigger();
    processEvents();

    EXPECT_EQ(wnd().content(), nullptr);
    EXPECT_FALSE(wnd().currentPath());
    EXPECT_EQ(shownScene(), nullptr);
    EXPECT_FALSE(env->mainWnd().currentResource());
    EXPECT_FALSE(wnd().closeAction()->isEnabled());
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

TEST_F(ResourceWndTest, NewEmitterIsSelectedAndUndoRedoFollowIt)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> before = env->emitterIds(path);

    // The footer's member is called directly in place of a mouse click. The new emitter is
    // expected at the end of the effect, which is why its id is read from back() below.
    tree().footer()->createEmitterClicked();
    processEvents();

    const std::vector<Uuid> after = env->emitterIds(path);
    ASSERT_EQ(after.size(), 3u);
    const Uuid added = after.back();
    EXPECT_EQ(env->effect(path).findEmitter(added)->name(), "New Emitter");
    EXPECT_EQ(rowIds(), after);
    EXPECT_EQ(system().selectedEmitterId(), added);
    EXPECT_EQ(shownScene(), system().scene(added));
    EXPECT_TRUE(wnd().undoAction()->isEnabled());

    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_EQ(env->emitterIds(path), before);
    EXPECT_EQ(rowIds(), before);
    // One undo must empty the history again. Creating the emitter and selecting it are therefore a
    // single step, not two.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
    EXPECT_TRUE(wnd().redoAction()->isEnabled());
    // The scheme never shows a scene of a gone emitter.
    EXPECT_NE(shownScene(), nullptr);
    // The undo removed the emitter that was selected, so the selection has to move to one that
    // still exists. A kept id would name an emitter without a row or a scene.
    EXPECT_NE(system().selectedEmitterId(), added);

    wnd().redoAction()->trigger();
    processEvents();
    // The ids are compared, not just the count: redo has to bring the emitter back under its
    // former id instead of making another one.
    EXPECT_EQ(env->emitterIds(path), after);
    EXPECT_EQ(rowIds(), after);
}

TEST_F(ResourceWndTest, DeletingTheSelectedEmitterSelectsTheOneBefore)
{
    // Both fields are positions, but in different lists: `deleted` counts in the five emitters
    // before, `selectedAfter` in the four that are left. Deleting 3 leaves old 0, 1, 2, 4, and
    // position 2 is the one before. Deleting 0 has none before it, so position 0 now means the old
    // second emitter. Deleting 4, the last, gives position 3.
    struct Case {
        int deleted;
        int selectedAfter;
    };
    for (const Case c : {Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{4, 3}}) {
        SCOPED_TRACE(c.deleted);
        // Every case gets an effect of its own, named after the deleted position, so it starts
        // with five emitters whatever the case before removed.
        const auto path = env->addEffect(effectName(c.deleted), 5);
        env->open(path);
        const std::vector<Uuid> ids = env->emitterIds(path);
        select(ids[static_cast<size_t>(c.deleted)]);
        ASSERT_EQ(system().selectedEmitterId(), ids[static_cast<size_t>(c.deleted)]);

        tree().deleteAction()->trigger();
        processEvents();

        const std::vector<Uuid> left = env->emitterIds(path);
        ASSERT_EQ(left.size(), 4u);
        EXPECT_EQ(system().selectedEmitterId(), left[static_cast<size_t>(c.selectedAfter)]);
        EXPECT_EQ(shownScene(), system().scene(left[static_cast<size_t>(c.selectedAfter)]));
        EXPECT_EQ(rowIds(), left);
    }
}

// With emitters [a, b] and b selected, the result has to be [a, reflection, b]. The source keeps
// its id and moves from position 1 to 2, while the reflection takes position 1 and the selection.
TEST_F(ResourceWndTest, ReflectPutsTheReflectionAboveItsSource)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);

    tree().reflectAction()->trigger();
    processEvents();

    const std::vector<Uuid> after = env->emitterIds(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], ids[0]);
    EXPECT_EQ(after[2], ids[1]);
    EXPECT_EQ(system().selectedEmitterId(), after[1]);
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // a parent is not shown, which says nothing about the reflection.
    EXPECT_FALSE(tree().rowWidget(after[1])->reflectionSourceLabel()->isHidden());
}

TEST_F(ResourceWndTest, CopiedEmittersTravelAsMarkedBase64TextAndPasteBack)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);

    tree().copyAction()->trigger();
    const QString text = QApplication::clipboard()->text();

    const QStringList lines = text.split(QLatin1Char('\n'));
    // Three lines are the least a filled text can have: the begin marker, one line of payload and
    // the end marker. No line end follows the end marker, or back() would be an empty string.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front().toStdString(), "------------- BEGIN CORVANE EMITTERS -----------");
    EXPECT_EQ(lines.back().toStdString(), "------------- END CORVANE EMITTERS -------------");
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        // For a payload line that is not the last, the length must be exactly 49. The last one is
        // compared with itself here, which always holds, and is bounded by the next check. With
        // five lines in all, i = 1 and 2 need 49 characters and i = 3 may have fewer.
        EXPECT_EQ(lines[i].size(), i + 2 < lines.size() ? 49 : lines[i].size());
        EXPECT_LE(lines[i].size(), 49);
    }
    EXPECT_TRUE(Ple::Sw::EmitterClipboard::streamOf(text));

    ASSERT_TRUE(tree().pasteFromText(text, false));
    processEvents();
    ASSERT_EQ(env->emitterIds(path).size(), 4u);
    // The paste goes to the end of the effect, not next to its source at position 1, so the pasted
    // emitter is looked up through the last id.
    EXPECT_EQ(env->effect(path).findEmitter(env->emitterIds(path).back())->name(), "e1");
    EXPECT_EQ(rowIds(), env->emitterIds(path));

    // Line ends of the other kind are read as well.
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Pasting the same text a second time adds one more emitter, going from four to five. Text
    // that was already pasted is not treated as a duplicate.
    ASSERT_TRUE(tree().pasteFromText(crlf, false));
    processEvents();
    EXPECT_EQ(env->emitterIds(path).size(), 5u);
}

// The expected text is put together here from Qt's own calls, so the format itself is pinned. A
// round trip alone would also pass if writing and reading changed in the same way, and text copied
// earlier would then no longer paste.
TEST(EmitterClipboard, TextIsTheCompressedStreamInBase64LinesBetweenMarkers)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 400; ++i) {
        // The values run 0, 37, 74 and so on up to 222, then 259 % 251 = 8. They repeat only after
        // 251 bytes, so the stream compresses poorly and stays long enough to need several lines.
        stream.push_back(static_cast<uint8_t>((i * 37) % 251));
    }
    const QByteArray payload =
        qCompress(reinterpret_cast<const uchar*>(stream.data()), static_cast<qsizetype>(stream.size())).toBase64();
    // More than 98 characters means at least three payload lines, so the wrapping below is really
    // exercised.
    ASSERT_GT(payload.size(), 49 * 2);
    QString expected = QStringLiteral("------------- BEGIN CORVANE EMITTERS -----------\n");
    for (qsizetype at = 0; at < payload.size(); at += 49) {
        // mid() returns what is left when fewer than 49 characters remain, so the last payload
        // line may be short. It still gets its line end before the end marker.
        expected += QString::fromLatin1(payload.mid(at, 49)) + QLatin1Char('\n');
    }
    expected += QStringLiteral("------------- END CORVANE EMITTERS -------------");

    const QString text = Ple::Sw::EmitterClipboard::textOf(stream);
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    const boost::optional<QByteArray> back = Ple::Sw::EmitterClipboard::streamOf(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<uint8_t>(back->begin(), back->end()), stream);
}

// Each text is tried with both values of the second argument. A refusal has to leave no trace: the
// effect keeps its single emitter and undo stays disabled, so not even an empty step was
// committed.
TEST_F(ResourceWndTest, UntrustedClipboardTextIsRefusedWithoutACommit)
{
    const auto path = env->addEffect("fx", 1);
    env->open(path);
    select(env->emitterIds(path)[0]);
    tree().copyAction()->trigger();
    const QString good = QApplication::clipboard()->text();

    QString damaged = good;
    // The begin marker takes 48 characters and a line end, so the payload starts at 49 and
    // position 60 lies inside it. The length stays the same and "A" is a valid Base64 character,
    // so the damage shows only once the decoded bytes are read.
    damaged.replace(60, 20, QStringLiteral("AAAAAAAAAAAAAAAAAAAA"));
    QString truncated = good;
    // The end marker is 48 characters long, so cutting 20 leaves the payload whole and spoils just
    // the marker.
    truncated.chop(20);
    const QString noBegin = good.mid(good.indexOf(QLatin1Char('\n')) + 1);
    // Both markers are as they should be here, so the refusal has to come from the payload between
    // them.
    const QString garbage = QStringLiteral("------------- BEGIN CORVANE EMITTERS -----------\nbm90IGNvbXByZXNzZWQ=\n"
                                           "------------- END CORVANE EMITTERS -------------");
    for (const QString& text : {damaged, truncated, noBegin, garbage, QString()}) {
        SCOPED_TRACE(text.left(80).toStdString());
        EXPECT_FALSE(tree().pasteFromText(text, true));
        EXPECT_FALSE(tree().pasteFromText(text, false));
        processEvents();
        EXPECT_EQ(env->emitterIds(path).size(), 1u);
        EXPECT_FALSE(wnd().undoAction()->isEnabled());
    }
}

TEST_F(ResourceWndTest, ViewStateReturnsWithUndoAndUnreadableStateIsIgnored)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[2]);
    std::vector<uint8_t> saved;
    wnd().saveViewData(saved);
    ASSERT_FALSE(saved.empty());

    select(ids[0]);
    // The live selection is the first emitter by now, so finding the third one selected afterwards
    // shows that the loaded bytes decide.
    wnd().loadViewData(saved.data(), saved.size());
    processEvents();
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);

    const std::vector<uint8_t> garbage{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_NO_THROW(wnd().loadViewData(garbage.data(), garbage.size()));
    // Half of a valid state can begin readable and break off midway, a different case from bytes
    // that are wrong from the start. Neither may throw or move the selection away from the third
    // emitter.
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2));
    EXPECT_NO_THROW(wnd().loadViewData(cut.data(), cut.size()));
    processEvents();
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);

    // An edit commits the view state with it; its undo brings that state back.
    select(ids[1]);
    // This stores the second emitter as the selected one before the creation below moves the
    // selection to the new emitter. The undo then has a state to return to.
    env->mainWnd().commitCurrentResource();
    tree().footer()->createEmitterClicked();
    processEvents();
    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);
}

TEST_F(ResourceWndTest, EnableBoxCommitsAndReopeningKeepsTheSelection)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    Ple::Sw::TreeWidgetEmitter* row = tree().rowWidget(ids[1]);
    ASSERT_NE(row, nullptr);
    const bool enabled = env->effect(path).findEmitter(ids[1])->enabled();
    row->checkBox()->click();
    processEvents();
    EXPECT_NE(env->effect(path).findEmitter(ids[1])->enabled(), enabled);
    EXPECT_TRUE(wnd().undoAction()->isEnabled());

    select(ids[2]);
    // The selection is committed before the window closes. Reopening reads it from the resource's
    // view state, which is why the third emitter is selected and not the first, as in a fresh
    // effect.
    env->mainWnd().commitCurrentResource();
    wnd().closeResource();
    processEvents();
    env->open(path);
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);
}

TEST_F(ResourceWndTest, ReopeningTheOpenPathRebuildsTheContentWithTheStoredViewState)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[2]);
    env->mainWnd().commitCurrentResource();
    // Not committed: the resource's view state still names the third emitter.
    select(ids[1]);
    // A QPointer turns null when its object is destroyed. Comparing plain addresses would not
    // prove a rebuild, as a new tree may be allocated where the old one was.
    const QPointer<Ple::Sw::Tree> before(&tree());
    std::vector<std::string> log;
    // The signals are connected after the first opening, so the log holds just the reopening: one
    // close, then one open, in that order.
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceClosed, [&log] { log.push_back("closed"); });
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceOpened,
                     [&log](Ple::Project*, const boost::filesystem::path& opened) {
                         log.push_back("opened " + opened.filename().string());
                     });

    env->open(path);

    EXPECT_EQ(log, (std::vector<std::string>{"closed", "opened fx.cved"}));
    EXPECT_TRUE(before.isNull()) << "the effect is built anew";
    EXPECT_EQ(rowIds(), ids);
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);
    EXPECT_EQ(shownScene(), system().scene(ids[2]));
    EXPECT_TRUE(wnd().undoAction()->isEnabled()) << "the history stays";
}

// A saved resource has no unsaved changes, but its history and view state stay when its path is
// opened again.
TEST_F(ResourceWndTest, ReopeningASavedEmitterResourceKeepsItsHistory)
{
    const auto path = env->addEmitterResource("solo");
    env->open(path);
    // The model is changed directly, without a widget that would commit it, so
    // commitCurrentResource() has to follow to make the change a step of the history.
    wnd().openedEmitter()->plmEmitter()->setEnabled(false);
    env->mainWnd().commitCurrentResource();
    wnd().saveAction()->trigger();
    processEvents();
    ASSERT_FALSE(env->project().projectModel()->findHandler(path)->isModified());
    ASSERT_TRUE(wnd().undoAction()->isEnabled());
    const QPointer<Ple::Emitter> before(wnd().openedEmitter());

    env->open(path);

    EXPECT_TRUE(before.isNull()) << "the scene is built anew";
    // The old scene is gone, so openedEmitter() is asked again after the reopening and after the
    // undo. A pointer kept from before would dangle.
    ASSERT_NE(wnd().openedEmitter(), nullptr);
    EXPECT_FALSE(wnd().openedEmitter()->plmEmitter()->enabled());
    ASSERT_TRUE(wnd().undoAction()->isEnabled());
    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_TRUE(wnd().openedEmitter()->plmEmitter()->enabled());
}

// A path whose resource does not load (a damaged file) or holds neither an effect nor an emitter
// (a block resource) stays held with nothing shown; of the menu only Close is offered.
TEST_F(ResourceWndTest, APathThatOpensNoContentIsHeldWithNothingShown)
{
    const auto fx = env->addEffect("fx", 2);
    const auto damaged = env->addEffect("damaged", 1);
    {
        const std::vector<uint8_t> bytes = *utils::readWholeFile(damaged);
        // The file is overwritten with the first half of its own bytes. The stream closes at the
        // end of this block, so the shortened content is written out before the path is opened.
        std::ofstream out(damaged.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
    }
    const auto block = env->addBlockResource("blk");
    int opened = 0;
    int closed = 0;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceOpened, [&opened] { ++opened; });
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceClosed, [&closed] { ++closed; });
    // The two paths are each opened with an effect shown and with nothing shown. In the first
    // situation the effect has to be closed exactly once, in the second no close may be announced,
    // and resourceOpened must stay silent in both.
    struct Case {
        boost::filesystem::path path;
        bool effectOpenBefore;
    };
    for (const Case& c : {Case{damaged, true}, Case{damaged, false}, Case{block, true}, Case{block, false}}) {
        SCOPED_TRACE(c.path.filename().string() + (c.effectOpenBefore ? " after an effect" : " after nothing"));
        if (c.effectOpenBefore) {
            env->open(fx);
        } else {
            wnd().closeResource();
            processEvents();
        }
        // Bringing about the starting situation emits signals too, so the counters are cleared
        // after it and count just the opening under test.
        opened = 0;
        closed = 0;
        DocumentsTesting::ModalAnswers answers;

        env->open(c.path);

        EXPECT_EQ(opened, 0);
        EXPECT_EQ(closed, c.effectOpenBefore ? 1 : 0);
        EXPECT_EQ(wnd().content(), nullptr);
        EXPECT_EQ(wnd().currentPath(), c.path);
        EXPECT_EQ(wnd().currentProject(), &env->project());
        EXPECT_EQ(shownScene(), nullptr);
        EXPECT_EQ(wnd().findChild<Ple::Sw::Tree*>(), nullptr);
        // The path is held by this window alone: for the main window no resource is current.
        EXPECT_FALSE(env->mainWnd().currentResource());
        EXPECT_EQ(enabledMenuEntries(), "Close");
        // The update passes keep it so.
        env->mainWnd().updateAllWindows();
        EXPECT_EQ(wnd().currentPath(), c.path);
        EXPECT_EQ(enabledMenuEntries(), "Close");
    }
}

TEST_F(ResourceWndTest, AStandAloneEmitterResourceOpensInTheSchemeAlone)
{
    const auto path = env->addEmitterResource("solo");
    std::vector<std::string> log;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceOpened,
                     [&log](Ple::Project* project, const boost::filesystem::path& opened) {
                         log.push_back(project->path().stem().string() + " " + opened.filename().string());
                     });

    env->open(path);

    ASSERT_NE(wnd().openedEmitter(), nullptr);
    EXPECT_EQ(wnd().openedSystem(), nullptr);
    EXPECT_EQ(wnd().findChild<Ple::Sw::Tree*>(), nullptr);
    EXPECT_EQ(shownScene(), wnd().openedEmitter());
    EXPECT_EQ(log, std::vector<std::string>{"proj solo.cved"});
    EXPECT_EQ(env->mainWnd().currentResource()->second, path);
    EXPECT_EQ(wnd().currentResource(), env->project().projectModel()->findHandler(path));
    // The first opening starts the history.
    EXPECT_EQ(enabledMenuEntries(), "Duplicate|Rename|Reveal in file manager|Close");

    // An edit is one step of the history, and its undo keeps the scene shown.
    Plm::Emitter* emitter = wnd().openedEmitter()->plmEmitter();
    ASSERT_NE(emitter, nullptr);
    ASSERT_TRUE(emitter->enabled());
    emitter->setEnabled(false);
    env->mainWnd().commitCurrentResource();
    // The edit went through the model and not through a widget, so the update pass is run by hand
    // before the menu entries are read.
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(enabledMenuEntries(), "Undo|Save|Discard unsaved changes|Duplicate|Rename|Reveal in file manager|Close");
    wnd().undoAction()->trigger();
    processEvents();
    ASSERT_NE(wnd().openedEmitter(), nullptr);
    ASSERT_NE(wnd().openedEmitter()->plmEmitter(), nullptr);
    EXPECT_TRUE(wnd().openedEmitter()->plmEmitter()->enabled());
    EXPECT_EQ(shownScene(), wnd().openedEmitter());
    // Save and discard are gone again: undoing the one edit returns to the saved state, and that
    // counts as having no unsaved changes, though redo is now offered.
    EXPECT_EQ(enabledMenuEntries(), "Redo|Duplicate|Rename|Reveal in file manager|Close");
}

TEST_F(ResourceWndTest, SaveAndDiscardAreEnabledExactlyWhileTheResourceHasUnsavedChanges)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const Uuid id = env->emitterIds(path)[1];
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = env->project().projectModel()->findHandler(path);
    EXPECT_FALSE(wnd().saveAction()->isEnabled());
    EXPECT_FALSE(wnd().discardAction()->isEnabled());
    for (QAction* settle : {wnd().saveAction(), wnd().discardAction()}) {
        SCOPED_TRACE(settle->text().toStdString());
        // The value is read anew in each pass because the save of the first pass keeps its edit.
        // Starting from true, the click and the save leave false; the second pass reads false,
        // clicks to true, and the discard returns it to false.
        const bool enabled = env->effect(path).findEmitter(id)->enabled();
        tree().rowWidget(id)->checkBox()->click();
        processEvents();
        ASSERT_TRUE(handler->isModified());
        EXPECT_TRUE(wnd().saveAction()->isEnabled());
        EXPECT_TRUE(wnd().discardAction()->isEnabled());

        settle->trigger();
        processEvents();
        EXPECT_FALSE(handler->isModified());
        EXPECT_FALSE(wnd().saveAction()->isEnabled());
        EXPECT_FALSE(wnd().discardAction()->isEnabled());
        // Saving keeps the edit, discarding drops it.
        EXPECT_EQ(env->effect(path).findEmitter(id)->enabled(), settle == wnd().saveAction() ? !enabled : enabled);
    }
}

TEST_F(ResourceWndTest, ExportIsEnabledWhileAnEnabledTargetsExportIsOutdated)
{
    // SetUp() has already built a project, so it is dropped and built again once the test exporter
    // is registered. The new project then has that exporter among its export handlers.
    env.reset();
    const Plm::ExporterRegistryScope registry;
    PlmTest::registerTestTextExporter();
    env = std::make_unique<RwTest::ResourceWindowFixture>();
    const auto path = env->addEffect("fx", 1);
    env->open(path);
    Plm::Project& model = *env->project().projectModel();
    auto* target =
        dynamic_cast<PlmTest::TestTextExportHandler*>(model.exportHandlers().at(PlmTest::TestTextExportHandler::Id).get());
    ASSERT_NE(target, nullptr);

    target->settings()->setEnabled(false);
    // Changing the target's settings does not pass through the window, so the actions are
    // refreshed by hand. After the click on the enable box further down, handling the events is
    // enough.
    wnd().updateActions();
    EXPECT_FALSE(wnd().exportAction()->isEnabled()) << "no target enabled";

    target->settings()->setEnabled(true);
    wnd().updateActions();
    EXPECT_TRUE(wnd().exportAction()->isEnabled()) << "never exported";

    target->exportSystem(*model.findHandler(path), {'f', 'x'});
    wnd().updateActions();
    EXPECT_FALSE(wnd().exportAction()->isEnabled()) << "exported as it is";

    tree().rowWidget(env->emitterIds(path)[0])->checkBox()->click();
    processEvents();
    EXPECT_TRUE(wnd().exportAction()->isEnabled()) << "edited since";
    // `registry` is a local and ends with this body, before TearDown() runs. The project that uses
    // the registered exporter has to go first; the second reset in TearDown() then finds an empty
    // pointer and does nothing.
    env.reset();
}

// The file of the open resource deleted outside the editor: the next refresh closes the window.
TEST_F(ResourceWndTest, TheOpenFileDeletedOnDiskClosesTheWindowAtTheNextRefresh)
{
    const std::vector<boost::filesystem::path> paths{env->addEffect("fx", 2), env->addEmitterResource("solo")};
    int closed = 0;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceClosed, [&closed] { ++closed; });
    for (const boost::filesystem::path& path : paths) {
        SCOPED_TRACE(path.filename().string());
        env->open(path);
        ASSERT_NE(wnd().content(), nullptr);
        // The count restarts after the opening, so the expected 1 belongs to the refresh alone.
        closed = 0;
        DocumentsTesting::ModalAnswers answers;

        boost::filesystem::remove(path);
        env->project().refreshProject();
        processEvents();

        EXPECT_EQ(closed, 1);
        EXPECT_EQ(wnd().content(), nullptr);
        EXPECT_FALSE(wnd().currentPath());
        EXPECT_EQ(wnd().currentProject(), nullptr);
        EXPECT_EQ(shownScene(), nullptr);
        EXPECT_FALSE(env->mainWnd().currentResource());
        // Unlike a path held with nothing shown, where "Close" stays offered, the window here lets
        // go of path and project, and the whole menu is disabled.
        EXPECT_EQ(enabledMenuEntries(), "disabled");
    }
}

TEST_F(ResourceWndTest, ScreenshotOfAnEffectOfThreeEmitters)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    // The scheme's dock is brought to the front so that the picture shows it even when it shares
    // its place with other docks.
    env->mainWnd().dock("emitter_scheme")->raise();
    select(env->emitterIds(path)[1]);
    processEvents();
    const QString file = WidgetTesting::saveScreenshot(&env->mainWnd(), QStringLiteral("resource_window"));
    // The picture is not compared with a stored one; the test asks just that a file name came
    // back.
    EXPECT_FALSE(file.isEmpty());
    EXPECT_EQ(tree().rows().size(), 3u);
}

// The window's end reaches whoever keeps it: the style sheet's and the accessibility caches
// forget a widget only when they hear of it.
TEST_F(ResourceWndTest, ItsEndIsHeardByTheCachesThatKeepIt)
{
    env->open(env->addEffect("fx", 2));
    QObject guard;
    bool ended = false;
    // `guard` is the connection's context object, so the connection ends with this test and the
    // lambda cannot be called later with a reference to a local that is gone.
    QObject::connect(&wnd(), &QObject::destroyed, &guard, [&ended] { ended = true; });
    env.reset();
    // An object given to deleteLater() is destroyed when its deferred delete event is handled. No
    // event loop runs at this point, so these events are delivered by hand, with nullptr standing
    // for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ended);
}

} // namespace
