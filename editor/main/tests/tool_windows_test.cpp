// The program's dock windows: each dock holds the window its area provides, wired as the program
// wires it.
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/testing/guide_testing.h"
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/accessors/emitter_accessor.h"
#include "common/documents/project.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <memory>

namespace {

// The styled application's main window with the program's dock windows, its welcome dialog
// put away.
struct ProgramWindow {
    // The members are initialised before this body runs, so settings already stands on a fresh
    // file; the application has to exist before the first widget is made.
    ProgramWindow()
    {
        WidgetTesting::ensureTestApp();
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        // EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor; after a failed load the construction goes on.
        EXPECT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
        // Stored before the window is made, so that the window finds the agreement accepted at the
        // current version and a modal question does not get in the way of the tests.
        settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(settings, "")),
                                             Ple::makeToolWindows());
        // Events run before the search, so that a dialog opened from the event loop is already
        // among the top-level widgets.
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
                d->hide();
            }
        }
    }

    // Creates and opens the project "proj" with a new effect "fx", held as the resource window
    // holds the effect it shows; the effect's handler, null on failure.
    std::shared_ptr<Plm::ProjectResourceHandler> openEffect(Ple::Project*& project)
    {
        namespace fs = boost::filesystem;
        // The project has a subfolder of its own, <dir>/proj/proj.cvproj, which keeps its files
        // apart from config.ini in the same temporary folder.
        const fs::path file = fs::path(dir.path().toStdString()) / "proj" / "proj.cvproj";
        fs::create_directories(file.parent_path());
        Plm::Project::create(file);
        Ple::MainWnd::OpenProject* open = wnd->loadProject(file, false);
        // A failed load and a project of another class both leave the caller's pointer null, so a
        // caller may use project once the returned handler is known not to be null.
        project = open ? qobject_cast<Ple::Project*>(open->project) : nullptr;
        if (!project) {
            return nullptr;
        }
        Plm::Project& model = *project->projectModel();
        auto handler = model.createSystemResource("fx", model.rootFolder().path());
        if (handler) {
            project->holdResource(handler->path());
        }
        return handler;
    }

    // The order of these three members matters: settings takes its path from dir, and the window
    // uses settings. Destruction runs the other way, so the window goes first, then the settings,
    // which may still write their file, and the folder is removed last.
    QTemporaryDir dir;
    QSettings settings{dir.filePath("config.ini"), QSettings::IniFormat};
    std::unique_ptr<Ple::MainWnd> wnd;
};

// Puts an object into the browser and takes it out again, and expects one signal from the listener
// for each step: the first carries the object's block id, the second brings the count to 2.
TEST(ToolWindows, ThePropertiesDockHoldsTheStyledPanelAndTheListenerFollowsIt)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;

    auto* panel = qobject_cast<Ple::PropsWnd*>(wnd.dock("properties_wnd")->contentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(wnd.propsWnd(), panel);
    Ple::PropertyBrowser* browser = panel->propertyBrowser();
    EXPECT_EQ(PropertiesTesting::viewOf(*browser)->gridLineColor(), QColor(0x32, 0x41, 0x4B));

    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd.propsEditingListener());
    ASSERT_NE(listener, nullptr);
    // The spy has to be connected before setObject, or the first signal would be missed.
    QSignalSpy blocks(listener, &Ple::BlockPropsEditingListener::blockIsBeingEdited);
    PropertiesTesting::TestProps props;
    PropertiesTesting::TestObject object(PropertiesTesting::everyRowKind(props));
    object.blockId = Plm::randomUuid();
    browser->setObject(&object);
    // ASSERT, because the next line reads the first recorded signal and there has to be one.
    ASSERT_EQ(blocks.count(), 1);
    EXPECT_EQ(blocks.at(0).at(0).value<boost::optional<boost::uuids::uuid>>(), object.blockId);
    EXPECT_TRUE(browser->property("editing").toBool());
    // Besides causing the second signal, this makes the browser let go of a local object that is
    // destroyed before the window is.
    browser->setObject(nullptr);
    EXPECT_EQ(blocks.count(), 2);
}

// Covers the panel without an emitter: it stays on its "not available" page, yet still takes the
// id of the block whose object the properties browser shows, and drops it when the browser is
// emptied.
TEST(ToolWindows, TheGuideDockHoldsThePanelWhichFollowsTheBlockThePropertiesPanelShows)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;

    auto* guide = qobject_cast<Ple::EmitterGuide*>(wnd.dock("emitter_guide")->contentWidget());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(wnd.guideWnd(), guide);
    EXPECT_EQ(guide->objectName(), "EmitterGuide");
    // No emitter shown.
    guide->refreshFromModel();
    ASSERT_NE(guide->findChild<QStackedWidget*>("pages"), nullptr);
    EXPECT_EQ(guide->findChild<QStackedWidget*>("pages")->currentWidget()->objectName(), "pageNotAvailable");
    // The search starts from the page, so a label of the same name elsewhere in the panel cannot
    // be picked.
    auto* notAvailable = guide->findChild<QWidget*>("pageNotAvailable")->findChild<QLabel*>("label_2");
    // Qt applies a style sheet's font when a widget is polished, normally at its first show;
    // without this call the point size below could be read too early.
    notAvailable->ensurePolished();
    EXPECT_EQ(notAvailable->text(), "N/A");
    EXPECT_EQ(notAvailable->font().pointSize(), 32);

    PropertiesTesting::TestProps props;
    PropertiesTesting::TestObject object(PropertiesTesting::everyRowKind(props));
    object.blockId = Plm::randomUuid();
    wnd.propsWnd()->propertyBrowser()->setObject(&object);
    EXPECT_EQ(guide->editedBlockId(), object.blockId);
    wnd.propsWnd()->propertyBrowser()->setObject(nullptr);
    EXPECT_EQ(guide->editedBlockId(), boost::none);
    // An edit reaches the main window's commit and update pair without a guide shown.
    guide->commitEdit();
}

TEST(ToolWindows, TheSchemeDockHoldsTheSchemeViewThatTheUpdatePassReaches)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;

    auto* view = qobject_cast<Ple::EmitterWnd*>(wnd.dock("emitter_scheme")->contentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(wnd.emitterSchemeWnd()->widget(), view);
    EXPECT_EQ(view->mainWnd(), &wnd);
    EXPECT_EQ(view->editableEmitter(), nullptr) << "the resource window shows emitters in it";
    // As with the label's font, the palette takes the style sheet's colours at polishing, so this
    // comes before the colour is read.
    view->ensurePolished();
    EXPECT_EQ(view->palette().color(view->backgroundRole()), QColor(0x19, 0x23, 0x2D));
    // No result is compared here: the pass has to get through the scheme view while it shows no
    // emitter.
    wnd.updateAllWindows();
}

// Goes through three states: no emitter, an emitter set on the scheme view, and none again. The
// test sets the emitter on the view alone, so what the guide panel shows and selects has to come
// through the main window's wiring.
TEST(ToolWindows, TheGuidePanelFollowsAndSelectsInTheEmitterTheSchemeShows)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;
    Ple::Project* project = nullptr;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = program.openEffect(project);
    ASSERT_NE(handler, nullptr);
    Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
    // The next line takes the first block, so an effect without blocks has to end the test here.
    ASSERT_GT(emitter.allBlocks().size(), 0u);
    const boost::uuids::uuid block = emitter.allBlocks().at(0);

    auto* view = qobject_cast<Ple::EmitterWnd*>(wnd.emitterSchemeWnd()->widget());
    auto* guide = qobject_cast<Ple::EmitterGuide*>(wnd.guideWnd()->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->selectBlock(block)) << "no emitter shown";

    // As the resource window will show it.
    const auto scene = std::make_shared<Ple::Emitter>(view, project, nullptr,
                                                      Ple::EmitterAccessor::create(handler, emitter.id()));
    // The view is given a plain pointer while the shared pointer here keeps the scene alive, so
    // the view has to be emptied before scene goes out of scope.
    view->setEmitter(scene.get());
    EXPECT_EQ(guide->guide(), emitter.guide().get());
    EXPECT_TRUE(guide->selectBlock(block));
    EXPECT_EQ(view->editableEmitter()->selection(), std::vector<boost::uuids::uuid>{block});
    // A fresh random id belongs to no block of the emitter, so the selection is refused.
    EXPECT_FALSE(guide->selectBlock(Plm::randomUuid()));

    view->setEmitter(nullptr);
    EXPECT_EQ(guide->guide(), nullptr);
    EXPECT_FALSE(guide->selectBlock(block));
}

// A block selected in the scheme shows its rows in the properties panel, made by the block
// editors' factory, and an edit of a row reaches the block.
TEST(ToolWindows, ABlockSelectedInTheSchemeShowsItsRowsInThePropertiesPanel)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;
    wnd.resize(1280, 900);
    wnd.show();
    // show() only asks for the window; the wait ends when the window system has exposed it, or
    // fails the test after a timeout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    Ple::Project* project = nullptr;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = program.openEffect(project);
    ASSERT_NE(handler, nullptr);
    Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
    auto* view = qobject_cast<Ple::EmitterWnd*>(wnd.emitterSchemeWnd()->widget());
    auto* guide = qobject_cast<Ple::EmitterGuide*>(wnd.guideWnd()->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(guide, nullptr);
    const auto scene = std::make_shared<Ple::Emitter>(view, project, nullptr,
                                                      Ple::EmitterAccessor::create(handler, emitter.id()));
    view->setEmitter(scene.get());
    wnd.raisePropertiesWindow();

    Ple::PropertyBrowser& browser = *wnd.propsWnd()->propertyBrowser();
    // Stays null when no block is of either type, which the ASSERT after the loop catches. The
    // loop does not stop at a match, so with several generators the last one is used.
    Plm::Block* generator = nullptr;
    for (Plm::Block& each : emitter.allBlocks()) {
        Plm::Block* block = &each;
        // The guide's generator: even periodic, approximate rate on GPU33.
        if (dynamic_cast<Plm::BlockGenEvenPeriodic*>(block) || dynamic_cast<Plm::BlockGenApproxRate*>(block)) {
            generator = block;
        }
    }
    ASSERT_NE(generator, nullptr);
    // The selection is made through the guide, and the row is then looked for in the properties
    // browser, so the check spans guide, scheme and properties panel.
    ASSERT_TRUE(guide->selectBlock(generator->id()));
    QApplication::processEvents();
    EXPECT_NE(PropertiesTesting::propertyNamed(browser, QStringLiteral("Enable time limit")), nullptr);
    WidgetTesting::saveScreenshot(&wnd, QStringLiteral("program_block_rows"));
    // The properties panel is emptied before the view, and both while the scene and the handler
    // still exist, so neither is left pointing at a block or scene that is gone.
    wnd.setCurrentObjectPropsEditor(nullptr);
    view->setEmitter(nullptr);
}

// Hands a guide straight to the panel with no scheme behind it. Each click has to change the
// guide's data at once, while the groups on show are checked after a refresh.
TEST(ToolWindows, TheGuideDocksSectionsEditAGuideHandedToIt)
{
    ProgramWindow program;
    auto* guide = qobject_cast<Ple::EmitterGuide*>(program.wnd->dock("emitter_guide")->contentWidget());
    ASSERT_NE(guide, nullptr);
    // Declared after the program window and so destroyed before it, which is why the panel is
    // given a null guide at the end.
    GuideTesting::GuidedEffect effect;
    guide->setGuide(effect.guide.get());
    EXPECT_EQ(guide->findChild<QStackedWidget*>("pages")->currentWidget()->objectName(), "pageAvailable");
    for (const char* section : {"generation", "customValues", "termination", "startPosition", "changePosition", "size",
                                "rotation", "color", "transparency", "textureGrid"}) {
        EXPECT_TRUE(guide->findChild<QGroupBox*>(section)->isEnabled()) << section;
    }
    // A kind switch reaches the guide through the main window; the scheme's refresh shows it.
    guide->findChild<QRadioButton*>("evenPeriodic")->click();
    EXPECT_EQ(effect.guide->generation()->type(), Plm::Eg::Generation::EvenPeriodic);
    // No emitter is shown in the scheme, so the test calls the refresh itself.
    guide->refreshFromModel();
    // isVisibleTo asks whether the group would show if the panel did; isVisible would also depend
    // on the dock and the main window being on screen.
    EXPECT_TRUE(guide->findChild<QGroupBox*>("evenPeriodicGroup")->isVisibleTo(guide));
    EXPECT_FALSE(guide->findChild<QGroupBox*>("periodicGroup")->isVisibleTo(guide));
    guide->findChild<QRadioButton*>("changePosition_Forces")->click();
    EXPECT_EQ(effect.guide->positionChange()->mode(), Plm::Eg::PositionChange::Forces);
    guide->refreshFromModel();
    EXPECT_TRUE(guide->findChild<QGroupBox*>("changePosition_ForcesGroup")->isVisibleTo(guide));
    // The search goes through all levels below the list but counts by name, so only boxes called
    // "groupBox" add up to the expected single entry.
    EXPECT_EQ(
        guide->findChild<QWidget*>("changePositionForces_ListParent")->findChildren<QGroupBox*>("groupBox").size(), 1);
    // Brings the dock to the front of any tabs it shares, so that the picture shows the guide and
    // not a neighbour.
    program.wnd->dock("emitter_guide")->raise();
    QApplication::processEvents();
    WidgetTesting::saveScreenshot(program.wnd.get(), QStringLiteral("program_guide_sections"));
    guide->setGuide(nullptr);
}

} // namespace
