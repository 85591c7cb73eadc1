// The editor program in one process, from its start-up steps up: the version and the options, the
// main window as the style sheet paints it, the dock windows wired as the program wires them,
// projects through the editor's own backend, and "Export all" through the remote export service.
//
// Sections and their suites:
//   1. Start-up steps: version and options      StartupSteps
//   2. The styled main window and its controls  StyledMainWindow
//   3. The program's dock windows               ToolWindows
//   4. Projects through the editor's backend    EditorProjects
//   5. "Export all" through the export service  EditorExports
//   6. Crash reports told at the next start     CrashReports

#include "common/accessors/emitter_accessor.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/export/export_dialog.h"
#include "common/export/export_server_connection.h"
#include "common/export/testing/export_testing.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/testing/guide_testing.h"
#include "common/project_api/i_project.h"
#include "common/project_api/testing/fake_project.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/property_browser.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/properties_testing.h"
#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/services/command_confirmations.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/welcome_dialog.h"
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/crash_reports.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/compile/exported_resource.h"

#include "editor_test_steps.h"

#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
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
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_exporters.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/io/file_io.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/variables_map.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Start-up steps: version and options ----
// The version read beside the program and the command line's options.

namespace StartupStepsTests {

namespace po = boost::program_options;

TEST(StartupSteps, VersionIsTheTrimmedFirstLineOrTheBuiltInOne)
{
    struct Case {
        const char* content; // null: no file
        QString expected;
    };
    const Case cases[] = {
        {"  2.0.1-linux \t\nsecond line\n", "2.0.1-linux"},
        {"3.1\r\n", "3.1"},
        {"\n2.0\n", Ple::BuiltInVersion},
        {"   \n", Ple::BuiltInVersion},
        {"", Ple::BuiltInVersion},
        {nullptr, Ple::BuiltInVersion},
    };
    for (const Case& c : cases) {
        QtTestFiles::TemporaryDir dir;
        if (c.content) {
            QtTestFiles::writeFile(dir.filePath("version.txt"), c.content);
        }
        EXPECT_EQ(Ple::readVersion(dir.path()), c.expected) << (c.content ? c.content : "(none)");
    }
    EXPECT_EQ(QString(Ple::BuiltInVersion), "1.4.11-linux");
}

TEST(StartupSteps, OptionsDeclareHelpAndTheExportServerWithItsDefault)
{
    std::ostringstream text;
    text << Ple::makeOptionsDescription();
    EXPECT_NE(text.str().find("Available options"), std::string::npos);
    EXPECT_NE(text.str().find("Produces help message."), std::string::npos);
    EXPECT_NE(text.str().find("Export server address."), std::string::npos);

    const char* argv[] = {"corvane_editor", "--unknown", "7", "--exportServer", "http://localhost:9000"};
    po::variables_map vm;
    po::store(po::command_line_parser(5, argv).options(Ple::makeOptionsDescription()).allow_unregistered().run(), vm);
    po::notify(vm);
    EXPECT_EQ(vm["exportServer"].as<std::string>(), "http://localhost:9000");

    const char* bare[] = {"corvane_editor"};
    po::variables_map defaults;
    po::store(po::command_line_parser(1, bare).options(Ple::makeOptionsDescription()).allow_unregistered().run(),
              defaults);
    EXPECT_EQ(defaults["exportServer"].as<std::string>(), Ple::DefaultExportServer);
    EXPECT_EQ(defaults.count("help"), 0u);
}

} // namespace StartupStepsTests

// ---- The styled main window and its controls ----
// The main window as the program styles it, with two projects open: a picture to look at; and the
// focus that every kind of control shows.

namespace StyledMainWindowTests {

TEST(StyledMainWindow, LoadsTheStyleSheetAndShowsTwoProjectsAndTheWelcomeDialog)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    EXPECT_TRUE(app->styleSheet().contains("Ple--WelcomeDialog"));

    QtTestFiles::TemporaryDir dir;
    QtTestFiles::IniSettings settings(dir.filePath("config.ini"));
    settings.setValue("acceptedEulaVersion", 2);
    auto backend = std::make_unique<ProjectTesting::FakeBackend>();
    Ple::MainWnd wnd("1.4.11-linux", "", settings, std::move(backend));
    QCoreApplication::processEvents();
    wnd.resize(1280, 800);
    wnd.resetWindowsLayout({});
    QCoreApplication::processEvents();
    WidgetTesting::saveScreenshot(&wnd, "styled_main_window_no_project");
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            // The style sheet gives the recent entries their colour.
            EXPECT_EQ(w->property("recentProjectColor").value<QColor>(), QColor("#8080FF"));
            WidgetTesting::saveScreenshot(w, "styled_welcome_dialog");
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            QObject::disconnect(static_cast<QDialog*>(w), &QDialog::finished, nullptr, nullptr);
            w->hide();
        }
    }
    wnd.openProject("/projects/Explosions.cvproj", false);
    wnd.openProject("/projects/Magic.cvproj", false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    WidgetTesting::saveScreenshot(&wnd, "styled_main_window");
    app->setStyleSheet(QString());
}

// Every kind of control that takes the focus looks otherwise once it has it: a grab of the control
// and a few pixels around it, before and after the focus comes by Tab, differs in at least some
// pixels (the style sheet's outline, or the control's own frame).
TEST(StyledMainWindow, EveryKindOfControlShowsTheFocus)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    struct Kind {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    };
    const auto withItems = [](auto* view) {
        for (const char* text : {"Rockets", "Trails", "Sparks"}) {
            view->addItem(QString::fromLatin1(text));
        }
        return view;
    };
    const Kind kinds[] = {
        {"push button", [](QWidget* p) { return new QPushButton(QStringLiteral("Export"), p); }},
        {"tool button",
         [](QWidget* p) {
             auto* button = new QToolButton(p);
             button->setText(QStringLiteral("Grid"));
             button->setFocusPolicy(Qt::TabFocus);
             return button;
         }},
        {"check box", [](QWidget* p) { return new QCheckBox(QStringLiteral("Loop"), p); }},
        {"radio button", [](QWidget* p) { return new QRadioButton(QStringLiteral("Perspective"), p); }},
        {"combo box", [&withItems](QWidget* p) { return withItems(new QComboBox(p)); }},
        {"editable combo box",
         [&withItems](QWidget* p) {
             auto* combo = withItems(new QComboBox(p));
             combo->setEditable(true);
             return combo;
         }},
        {"line edit", [](QWidget* p) { return new QLineEdit(QStringLiteral("fire"), p); }},
        {"text edit", [](QWidget* p) { return new QTextEdit(QStringLiteral("A comet"), p); }},
        {"spin box", [](QWidget* p) { return new QSpinBox(p); }},
        {"decimal spin box", [](QWidget* p) { return new QDoubleSpinBox(p); }},
        {"drag spin box", [](QWidget* p) { return new Ple::QDoubleSpinBoxExt(p); }},
        {"slider", [](QWidget* p) { return new QSlider(Qt::Horizontal, p); }},
        {"list", [&withItems](QWidget* p) { return withItems(new QListWidget(p)); }},
        {"tree",
         [](QWidget* p) {
             auto* tree = new QTreeWidget(p);
             tree->setHeaderHidden(true);
             new QTreeWidgetItem(tree, QStringList{QStringLiteral("Emitter")});
             return tree;
         }},
        {"tab bar",
         [](QWidget* p) {
             auto* bar = new QTabBar(p);
             bar->addTab(QStringLiteral("Folders"));
             bar->addTab(QStringLiteral("Preview"));
             bar->setFocusPolicy(Qt::TabFocus);
             return bar;
         }},
        {"checkable group box",
         [](QWidget* p) {
             auto* group = new QGroupBox(QStringLiteral("JavaScript"), p);
             group->setCheckable(true);
             group->setMinimumSize(120, 40);
             return group;
         }},
        {"section",
         [](QWidget* p) {
             auto* section = new Ple::CollapsibleGroupBox(p);
             section->setTitle(QStringLiteral("Emission"));
             section->setMinimumSize(120, 40);
             return section;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Holds the focus before the control takes it, and looks the same either way.
        auto* before = new QWidget(&window);
        before->setFocusPolicy(Qt::StrongFocus);
        before->setFixedSize(10, 10);
        layout->addWidget(before);
        QWidget* control = kind.make(&window);
        layout->addWidget(control);
        window.resize(260, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        const QRect around(control->geometry().adjusted(-3, -3, 3, 3));
        const QImage unfocused = window.grab(around).toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QCoreApplication::processEvents();
        const QImage focused = window.grab(around).toImage();
        ASSERT_EQ(unfocused.size(), focused.size());
        int changed = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                changed += unfocused.pixel(x, y) != focused.pixel(x, y);
            }
        }
        EXPECT_GE(changed, 20) << "of " << focused.width() * focused.height() << " pixels";
        if (std::string(kind.name) == "combo box") {
            WidgetTesting::saveScreenshot(&window, QStringLiteral("focus_look_combo_box"));
        }
    }
    app->setStyleSheet(QString());
}

} // namespace StyledMainWindowTests

// ---- The program's dock windows ----
// The program's dock windows: each dock holds the window its area provides, wired as the program
// wires it.

namespace ToolWindowsTests {

// The styled application.
ShellTesting::MainWindowSetup styledProgramSetup()
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    EXPECT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    return EditorTesting::programSetup();
}

// The styled application's main window with the program's dock windows, its welcome dialog
// put away.
struct ProgramWindow : ShellTesting::MainWindowFixture {
    ProgramWindow()
        : ShellTesting::MainWindowFixture(styledProgramSetup())
    {
    }

    // Creates and opens the project "proj" with a new effect "fx", held as the resource window
    // holds the effect it shows; the effect's handler, null on failure.
    std::shared_ptr<Plm::ProjectResourceHandler> openEffect(Ple::Project*& project)
    {
        project = qobject_cast<Ple::Project*>(openNewProject("proj").project);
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

    Ple::MainWnd* wnd = &mainWnd();
};

TEST(ToolWindows, ThePropertiesDockHoldsTheStyledPanelAndTheListenerFollowsIt)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;

    auto* panel = qobject_cast<Ple::PropsWnd*>(wnd.dock(Ple::DockId::Properties)->contentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(wnd.propsWnd(), panel);
    Ple::PropertyBrowser* browser = panel->propertyBrowser();
    EXPECT_EQ(PropertiesTesting::viewOf(*browser)->gridLineColor(), QColor(0x32, 0x41, 0x4B));

    auto* listener = qobject_cast<Ple::BlockPropsEditingListener*>(wnd.propsEditingListener());
    ASSERT_NE(listener, nullptr);
    QSignalSpy blocks(listener, &Ple::BlockPropsEditingListener::blockIsBeingEdited);
    PropertiesTesting::TestProps props;
    PropertiesTesting::TestObject object(PropertiesTesting::everyRowKind(props));
    object.blockId = Plm::randomUuid();
    browser->setObject(&object);
    ASSERT_EQ(blocks.count(), 1);
    EXPECT_EQ(blocks.at(0).at(0).value<boost::optional<boost::uuids::uuid>>(), object.blockId);
    EXPECT_TRUE(browser->property("editing").toBool());
    browser->setObject(nullptr);
    EXPECT_EQ(blocks.count(), 2);
}

TEST(ToolWindows, TheGuideDockHoldsThePanelWhichFollowsTheBlockThePropertiesPanelShows)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;

    auto* guide = qobject_cast<Ple::EmitterGuide*>(wnd.dock(Ple::DockId::EmitterGuide)->contentWidget());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(wnd.guideWnd(), guide);
    EXPECT_EQ(guide->objectName(), "EmitterGuide");
    // No emitter shown.
    guide->refreshFromModel();
    ASSERT_NE(guide->findChild<QStackedWidget*>("pages"), nullptr);
    EXPECT_EQ(guide->findChild<QStackedWidget*>("pages")->currentWidget()->objectName(), "pageNotAvailable");
    auto* notAvailable = guide->findChild<QWidget*>("pageNotAvailable")->findChild<QLabel*>("label_2");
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

    auto* view = qobject_cast<Ple::EmitterWnd*>(wnd.dock(Ple::DockId::EmitterScheme)->contentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(wnd.emitterSchemeWnd()->widget(), view);
    EXPECT_EQ(view->mainWnd(), &wnd);
    EXPECT_EQ(view->editableEmitter(), nullptr) << "the resource window shows emitters in it";
    view->ensurePolished();
    EXPECT_EQ(view->palette().color(view->backgroundRole()), QColor(0x19, 0x23, 0x2D));
    wnd.updateAllWindows();
}

TEST(ToolWindows, TheGuidePanelFollowsAndSelectsInTheEmitterTheSchemeShows)
{
    ProgramWindow program;
    Ple::MainWnd& wnd = *program.wnd;
    Ple::Project* project = nullptr;
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = program.openEffect(project);
    ASSERT_NE(handler, nullptr);
    Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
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
    view->setEmitter(scene.get());
    EXPECT_EQ(guide->guide(), emitter.guide().get());
    EXPECT_TRUE(guide->selectBlock(block));
    EXPECT_EQ(view->editableEmitter()->selection(), std::vector<boost::uuids::uuid>{block});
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd, utils::testing::HangGuardMs));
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
    Plm::Block* generator = nullptr;
    for (Plm::Block& each : emitter.allBlocks()) {
        Plm::Block* block = &each;
        // The guide's generator: even periodic, approximate rate on GPU33.
        if (dynamic_cast<Plm::BlockGenEvenPeriodic*>(block) || dynamic_cast<Plm::BlockGenApproxRate*>(block)) {
            generator = block;
        }
    }
    ASSERT_NE(generator, nullptr);
    ASSERT_TRUE(guide->selectBlock(generator->id()));
    QApplication::processEvents();
    EXPECT_NE(PropertiesTesting::propertyNamed(browser, QStringLiteral("Enable time limit")), nullptr);
    WidgetTesting::saveScreenshot(&wnd, QStringLiteral("program_block_rows"));
    wnd.setCurrentObjectPropsEditor(nullptr);
    view->setEmitter(nullptr);
}

TEST(ToolWindows, TheGuideDocksSectionsEditAGuideHandedToIt)
{
    ProgramWindow program;
    auto* guide = qobject_cast<Ple::EmitterGuide*>(program.wnd->dock(Ple::DockId::EmitterGuide)->contentWidget());
    ASSERT_NE(guide, nullptr);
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
    guide->refreshFromModel();
    EXPECT_TRUE(guide->findChild<QGroupBox*>("evenPeriodicGroup")->isVisibleTo(guide));
    EXPECT_FALSE(guide->findChild<QGroupBox*>("periodicGroup")->isVisibleTo(guide));
    guide->findChild<QRadioButton*>("changePosition_Forces")->click();
    EXPECT_EQ(effect.guide->positionChange()->mode(), Plm::Eg::PositionChange::Forces);
    guide->refreshFromModel();
    EXPECT_TRUE(guide->findChild<QGroupBox*>("changePosition_ForcesGroup")->isVisibleTo(guide));
    EXPECT_EQ(
        guide->findChild<QWidget*>("changePositionForces_ListParent")->findChildren<QGroupBox*>("groupBox").size(), 1);
    program.wnd->dock(Ple::DockId::EmitterGuide)->raise();
    QApplication::processEvents();
    WidgetTesting::saveScreenshot(program.wnd, QStringLiteral("program_guide_sections"));
    guide->setGuide(nullptr);
}

} // namespace ToolWindowsTests

// ---- Projects through the editor's backend ----
// The editor's own project backend behind the main window: a project is created through the
// wizard, found again after a restart, closed, reopened from the recents, and the window is
// grabbed with it open; its settings are changed in the settings dialog and saved; its effects
// are compiled for the preview.

namespace ProjectWorkflowTests {

namespace fs = boost::filesystem;

using ShellTesting::actionNamed;
using ShellTesting::closeWelcomeDialogs;
using ShellTesting::processEvents;

struct Editor {
    QtTestFiles::TemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;

    void start()
    {
        settings = QtTestFiles::iniSettings(dir.filePath("config.ini"));
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                             Ple::makeToolWindows());
        processEvents();
        closeWelcomeDialogs();
    }

    // Closes as the user does (save questions, settings written) and starts again.
    void restart()
    {
        wnd->close();
        processEvents();
        ASSERT_FALSE(wnd->isVisible());
        wnd.reset();
        settings.reset();
        start();
    }

    // Projects > New, the folder chosen in the wizard's folder dialog and the name typed; the
    // wizard stays on its first page.
    Ple::DialogCreateProject* startWizard(const fs::path& folder, const QString& name)
    {
        auto* dialog = qobject_cast<Ple::DialogCreateProject*>(wnd->showCreateProjectDialog());
        if (!dialog) {
            return nullptr;
        }
        DialogsTesting::ModalAnswers answers;
        answers.chooseFolder(folder);
        QTest::mouseClick(DialogsTesting::child<QToolButton>(dialog, "folderButton"), Qt::LeftButton);
        EXPECT_TRUE(answers.done());
        auto* nameEdit = DialogsTesting::child<QLineEdit>(dialog, "name");
        nameEdit->selectAll();
        QTest::keyClicks(nameEdit, name);
        return dialog;
    }
    static void click(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(DialogsTesting::child<QPushButton>(dialog, button), Qt::LeftButton);
    }

    // A new project "<name>/<name>.cvproj" in the folder, opened from the menu's road; null when
    // it did not open.
    Ple::Project* openNewProject(const std::string& name, fs::path* file = nullptr)
    {
        const fs::path path = fs::path(dir.path().toStdString()) / name / (name + ".cvproj");
        TestFiles::makeFolders(path.parent_path());
        if (!Plm::Project::create(path)) {
            return nullptr;
        }
        wnd->openProject(path, false);
        processEvents();
        EXPECT_TRUE(ShellTesting::waitForListings(*wnd));
        if (file) {
            *file = path;
        }
        return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().back().project);
    }

    std::vector<fs::path> openPaths() const
    {
        std::vector<fs::path> paths;
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            paths.push_back(p.project->path());
        }
        return paths;
    }
};

TEST(EditorProjects, CreatedProjectComesBackAfterARestartAndFromTheRecents)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    Editor editor;
    editor.start();

    const fs::path file = fs::path(editor.dir.path().toStdString()) / "Fireworks" / "Fireworks.cvproj";
    TestFiles::makeFolders(file.parent_path());
    // Projects > New: the wizard, through its four pages with their defaults.
    Ple::DialogCreateProject* dialog = editor.startWizard(file.parent_path(), "Fireworks");
    ASSERT_NE(dialog, nullptr);
    for (int page = 0; page < 3; ++page) {
        Editor::click(dialog, "next");
    }
    Editor::click(dialog, "create");
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_directory(file.parent_path() / "particles"));
    ASSERT_EQ(editor.wnd->recents()->size(), 1u);

    // The project stays open over a restart.
    editor.restart();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    // Closed through its menu, it comes back from the recents.
    QMenu* menu = editor.wnd->openProjects().front().menu;
    ASSERT_EQ(menu->actions().back()->text(), "Close");
    menu->actions().back()->trigger();
    processEvents();
    closeWelcomeDialogs();
    EXPECT_TRUE(editor.openPaths().empty());
    editor.restart();
    EXPECT_TRUE(editor.openPaths().empty());
    ASSERT_FALSE(editor.wnd->recentsMenu()->actions().isEmpty());
    EXPECT_EQ(editor.wnd->recentsMenu()->actions().front()->text(), "Fireworks");
    editor.wnd->recentsMenu()->actions().front()->trigger();
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});

    editor.wnd->resize(1280, 800);
    editor.wnd->resetWindowsLayout({});
    processEvents();
    WidgetTesting::saveScreenshot(editor.wnd.get(), "main_window_with_created_project");
    app->setStyleSheet(QString());
}

// A user creates a project through the wizard and changes its folders, preview and export
// settings in the settings dialog; the saved project file holds exactly what the forms showed.
TEST(EditorProjects, WizardAndSettingsDialogEndUpInTheSavedProjectFile)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    Plm::ExporterRegistryScope registry;
    PlmTest::registerTestExporters();
    Editor editor;
    editor.start();
    const fs::path folder = fs::path(editor.dir.path().toStdString()) / "Comet";
    TestFiles::makeFolders(folder / "art");
    const fs::path file = folder / "Comet.cvproj";
    using DialogsTesting::child;

    Ple::DialogCreateProject* wizard = editor.startWizard(folder, "Comet.old");
    ASSERT_NE(wizard, nullptr);
    Editor::click(wizard, "next");
    // Folders: the textures folder, kept relative.
    DialogsTesting::ModalAnswers answers;
    answers.chooseFolder(folder / "art");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(child<QToolButton>(wizard->page(1), "texturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(child<QLineEdit>(wizard->page(1), "texturesPathEdit_")->text(), "./art");
    Editor::click(wizard, "next");
    // Preview: perspective with Y up and a whole angle.
    DialogsTesting::clickButton(child<QRadioButton>(wizard->page(2), "projPerspRadio_"));
    DialogsTesting::clickButton(child<QCheckBox>(wizard->page(2), "flippedYCheck_"));
    DialogsTesting::typeIntoSpinBox(child<Ple::QDoubleSpinBoxExt>(wizard->page(2), "projPerspAngle_"), "30.4",
                                    DialogsTesting::Commit::LeaveField);
    Editor::click(wizard, "next");
    // Export: JavaScript as ES6 at half capacity.
    DialogsTesting::clickGroupCheckBox(child<QGroupBox>(wizard->page(3), "exportJs_"));
    DialogsTesting::clickButton(child<QRadioButton>(wizard->page(3), "exportJsTypeEs6_"));
    DialogsTesting::typeIntoSpinBox(child<Ple::QDoubleSpinBoxExt>(wizard->page(3), "jsCapacityScale_"), "50",
                                    DialogsTesting::Commit::LeaveField);
    DialogsTesting::clickGroupCheckBox(child<QGroupBox>(wizard->page(3), "jsPostExportCmdGroup_"));
    QTest::keyClicks(child<QLineEdit>(wizard->page(3), "jsPostExportCmd_"), "./publish.sh");
    ASSERT_TRUE(QTest::qWaitFor([wizard] { return !wizard->page(2)->isVisible(); }, utils::testing::HangGuardMs));
    WidgetTesting::saveScreenshot(wizard, "program_create_project_export");
    Editor::click(wizard, "create");
    processEvents();
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    EXPECT_TRUE(fs::is_directory(folder / "art"));

    // Settings from the project's menu: the renderer, Z forward, and C# switched to its newer version.
    QMenu* menu = editor.wnd->openProjects().front().menu;
    QAction* settingsAction = actionNamed(*menu, "Settings");
    ASSERT_NE(settingsAction, nullptr);
    bool seen = false;
    QTimer::singleShot(0, editor.wnd.get(), [&] {
        auto* dialog = editor.wnd->findChild<Ple::DialogProjectSettings*>();
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Comet.cvproj - Project Settings");
        EXPECT_EQ(child<QLineEdit>(dialog, "texturesPathEdit_")->text(), "./art");
        auto* tabs = child<QTabWidget>(dialog, "tabWidget");
        tabs->setCurrentIndex(1);
        auto* renderer = child<QComboBox>(dialog, "rendererType_");
        renderer->setFocus();
        QTest::keyClick(renderer, Qt::Key_Down);
        DialogsTesting::clickButton(child<QCheckBox>(dialog, "flippedZCheck_"));
        tabs->setCurrentIndex(2);
        DialogsTesting::clickGroupCheckBox(child<QGroupBox>(dialog, "exportCs_"));
        answers.answer(QMessageBox::Yes);
        auto* csVersion = child<QComboBox>(dialog, "csVersionCombo_");
        csVersion->setFocus();
        QTest::keyClick(csVersion, Qt::Key_Down);
        EXPECT_TRUE(answers.done());
        DialogsTesting::clickGroupCheckBox(child<QGroupBox>(dialog, "csPostExportCmdGroup_"));
        QTest::keyClicks(child<QLineEdit>(dialog, "csPostExportCmd_"), "  ./deploy.sh %EFFECT%  ");
        WidgetTesting::saveScreenshot(dialog, "program_project_settings_export");
        QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox_")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    settingsAction->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(editor.wnd->findChild<Ple::DialogProjectSettings*>(), nullptr);
    processEvents(); // the project applies the settings on the next pass

    // Save all writes the project file.
    QAction* saveAll = actionNamed(*menu, "Save all");
    ASSERT_NE(saveAll, nullptr);
    saveAll->trigger();
    processEvents();
    const std::unique_ptr<Plm::Project> saved = Plm::Project::open(file);
    ASSERT_TRUE(saved);
    const Plm::ProjectSettings& settings = saved->settings();
    EXPECT_EQ(settings.texturesPath(), fs::path("art"));
    EXPECT_EQ(settings.resourcesPath(), fs::path("particles"));
    EXPECT_EQ(settings.projection(), 1);
    EXPECT_FALSE(settings.flippedY());
    EXPECT_TRUE(settings.flippedZ());
    EXPECT_EQ(settings.perspAngle(), 30.0f);
    EXPECT_EQ(settings.rendererType(), 1);
    const auto& js = dynamic_cast<const Plm::Js::V1_0::ExportSettings&>(*settings.findExportSettings("Js.v1_0"));
    EXPECT_TRUE(js.isEnabled());
    EXPECT_EQ(js.exportType(), Plm::Js::V1_0::ExportSettings::Es6);
    EXPECT_EQ(js.capacityScale(), 50);
    const auto* csOld = dynamic_cast<const Plm::CommonFileExportSettings*>(
        settings.findExportSettings("CsGeneric.v1_0"));
    const auto* csNew = dynamic_cast<const Plm::CommonFileExportSettings*>(
        settings.findExportSettings("CsGeneric.v1_1"));
    ASSERT_TRUE(csOld && csNew);
    EXPECT_FALSE(csOld->isEnabled());
    EXPECT_TRUE(csNew->isEnabled());
    EXPECT_TRUE(csNew->isPostExportCmdEnabled());
    EXPECT_EQ(csNew->postExportCmd(), "./deploy.sh %EFFECT%");
    EXPECT_TRUE(js.isPostExportCmdEnabled());
    EXPECT_EQ(js.postExportCmd(), "./publish.sh");
    // Typed by the user, in the wizard and in the settings dialog, the commands are confirmed for
    // the project in the user's settings.
    const Ple::CommandConfirmations confirmations(*editor.settings);
    EXPECT_TRUE(confirmations.isConfirmed(QString::fromStdString(file.string()), "./deploy.sh %EFFECT%"));
    EXPECT_TRUE(confirmations.isConfirmed(QString::fromStdString(file.string()), "./publish.sh"));
    const auto& gpu33 = dynamic_cast<const Plm::GPU33::V1_0::ExportSettings&>(
        *settings.findExportSettings("GPU33.v1_0"));
    EXPECT_FALSE(gpu33.isEnabled());

    editor.wnd->close();
    processEvents();
    app->setStyleSheet(QString());
}

TEST(EditorProjects, EveryProjectCompilesItsEffectsForThePreview)
{
    WidgetTesting::ensureTestApp();
    Editor editor;
    editor.start();
    fs::path file;
    Ple::Project* project = editor.openNewProject("Sparks", &file);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(editor.openPaths(), std::vector<fs::path>{file});
    Ple::CompileCache* cache = project->compileCache();
    ASSERT_NE(cache, nullptr) << "the program gives the project the preview's compile cache";
    Plm::Project& model = *project->projectModel();
    const fs::path effect = model.createSystemResource("fx", model.rootFolder().path())->path();
    const std::shared_ptr<const Ple::ExportedResource> compiled = cache->exportedResource(effect);
    ASSERT_TRUE(compiled && compiled->content);
    EXPECT_TRUE(compiled->content->systemShell);

    // The main window's update pass rebuilds it after an edit, and the project reports it.
    std::vector<fs::path> rebuilt;
    QObject::connect(project, &Ple::IProject::resourceRebuilt, [&](const fs::path& path) { rebuilt.push_back(path); });
    const auto shell = compiled->content->systemShell;
    model.findHandler(effect)->resource()->asSystemResource()->system().setFpsOverride(24.0f);
    editor.wnd->updateAllWindows();
    EXPECT_EQ(rebuilt, std::vector<fs::path>{effect});
    EXPECT_NE(compiled->content->systemShell, shell);
}

TEST(EditorProjects, TheRendererSwitchAndOutsideChangesReachTheOpenProject)
{
    WidgetTesting::ensureTestApp();
    Editor editor;
    editor.start();
    fs::path file;
    Ple::Project* project = editor.openNewProject("Embers", &file);
    ASSERT_NE(project, nullptr);
    Plm::Project& model = *project->projectModel();

    // Ctrl+Shift+R: the settings change applies on the next pass, with nothing unsaved to ask about.
    editor.wnd->rendererSwitchAction()->trigger();
    EXPECT_EQ(model.settings().rendererType(), 0);
    processEvents();
    EXPECT_EQ(model.settings().rendererType(), 1);

    // Another program writes the project file: "Refresh from disk" asks whether to read it.
    std::unique_ptr<Plm::ProjectSettings> outside = model.settings().clone();
    outside->setRendererType(0);
    outside->setPerspAngle(60.0f);
    const std::vector<uint8_t> bytes = Plm::Project::projectFileBytes(*outside);
    TestFiles::replaceFile(file, bytes.data(), bytes.size());
    QAction* refresh = actionNamed(*editor.wnd->openProjects().front().menu, "Refresh from disk");
    ASSERT_NE(refresh, nullptr);
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    refresh->trigger();
    // The question comes once the refresh has read the file, however late that is.
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.seen.empty(); }, utils::testing::HangGuardMs));
    processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Project file changed on disk.");
    EXPECT_EQ(model.settings().rendererType(), 0);
    EXPECT_EQ(model.settings().perspAngle(), 60.0f);
}

} // namespace ProjectWorkflowTests

// ---- "Export all" through the export service ----
// "Export all" in the editor's own project backend: the export dialog asks the remote export
// service, which asks for a login on demand, and writes the project's JavaScript exports.

namespace ExportWorkflowTests {

namespace fs = boost::filesystem;

using ShellTesting::closeWelcomeDialogs;
using ShellTesting::processEvents;

// A project with the JavaScript target on and the effects in its resources folder (the folder of
// each a path below it); their resource files.
std::vector<fs::path> makeJsProject(const fs::path& file, const std::vector<fs::path>& effects)
{
    std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
    model->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>()->setEnabled(true);
    EXPECT_TRUE(model->save());
    std::vector<fs::path> paths;
    for (const fs::path& effect : effects) {
        const fs::path folder = file.parent_path() / "particles" / effect.parent_path();
        TestFiles::makeFolders(folder);
        model->rescan();
        paths.push_back(model->createSystemResource(effect.filename().string(), folder)->path());
    }
    return paths;
}

QAction* exportAllAction(Ple::MainWnd& wnd)
{
    return ShellTesting::actionNamed(*wnd.openProjects().front().menu, "Export all");
}

// Runs the action while a timer watches the export dialog: once it has finished it is grabbed,
// and closed by its button when it stays open.
void exportWatching(QAction* action, const QString& screenshot)
{
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Ple::ExportDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isFinished()) {
            if (!screenshot.isEmpty()) {
                WidgetTesting::saveScreenshot(dialog, screenshot);
            }
            watcher.stop();
            if (dialog->hadErrors() || dialog->hadNothingToExport()) {
                QTest::mousePress(dialog->findChild<QPushButton*>("buttonCancel"), Qt::LeftButton);
            }
        }
    });
    watcher.start(20);
    action->trigger();
}

// The editor's main window talking to the service with the login "artist" stored in the settings,
// with the project open.
std::unique_ptr<Ple::MainWnd> openWithStoredLogin(const ExportTesting::ExportService& service, QSettings& settings,
                                                  const fs::path& project)
{
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    settings.setValue("export_login/login", "artist");
    settings.setValue("export_login/password", "pw");
    auto wnd = std::make_unique<Ple::MainWnd>(
        "1.4.11-linux", service.address().toStdString(), settings,
        Ple::makeProjectBackend(Ple::makeExportServerConnection(settings, service.address().toStdString())),
        Ple::makeToolWindows());
    processEvents();
    closeWelcomeDialogs();
    wnd->openProject(project, false);
    processEvents();
    EXPECT_TRUE(ShellTesting::waitForListings(*wnd));
    return wnd;
}

// The requests of the export service's own API, in order: the window's update check asks the same
// host, whenever its reply comes.
std::vector<ExportTesting::ExportService::Request> exportRequests(const ExportTesting::ExportService& service)
{
    std::vector<ExportTesting::ExportService::Request> sent = service.requests();
    std::erase_if(sent, [](const ExportTesting::ExportService::Request& request) {
        return !request.path.startsWith("/api/export/");
    });
    return sent;
}

bool nodeAccepts(const fs::path& file)
{
    QProcess node;
    node.start(NODE_PROGRAM, {"--check", QString::fromStdString(file.string())});
    return node.waitForFinished(60000) && node.exitCode() == 0;
}

TEST(EditorExports, ExportAllLogsInOnDemandAndWritesEveryOutdatedExport)
{
    WidgetTesting::ensureTestApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QtTestFiles::TemporaryDir dir;

    // A project with two effects and the JavaScript target on.
    const fs::path root = fs::path(dir.path().toStdString()) / "Sparks";
    const fs::path file = root / "Sparks.cvproj";
    const std::vector<fs::path> effects = makeJsProject(file, {"fx/fire", "rain"});
    ASSERT_EQ(effects.size(), 2u);

    ExportTesting::ExportService service(QJsonObject{{"accounts", QJsonObject{{"artist", "pw"}}}});
    QtTestFiles::IniSettings settings(dir.filePath("config.ini"));
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    // The program's connection, for the address of the command line: every project exports
    // through it.
    const std::shared_ptr<Ple::ExportServerConnection> connection = Ple::makeExportServerConnection(
        settings, service.address().toStdString());
    EXPECT_EQ(connection->serverAddress(), service.address().toStdString());
    EXPECT_FALSE(connection->isLoggedIn());
    auto wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", service.address().toStdString(), settings,
                                              Ple::makeProjectBackend(connection), Ple::makeToolWindows());
    processEvents();
    closeWelcomeDialogs();

    wnd->openProject(file, false);
    processEvents();
    ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    auto* project = dynamic_cast<Ple::Project*>(wnd->openProjects().front().project);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->connection(), connection.get());
    QAction* exportAll = exportAllAction(*wnd);
    ASSERT_NE(exportAll, nullptr);

    // No exporter program stands beside the test: the service exports, after the login dialog.
    ExportTesting::LoginAnswers answers;
    ExportTesting::LoginAnswers::Answer login;
    login.login = "artist";
    login.password = "pw";
    answers.add(login);
    answers.beforeAnswer = [](QWidget* dialog) { WidgetTesting::saveScreenshot(dialog, "export_login_dialog"); };
    exportWatching(exportAll, "export_dialog_done");
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(answers.unanswered, 0);
    EXPECT_FALSE(QApplication::activeModalWidget());

    for (const fs::path& effect : effects) {
        const fs::path js = root / "export_js" / fs::relative(effect, root / "particles").replace_extension(".js");
        ASSERT_TRUE(fs::exists(js)) << js;
        EXPECT_TRUE(nodeAccepts(js)) << js;
    }
    const std::vector<ExportTesting::ExportService::Request> sent = exportRequests(service);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/api/export/auth");
    EXPECT_EQ(settings.value("export_login/login").toString(), "artist");
    EXPECT_TRUE(connection->isLoggedIn());

    // Nothing is outdated any more: the next run exports nothing and needs no login.
    exportWatching(exportAll, QString());
    EXPECT_EQ(exportRequests(service).size(), 3u);

    wnd.reset();
}

TEST(EditorExports, FailuresOfTheServiceAreListedAndTheDialogWaitsForTheUser)
{
    WidgetTesting::ensureTestApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QtTestFiles::TemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "Storm";
    const fs::path file = root / "Storm.cvproj";
    makeJsProject(file, {"lightning", "thunder"});
    ExportTesting::ExportService service(QJsonObject{
        {"accounts", QJsonObject{{"artist", "pw"}}},
        {"export",
         QJsonObject{{"JS", QJsonArray{QJsonObject{
                                {"json", QJsonObject{{"result", "UNKNOWN"}, {"message", "Quota <exceeded>"}}}}}}}}});
    QtTestFiles::IniSettings settings(dir.filePath("config.ini"));
    auto wnd = openWithStoredLogin(service, settings, file);

    QString console;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Ple::ExportDialog*>(QApplication::activeModalWidget())) {
            console = dialog->findChild<QTextEdit*>("console")->toPlainText();
        }
    });
    reader.start(5);
    // Stored credentials: no login dialog.
    ExportTesting::LoginAnswers answers;
    exportWatching(exportAllAction(*wnd), "export_dialog_failure");
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_EQ(console, "lightning.cved:\nServer returned an error: Quota <exceeded>\n");
    EXPECT_EQ(exportRequests(service).size(), 3u);
    EXPECT_TRUE(fs::exists(root / "export_js" / "thunder.js"));
    EXPECT_FALSE(fs::exists(root / "export_js" / "lightning.js"));
    wnd.reset();
}

// The GPU33 target of a project: the service's text for each effect, behind the header line, in
// the target's folder; nothing else is written.
TEST(EditorExports, Gpu33ExportsAreTheReturnedTextBehindTheHeaderLine)
{
    WidgetTesting::ensureTestApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QtTestFiles::TemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "Glow";
    const fs::path file = root / "Glow.cvproj";
    {
        std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
        model->settings().findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>()->setEnabled(true);
        ASSERT_TRUE(model->save());
        TestFiles::makeFolders(root / "particles" / "effects");
        model->rescan();
        model->createSystemResource("fire", root / "particles" / "effects");
    }
    ExportTesting::ExportService service(QJsonObject{{"accounts", QJsonObject{{"artist", "pw"}}}});
    QtTestFiles::IniSettings settings(dir.filePath("config.ini"));
    auto wnd = openWithStoredLogin(service, settings, file);
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    exportWatching(exportAllAction(*wnd), "export_dialog_gpu33");

    const fs::path shader = root / "export_gpu33" / "effects" / "fire.shader";
    const std::string written = PlmTest::readFile(shader);
    const std::string header = written.substr(0, written.find('\n'));
    EXPECT_EQ(header.rfind("// ", 0), 0u) << written;
    EXPECT_EQ(header.substr(header.size() - 10), " GPU33 1.0") << written;
    // The exporter program's parameters: none.
    const std::string body = written.substr(header.size());
    EXPECT_EQ(body.rfind("\n\nvar exported = {\"params\": [], ", 0), 0u) << written;
    EXPECT_NE(body.find("\"target\": \"GPU33\", \"version\": \"1.0\"};\n"), std::string::npos) << written;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(root / "export_gpu33"), end; it != end; ++it) {
        if (fs::is_regular_file(it->status())) {
            files.push_back(it->path());
        }
    }
    EXPECT_EQ(files, std::vector<fs::path>{shader});
    wnd.reset();
}

} // namespace ExportWorkflowTests

// ---- Crash reports told at the next start ----
// The reports a crash left in the configuration folder, told through the notifier at the next
// start, each at one start only, with the log kept beside it.

namespace CrashReportTests {

namespace fs = boost::filesystem;

class CrashReports : public ::testing::Test {
protected:
    fs::path writeReport(const std::string& stamp, bool withLog)
    {
        const fs::path report = folder.path() / ("crash." + stamp + ".txt");
        TestFiles::writeFile(report, "Corvane Editor crash report\n");
        if (withLog) {
            TestFiles::writeFile(folder.path() / ("crash." + stamp + ".log"), "a line\n");
        }
        return report;
    }

    void tell() { Ple::tellUntoldCrashReports(notifier, folder.path(), settings); }

    PlmTest::TempDir folder;
    QtTestFiles::IniSettings settings{QString::fromStdString((folder.path() / "config.ini").string())};
    DocumentsTesting::RecordingNotifier notifier;
};

TEST_F(CrashReports, EachReportIsToldOnceWithItsFileAndItsLog)
{
    // Files that are no reports are never told.
    TestFiles::writeFile(folder.path() / "editor.g3log.20240101-000000.log", "log\n");
    TestFiles::writeFile(folder.path() / "crash.notes", "not a report\n");
    tell();
    EXPECT_TRUE(notifier.entries.empty());

    const fs::path first = writeReport("20240102-101010", true);
    const fs::path second = writeReport("20240103-111111", false);
    tell();
    ASSERT_EQ(notifier.entries.size(), 1u);
    const QString text = notifier.entries[0].text;
    EXPECT_EQ(notifier.entries[0].type, Ple::INotifier::Error);
    EXPECT_TRUE(text.contains(QString::fromStdString(first.string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString((folder.path() / "crash.20240102-101010.log").string())))
        << "the log kept beside it: " << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(second.string()))) << text.toStdString();

    // Told once: the next start says nothing, until a new crash.
    tell();
    EXPECT_EQ(notifier.entries.size(), 1u);
    const fs::path third = writeReport("20240104-121212", true);
    tell();
    ASSERT_EQ(notifier.entries.size(), 2u);
    EXPECT_TRUE(notifier.entries[1].text.contains(QString::fromStdString(third.string())));
    EXPECT_FALSE(notifier.entries[1].text.contains(QString::fromStdString(first.string())));
    EXPECT_TRUE(Ple::untoldCrashReports(folder.path(), settings).empty());
}

// A notice names a few reports and counts the others, where they are.
TEST_F(CrashReports, ManyReportsAreCountedInOneNotice)
{
    for (int day = 10; day < 18; ++day) {
        writeReport("202401" + std::to_string(day) + "-000000", false);
    }
    tell();
    ASSERT_EQ(notifier.entries.size(), 1u);
    const QString text = notifier.entries[0].text;
    EXPECT_TRUE(text.contains("8 times")) << text.toStdString();
    EXPECT_TRUE(text.contains("crash.20240117-000000.txt")) << "the newest";
    EXPECT_FALSE(text.contains("crash.20240110-000000.txt"));
    EXPECT_TRUE(text.contains(QString("3 earlier reports are in %1").arg(QString::fromStdString(folder.path().string()))))
        << text.toStdString();
}

} // namespace CrashReportTests

} // namespace
