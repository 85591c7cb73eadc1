/*
 * Checks how the main window passes the properties panel from one object editor to the next, and
 * what is left in the panel when an editor refuses to start, is destroyed or loses its window. The
 * fixture builds a real MainWnd over a fake backend, with factories that log each tool window as
 * it is made. The test editors write their steps to the same kind of log, so comparing one vector
 * checks both which steps ran and in what order. A signal spy on the window collects the editors
 * it announces. An editor takes the window in its constructor, so the window has to be built
 * first.
 */
#include "common/project_api/testing/fake_project.h"
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/object_props_editor.h"
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/properties_testing.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_guide_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/graph/random_uuid.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

namespace {

using Ple::IObjectPropsEditor;
using Ple::MainWnd;
using PropertiesTesting::TestProps;

// Several passes, so that work which one pass puts in the queue can still run in a later one
// before the test goes on.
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
    // The stub is the widget itself, so the window given as its parent owns it by Qt's rules.
    QWidget* widget() override { return this; }
    void setGuide(Plm::EmitterGuide*) override {}
    void refreshFromModel() override {}
    void onBlockIsBeingEdited(boost::optional<boost::uuids::uuid>) override {}
};

// An editor of one float row over the props; it records its steps in log, and each edit goes
// through the main window as the editors' edits do.
class TestEditor : public Ple::ObjectPropsEditor {
public:
    // props and log are kept by reference and must outlive the editor; the fixture declares both
    // before its editors. Passing starts = false makes startEditImpl() refuse.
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
    // The commit makes the main window run its refresh pass, and that pass comes back to this
    // editor through updateProperties().
    void propsEdited() override { mainWnd()->commitEdit(); }
    void initPropertiesImpl(Ple::PropertyBrowser*) override
    {
        // Kept so that a test can set and read this row through the browser's double manager.
        size = addFloatProp(nullptr, "size", props_.changer(props_.size), false, 0.0f, 100.0f, 2);
    }
    void updateProperties() override
    {
        // Logged before the hook and the base class call, so onReRead sees the state at the moment
        // the pass reaches this editor.
        log_.push_back(name_ + " re-read");
        if (onReRead) {
            onReRead();
        }
        ObjectPropsEditor::updateProperties();
    }

    using ObjectPropsEditor::editorWnd;
    using ObjectPropsEditor::previewWnd;
    using ObjectPropsEditor::propertyBrowser;

    // Stays none unless a test sets it; the listener's test uses that to tell a block's editor
    // from another one.
    boost::optional<boost::uuids::uuid> blockId;
    // Optional hook, empty by default, which is why updateProperties() tests it before the call.
    std::function<void()> onReRead;
    // Null until initPropertiesImpl() has run, so a test must make the editor current before it
    // uses the row.
    QtProperty* size = nullptr;

protected:
    bool startEditImpl() override
    {
        // Logged before the refusal, so an editor that refuses leaves a "start" line with no
        // "finish" after it.
        log_.push_back(name_ + " start");
        if (!starts_) {
            return false;
        }
        // The editor puts itself into the panel. A refusal returns before this step, so the panel
        // never gets the object.
        propertyBrowser()->setObject(this);
        return true;
    }
    // This override just logs; the emptied panel that the tests see after a finish does not come
    // from here.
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
    void SetUp() override
    {
        // Qt needs its application object before the first widget, so this comes ahead of
        // everything else.
        WidgetTesting::ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        // An explicit ini file in the temporary folder keeps the test away from the settings of
        // the user who runs it.
        settings = std::make_unique<QSettings>(dir.filePath("config.ini"), QSettings::IniFormat);
        settings->setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
        auto owned = std::make_unique<ProjectTesting::FakeBackend>();
        // Taken before the ownership moves into the window; usable only while the window keeps the
        // backend.
        backend = owned.get();

        Ple::ToolWindows windows;
        // Each factory logs before it builds, so the log gives the order in which the window asks
        // for its parts.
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
        // Drops what was logged while the window was built. The spy starts after that too, so a
        // test sees just the effects of its own steps.
        log.clear();
        changed = std::make_unique<QSignalSpy>(wnd.get(), &MainWnd::currentObjectPropsEditorChanged);
    }

    void TearDown() override
    {
        // The editors go while the window they refer to still exists. The last test covers the
        // opposite order.
        editors.clear();
        wnd.reset();
    }

    // The main window deletes them with itself.
    void closeWelcomeDialogs()
    {
        // Goes through the top-level widgets of the whole application, so it also reaches the
        // dialogs of a second window.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
                d->hide();
            }
        }
    }

    TestEditor* editor(const char* name, bool starts = true)
    {
        // The fixture owns the editor, and the returned pointer is good until editors is cleared.
        // The editor is not made current here.
        editors.push_back(std::make_unique<TestEditor>(wnd.get(), props, log, name, starts));
        return editors.back().get();
    }

    Ple::PropertyBrowser* browser() const { return wnd->propsWnd()->propertyBrowser(); }

    // The editors the main window announced as current.
    std::vector<IObjectPropsEditor*> announced() const
    {
        // Takes the first argument of each recorded signal. A null entry means that the window
        // announced having no current editor, as in {a, nullptr}.
        std::vector<IObjectPropsEditor*> result;
        for (const QList<QVariant>& args : *changed) {
            result.push_back(args.at(0).value<IObjectPropsEditor*>());
        }
        return result;
    }

    // Declared first and therefore destroyed last, after the settings whose file lies in this
    // folder.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    ProjectTesting::FakeBackend* backend = nullptr;
    std::vector<std::string> log;
    TestProps props;
    std::unique_ptr<MainWnd> wnd;
    std::vector<std::unique_ptr<TestEditor>> editors;
    std::unique_ptr<QSignalSpy> changed;
};

TEST_F(ObjectEditors, ThePropertiesDockHoldsThePanelAndTheListenerIsMadeLast)
{
    ASSERT_NE(wnd->propsWnd(), nullptr);
    QWidget* content = wnd->dock("properties_wnd")->contentWidget();
    EXPECT_EQ(content, wnd->propsWnd()->widget());
    EXPECT_EQ(content->objectName(), "PropsWnd");
    EXPECT_NE(qobject_cast<Ple::PropsWnd*>(content), nullptr);
    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd->propsEditingListener());
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->parent(), wnd.get());

    // A new window in the same order.
    std::vector<std::string> made;
    // SetUp() has cleared the fixture's log, so the order of making is checked on a second window
    // with a list of its own.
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
    // Has its own file, apart from the first window's settings, and is declared outside the block
    // so that it outlives the second window.
    QSettings other(dir.filePath("other.ini"), QSettings::IniFormat);
    other.setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
    {
        MainWnd second("1.2.3-test", "", other, std::make_unique<ProjectTesting::FakeBackend>(), std::move(windows));
        processEvents();
        closeWelcomeDialogs();
    }
    EXPECT_EQ(made, (std::vector<std::string>{"properties", "guide", "listener"}));
}

TEST_F(ObjectEditors, AnEditorCopiesTheMainWindowsPanelAndWindows)
{
    TestEditor* a = editor("a");
    EXPECT_EQ(a->propertyBrowser(), browser());
    EXPECT_EQ(a->editorWnd(), wnd->editorWnd());
    EXPECT_NE(a->editorWnd(), nullptr);
    EXPECT_EQ(a->previewWnd(), nullptr) << "until the preview window exists";
    // Knowing the panel is not the same as being shown in it: editing starts when the window makes
    // the editor current.
    EXPECT_FALSE(a->isEditing());
}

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
    // Three calls have given three lines and two announcements: the repeated call for a added
    // nothing, and a was finished before b was started.
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish", "b start"}));
    EXPECT_EQ(aFinished.count(), 1);
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(browser()->object(), b);
    // A direct switch is announced once, with the new editor; there is no null entry between a and
    // b.
    EXPECT_EQ(announced(), (std::vector<IObjectPropsEditor*>{a, b}));

    wnd->setCurrentObjectPropsEditor(nullptr);
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_FALSE(browser()->property("editing").toBool());
    EXPECT_EQ(announced().back(), nullptr);
}

TEST_F(ObjectEditors, AnEditorThatRefusesToStartLeavesNoCurrentEditorAndAnEmptyPanel)
{
    TestEditor* a = editor("a");
    TestEditor* refusing = editor("refusing", false);
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);
    wnd->setCurrentObjectPropsEditor(a);
    // The previous editor is finished before the new one is asked to start. After a refusal there
    // is nothing to go back to, so the window announces null.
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

TEST_F(ObjectEditors, DestroyingTheCurrentEditorEmptiesThePanelWithoutFinishingIt)
{
    TestEditor* a = editor("a");
    wnd->setCurrentObjectPropsEditor(a);
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);
    // Destroys a while it is current. When the base class destructor runs, the TestEditor part is
    // already gone, so a virtual call could not reach finishEditImpl() any more; the test expects
    // no finish at all.
    editors.clear();
    EXPECT_EQ(aFinished.count(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"a start"});
    EXPECT_EQ(wnd->currentObjectPropsEditor(), nullptr);
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_TRUE(browser()->properties().isEmpty());
    // The one entry comes from making a current. Unlike the closing of an effect, the destruction
    // adds no null entry.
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
    // Emitted directly, so the test needs no project or effect; what counts is the window's
    // reaction, which is complete when the emit returns.
    Q_EMIT wnd->resourceClosed();
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish"}));
    EXPECT_EQ(wnd->currentObjectPropsEditor(), nullptr);
    EXPECT_EQ(browser()->object(), nullptr);
    EXPECT_EQ(announced(), (std::vector<IObjectPropsEditor*>{a, nullptr}));

    // Without a current editor nothing is announced.
    Q_EMIT wnd->resourceClosed();
    EXPECT_EQ(announced().size(), 2u);
}

TEST_F(ObjectEditors, AnEditInThePanelIsReReadInTheMainWindowsRefreshPassAfterTheProjects)
{
    // The fake project logs the refresh of its views, which gives the panel's re-read something to
    // be ordered against.
    wnd->openProject(boost::filesystem::path(dir.path().toStdString()) / "fx.cvproj", false);
    processEvents();
    closeWelcomeDialogs();
    ASSERT_EQ(backend->projects().size(), 1u);
    ProjectTesting::FakeProject* project = backend->projects().front();

    TestEditor* a = editor("a");
    wnd->setCurrentObjectPropsEditor(a);
    // Opening the project and starting the editor may have logged steps; from here on both logs
    // hold just those of the edit.
    project->log.clear();
    log.clear();
    // Notes how long the project's log is at the moment of the re-read: 1 means that its views
    // were refreshed already, 0 would mean that the panel came first.
    a->onReRead = [&] { log.push_back("project views: " + std::to_string(project->log.size())); };

    // Takes the path of an edit in the panel: the row's changer writes the props, propsEdited()
    // commits, and the window's refresh pass has run by the time setValue() returns.
    browser()->doubleManager()->setValue(a->size, 42.0);
    EXPECT_EQ(props.size.value(), 42.0f);
    // One pass: the project's views, then the panel's re-read.
    EXPECT_EQ(project->log, std::vector<std::string>{"updateViews"});
    EXPECT_EQ(log, (std::vector<std::string>{"a re-read", "project views: 1"}));

    // The panel follows changes made elsewhere at the next pass.
    props.size.edit(7.0f);
    wnd->updateAllWindows();
    EXPECT_EQ(browser()->doubleManager()->value(a->size), 7.0);
}

TEST_F(ObjectEditors, TheListenerAnnouncesTheShownBlockOrNone)
{
    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd->propsEditingListener());
    ASSERT_NE(listener, nullptr);
    QSignalSpy blocks(listener, &Ple::BlockPropsEditingListener::blockIsBeingEdited);
    TestEditor* block = editor("block");
    // A fresh id for this editor alone; the effect's editor keeps none, so it must not be
    // announced as a block.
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
    // The checks leave the total number of announcements open. They ask for the block's id first
    // and exactly once, and for none at the end.
    EXPECT_EQ(ids.front(), block->blockId);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), block->blockId), 1);
    EXPECT_EQ(ids.back(), boost::none);
}

TEST_F(ObjectEditors, TheCurrentEditorLeavesThePanelWhenTheMainWindowCloses)
{
    // Editors belong to rows and items that may outlive the main window's panel.
    TestEditor* a = editor("a");
    QSignalSpy aFinished(a, &Ple::ObjectPropsEditor::finishedEdit);
    wnd->setCurrentObjectPropsEditor(a);
    // The window goes while a is alive and current, the reverse of the order in TearDown().
    wnd.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a finish"}));
    EXPECT_EQ(aFinished.count(), 1);
    EXPECT_FALSE(a->isEditing());
    // The panel was deleted with the window, so the editor must have dropped its pointer to it.
    EXPECT_EQ(a->browser(), nullptr);
    // Finishing again must do nothing, since there is no window or panel left to reach.
    a->finishEdit();
    // Destroying an editor after its window has to work as well. TearDown() then finds no editors
    // and a null window, which it accepts.
    editors.clear();
}

} // namespace
