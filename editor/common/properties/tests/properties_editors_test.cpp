// The object editors of the properties panel, from the changers up: the changer that finds its
// owner at each call, the editors' base with the panel in the main window, the path pickers, and
// the effect's and the emitter's editors over a real project.
//
// Sections and their suites:
//   1. Changers of resolved owners        ResolvedPropChanger
//   2. Object editors in the main window  ObjectEditors
//   3. Path pickers                       PathEditsTest, TextureEditTest
//   4. Effect editor                      SystemEditorTest
//   5. Emitter editor                     EmitterEditorTest

#include "common/accessors/emitter_accessor.h"
#include "common/documents/project.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/project_api/testing/fake_project.h"
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/editors/emitter_editor.h"
#include "common/properties/editors/system_editor.h"
#include "common/properties/object_props_editor.h"
#include "common/properties/paths/directory_path_edit.h"
#include "common/properties/paths/file_edit.h"
#include "common/properties/paths/image_path_edit.h"
#include "common/properties/paths/video_path_edit.h"
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/sheet/resolved_prop_changer.h"
#include "common/properties/testing/modal_answers.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_guide_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/testing/widget_testing.h"

#include "editors_fixture.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace {

// ---- Changers of resolved owners ----

namespace ResolvedChangerTests {

// An owner with a setter, as the effect and the emitter have them.
class Owner : public PropertiesTesting::TestProps {
public:
    // makeResolvedChanger is given this getter and setSize as member pointers. The getter serves
    // the reads, while the override writes go through the setter, which is why the test can count
    // them there.
    Plm::PropBaseTyped<float>& sizeProp() { return size; }
    void setSize(const boost::optional<float>& value)
    {
        // Counts the calls themselves, whatever the value, so a reset shows up here just as a new
        // override does.
        ++setterCalls;
        size.edit(value);
    }
    int setterCalls = 0;
};

// One changer is taken through three states of its owner: a first object, a replacement, and no
// owner at all. The counter on the second owner ends at 2, one call for setOverride(4.0f) and one
// for resetOverride, and must still be 2 after the writes attempted without an owner.
TEST(ResolvedPropChanger, FindsItsOwnerAtEveryCallAndDoesNothingWithoutOne)
{
    // On the heap, unlike the second owner, so that the test can really destroy it while the
    // changer lives on.
    auto first = std::make_unique<Owner>();
    Owner second;
    Owner* current = first.get();
    // The lambda captures the pointer variable by reference, so assigning to current redirects the
    // existing changer. Capturing by value would pin it to the first owner and the rest of the
    // test would prove nothing.
    const auto changer = Ple::makeResolvedChanger(std::function<Owner*()>([&current] { return current; }),
                                                  &Owner::sizeProp, &Owner::setSize);

    changer->setOverride(3.0f);
    EXPECT_EQ(first->size.value(), 3.0f);
    EXPECT_TRUE(changer->hasOverride());
    changer->setExternal(true);
    EXPECT_TRUE(first->size.isExternal());
    EXPECT_TRUE(changer->isExternal());

    // The owner is replaced (an undo): reads and writes follow the new one.
    current = &second;
    EXPECT_FALSE(changer->hasOverride());
    // The new owner has no override yet, so its size reads 1.5. A 3.0 here would mean that the
    // changer had kept the first owner's value.
    EXPECT_EQ(*changer->value(), 1.5f);
    changer->setOverride(4.0f);
    EXPECT_EQ(second.size.value(), 4.0f);
    EXPECT_EQ(first->size.value(), 3.0f);
    changer->resetOverride();
    EXPECT_FALSE(second.size.hasOverride());
    EXPECT_EQ(second.setterCalls, 2);

    // Gone: nothing is written, the value last read stays.
    current = nullptr;
    // With current already null, nothing may reach the destroyed owner any more. A changer that
    // had cached the owner's address would touch freed memory in the calls below.
    first.reset();
    const float* last = changer->value();
    EXPECT_EQ(*last, 1.5f);
    changer->setOverride(9.0f);
    changer->resetOverride();
    changer->setExternal(true);
    EXPECT_FALSE(changer->hasOverride());
    EXPECT_FALSE(changer->isShared());
    EXPECT_FALSE(changer->isExternal());
    // value() hands out a pointer, so without an owner it has to point at storage that does not
    // belong to the owner. Two calls giving one address show that the attempted writes in between
    // neither moved nor replaced it.
    EXPECT_EQ(changer->value(), last) << "the same address";
    EXPECT_EQ(second.setterCalls, 2);
}

} // namespace ResolvedChangerTests

// ---- Object editors in the main window ----
// The "Properties" dock with its panel and block listener, the current editor started, finished and
// destroyed, and edits re-read in the main window's refresh pass.

namespace ObjectEditorTests {

using Ple::IObjectPropsEditor;
using Ple::MainWnd;
using PropertiesTesting::TestProps;

// Runs several rounds because handling one event can post others, and those may not be reached in
// the round that posted them.
void processEvents()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

// The guide dock's window, which these tests do not use.
class StubGuideWnd : public QWidget, public Ple::IGuideWnd {
public:
    explicit StubGuideWnd(QWidget* parent)
        : QWidget(parent)
    {
    }
    QWidget* widget() override { return this; }
    void setGuide(Plm::EmitterGuide*) override {}
    void refreshFromModel() override {}
    void onBlockIsBeingEdited(boost::optional<boost::uuids::uuid>) override {}
};

// An editor of one float row over the props; it records its steps in log, and each edit goes
// through the main window as the editors' edits do.
class TestEditor : public Ple::ObjectPropsEditor {
public:
    // The base gets no parent, so the fixture's unique_ptr is the one owner of the editor; a
    // parent would delete it a second time. The props and the log are held by reference and must
    // outlive the editor. With starts set to false the editor refuses in startEditImpl.
    TestEditor(MainWnd* wnd, TestProps& props, std::vector<std::string>& log, const char* name, bool starts = true)
        : ObjectPropsEditor(nullptr, wnd)
        , props_(props)
        , log_(log)
        , name_(name)
        , starts_(starts)
    {
    }

    Ple::Project* project() const override { return nullptr; }
    bool isReflection() const override { return false; }
    boost::optional<boost::uuids::uuid> objectRevision() const override { return props_.revision(); }
    boost::optional<boost::uuids::uuid> editedBlockId() const override { return blockId; }
    // Commits through the main window, which is what sets off its refresh pass. Without this call
    // an edit in the panel would reach the props, but the pass that the re-read test watches would
    // not follow from it.
    void propsEdited() override { mainWnd()->commitEdit(); }
    void initPropertiesImpl(Ple::PropertyBrowser*) override
    {
        // The row is kept in a member so that a test can address it through the browser's double
        // manager. The pointer is good while the panel shows this editor; the rows go when the
        // panel is emptied.
        size = addFloatProp(nullptr, "size", props_.changer(props_.size), false, 0.0f, 100.0f, 2);
    }
    void updateProperties() override
    {
        // Logs and runs the hook before the base class re-reads, so the hook sees the state in
        // which the re-read begins, for instance how much the project has logged by then.
        log_.push_back(name_ + " re-read");
        if (onReRead) {
            onReRead();
        }
        // The base class does the real work of bringing the props' values into the rows. Without
        // it the log would look right while the row kept its old number.
        ObjectPropsEditor::updateProperties();
    }

    using ObjectPropsEditor::editorWnd;
    using ObjectPropsEditor::previewWnd;
    using ObjectPropsEditor::propertyBrowser;

    // None by default, which stands for an editor that does not show a block. A test sets it
    // before making the editor current, since the listener announces the id on that switch.
    boost::optional<boost::uuids::uuid> blockId;
    std::function<void()> onReRead;
    QtProperty* size = nullptr;

protected:
    bool startEditImpl() override
    {
        // Logged before the refusal is decided, so a refused start leaves its "start" entry too,
        // and the tests can see that the editor was asked.
        log_.push_back(name_ + " start");
        if (!starts_) {
            return false;
        }
        // The editor itself puts its rows into the panel. A refusing editor returns before this
        // point, so the panel does not get its object.
        propertyBrowser()->setObject(this);
        return true;
    }
    // During the base class's destructor this override can no longer be reached, so a finish made
    // from there would leave no entry in the log. That is why the destruction test also spies on
    // finishedEdit.
    void finishEditImpl() override { log_.push_back(name_ + " finish"); }

private:
    TestProps& props_;
    std::vector<std::string>& log_;
    std::string name_;
    bool starts_;
};

// The main window with the properties panel and the listener, made as the program makes them.
class ObjectEditors : public ::testing::Test {
protected:
    // Order matters: the application comes before any widget, the settings are filled before the
    // window reads them, and the log and the spy are reset or made last, after the window's own
    // start-up steps.
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        settings = QtTestFiles::iniSettings(dir.filePath("config.ini"));
        // Stored before the window is made, so that it finds the licence already accepted in the
        // temporary settings file.
        settings->setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
        auto owned = std::make_unique<ProjectTesting::FakeBackend>();
        // The raw pointer is taken before ownership moves into the window. It may be used for as
        // long as the window lives, and not after wnd is reset.
        backend = owned.get();

        // The factories are called with the window under construction and return raw pointers to
        // objects parented to it. They capture the fixture, whose log they fill.
        Ple::ToolWindows windows;
        windows.properties = [this](MainWnd& w) -> Ple::IPropsWnd* {
            log.push_back("make properties");
            return new Ple::PropsWnd(&w);
        };
        windows.guide = [this](MainWnd& w) -> Ple::IGuideWnd* {
            log.push_back("make guide");
            return new StubGuideWnd(&w);
        };
        windows.propsEditingListener = [this](MainWnd& w) -> QObject* {
            log.push_back("make listener");
            return Ple::BlockPropsEditingListener::create(w);
        };
        wnd = std::make_unique<MainWnd>("1.2.3-test", "", *settings, std::move(owned), std::move(windows));
        processEvents();
        closeWelcomeDialogs();
        // Drops the "make ..." entries, so the tests can compare the log with the editors' steps
        // alone.
        log.clear();
        // Made last, so that announcements during start-up and the first events are not counted.
        changed = std::make_unique<QSignalSpy>(wnd.get(), &MainWnd::currentObjectPropsEditorChanged);
    }

    void TearDown() override
    {
        // The editors go first because they work on the window's panel. The opposite order is a
        // case of its own, tested at the end of this suite.
        editors.clear();
        wnd.reset();
    }

    // The main window deletes them with itself.
    void closeWelcomeDialogs()
    {
        // Goes over the top-level widgets of the whole application, not those of one window. That
        // is why the same helper also serves the second window that one test creates.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
                d->hide();
            }
        }
    }

    // The editor stays owned by the editors list and the returned pointer is valid until that list
    // is cleared. Editors made here share one set of props and one log, so the log shows their
    // steps interleaved in the order they happened.
    TestEditor* editor(const char* name, bool starts = true)
    {
        editors.push_back(std::make_unique<TestEditor>(wnd.get(), props, log, name, starts));
        return editors.back().get();
    }

    Ple::PropertyBrowser* browser() const { return wnd->propsWnd()->propertyBrowser(); }

    // The editors the main window announced as current.
    std::vector<IObjectPropsEditor*> announced() const
    {
        // Copies addresses out of the recorded signals and leaves the spy untouched, so the list
        // grows over a whole test. An address may belong to an editor destroyed since; compare it,
        // do not dereference it.
        std::vector<IObjectPropsEditor*> result;
        for (const QList<QVariant>& args : *changed) {
            result.push_back(args.at(0).value<IObjectPropsEditor*>());
        }
        return result;
    }

    // Members are destroyed in reverse order, so this order is part of the design: the folder and
    // the settings outlive the window, and the log and the props outlive the editors that refer to
    // them.
    QtTestFiles::TemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    ProjectTesting::FakeBackend* backend = nullptr;
    std::vector<std::string> log;
    TestProps props;
    std::unique_ptr<MainWnd> wnd;
    std::vector<std::unique_ptr<TestEditor>> editors;
    std::unique_ptr<QSignalSpy> changed;
};

// Checks the finished window of the fixture first, then builds a second window whose factories
// record their calls, because the fixture's own log was cleared after its start.
TEST_F(ObjectEditors, ThePropertiesDockHoldsThePanelAndTheListenerIsMadeLast)
{
    ASSERT_NE(wnd->propsWnd(), nullptr);
    QWidget* content = wnd->dock(Ple::DockId::Properties)->contentWidget();
    EXPECT_EQ(content, wnd->propsWnd()->widget());
    EXPECT_EQ(content->objectName(), "PropsWnd");
    EXPECT_NE(qobject_cast<Ple::PropsWnd*>(content), nullptr);
    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd->propsEditingListener());
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->parent(), wnd.get());

    // A new window in the same order.
    std::vector<std::string> made;
    Ple::ToolWindows windows;
    windows.properties = [&made](MainWnd& w) -> Ple::IPropsWnd* {
        made.push_back("properties");
        return new Ple::PropsWnd(&w);
    };
    windows.guide = [&made](MainWnd& w) -> Ple::IGuideWnd* {
        made.push_back("guide");
        return new StubGuideWnd(&w);
    };
    windows.propsEditingListener = [&made](MainWnd& w) -> QObject* {
        made.push_back("listener");
        return Ple::BlockPropsEditingListener::create(w);
    };
    // A settings file of its own, declared outside the inner block so that it outlives the second
    // window using it.
    QtTestFiles::IniSettings other(dir.filePath("other.ini"));
    other.setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
    {
        MainWnd second("1.2.3-test", "", other, std::make_unique<ProjectTesting::FakeBackend>(), std::move(windows));
        processEvents();
        closeWelcomeDialogs();
    }
    // The order in which the window called the factories. The listener's factory receives just the
    // window, so the panel it has to follow must have been made by then.
    EXPECT_EQ(made, (std::vector<std::string>{"properties", "guide", "listener"}));
}

// The pointers are there right after construction, before any start; the last check makes sure
// that merely creating an editor does not begin an edit.
TEST_F(ObjectEditors, AnEditorCopiesTheMainWindowsPanelAndWindows)
{
    TestEditor* a = editor("a");
    EXPECT_EQ(a->propertyBrowser(), browser());
    EXPECT_EQ(a->editorWnd(), wnd->editorWnd());
    EXPECT_NE(a->editorWnd(), nullptr);
    EXPECT_EQ(a->previewWnd(), nullptr) << "until the preview window exists";
    EXPECT_FALSE(a->isEditing());
}

// Four calls are made but three take effect: a, then a again, then b, then none. The log is
// compared before the last call, so b's finish is not part of the expected entries.
TEST_F(ObjectEditors, MakingAnEditorCurrentFinishesThePreviousAndStartsIt)
{
    TestEditor* a = editor("a");
    TestEditor* b = editor("b");
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);

    wnd->setCurrentObjectPropsEditor(a);
    EXPECT_EQ(wnd->currentObjectPropsEditor(), a);
    EXPECT_TRUE(a->isEditing());
    EXPECT_EQ(browser()->object(), a);
    EXPECT_TRUE(browser()->property("editing").toBool());

    // The current one again: nothing at all.
    wnd->setCurrentObjectPropsEditor(a);

    wnd->setCurrentObjectPropsEditor(b);
    // The previous editor finishes before the next one starts. In the reverse order two editors
    // would hold the one panel for a moment, and the finish of the old one could empty the rows of
    // the new one.
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish", "b start"}));
    EXPECT_EQ(aFinished.count(), 1);
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(browser()->object(), b);
    // Two entries for three calls: making the already current editor current again is not
    // announced.
    EXPECT_EQ(announced(), (std::vector<IObjectPropsEditor*>{a, b}));

    wnd->setCurrentObjectPropsEditor(nullptr);
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_FALSE(browser()->property("editing").toBool());
    EXPECT_EQ(announced().back(), nullptr);
}

// The previous editor is finished before the new one is asked to start, so a refusal cannot fall
// back to it. The result is no current editor, announced as null and not as the refusing editor.
TEST_F(ObjectEditors, AnEditorThatRefusesToStartLeavesNoCurrentEditorAndAnEmptyPanel)
{
    TestEditor* a = editor("a");
    TestEditor* refusing = editor("refusing", false);
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);
    wnd->setCurrentObjectPropsEditor(a);
    wnd->setCurrentObjectPropsEditor(refusing);
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish", "refusing start"}));
    EXPECT_EQ(aFinished.count(), 1);
    EXPECT_EQ(wnd->currentObjectPropsEditor(), nullptr);
    EXPECT_FALSE(refusing->isEditing());
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_EQ(announced(), (std::vector<IObjectPropsEditor*>{a, nullptr}));

    // Finishing an editor that is not editing changes nothing.
    a->finishEdit();
    EXPECT_EQ(aFinished.count(), 1);
    EXPECT_EQ(log.size(), 3u);
}

// Deleting an editor is different from finishing it: there is no finish step, no finishedEdit and
// no further announcement, yet neither the window nor the panel may keep the dead pointer or its
// rows.
TEST_F(ObjectEditors, DestroyingTheCurrentEditorEmptiesThePanelWithoutFinishingIt)
{
    TestEditor* a = editor("a");
    wnd->setCurrentObjectPropsEditor(a);
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);
    editors.clear();
    EXPECT_EQ(aFinished.count(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"a start"});
    EXPECT_EQ(wnd->currentObjectPropsEditor(), nullptr);
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_TRUE(browser()->properties().isEmpty());
    EXPECT_EQ(announced().size(), 1u) << "the main window only forgets it";

    // A new editor starts normally afterwards.
    TestEditor* b = editor("b");
    wnd->setCurrentObjectPropsEditor(b);
    EXPECT_EQ(browser()->object(), b);
}

TEST_F(ObjectEditors, ClosingTheEffectFinishesTheCurrentEditor)
{
    TestEditor* a = editor("a");
    wnd->setCurrentObjectPropsEditor(a);
    // Emits the window's own signal directly. The test is about the reaction to it, so no effect
    // has to be opened first.
    Q_EMIT wnd->resourceClosed();
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish"}));
    EXPECT_EQ(wnd->currentObjectPropsEditor(), nullptr);
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_EQ(announced(), (std::vector<IObjectPropsEditor*>{a, nullptr}));

    // Without a current editor nothing is announced.
    Q_EMIT wnd->resourceClosed();
    EXPECT_EQ(announced().size(), 2u);
}

// Follows one edit through the chain: the manager's value goes through the changer into the props,
// the editor commits through the window, and the window's pass updates the project's views before
// the editor re-reads its rows.
TEST_F(ObjectEditors, AnEditInThePanelIsReReadInTheMainWindowsRefreshPassAfterTheProjects)
{
    wnd->openProject(boost::filesystem::path(dir.path().toStdString()) / "fx.cvproj", false);
    processEvents();
    closeWelcomeDialogs();
    ASSERT_EQ(backend->projects().size(), 1u);
    ProjectTesting::FakeProject* project = backend->projects().front();

    TestEditor* a = editor("a");
    wnd->setCurrentObjectPropsEditor(a);
    // Opening the project left entries of its own; both logs start empty so that exactly one pass
    // can be recognised.
    project->log.clear();
    log.clear();
    // Records how far the project had got at the moment of the re-read. "project views: 1" means
    // that its updateViews came first; a panel re-read ahead of the project would give 0.
    a->onReRead = [&] { log.push_back("project views: " + std::to_string(project->log.size())); };

    browser()->doubleManager()->setValue(a->size, 42.0);
    EXPECT_EQ(props.size.value(), 42.0f);
    // One pass: the project's views, then the panel's re-read.
    EXPECT_EQ(project->log, std::vector<std::string>{"updateViews"});
    // A single re-read entry also shows that the edit did not cause a second pass through its own
    // refresh.
    EXPECT_EQ(log, (std::vector<std::string>{"a re-read", "project views: 1"}));

    // The panel follows changes made elsewhere at the next pass.
    props.size.edit(7.0f);
    wnd->updateAllWindows();
    EXPECT_EQ(browser()->doubleManager()->value(a->size), 7.0);
}

// An editor's block id decides what is announced: the first editor has one, the second has none,
// and the third switch removes the editor altogether.
TEST_F(ObjectEditors, TheListenerAnnouncesTheShownBlockOrNone)
{
    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd->propsEditingListener());
    ASSERT_NE(listener, nullptr);
    QSignalSpy blocks(listener, &Ple::BlockPropsEditingListener::blockIsBeingEdited);
    TestEditor* block = editor("block");
    block->blockId = Plm::randomUuid();
    TestEditor* effect = editor("effect");

    wnd->setCurrentObjectPropsEditor(block);
    wnd->setCurrentObjectPropsEditor(effect);
    // Finishing the effect's editor empties the panel: one more announcement, of nothing.
    wnd->setCurrentObjectPropsEditor(nullptr);
    std::vector<boost::optional<boost::uuids::uuid>> ids;
    for (const QList<QVariant>& args : blocks) {
        ids.push_back(args.at(0).value<boost::optional<boost::uuids::uuid>>());
    }
    // setObject announces twice per switch: the emptied panel, then the new object.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), block->blockId);
    // The id has to come exactly once although the panel changes three times. How many empty
    // announcements surround it is not fixed by this test; just the last one has to be empty.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), block->blockId), 1);
    EXPECT_EQ(ids.back(), boost::none);
}

// Reverses the usual order of destruction: the window goes while its current editor lives on. The
// editor must be finished once by the window and must drop its pointer to the panel.
TEST_F(ObjectEditors, TheCurrentEditorLeavesThePanelWhenTheMainWindowCloses)
{
    // Editors belong to rows and items that may outlive the main window's panel.
    TestEditor* a = editor("a");
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);
    wnd->setCurrentObjectPropsEditor(a);
    wnd.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish"}));
    EXPECT_EQ(aFinished.count(), 1);
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(a->browser(), nullptr);
    // No expectation follows because the call itself is the check: with the window gone, it must
    // return without touching the panel that was deleted.
    a->finishEdit();
    editors.clear();
}

} // namespace ObjectEditorTests

// ---- Path pickers ----
// The texture, image, sequence and video pickers: their dialogs, paths stored relative or absolute,
// typed text, the factories' editors, and the textures folder.

namespace PathEditsTests {

namespace fs = boost::filesystem;
using PropertiesTesting::ModalAnswers;
using PropertiesTesting::TestObject;
using PropertiesTesting::TestProps;

using PropertiesTesting::ValueColumn;
// An upper limit and not a delay: qWaitFor returns as soon as its condition holds, so a passing
// test does not wait this long.
constexpr int WaitMs = utils::testing::HangGuardMs;

QString textOf(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

void touchFile(const fs::path& path)
{
    // One character is enough, and it is not an image. The tests choose files by path, so nothing
    // here depends on readable picture or video data.
    PlmTest::writeFile(path, "x");
}

// An object of the panel in the test project: a texture row of the sheet and one row on each of
// the image, video and image-sequence managers.
class PathObject : public TestObject {
public:
    // The lambda handed to the base must run later, when the panel builds the rows, and not during
    // base construction: the members it fills have initialisers that run after the base is
    // constructed and would set them back to null. The props are captured by reference and must
    // outlive this object.
    PathObject(Ple::Project* project, TestProps& props)
        : TestObject([this, &props](TestObject& self) {
            self.addFileProp(nullptr, "texture", props.changer(props.texture));
            Ple::PropertyBrowser& b = *self.browser();
            // Taken while the rows are being built, so a test can tell whether the panel had set
            // the project before that moment or just after it.
            projectAtInit = b.fileEditFactory()->project();
            image = b.imagePathManager()->addProperty("image");
            video = b.videoPathManager()->addProperty("video");
            sequence = b.directoryPathManager()->addProperty("sequence");
            // A property made by a manager belongs to no row until it is added; a null parent puts
            // it at the top level of the sheet.
            for (QtProperty* p : {image, video, sequence}) {
                self.addToParent(nullptr, p);
            }
        })
        , project_(project)
    {
    }
    Ple::Project* project() const override { return project_; }

    QtProperty* image = nullptr;
    QtProperty* video = nullptr;
    QtProperty* sequence = nullptr;
    Ple::Project* projectAtInit = nullptr;

private:
    Ple::Project* project_;
};

class PathEditsTest : public EditorsTesting::EditorsTest {
protected:
    // The suite works on a panel of its own, separate from the one inside the main window. The
    // base set-up comes first because it provides the environment, the rows exist once setObject
    // has run, and the folder is passed on last, before any picker is opened.
    void SetUp() override
    {
        EditorsTest::SetUp();
        panel = std::make_unique<Ple::PropertyBrowser>(&env->mainWnd(), nullptr);
        panel->resize(500, 300);
        panel->show();
        props.texture.setOverride(std::string());
        object = std::make_unique<PathObject>(&env->project(), props);
        panel->setObject(object.get());
        folder = env->root / "fx";
        TestFiles::makeFolders(folder);
        panel->onCurrentResourceParentPathChanged(folder);
        QApplication::processEvents();
    }
    // The panel refers to the object, so it lets go of it and is destroyed before the object is.
    // The base comes last because the panel was built on its main window.
    void TearDown() override
    {
        panel->setObject(nullptr);
        panel.reset();
        object.reset();
        EditorsTest::TearDown();
    }

    QtRefPropertyEditorView& view() const { return *PropertiesTesting::viewOf(*panel); }
    // Starts editing the row as a click in its value cell does.
    void edit(const QString& name)
    {
        // For the image, sequence and video rows this click also brings up the picker's dialog, so
        // a test has to queue its answer before calling this.
        PropertiesTesting::clickCell(view(), PropertiesTesting::rowNamed(*panel, name), ValueColumn);
    }
    template <typename Edit>
    Edit* openEditor() const
    {
        // Searches below the view, where the row editors live, and gives null when no editor of
        // that type is open. Tests use this both to get the editor and to prove that there is
        // none.
        return view().findChild<Edit*>();
    }
    // Processes events until every answer is used and the condition holds.
    ::testing::AssertionResult settle(ModalAnswers& answers, const std::function<bool()>& done = {})
    {
        // Three things must hold: the queued answers are used up, the optional condition is met,
        // and no dialog came up without an answer. Waiting for the answers alone would be too
        // early where the value arrives after the last dialog closes.
        if (QTest::qWaitFor([&] { return answers.pending() == 0 && (!done || done()); }, WaitMs) &&
            answers.unanswered.isEmpty()) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        // The text lists the dialogs that did appear, with title and folder, since a failure here
        // usually means that a different dialog came than the one the test had prepared for.
        failure << answers.pending() << " answers left;";
        for (const ModalAnswers::Seen& s : answers.seen) {
            failure << " seen " << s.kind.toStdString() << " \"" << s.title.toStdString() << "\" in "
                    << s.directory.toStdString() << ";";
        }
        for (const QString& u : answers.unanswered) {
            failure << " unanswered " << u.toStdString() << ";";
        }
        return failure;
    }
    QString value(QtProperty* property) const
    {
        // The cast is unchecked, so pass rows whose manager derives from QtStringPropertyManager,
        // as the image, video and sequence rows do here. The texture is read from the props
        // instead.
        return static_cast<QtStringPropertyManager*>(property->propertyManager())->value(property);
    }

    TestProps props;
    std::unique_ptr<Ple::PropertyBrowser> panel;
    std::unique_ptr<PathObject> object;
    fs::path folder;
};

struct PickerCase {
    const char* row;
    const char* title;
};

// A fresh ModalAnswers in each round restarts the list of seen dialogs, so exactly one dialog per
// picker can be required.
TEST_F(PathEditsTest, EachPickerOpensItsDialogWhenShownInTheEffectsFolder)
{
    const PickerCase cases[] = {{"image", "Select image"},
                                {"sequence", "Select image from sequence"},
                                {"video", "Select video"}};
    // Matched to the cases by index: a row added to one array needs its entry at the same place in
    // the other.
    const QStringList filters[] = {{"Images (*.png *.jpg)"},
                                   {Ple::DirectoryPathEdit::sequenceFilter()},
                                   {"Videos (*.mp4 *.avi *.mov *.mkv *.webm *.wmv)"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].row);
        ModalAnswers answers;
        // Queued before the row is opened, because opening it is what shows the dialog.
        answers.push(ModalAnswers::reject());
        edit(cases[i].row);
        ASSERT_TRUE(settle(answers));
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].kind, "QFileDialog");
        EXPECT_EQ(answers.seen[0].title, cases[i].title);
        EXPECT_EQ(answers.seen[0].filters, filters[i]);
        EXPECT_EQ(answers.seen[0].parent, &env->mainWnd());
        EXPECT_EQ(answers.seen[0].directory, textOf(folder)) << "an empty value starts in the effect's folder";
    }
}

TEST_F(PathEditsTest, TheSequenceFilterListsTheReadableFormatsInOrder)
{
    QStringList patterns;
    // The expected text is built from what Qt reports on the running machine, as the set of image
    // plugins differs between installations. With the formats png and jpg, in that order, it would
    // be "Images (*.png *.jpg)".
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.append("*." + QString::fromLatin1(format));
    }
    ASSERT_FALSE(patterns.isEmpty());
    EXPECT_EQ(Ple::DirectoryPathEdit::sequenceFilter(), "Images (" + patterns.join(' ') + ")");
}

// One ModalAnswers runs through the whole test, so the seen list keeps growing: file dialogs are
// at indices 0, 2, 4 and 6, and the questions about the path type at 1, 3 and 5.
TEST_F(PathEditsTest, AnImageIsStoredRelativeOrAbsoluteAsTheUserAnswers)
{
    touchFile(folder / "img" / "a.png");
    touchFile(env->root / "other" / "b.png");
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(folder / "img" / "a.png"));
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    edit("image");
    ASSERT_TRUE(settle(answers, [&] { return value(object->image) == "img/a.png"; }));
    EXPECT_EQ(answers.seen[1].title, "Path type");
    EXPECT_EQ(answers.seen[1].text, "Do you want to use <b>relative</b> path?");
    auto* editor = openEditor<Ple::ImagePathEdit>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->value(), "img/a.png") << "the value came back through the manager";

    // A relative value starts in its folder; a sibling folder gives ".." steps.
    answers.push(ModalAnswers::chooseFile(env->root / "other" / "b.png"));
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return value(object->image) == "../other/b.png"; }));
    // The stored value "img/a.png" is resolved against the effect's folder fx, and the dialog
    // starts in the folder holding that file, fx/img.
    EXPECT_EQ(answers.seen[2].directory, textOf(folder / "img"));

    // No: the absolute path as chosen.
    answers.push(ModalAnswers::chooseFile(folder / "img" / "a.png"));
    answers.push(ModalAnswers::press(QMessageBox::No));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return value(object->image) == textOf(folder / "img" / "a.png"); }));
    // The value before this dialog was "../other/b.png". Resolved from fx it leads to the folder
    // other next to it, and the dialog must receive that path without the ".." step left in.
    EXPECT_EQ(answers.seen[4].directory, textOf(env->root / "other"));

    // Cancel changes nothing.
    answers.push(ModalAnswers::reject());
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers));
    EXPECT_EQ(value(object->image), textOf(folder / "img" / "a.png"));
}

// The dialog that comes with opening the row is cancelled first; the editor stays open after that,
// and its text field is the subject.
TEST_F(PathEditsTest, TypedTextIsSentAsTypedAndOnlyWhenChanged)
{
    ModalAnswers answers;
    answers.push(ModalAnswers::reject());
    edit("image");
    ASSERT_TRUE(settle(answers));
    auto* editor = openEditor<Ple::ImagePathEdit>();
    ASSERT_NE(editor, nullptr);
    QSignalSpy proposed(editor, &Ple::ImagePathEdit::signalValueChanged);

    // Return with the text untouched must not propose a value; otherwise merely visiting the field
    // would count as an edit.
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(proposed.count(), 0) << "unchanged text";
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), "seq\\frames");
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(proposed.count(), 1);
    // The picker passes the text on as it is, without requiring a file. The texture row behaves
    // differently: it turns backslashes into slashes.
    EXPECT_EQ(value(object->image), "seq\\frames") << "backslashes kept, folders accepted";
}

// Opened by keys, the texture row's editor hands the focus to its field, so that what is typed
// reaches it; Tab goes on to "Choose texture" and Space presses it, Shift+Tab goes back.
TEST_F(PathEditsTest, TheTextureFieldTakesWhatIsTypedAndTabReachesItsButton)
{
    // QApplication::focusWidget() reports a widget of the active window, so without activating
    // this one the checks of the focus below would have nothing to look at.
    panel->window()->activateWindow();
    QApplication::setActiveWindow(panel->window());
    view().setFocus(Qt::OtherFocusReason);
    view().setCurrentItem(PropertiesTesting::rowNamed(*panel, "texture"), 0);
    QTest::keyClick(&view(), Qt::Key_Return);
    auto* editor = openEditor<Ple::FileEdit>();
    ASSERT_NE(editor, nullptr);
    // Has to stop the test on failure, because the next step types into whatever has the focus and
    // would be given a null widget.
    ASSERT_EQ(QApplication::focusWidget(), editor->lineEdit());
    EXPECT_EQ(editor->lineEdit()->accessibleName(), "texture");
    QTest::keyClicks(QApplication::focusWidget(), "spark.png");
    EXPECT_EQ(editor->lineEdit()->text(), "spark.png");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), editor->button());
    EXPECT_EQ(editor->button()->accessibleName(), "Choose texture");
    {
        ModalAnswers answers;
        answers.push(ModalAnswers::reject());
        QTest::keyClick(editor->button(), Qt::Key_Space);
        ASSERT_TRUE(settle(answers));
        EXPECT_EQ(answers.seen.size(), 1u) << "Space pressed the button";
    }
    // A desktop gives the focus back to the window under the closed dialog.
    QApplication::setActiveWindow(panel->window());
    ASSERT_EQ(QApplication::focusWidget(), editor->button());
    QTest::keyClick(editor->button(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), editor->lineEdit());
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    // Return in the field commits the typed text to the props. Opening and cancelling the dialog
    // in between must not have lost it.
    EXPECT_EQ(props.texture.value(), "spark.png");
}

// Runs the video picker twice, once cancelled and once with a file, and compares the debug lines.
// Their order makes visible how the picker, its factory and the manager call one another.
TEST_F(PathEditsTest, TheVideoPickerWritesItsStepsToTheDebugOutput)
{
    // A message handler is a plain function pointer, so the lambda cannot capture anything. The
    // list is static to be reachable from it, and is cleared because it survives a repeated run of
    // the test.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // The prefix has no closing bracket on purpose of matching: it accepts the lines of
        // "[VideoPathEdit]" as well as those of "[VideoPathEditFactory]".
        if (type == QtDebugMsg && text.startsWith("[VideoPathEdit")) {
            lines.append(text);
        }
    });
    touchFile(folder / "clips" / "a.mp4");
    ModalAnswers answers;
    answers.push(ModalAnswers::reject());
    edit("video");
    ASSERT_TRUE(settle(answers, [] { return lines.size() >= 2; }));
    answers.push(ModalAnswers::chooseFile(folder / "clips" / "a.mp4"));
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    QTest::mouseClick(openEditor<Ple::VideoPathEdit>()->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return value(object->video) == "clips/a.mp4"; }));
    qInstallMessageHandler(previous);

    // Qt's debug stream puts a QString in quotes, so the expected folder carries them too.
    const QString base = '"' + textOf(folder) + '"';
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "[VideoPathEdit] slotButtonPressed: basePath = " + base + " currentPath = " + base);
    EXPECT_EQ(lines[1], "[VideoPathEdit] dialog cancelled");
    EXPECT_EQ(lines[3], "[VideoPathEdit] selected: \"clips/a.mp4\"");
    EXPECT_EQ(lines[4], "[VideoPathEdit] emitting signalValueChanged");
    EXPECT_EQ(lines[5], "[VideoPathEditFactory] slotEditorChangedValue: \"clips/a.mp4\"");
    EXPECT_TRUE(lines[6].startsWith("[VideoPathEditFactory] setting value on manager, manager addr= 0x")) << lines[6].toStdString();
    EXPECT_EQ(lines[7], "[VideoPathEditFactory] value set done");
    EXPECT_EQ(lines[8], "[VideoPathEdit] signalValueChanged emitted");
}

// One property can be open in several editors at once. The factory has to track them separately,
// pass a value to all of them, and forget each one when it is deleted.
TEST_F(PathEditsTest, FactoriesKeepEveryOpenEditorOfAProperty)
{
    Ple::ImagePathEditFactory& factory = *panel->imagePathEditFactory();
    QtAbstractEditorFactoryBase& base = factory;
    QWidget cell;
    // QPointer turns null when the widget is deleted. The call goes through the base interface,
    // which takes a property and a parent widget.
    QPointer<QWidget> first = base.createEditor(object->image, &cell);
    // Changing the folder between the two creations shows that an editor receives it when it is
    // made; the one already open is not moved to the new folder.
    panel->onCurrentResourceParentPathChanged(env->root / "elsewhere");
    QPointer<QWidget> second = base.createEditor(object->image, &cell);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(factory.editorsOf(object->image).size(), 2);
    EXPECT_EQ(static_cast<Ple::ImagePathEdit*>(first.data())->resourceParentPath(), folder) << "the folder of its making";
    EXPECT_EQ(static_cast<Ple::ImagePathEdit*>(second.data())->resourceParentPath(), env->root / "elsewhere");

    // A value proposed by either reaches both.
    Q_EMIT static_cast<Ple::ImagePathEdit*>(second.data())->signalValueChanged(static_cast<Ple::ImagePathEdit*>(second.data()), "x.png");
    // The second editor proposed the value, yet the first shows it. It can have arrived through
    // the property they share, since the two editors do not know each other.
    EXPECT_EQ(static_cast<Ple::PathEdit*>(first.data())->lineEdit()->text(), "x.png");
    EXPECT_EQ(static_cast<Ple::PathEdit*>(first.data())->value(), "x.png");

    // Deleted directly, as a view deletes its cell editors. The factory must drop the entry by
    // itself, or a later change of the value would go to a dead widget.
    delete first;
    EXPECT_EQ(factory.editorsOf(object->image).size(), 1);
    EXPECT_EQ(factory.propertyOf(static_cast<Ple::PathEdit*>(second.data())), object->image);
    delete second;
    EXPECT_EQ(factory.propertiesWithEditors(), 0u);
}

// A refresh that clears the rows while the picker's dialog runs deletes the editor; the answer
// then changes nothing.
TEST_F(PathEditsTest, APickerDeletedWhileItsDialogRunsDoesNothingAfterwards)
{
    touchFile(folder / "a.png");
    QPointer<Ple::ImagePathEdit> editor;
    ModalAnswers answers;
    // Runs inside the dialog's own event loop, with the picker still on the call stack below it.
    // Emptying the panel there takes the picker away, and the dialog is then accepted all the
    // same, so the picker's code resumes with a chosen file.
    answers.push([&](QWidget* dialog) {
        editor = openEditor<Ple::ImagePathEdit>();
        panel->setObject(nullptr);
        ModalAnswers::chooseFile(folder / "a.png")(dialog);
    });
    // The question about the path type still appears after the picker is gone; settle succeeds
    // just when this answer has been used as well.
    answers.push([&](QWidget* box) {
        // The editor went in the dialog's own event loop.
        EXPECT_TRUE(editor.isNull());
        ModalAnswers::press(QMessageBox::Yes)(box);
    });
    edit("image");
    ASSERT_TRUE(settle(answers));
    // Gives anything still queued a chance to run, so that a late write or a second look at the
    // deleted editor would surface within this test.
    QApplication::processEvents();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(panel->object(), nullptr);
}

// Looks at the main window's own panel, which hears the window's signals, and not at the separate
// panel made in SetUp. That panel shows no object here.
TEST_F(PathEditsTest, TheOpenedEffectsFolderReachesTheResourcePickersOnly)
{
    Ple::PropertyBrowser& shown = browser();
    const fs::path effect = env->addEffect("fx2");
    Q_EMIT env->mainWnd().resourceOpened(&env->project(), effect);
    EXPECT_EQ(shown.imagePathEditFactory()->resourceParentPath(), effect.parent_path());
    EXPECT_EQ(shown.videoPathEditFactory()->resourceParentPath(), effect.parent_path());
    EXPECT_EQ(shown.directoryPathEditFactory()->resourceParentPath(), effect.parent_path());
    // The texture picker takes its project from the object shown, not from the opened effect, so
    // opening an effect alone leaves it null.
    EXPECT_EQ(shown.fileEditFactory()->project(), nullptr) << "nothing shown";
    Q_EMIT env->mainWnd().resourceClosed();
    EXPECT_EQ(shown.imagePathEditFactory()->resourceParentPath(), effect.parent_path()) << "kept after closing";
}

// A manager without its factory would show its rows but offer no editor for them. The second half
// checks that the project follows the shown object, both when it comes and when it goes.
TEST_F(PathEditsTest, TheManagersHaveTheirFactoriesAndTheShownObjectsProject)
{
    EXPECT_TRUE(panel->fileEditFactory()->propertyManagers().contains(panel->fileManager()));
    EXPECT_TRUE(panel->imagePathEditFactory()->propertyManagers().contains(panel->imagePathManager()));
    EXPECT_TRUE(panel->videoPathEditFactory()->propertyManagers().contains(panel->videoPathManager()));
    EXPECT_TRUE(panel->directoryPathEditFactory()->propertyManagers().contains(panel->directoryPathManager()));
    EXPECT_EQ(object->projectAtInit, &env->project()) << "given before the rows were built";
    EXPECT_EQ(panel->fileEditFactory()->project(), &env->project());
    panel->setObject(nullptr);
    EXPECT_EQ(panel->fileEditFactory()->project(), nullptr);
}

class TextureEditTest : public PathEditsTest {
protected:
    void SetUp() override
    {
        PathEditsTest::SetUp();
        // Read after the base set-up, because the environment that knows the folder is created
        // there.
        textures = env->texturesDir();
    }
    // Opens the texture row's editor and clicks its "..." button.
    Ple::FileEdit* browse()
    {
        // Uses the editor that is already open, if there is one, and opens the row otherwise.
        // Unlike the other pickers, the texture editor does not show its dialog on opening, so the
        // button has to be clicked. Returns null when the row gave no editor; the caller checks
        // that.
        auto* editor = openEditor<Ple::FileEdit>();
        if (!editor) {
            edit("texture");
            editor = openEditor<Ple::FileEdit>();
        }
        if (editor) {
            QTest::mouseClick(editor->button(), Qt::LeftButton);
        }
        return editor;
    }
    QString texture() const { return QString::fromStdString(props.texture.value()); }

    fs::path textures;
};

TEST_F(TextureEditTest, WithoutAProjectThereIsNoEditor)
{
    // This object does not supply a project as PathObject does, so the texture factory has no
    // textures folder to work with.
    TestObject bare([this](TestObject& self) { self.addFileProp(nullptr, "texture", props.changer(props.texture)); });
    panel->setObject(&bare);
    edit("texture");
    QApplication::processEvents();
    EXPECT_EQ(openEditor<Ple::FileEdit>(), nullptr);
    // The object is local to this test, so the panel must release it before the function returns
    // and not wait for TearDown.
    panel->setObject(nullptr);
}

// The seen list runs on through the test: the first pick is 0, then come the outside file at 1,
// the warning at 2 and the repeated dialog at 3. The stored value is relative to the textures
// folder, so textures/fire/spark.png becomes "fire/spark.png", with no question about the path
// type.
TEST_F(TextureEditTest, PicksFilesInsideTheTexturesFolderOnly)
{
    touchFile(textures / "fire" / "spark.png");
    touchFile(textures / "smoke.png");
    // Lies in the project but beside the textures folder, which is the case that has to be
    // refused.
    touchFile(env->projectDir() / "outside.png");
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(textures / "fire" / "spark.png"));
    Ple::FileEdit* editor = browse();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(settle(answers, [&] { return texture() == "fire/spark.png"; }));
    EXPECT_EQ(answers.seen[0].title, "Open texture");
    EXPECT_EQ(answers.seen[0].filters, QStringList({"Images (*.png *.jpg)"}));
    EXPECT_EQ(answers.seen[0].directory, textOf(textures)) << "an empty value starts in the folder";
    EXPECT_EQ(editor->value(), "fire/spark.png");

    // Outside: a warning, and the dialog again until a file inside.
    answers.push(ModalAnswers::chooseFile(env->projectDir() / "outside.png"));
    answers.push(ModalAnswers::press(QMessageBox::Ok));
    answers.push(ModalAnswers::chooseFile(textures / "smoke.png"));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers, [&] { return texture() == "smoke.png"; }));
    EXPECT_EQ(answers.seen[1].directory, textOf(textures / "fire")) << "at the current value";
    EXPECT_EQ(answers.seen[2].text, "Texture has to be inside textures root directory.");
    EXPECT_EQ(answers.seen[2].icon, QMessageBox::Warning);
    EXPECT_EQ(answers.seen[2].parent, nullptr);

    // The current value again: nothing written.
    const int writes = props.writes;
    answers.push(ModalAnswers::chooseFile(textures / "smoke.png"));
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers));
    EXPECT_EQ(props.writes, writes);
}

// The dialog opens with the current texture selected; the file chosen in it is what comes back,
// also while its name field lacks the focus (a dialog the window system has not activated yet).
TEST_F(TextureEditTest, TheChosenFileWinsOverTheOneTheDialogOpenedAt)
{
    touchFile(textures / "typed.png");
    touchFile(textures / "chosen.png");
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(textures / "typed.png"));
    Ple::FileEdit* editor = browse();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(settle(answers, [&] { return texture() == "typed.png"; }));

    QStringList openedWith;
    // A hand-written answer, because the test needs a look at the dialog before choosing: what it
    // had selected on opening, and its state without focus.
    answers.push([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        openedWith = dialog->selectedFiles();
        // Takes the focus off the dialog's own widgets and leaves a focus elsewhere alone, which
        // brings about the not yet activated dialog on any machine.
        if (QWidget* focus = QApplication::focusWidget(); focus && dialog->isAncestorOf(focus)) {
            focus->clearFocus();
        }
        ModalAnswers::chooseFile(textures / "chosen.png")(dialog);
    });
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    // An expectation and not an assertion, so after a failure the checks below still tell which
    // file the dialog had been opened with.
    EXPECT_TRUE(settle(answers, [&] { return texture() == "chosen.png"; })) << texture().toStdString();
    ASSERT_EQ(openedWith.size(), 1);
    EXPECT_TRUE(openedWith[0].endsWith("/typed.png")) << openedWith[0].toStdString();
    EXPECT_EQ(texture().toStdString(), "chosen.png");
}

// No such file is created, so the text is accepted without looking at the disk. The field is
// corrected as well as the stored value, and therefore the second Return finds them equal and
// writes nothing.
TEST_F(TextureEditTest, TypedBackslashesBecomeSlashes)
{
    edit("texture");
    auto* editor = openEditor<Ple::FileEdit>();
    ASSERT_NE(editor, nullptr);
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), "fx\\spark.png");
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(editor->lineEdit()->text(), "fx/spark.png");
    EXPECT_EQ(texture(), "fx/spark.png");
    const int writes = props.writes;
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(props.writes, writes);
}

// Cancel must end the whole action: one dialog is seen and no folder is made. Yes creates the
// folder first and then goes on to the file dialog, which is index 2 after the two questions.
TEST_F(TextureEditTest, AMissingTexturesFolderIsCreatedOnYes)
{
    TestFiles::removeAll(textures);
    ModalAnswers answers;
    answers.push(ModalAnswers::press(QMessageBox::Cancel));
    Ple::FileEdit* editor = browse();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(settle(answers));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text,
              "Textures directory doesn't exist: \n" + textOf(textures) + "\nDo you want to create it?");
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(answers.seen[0].title, "Textures folder");
    EXPECT_EQ(answers.seen[0].defaultButton, QMessageBox::Cancel);
    EXPECT_FALSE(fs::exists(textures));

    answers.push(ModalAnswers::press(QMessageBox::Yes));
    answers.push(ModalAnswers::reject());
    QTest::mouseClick(editor->button(), Qt::LeftButton);
    ASSERT_TRUE(settle(answers));
    EXPECT_TRUE(fs::is_directory(textures));
    EXPECT_EQ(answers.seen[2].kind, "QFileDialog");
}

TEST_F(TextureEditTest, AFolderThatCannotBeMadeIsReported)
{
    TestFiles::removeAll(textures);
    // A plain file now occupies the folder's path, so creating a folder there fails whatever the
    // rights of the user running the test.
    touchFile(textures);
    ModalAnswers answers;
    answers.push(ModalAnswers::press(QMessageBox::Yes));
    answers.push(ModalAnswers::press(QMessageBox::Ok));
    ASSERT_NE(browse(), nullptr);
    ASSERT_TRUE(settle(answers));
    // The question and the error, and nothing more: after the failure the file dialog must not
    // open.
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].text, "Can't create directory: \n" + textOf(textures));
    EXPECT_EQ(answers.seen[1].icon, QMessageBox::Critical);
}

// A textures folder reached through a link holds the files picked in it.
TEST_F(TextureEditTest, ATexturesFolderBehindALinkAcceptsItsFiles)
{
    TestFiles::removeAll(textures);
    const fs::path real = env->root / "shared_textures";
    touchFile(real / "glow.png");
    // The textures path becomes a link to a folder elsewhere. A comparison that resolves the link
    // for the chosen file but not for the textures folder would take glow.png for a file outside.
    TestFiles::makeLink(real, textures);
    ModalAnswers answers;
    answers.push(ModalAnswers::chooseFile(textures / "glow.png"));
    // A spare answer that is left unused when the file is accepted. If a warning came up instead,
    // this would close it, so the test fails quickly and does not hang.
    answers.push(ModalAnswers::reject());
    ASSERT_NE(browse(), nullptr);
    // settle cannot be used here because it demands that the answers be used up. The wait ends
    // either with the value, or with the spare answer spent on a dialog that should not have come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texture() == "glow.png" || answers.pending() == 0; }, WaitMs));
    EXPECT_EQ(texture(), "glow.png");
    EXPECT_EQ(answers.seen.size(), 1u) << "no warning";
}

} // namespace PathEditsTests

// ---- Effect editor ----
// The effect's rows with their descriptions and modes, the notice of sorted rendering with per-
// emitter blending, revert, undo and redo, and an effect that goes.

namespace SystemEditorTests {

using EditorsTesting::EditorsTest;
using Plm::SystemBlending;
using Plm::SystemSorting;

const QString BlendingNotice = QStringLiteral("Per-emitter blending will use per-emitter draw calls with sorted rendering.");

class SystemEditorTest : public EditorsTest {
protected:
    void SetUp() override
    {
        EditorsTest::SetUp();
        effect = env->addEffect("fx", 1);
        editor = new Ple::SystemEditor(owner.get(), &env->mainWnd(), &env->project(), env->handler(effect).get());
    }

    // Looked up at each call on purpose: undo and redo put a new object in place, so a reference
    // kept across them would point at the old one.
    Plm::System& system() const { return env->system(effect); }
    // As a click on the effect's item does it.
    void show()
    {
        // Makes the editor current and then runs a refresh pass. For an editor that is current
        // already the first step does nothing and just the pass remains.
        env->mainWnd().setCurrentObjectPropsEditor(editor);
        env->mainWnd().updateAllWindows();
    }
    // The user's edits, as the value editors hand them to the managers.
    void setBool(const QString& path, bool value) { browser().boolManager()->setValue(row(path), value); }
    // A path names a row through its parent, as in "Seed type/Seed". Conditional rows can be
    // addressed only while their mode shows them.
    void setDouble(const QString& path, double value) { browser().doubleManager()->setValue(row(path), value); }
    void setInt(const QString& path, int value) { browser().intManager()->setValue(row(path), value); }
    void choose(const QString& path, int index) { browser().enumManager()->setValue(row(path), index); }
    int shownIndex(const QString& path) const { return browser().enumManager()->value(row(path)); }
    double shownDouble(const QString& path) const { return browser().doubleManager()->value(row(path)); }

    // The notices posted so far, newest first.
    QStringList notices() const
    {
        // If the window's notifier is of another type the cast gives null and the loop ends at
        // once, so the result is an empty list.
        auto* notifier = dynamic_cast<Ple::Notifier*>(env->mainWnd().notifier());
        QStringList texts;
        for (int i = 0; notifier && i < notifier->history()->count(); ++i) {
            texts.append(notifier->history()->entry(i).text);
        }
        return texts;
    }

    boost::filesystem::path effect;
    Ple::SystemEditor* editor = nullptr;
};

// The tooltips are compared character by character, including the tabs inside them. With the modes
// an added effect starts with, the two rows that can have a child show none.
TEST_F(SystemEditorTest, ShowsSixRowsInOrderWithTheirDescriptions)
{
    show();
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), editor);
    EXPECT_EQ(browser().object(), editor);
    EXPECT_EQ(topNames(), QStringList({"Fixed update FPS", "Seed type", "Presim. time", "Presim. FPS", "Sorting", "Blending"}));
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty()) << "the fixed rate is off";
    EXPECT_TRUE(childNames("Seed type").isEmpty()) << "the seed is random";
    EXPECT_EQ(row("Seed type")->descriptionToolTip(),
              "<p>Type of the random generator used for the effect. \t\t\t<p>'Fixed' produces the same effect every "
              "time it started (or reset). \t\t\t<p>'Random' makes random effects every time.");
    EXPECT_EQ(row("Fixed update FPS")->descriptionToolTip(), "Whether frame time is fixed or not for updating the effect.");
    EXPECT_EQ(row("Blending")->descriptionToolTip(),
              "<p>Blending mode for all emitters in the effect.<p>'Per emitter' - each emitter controls its own "
              "blending. When using sorted rendering, 'Per emitter' enables per-emitter draw calls.");
    EXPECT_EQ(browser().enumManager()->enumNames(row("Sorting")), QStringList({"None", "Depth correct", "Per emitter"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Blending")),
              QStringList({"Normal", "Add", "Multiply", "Per emitter"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Seed type")), QStringList({"Fixed", "Random"}));
    // The limit is a float stored in a double, and 0.1f widened to double is not the double 0.1.
    // The expected value has to be written as a float for the exact comparison to hold.
    EXPECT_EQ(browser().doubleManager()->minimum(row("Presim. FPS")), 0.1f);
    EXPECT_EQ(browser().doubleManager()->maximum(row("Presim. time")), std::numeric_limits<float>::max());
}

// Switches each mode on, off and, for the fixed rate, on again, and looks at the child rows after
// each step. The handler runs with the edit itself; no refresh pass is called in between.
TEST_F(SystemEditorTest, ConditionalRowsFollowTheirModes)
{
    // Set while the seed row is still hidden. It must appear with this value later, so the hidden
    // state does not lose the stored seed.
    system().setFixedSeedOverride(77u);
    show();

    setBool("Fixed update FPS", true);
    EXPECT_TRUE(system().isFixedFps());
    EXPECT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."}));
    QtProperty* fps = row("Fixed update FPS/Frames per sec.");
    EXPECT_EQ(browser().doubleManager()->minimum(fps), 0.01f);
    EXPECT_EQ(browser().doubleManager()->maximum(fps), 1000.0);
    EXPECT_EQ(browser().doubleManager()->decimals(fps), 6);
    setBool("Fixed update FPS", false);
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty());
    setBool("Fixed update FPS", true);
    EXPECT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."})) << "one child, not two";

    choose("Seed type", 0);
    EXPECT_EQ(system().seedType(), Ps::EnumSystemSeedType::Fixed);
    EXPECT_EQ(childNames("Seed type"), QStringList({"Seed"}));
    EXPECT_EQ(browser().intManager()->value(row("Seed type/Seed")), 77);
    // The model's seed is unsigned while the row edits a signed int, so the row ends at the int
    // maximum, 2147483647.
    EXPECT_EQ(browser().intManager()->maximum(row("Seed type/Seed")), 2147483647);
    setInt("Seed type/Seed", 2147483647);
    EXPECT_EQ(system().fixedSeed(), 2147483647u);
    choose("Seed type", 1);
    EXPECT_TRUE(childNames("Seed type").isEmpty());

    // Children coming and going must leave the order of the top rows as it was at the start.
    EXPECT_EQ(topNames(), QStringList({"Fixed update FPS", "Seed type", "Presim. time", "Presim. FPS", "Sorting", "Blending"}));
}

// Sorting steps with the blending at the start, and whether each step posts the notice.
struct NoticeCase {
    const char* name;
    SystemSorting initialSorting;
    SystemBlending blending;
    // Pairs of an index to choose in the "Sorting" row and whether that choice posts the notice.
    // The steps run one after another, so each starts from the sorting left by the one before.
    std::vector<std::pair<int, bool>> sortingSteps;
};

TEST_F(SystemEditorTest, SortedRenderingMeetingPerEmitterBlendingIsNoticedOnce)
{
    // The notice belongs to the step from unsorted to sorted under per-emitter blending. In the
    // first case 0 to 1 posts, 1 to 2 stays within sorted and 2 to 0 leaves it, so neither posts,
    // and the next 0 to 1 posts again. In the last case the effect was sorted when shown, so there
    // is no such step.
    const NoticeCase cases[] = {
        {"per-emitter blending", SystemSorting::None, SystemBlending::PerEmitter,
         {{1, true}, {2, false}, {0, false}, {1, true}}},
        {"normal blending", SystemSorting::None, SystemBlending::Normal, {{1, false}, {2, false}}},
        {"already sorted when shown", SystemSorting::DepthCorrect, SystemBlending::PerEmitter, {{2, false}}},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        system().setSortingOverride(c.initialSorting);
        system().setBlendingOverride(c.blending);
        // The editor has to start anew to take the case's modes as its starting point. Without
        // releasing it first, show() would find it current already and would not restart it.
        env->mainWnd().setCurrentObjectPropsEditor(nullptr);
        show();
        for (const auto& [index, posts] : c.sortingSteps) {
            // Notices pile up over the cases, so each step is measured against the count just
            // before it.
            const int before = notices().size();
            choose("Sorting", index);
            EXPECT_EQ(static_cast<int>(system().sorting()), index);
            EXPECT_EQ(notices().size(), before + (posts ? 1 : 0)) << "to " << index;
            if (posts) {
                EXPECT_EQ(notices().front(), BlendingNotice);
            }
        }
    }
    // Blending turned to "Per emitter" while sorted: nothing.
    const int before = notices().size();
    choose("Blending", 3);
    EXPECT_EQ(system().blending(), SystemBlending::PerEmitter);
    EXPECT_EQ(notices().size(), before);
}

// A working editor is current first, so the test also proves that the panel is emptied by the
// refusal and does not go on showing the earlier effect.
TEST_F(SystemEditorTest, RefusesToStartWithoutALoadedEffect)
{
    env->mainWnd().setCurrentObjectPropsEditor(editor);
    ASSERT_EQ(browser().object(), editor);

    const boost::filesystem::path other = env->addEffect("unloaded");
    // The handler remains available after the release, but no longer holds a loaded effect. This
    // is the state in which the editor must refuse to start.
    env->project().releaseResource(other);
    ASSERT_FALSE(env->handler(other)->isLoaded());
    auto* unloaded = new Ple::SystemEditor(owner.get(), &env->mainWnd(), &env->project(), env->handler(other).get());
    env->mainWnd().setCurrentObjectPropsEditor(unloaded);
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), nullptr);
    EXPECT_EQ(browser().object(), nullptr);
    EXPECT_TRUE(browser().properties().isEmpty());
}

// Two kinds of row are reverted: a plain value, and a mode that has a child row. For the second,
// clearing the override is not enough, since the child has to disappear as well.
TEST_F(SystemEditorTest, RevertClearsTheOverrideAndRunsTheRowsHandler)
{
    system().setPresimTimeOverride(2.5f);
    system().setFixedFpsOverride(true);
    show();
    ASSERT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."}));
    EXPECT_TRUE(row("Presim. time")->isModified());

    editor->onPropertyIconClicked(row("Presim. time"));
    EXPECT_FALSE(system().presimTimeProp().hasOverride());
    EXPECT_EQ(shownDouble("Presim. time"), 0.0);
    EXPECT_FALSE(row("Presim. time")->isModified());

    // Reverting goes back to the rate being off. The row's handler must run as it does after an
    // edit by hand, or "Frames per sec." would stay under a mode that does not use it.
    editor->onPropertyIconClicked(row("Fixed update FPS"));
    EXPECT_FALSE(system().isFixedFps());
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty());
}

// Undo and redo read the effect into new objects: the rows follow them and write into them.
TEST_F(SystemEditorTest, UndoAndRedoReplaceTheEffectUnderTheRows)
{
    show();
    Ple::Project& project = env->project();
    setDouble("Presim. time", 3.0);
    setBool("Fixed update FPS", true);
    choose("Sorting", 1);
    // Pushed once after three edits, so a single undo takes back all of them and a single redo
    // restores them.
    project.pushHistoryState(effect);
    // Kept for comparing addresses and not to be dereferenced once the undo has replaced the
    // effect.
    const Plm::System* edited = &system();

    project.undo(effect);
    ASSERT_NE(&system(), edited) << "the effect was read anew";
    EXPECT_EQ(system().presimTime(), 0.0f);
    EXPECT_EQ(shownDouble("Presim. time"), 0.0) << "re-read through the update pass";
    EXPECT_TRUE(childNames("Fixed update FPS").isEmpty()) << "the child follows the mode";
    EXPECT_EQ(shownIndex("Sorting"), 0);

    project.redo(effect);
    EXPECT_EQ(shownDouble("Presim. time"), 3.0);
    EXPECT_EQ(childNames("Fixed update FPS"), QStringList({"Frames per sec."}));
    EXPECT_EQ(shownIndex("Sorting"), 1);

    // An edit after the undo reaches the effect that is there now.
    project.undo(effect);
    // The editor was started before any of the undos and has not been restarted. The write must
    // therefore look up the effect anew; the time of 0 afterwards shows that the undone state was
    // not brought back along with it.
    setDouble("Presim. FPS", 25.0);
    EXPECT_EQ(system().presimFps(), 25.0f);
    EXPECT_EQ(system().presimTime(), 0.0f);
}

// The editor judges the step into sorting against the sorting it knew last. An undo changes that
// sorting without an edit in the row, so what the editor knows has to follow, or the second choice
// would look like going from sorted to sorted and post nothing.
TEST_F(SystemEditorTest, UndoToUnsortedLetsTheNextSortingNotice)
{
    system().setBlendingOverride(SystemBlending::PerEmitter);
    env->project().pushHistoryState(effect);
    show();
    choose("Sorting", 1);
    env->project().pushHistoryState(effect);
    // Counted after the first choice has already posted, so the final check is about the second
    // notice alone.
    const int before = notices().size();
    env->project().undo(effect);
    ASSERT_EQ(system().sorting(), SystemSorting::None);
    choose("Sorting", 1);
    EXPECT_EQ(notices().size(), before + 1);
}

// The effect is taken out of the model while the panel still shows it. Until the next pass the
// editor must bear being asked for its state and its rows; the pass then sees that there is no
// revision and empties the panel.
TEST_F(SystemEditorTest, AGoneEffectLeavesThePanel)
{
    system().setPresimTimeOverride(1.5f);
    show();
    env->project().projectModel()->remove(effect);
    EXPECT_FALSE(editor->isValid());
    EXPECT_EQ(editor->objectRevision(), boost::none);
    // The rows keep the values last read.
    editor->updateProperties();
    EXPECT_EQ(shownDouble("Presim. time"), 1.5);

    env->mainWnd().updateAllWindows();
    EXPECT_EQ(browser().object(), nullptr);
    EXPECT_TRUE(browser().properties().isEmpty());
}

} // namespace SystemEditorTests

// ---- Emitter editor ----
// The emitter's rows, what the effect decides of its sorting and blending, revert, undo and redo,
// and clicks from emitter to emitter.

namespace EmitterEditorTests {

using EditorsTesting::EditorsTest;
using Plm::ParticlesSorting;
using Plm::SystemBlending;
using Plm::SystemSorting;

constexpr int Gpu33Renderer = 1;

class EmitterEditorTest : public EditorsTest {
protected:
    void SetUp() override
    {
        EditorsTest::SetUp();
        // Two emitters, so that one test can move between them and another can remove one while
        // the first stays.
        effect = env->addEffect("fx", 2);
        editor = makeEditor(0);
    }

    Ple::Es::Editor* makeEditor(int index)
    {
        // The editor is given the effect's handler and the emitter's id, not a pointer to the
        // emitter. That is what lets it find the emitter again after undo has rebuilt the effect.
        // An index beyond the effect's emitters throws from at().
        return new Ple::Es::Editor(
            owner.get(), &env->mainWnd(), &env->project(),
            Ple::EmitterAccessor::create(env->handler(effect), env->emitterIds(effect).at(static_cast<size_t>(index))));
    }
    Plm::Emitter& emitter() const { return env->emitter(effect, 0); }
    Plm::System& system() const { return env->system(effect); }
    // As a click on the emitter's row does it.
    void show(Ple::Es::Editor* e = nullptr)
    {
        env->mainWnd().setCurrentObjectPropsEditor(e ? e : editor);
        env->mainWnd().updateAllWindows();
    }
    void reshow()
    {
        // Releasing the editor first forces a real restart, so the rows are built from the modes a
        // test has just set directly on the effect.
        env->mainWnd().setCurrentObjectPropsEditor(nullptr);
        show();
    }
    void choose(const QString& path, int index) { browser().enumManager()->setValue(row(path), index); }
    int shownIndex(const QString& path) const { return browser().enumManager()->value(row(path)); }
    bool shownBool(const QString& path) const { return browser().boolManager()->value(row(path)); }

    boost::filesystem::path effect;
    Ple::Es::Editor* editor = nullptr;
};

TEST_F(EmitterEditorTest, ShowsFiveRowsWithMaxAgeOnlyUnderAgeSorting)
{
    // The emitter's sorting row is open to the user just while the effect sorts per emitter, so
    // this has to be set before choosing anything in it.
    system().setSortingOverride(SystemSorting::PerEmitter);
    show();
    EXPECT_EQ(topNames(), QStringList({"Standalone", "Max. num. particles", "Sorting", "Blending", "Propagate blending"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Sorting")),
              QStringList({"None", "Older first", "Younger first", "Depth correct"}));
    EXPECT_EQ(browser().enumManager()->enumNames(row("Blending")), QStringList({"Normal", "Add", "Multiply"}));
    EXPECT_EQ(browser().intManager()->maximum(row("Max. num. particles")), 1000000);
    EXPECT_EQ(row("Max. num. particles")->descriptionToolTip(), "<p>Maximum number of particles in one instance of emitter.");
    EXPECT_EQ(row("Standalone")->descriptionToolTip(),
              "<p>If standalone, in addition to attached \t\t\tinstances (if any), one instance of the emitter will "
              "work in the zero \t\t\tpoint of the effect. It is default behaviour. \t\t\t<p>Otherwise, only attached "
              "instances of emitter will work.");

    // The emitter's own sorting decides, one row at most.
    const std::pair<int, bool> steps[] = {{1, true}, {2, true}, {3, false}, {0, false}, {2, true}};
    // Covers moves between two modes that both have the child row (1 to 2), away from it (2 to 3,
    // 3 to 0) and back (0 to 2). The exact lists would expose a child added twice as well as one
    // left behind.
    for (const auto& [index, withMaxAge] : steps) {
        choose("Sorting", index);
        EXPECT_EQ(static_cast<int>(emitter().sorting()), index);
        EXPECT_EQ(childNames("Sorting"), withMaxAge ? QStringList({"Max age (sec)"}) : QStringList()) << index;
    }
    EXPECT_EQ(browser().doubleManager()->minimum(row("Sorting/Max age (sec)")), 0.01f);
    browser().doubleManager()->setValue(row("Sorting/Max age (sec)"), 3.5);
    EXPECT_EQ(emitter().maxAgeSorting(), 3.5f);

    // Present also while the effect's sorting greys the row out.
    system().setSortingOverride(SystemSorting::None);
    reshow();
    EXPECT_FALSE(row("Sorting")->isEnabled());
    // The emitter's own sorting is still "Younger first" from the last step. The child depends on
    // that value, not on the disabled row's display of the effect's "None".
    EXPECT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
}

struct ModeCase {
    const char* name;
    // The index in the effect's list of modes; shown is the index in the emitter's list. The two
    // lists are ordered differently, so the numbers need not agree.
    int effectMode;
    bool enabled;
    int shown;
};

TEST_F(EmitterEditorTest, SortingAndBlendingShowWhatTheEffectDecidesWithoutWriting)
{
    // The emitter's own values stay fixed at index 1, "Older first", and index 2, "Multiply",
    // while the effect's modes change around them. Their indices appear just under "Per emitter";
    // in the other cases the row displays the effect's choice.
    emitter().setSorting(ParticlesSorting::OlderFirst);
    emitter().setMaterial(Ps::EnumMaterial::Multiply);
    const ModeCase sortings[] = {
        {"none", 0, false, 0}, {"depth correct", 1, false, 3}, {"per emitter", 2, true, 1}};
    for (const ModeCase& c : sortings) {
        SCOPED_TRACE(c.name);
        system().setSortingOverride(static_cast<SystemSorting>(c.effectMode));
        reshow();
        EXPECT_EQ(row("Sorting")->isEnabled(), c.enabled);
        EXPECT_EQ(shownIndex("Sorting"), c.shown);
        EXPECT_EQ(emitter().sorting(), ParticlesSorting::OlderFirst) << "nothing written";
    }
    const ModeCase blendings[] = {{"normal", 0, false, 0}, {"add", 1, false, 1}, {"per emitter", 3, true, 2}};
    for (const ModeCase& c : blendings) {
        SCOPED_TRACE(c.name);
        system().setBlendingOverride(static_cast<SystemBlending>(c.effectMode));
        reshow();
        EXPECT_EQ(row("Blending")->isEnabled(), c.enabled);
        EXPECT_EQ(shownIndex("Blending"), c.shown);
        EXPECT_EQ(emitter().materialValue(), Ps::EnumMaterial::Multiply) << "nothing written";
        EXPECT_FALSE(row("Blending")->isModified() && !emitter().materialProp().hasOverride());
    }
}

// Two rules are tested in turn. First the effect's blending decides whether the row is open; then,
// with the other renderer set, the tick itself decides and the effect's blending is no longer
// asked.
TEST_F(EmitterEditorTest, PropagateBlendingFollowsTheEffectOrTheGpuRule)
{
    emitter().setPropagateBlending(false);
    system().setBlendingOverride(SystemBlending::Normal);
    reshow();
    EXPECT_FALSE(row("Propagate blending")->isEnabled());
    EXPECT_FALSE(shownBool("Propagate blending"));
    system().setBlendingOverride(SystemBlending::PerEmitter);
    reshow();
    EXPECT_TRUE(row("Propagate blending")->isEnabled());

    // The GPU renderer: enabled while unticked, whatever the effect's blending.
    env->project().projectModel()->settings().setRendererType(Gpu33Renderer);
    system().setBlendingOverride(SystemBlending::Normal);
    reshow();
    EXPECT_TRUE(row("Propagate blending")->isEnabled());
    // Ticking closes the row against its own undoing: the row is enabled while unticked, so the
    // edit must update the enabled state itself, here without a reshow.
    browser().boolManager()->setValue(row("Propagate blending"), true);
    EXPECT_TRUE(emitter().propagateBlendingToAttached());
    EXPECT_FALSE(row("Propagate blending")->isEnabled()) << "disabled at once";
    EXPECT_TRUE(shownBool("Propagate blending"));
}

// Changing what a row displays or whether it is enabled goes through the same managers as an edit
// by the user. The editor must not mistake its own refresh for such an edit and write an override
// into the emitter.
TEST_F(EmitterEditorTest, EnablingRowsWritesNothing)
{
    system().setSortingOverride(SystemSorting::PerEmitter);
    system().setBlendingOverride(SystemBlending::PerEmitter);
    env->project().pushHistoryState(effect);
    show();
    const boost::uuids::uuid revision = system().deepRevision();
    system().setSortingOverride(SystemSorting::None);
    env->mainWnd().updateAllWindows();
    EXPECT_FALSE(row("Sorting")->isEnabled()) << "the effect's change reached the rows";
    EXPECT_FALSE(emitter().sortingProp().hasOverride());
    EXPECT_FALSE(emitter().materialProp().hasOverride());
    EXPECT_FALSE(emitter().propagateBlendingProp().hasOverride());
    // The revision does change, through the effect's own new sorting. It therefore cannot prove
    // that the rows wrote nothing; the three override checks above do that.
    EXPECT_NE(system().deepRevision(), revision);
}

TEST_F(EmitterEditorTest, AGoneEmitterStillBecomesCurrentWithoutRows)
{
    const boost::uuids::uuid id = env->emitterIds(effect).at(1);
    // Made before the removal, because afterwards the effect has one emitter left and index 1 no
    // longer exists.
    auto* gone = makeEditor(1);
    system().removeResource(id);
    show(gone);
    // Differs from the effect's editor, which refuses to start without a loaded effect: here the
    // effect is loaded, the start succeeds, and there is simply nothing to list.
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), gone);
    EXPECT_TRUE(browser().properties().isEmpty());
}

TEST_F(EmitterEditorTest, RevertsClearOverridesAndRunTheHandlers)
{
    system().setSortingOverride(SystemSorting::PerEmitter);
    emitter().setMaxNumParticles(500u);
    emitter().setSorting(ParticlesSorting::YoungerFirst);
    show();
    ASSERT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")), 500);

    editor->onPropertyIconClicked(row("Max. num. particles"));
    EXPECT_FALSE(emitter().maxNumParticlesProp().hasOverride());
    // The expected number is read from the emitter, so the test does not depend on what the
    // default is, just on the row showing it in place of 500.
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")),
              static_cast<int>(emitter().maxNumParticles()));
    // The sorting falls back from "Younger first" to none, and with it the child row has to go,
    // which needs the row's handler and not just the cleared override.
    editor->onPropertyIconClicked(row("Sorting"));
    EXPECT_EQ(emitter().sorting(), ParticlesSorting::None);
    EXPECT_TRUE(childNames("Sorting").isEmpty());
}

// Undo and redo read the effect with its emitters into new objects.
TEST_F(EmitterEditorTest, UndoAndRedoReplaceTheEmitterUnderTheRows)
{
    system().setSortingOverride(SystemSorting::PerEmitter);
    // The effect's per-emitter sorting is saved as a state of its own before the edits. The undo
    // below returns to it, so the emitter's sorting row still shows the emitter's own value there.
    env->project().pushHistoryState(effect);
    show();
    browser().intManager()->setValue(row("Max. num. particles"), 1234);
    choose("Sorting", 1);
    env->project().pushHistoryState(effect);
    const Plm::Emitter* edited = &emitter();
    ASSERT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));

    env->project().undo(effect);
    ASSERT_NE(&emitter(), edited);
    // The default is not written out; it is enough that the edited 1234 is gone from the row.
    EXPECT_NE(browser().intManager()->value(row("Max. num. particles")), 1234);
    EXPECT_EQ(shownIndex("Sorting"), 0);
    EXPECT_TRUE(childNames("Sorting").isEmpty()) << "rebuilt after the undo";

    env->project().redo(effect);
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")), 1234);
    EXPECT_EQ(childNames("Sorting"), QStringList({"Max age (sec)"}));
    browser().doubleManager()->setValue(row("Sorting/Max age (sec)"), 7.0);
    EXPECT_EQ(emitter().maxAgeSorting(), 7.0f) << "written into the emitter that is there now";

    // The effect's own modes undone: the dependent rows follow.
    system().setSortingOverride(SystemSorting::DepthCorrect);
    env->mainWnd().updateAllWindows();
    EXPECT_FALSE(row("Sorting")->isEnabled());
    // The redone emitter still has "Older first", index 1, of its own. The row shows 3 because the
    // effect now decides, and a plain refresh pass was enough to bring that about.
    EXPECT_EQ(shownIndex("Sorting"), 3);
}

// The two editors share one panel and have rows of the same names. A value or a write that went to
// the wrong emitter would show up here, as the emitters are given different numbers and just one
// of them is edited.
TEST_F(EmitterEditorTest, ClickingFromEmitterToEmitterShowsEach)
{
    auto* second = makeEditor(1);
    env->emitter(effect, 1).setMaxNumParticles(42u);
    show();
    EXPECT_EQ(browser().object(), editor);
    show(second);
    EXPECT_EQ(browser().object(), second);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(browser().intManager()->value(row("Max. num. particles")), 42);
    browser().boolManager()->setValue(row("Standalone"), false);
    EXPECT_FALSE(env->emitter(effect, 1).isStandalone());
    // The first emitter keeps its value: the edit went through the editor now shown and not
    // through the finished one.
    EXPECT_TRUE(emitter().isStandalone());
}

} // namespace EmitterEditorTests

} // namespace
