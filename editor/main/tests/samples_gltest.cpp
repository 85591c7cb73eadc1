// The samples project kept in the repository, as a new user meets it: "Open Samples" in the
// welcome dialog opens it from the folder the editor starts in; every effect of it loads, compiles
// for the CPU runtime and plays in the preview, and the effects whose comments say they play on
// both renderers export for the GPU33 target through its exporter program and play on its
// renderer, Fireworks among them; the preview names the emitters of the others that GPU33 cannot
// draw, and why. Screenshots go to <build>/screenshots/samples/.
#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/documents/project.h"
#include "common/export/export_files.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/properties/paths/path_edit.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/shell/i_guide_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/samples.h"
#include "common/shell/welcome_dialog.h"
#include "editor_test_steps.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "exporters/gpu33/testing/stage_programs.h"
#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/exec.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsView>
#include <QGroupBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using EditorTesting::processEvents;

// The effects the samples show, by file name; the test fails when one is missing or unknown, so
// that a sample added to the folder joins this list.
const std::set<std::string> SampleEffects = {"Comet.cved", "Fireworks.cved", "Flames.cved", "Fountain.cved",
                                             "Pulse.cved"};
// The effect for the README's pictures.
constexpr const char* ReadmeSample = "Fireworks.cved";
// What a sample's description says of the renderers it plays on.
constexpr const char* BothRenderers = "Plays on both renderers, CPU and GPU33.";
constexpr const char* CpuOnly = "Plays on the CPU renderer only: ";

// Pixels of every second row and column that stand out from the background.
int litPixels(const QImage& image, QRgb background)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                         + std::abs(qBlue(p) - qBlue(background))
                     > 60;
        }
    }
    return count;
}

// What a user acts on: buttons, boxes, fields, tabs, menu entries, links and the rows of lists,
// trees and tables.
bool isActedOn(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
        return true;
    default:
        return false;
    }
}

// Views of items a user moves through with the keyboard: they say what they list.
bool isListing(QAccessible::Role role)
{
    return role == QAccessible::Tree || role == QAccessible::List || role == QAccessible::Table;
}

// The controls of the accessible tree under the interface that a user can act on but that have
// no name, each as its path of roles and object names; hidden parts are left out.
void collectNameless(QAccessibleInterface* iface, const QString& path, QStringList& nameless, int& controls)
{
    if (!iface || !iface->isValid() || iface->state().invisible) {
        return;
    }
    const QObject* object = iface->object();
    QString here = path + " > " + QString::number(iface->role(), 16);
    if (object && !object->objectName().isEmpty()) {
        here += ":" + object->objectName();
    }
    if ((isActedOn(iface->role()) || (isListing(iface->role()) && iface->state().focusable))
        && !iface->state().disabled) {
        ++controls;
        if (iface->text(QAccessible::Name).trimmed().isEmpty()) {
            nameless.append(here + " (" + (object ? object->metaObject()->className() : "") + ")");
        }
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        collectNameless(iface->child(i), here, nameless, controls);
    }
}

// Pixels of every other row and column whose channels differ by more than 40 in sum.
int sparselyDifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            count += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 40;
        }
    }
    return count;
}

class Samples : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviewTesting::ensureApp();
        app = qobject_cast<QApplication*>(QCoreApplication::instance());
        ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
        QDir().mkpath(shotFolder());
        // The export targets the program registers at start-up.
        Plm::registerStandardExportFactories();
        // The editor starts in a folder that holds the samples as the repository keeps them; a copy,
        // so that nothing the editor writes reaches the repository.
        const fs::path start = fs::path(dir.path().toStdString()) / "start";
        copyFolder(fs::path(CORVANE_SOURCE_DIR) / "samples", start / "samples");
        previousFolder = fs::current_path();
        fs::current_path(start);
    }

    void TearDown() override
    {
        wnd.reset();
        settings.reset();
        processEvents();
        app->setStyleSheet(QString());
        fs::current_path(previousFolder);
    }

    static void copyFolder(const fs::path& from, const fs::path& to)
    {
        fs::create_directories(to);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
            const fs::path target = to / fs::relative(entry.path(), from);
            if (fs::is_directory(entry.path())) {
                fs::create_directories(target);
            } else {
                fs::copy_file(entry.path(), target);
            }
        }
    }

    // The editor of a fresh user who has accepted the agreement: the welcome dialog on screen.
    void start()
    {
        settings = std::make_unique<QSettings>(dir.filePath("config/config_1_1_0.ini"), QSettings::IniFormat);
        settings->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<Ple::MainWnd>("1.4.11-linux", "", *settings,
                                             Ple::makeProjectBackend(Ple::makeExportServerConnection(*settings, "")),
                                             Ple::makeToolWindows());
        wnd->resize(1280, 860);
        processEvents();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    }

    Ple::Project* project() const
    {
        return wnd->openProjects().empty() ? nullptr : qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
    }
    Ple::CompileCache* cache() const { return project()->compileCache(); }
    Ple::PreviewWnd* preview() const { return dynamic_cast<Ple::PreviewWnd*>(wnd->previewWnd()); }
    Ple::Preview::Layout2Wnd* layout() const { return preview()->layoutWnd()->asLayout2Wnd(); }

    // The effect's files by name.
    std::map<std::string, fs::path> effects() const
    {
        std::map<std::string, fs::path> found;
        for (const auto& [path, entry] : project()->projectModel()->handlers()) {
            if (path.extension() == ".cved") {
                found[path.filename().string()] = path;
            }
        }
        return found;
    }

    // The effect opened with a double click on its row of the project window.
    void open(const fs::path& effect)
    {
        auto* projectWnd = dynamic_cast<Ple::ProjectWnd*>(project()->projectWindow());
        ASSERT_NE(projectWnd, nullptr);
        Ple::Pw::Tree& tree = *projectWnd->tree();
        ASSERT_TRUE(QTest::qWaitFor([&tree] { return !tree.isLoading(); }, 5000));
        QTreeWidgetItem* row = tree.itemOf(effect);
        ASSERT_NE(row, nullptr) << effect;
        tree.scrollToItem(row);
        const QPoint at = tree.visualItemRect(row).center();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return wnd->resourceWnd()->currentPath() == boost::make_optional(effect); }, 3000));
        processEvents();
    }

    // The preview's next frame as drawn.
    QImage frame() const
    {
        preview()->frameTick();
        return layout()->view()->grabFramebuffer();
    }

    // Runs the preview for the seconds of its own clock.
    void playFor(float seconds) const
    {
        const float until = layout()->elapsedTime() + seconds;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                preview()->frameTick();
                return layout()->elapsedTime() >= until;
            },
            20000));
    }

    // The pixels lit, on average over frames of two seconds of the preview's clock (beats and bursts
    // come and go).
    int meanLitPixels()
    {
        constexpr int Frames = 10;
        int sum = 0;
        for (int i = 0; i < Frames; ++i) {
            playFor(0.2f);
            sum += litPixels(frame(), layout()->backgroundColor());
        }
        return sum / Frames;
    }

    static QString shotFolder() { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/samples"); }
    // The X screen as the user sees it, into <build>/screenshots/samples/<name>.png.
    void shot(const QString& name)
    {
        preview()->frameTick();
        layout()->view()->repaint();
        processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).copy(wnd->frameGeometry()).toImage();
        image.save(shotFolder() + "/" + name + ".png");
    }

    // The effect plays: particles on the background that move from frame to frame.
    void expectPlays(const std::string& name)
    {
        SCOPED_TRACE(name);
        const QRgb background = layout()->backgroundColor();
        QImage first;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                first = frame();
                return litPixels(first, background) > 150;
            },
            8000))
            << "particles drawn: " << litPixels(first, background);
        playFor(0.25f);
        const QImage later = frame();
        EXPECT_GT(sparselyDifferingPixels(first, later), 40) << "the particles move";
        EXPECT_FALSE(layout()->hasProblems());
    }

    QApplication* app = nullptr;
    QTemporaryDir dir;
    fs::path previousFolder;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Ple::MainWnd> wnd;
};

} // namespace

TEST_F(Samples, OpenSamplesOpensTheSamplesAndEveryEffectPlays)
{
    start();
    // The welcome dialog's "Open Samples" finds the project where the editor starts.
    QPushButton* openSamples = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            openSamples = w->findChild<QPushButton*>("openSamples");
        }
    }
    ASSERT_NE(openSamples, nullptr) << "the welcome dialog is shown";
    ASSERT_TRUE(openSamples->isEnabled()) << Ple::samplesProjectPath();
    shot("01_welcome");
    QTest::mouseClick(openSamples, Qt::LeftButton);
    processEvents();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->projectModel()->path(), fs::current_path() / "samples" / "Samples.cvproj");
    EXPECT_TRUE(wnd->recents()->size() == 0) << "the samples stay off the recent list";

    std::map<std::string, fs::path> found = effects();
    std::set<std::string> names;
    for (const auto& [name, path] : found) {
        names.insert(name);
    }
    ASSERT_EQ(names, SampleEffects);

    std::vector<std::string> forGpu33;
    std::vector<std::string> cpuOnly;
    std::map<std::string, int> litOnCpu;
    for (const auto& [name, path] : found) {
        SCOPED_TRACE(name);
        open(path);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project()->projectModel()->findHandler(path);
        ASSERT_TRUE(handler && handler->isLoaded()) << "it loads";
        const Plm::ProjectResourceSystem* resource = handler->resource()->asSystemResource();
        ASSERT_NE(resource, nullptr);
        EXPECT_FALSE(resource->comments().empty()) << "it says what it shows";
        const bool both = resource->comments().find(BothRenderers) != std::string::npos;
        EXPECT_NE(both, resource->comments().find(CpuOnly) != std::string::npos)
            << "it says which renderers it plays on";
        (both ? forGpu33 : cpuOnly).push_back(name);
        const std::shared_ptr<const Ple::ExportedResource> compiled = cache()->exportedResource(path);
        ASSERT_TRUE(compiled && compiled->content);
        EXPECT_TRUE(compiled->content->systemShell) << "it compiles for the CPU runtime";
        expectPlays(name);
        playFor(1.5f);
        if (name == ReadmeSample) {
            litOnCpu[name] = meanLitPixels();
        }
        shot(QString::fromStdString("02_" + fs::path(name).stem().string()));
        EXPECT_FALSE(handler->isModified()) << "opening and playing it changes nothing";
    }
    EXPECT_NE(std::find(forGpu33.begin(), forGpu33.end(), ReadmeSample), forGpu33.end())
        << "the README's sample plays on both renderers";

    // The GPU33 ones: the exporter program that "Export all" runs writes a source whose every
    // stage builds, and the project switched to the GPU33 renderer plays them.
    for (const std::string& name : forGpu33) {
        SCOPED_TRACE(name);
        const utils::Exec::SeparateResult run = utils::Exec::execSeparate(
            {CORVANE_GPU33_EXPORTER, "--effect=" + found[name].string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_NE(run.output.find("//DESC "), std::string::npos);
        Gpu33Test::expectStagesCompileAndLink(run.output, true);
    }
    // The others are refused, each emitter with its reason: `Emitter "name": reason` lines.
    std::map<std::string, QStringList> refusals;
    for (const std::string& name : cpuOnly) {
        SCOPED_TRACE(name);
        const utils::Exec::SeparateResult run = utils::Exec::execSeparate(
            {CORVANE_GPU33_EXPORTER, "--effect=" + found[name].string()});
        EXPECT_NE(run.exitCode, 0);
        for (const QString& line : QString::fromStdString(run.errors).split('\n')) {
            if (line.startsWith("Emitter \"")) {
                refusals[name].append(line.mid(QStringLiteral("Emitter ").size()));
            }
        }
        EXPECT_FALSE(refusals[name].isEmpty()) << run.errors;
    }
    project()->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
    wnd->updateAllWindows();
    processEvents();
    for (const std::string& name : forGpu33) {
        open(found[name]);
        const std::shared_ptr<const Ple::ExportedResource> compiled = cache()->exportedResource(found[name]);
        ASSERT_TRUE(compiled && compiled->content);
        EXPECT_TRUE(compiled->content->effectSource) << "built for the GPU33 renderer";
        expectPlays(name + " on GPU33");
        playFor(1.5f);
        if (name == ReadmeSample) {
            // The showcase alike on both: about as many particles drawn, as long after the start.
            const int lit = meanLitPixels();
            EXPECT_GT(lit * 2, litOnCpu[name]) << lit << " pixels lit on GPU33, " << litOnCpu[name] << " on the CPU";
            EXPECT_LT(lit, litOnCpu[name] * 2) << lit << " pixels lit on GPU33, " << litOnCpu[name] << " on the CPU";
        }
        shot(QString::fromStdString("03_" + fs::path(name).stem().string() + "_gpu33"));
    }
    // What GPU33 cannot draw the preview names in its problem frame, with the exporter's reasons.
    for (const std::string& name : cpuOnly) {
        SCOPED_TRACE(name);
        open(found[name]);
        playFor(0.5f);
        EXPECT_TRUE(layout()->hasProblems());
        const QStringList lines = layout()->problemLines();
        for (const QString& refusal : refusals[name]) {
            EXPECT_TRUE(lines.contains("Not drawn: " + refusal)) << lines.join('\n').toStdString();
        }
        if (name == "Comet.cved") {
            EXPECT_TRUE(lines.contains("Not drawn: \"Tail\": no emitter that is drawn attaches it."))
                << lines.join('\n').toStdString();
        }
        // The reasons are written in the view, in their colour, above the bottom edge.
        const QImage image = frame();
        int written = 0;
        for (int y = image.height() / 2; y < image.height() - 16; ++y) {
            for (int x = 16; x < image.width() - 16; ++x) {
                const QRgb p = image.pixel(x, y);
                written += qRed(p) > 200 && std::abs(qGreen(p) - 120) < 40 && std::abs(qBlue(p) - 110) < 40;
            }
        }
        EXPECT_GT(written, 100) << "the reasons are written";
        shot(QString::fromStdString("03_" + fs::path(name).stem().string() + "_gpu33"));
    }
    project()->projectModel()->settings().setRendererType(0);
    wnd->updateAllWindows();
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    for (int i = 0; i < notifier->history()->count(); ++i) {
        ADD_FAILURE() << notifier->history()->entry(i).text.toStdString();
    }

    // The README's picture: a textured sample with every window of the editor.
    open(found[ReadmeSample]);
    playFor(2.0f);
    shot("04_readme");
}

// A texture missing from the samples is told by name, as a render problem: the check of the
// notifications above fails on it rather than take the checkerboard for the texture.
TEST_F(Samples, AMissingTextureIsToldByName)
{
    fs::remove(fs::current_path() / "samples" / "textures" / "ring.png");
    start();
    EditorTesting::closeWelcomeDialogs();
    wnd->openSamplesAction()->trigger();
    processEvents();
    ASSERT_NE(project(), nullptr);
    open(effects().at("Pulse.cved"));
    playFor(0.25f);
    auto* notifier = dynamic_cast<Ple::Notifier*>(wnd->notifier());
    ASSERT_NE(notifier, nullptr);
    QStringList told;
    for (int i = 0; i < notifier->history()->count(); ++i) {
        told << notifier->history()->entry(i).text;
    }
    EXPECT_EQ(told, QStringList{"Texture <b>ring.png</b> is not shown: the file is missing."});
}

// A user of a screen reader finds every control by its name: the welcome dialog's buttons, and in
// the main window with the samples and an effect open, the project tree's rows, the emitter rows,
// the palette, the properties panel and the preview's tool bar.
TEST_F(Samples, EveryControlOnTheWayHasAName)
{
    start();
    Ple::WelcomeDialog* welcome = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w); d && d->isVisible()) {
            welcome = d;
        }
    }
    ASSERT_NE(welcome, nullptr);
    QStringList nameless;
    int controls = 0;
    collectNameless(QAccessible::queryAccessibleInterface(welcome), "Welcome", nameless, controls);
    EXPECT_GE(controls, 3);
    EXPECT_EQ(nameless.join("\n").toStdString(), "");
    const auto buttonNamed = [&](const QString& name) {
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(welcome);
        for (int i = 0; i < dialog->childCount(); ++i) {
            QAccessibleInterface* child = dialog->child(i);
            if (child->role() == QAccessible::Button && child->text(QAccessible::Name) == name) {
                return qobject_cast<QPushButton*>(child->object());
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    EXPECT_NE(buttonNamed("New Project"), nullptr);
    EXPECT_NE(buttonNamed("Open Project"), nullptr);
    QPushButton* openSamples = buttonNamed("Open Samples");
    ASSERT_NE(openSamples, nullptr);
    QTest::mouseClick(openSamples, Qt::LeftButton);
    processEvents();
    ASSERT_NE(project(), nullptr);
    open(effects().at(ReadmeSample));
    playFor(0.5f);
    auto* palette = wnd->findChild<Ple::PaletteWnd*>();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([palette] { return palette->pendingPictures() == 0; }, 10000));

    // The window as it shows, then each dock brought to the front of its tabs.
    nameless.clear();
    controls = 0;
    collectNameless(QAccessible::queryAccessibleInterface(wnd.get()), "MainWnd", nameless, controls);
    EXPECT_GT(controls, 50);
    for (QDockWidget* dock : wnd->findChildren<QDockWidget*>()) {
        dock->raise();
        processEvents();
        collectNameless(QAccessible::queryAccessibleInterface(dock), dock->objectName(), nameless, controls);
    }
    EXPECT_EQ(nameless.join("\n").toStdString(), "");
    // The views drawn by the editor itself say what they show.
    for (QWidget* view : {static_cast<QWidget*>(wnd->findChild<QGraphicsView*>("EmitterWnd")),
                          static_cast<QWidget*>(layout()->view())}) {
        ASSERT_NE(view, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << view->metaObject()->className();
    }
}

// OK in the project's settings applies them and leaves the docks where they were, whichever tab
// was changed: the folders' auto-refresh, the preview's renderer, an export target.
TEST_F(Samples, ApplyingTheSettingsKeepsTheDocks)
{
    start();
    EditorTesting::closeWelcomeDialogs();
    wnd->openSamplesAction()->trigger();
    processEvents();
    ASSERT_NE(project(), nullptr);
    const fs::path fireworks = effects().at(ReadmeSample);
    open(fireworks);
    playFor(0.3f);
    const auto dockGeometry = [this] {
        std::map<QString, QRect> geometry;
        for (QDockWidget* dock : wnd->findChildren<QDockWidget*>()) {
            if (dock->isVisible()) {
                geometry[dock->objectName()] = dock->geometry();
            }
        }
        return geometry;
    };
    const std::map<QString, QRect> before = dockGeometry();
    ASSERT_GE(before.size(), 4u);
    struct Change {
        const char* tab;
        std::function<void(QDialog&)> edit;
        std::function<bool(const Plm::ProjectSettings&)> applied;
    };
    const auto gpu33Export = [](const Plm::ProjectSettings& settings) {
        const auto* gpu33 = settings.findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>();
        return gpu33 && gpu33->isEnabled();
    };
    const Change changes[] = {
        {"foldersTab",
         [](QDialog& dialog) { DialogsTesting::child<QCheckBox>(&dialog, "autoRefreshCheckBox_")->toggle(); },
         [](const Plm::ProjectSettings& settings) { return !settings.autoRefresh(); }},
        {"previewTab",
         [](QDialog& dialog) {
             // As the user's choice does.
             auto* renderer = DialogsTesting::child<QComboBox>(&dialog, "rendererType_");
             renderer->setCurrentIndex(1);
             Q_EMIT renderer->activated(1);
         },
         [](const Plm::ProjectSettings& settings) {
             return settings.rendererType() == Ple::Preview::Particles::Gpu33Kind;
         }},
        {"exportTab",
         [](QDialog& dialog) { DialogsTesting::child<QGroupBox>(&dialog, "exportGpu33_")->setChecked(true); },
         gpu33Export},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.tab);
        ASSERT_FALSE(change.applied(project()->projectModel()->settings()));
        bool answered = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->findChild<QWidget*>(change.tab)) {
                return;
            }
            poll.stop();
            DialogsTesting::child<QTabWidget>(dialog, "tabWidget")
                ->setCurrentWidget(dialog->findChild<QWidget*>(change.tab));
            change.edit(*dialog);
            DialogsTesting::child<QDialogButtonBox>(dialog, "buttonBox_")->button(QDialogButtonBox::Ok)->click();
            answered = true;
        });
        poll.start();
        project()->showSettings();
        ASSERT_TRUE(answered);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return wnd->resourceWnd()->currentPath() == boost::make_optional(fireworks); }, 5000));
        playFor(0.3f);
        EXPECT_TRUE(change.applied(project()->projectModel()->settings()));
        const std::map<QString, QRect> after = dockGeometry();
        for (const auto& [name, rect] : before) {
            EXPECT_EQ(after.count(name) ? after.at(name) : QRect(), rect) << name.toStdString();
        }
    }
}

// The menu's "Open Samples" opens the same project without the welcome dialog; closed untouched it
// asks nothing.
TEST_F(Samples, TheProjectsMenuOpensTheSamplesToo)
{
    start();
    EditorTesting::closeWelcomeDialogs();
    QAction* openSamples = wnd->openSamplesAction();
    ASSERT_NE(openSamples, nullptr);
    EXPECT_EQ(openSamples->text(), "Open Samples");
    ASSERT_TRUE(openSamples->isEnabled());
    openSamples->trigger();
    processEvents();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->projectModel()->path(), fs::current_path() / "samples" / "Samples.cvproj");
    EXPECT_EQ(effects().size(), SampleEffects.size());
    // Opened and closed untouched, the samples ask nothing (a box would be left with Escape and
    // counted as a failure).
    DialogsTesting::ModalAnswers noQuestions;
    wnd->close();
    processEvents();
    EXPECT_FALSE(wnd->isVisible());
}

// Every control a user reaches has a real name: in the window with a sample open (each dock
// brought to the front of its tabs), with a quads block selected in the scheme (its rows in the
// properties panel, the texture row's field open), and in each dialog: the settings' tabs, the
// new-project wizard's pages, the export dialog, About and the origin picker.
TEST_F(Samples, EveryControlOfTheWindowAndItsDialogsHasARealName)
{
    start();
    EditorTesting::closeWelcomeDialogs();
    wnd->openSamplesAction()->trigger();
    processEvents();
    ASSERT_NE(project(), nullptr);
    open(effects().at(ReadmeSample));
    playFor(0.3f);
    auto* palette = wnd->findChild<Ple::PaletteWnd*>();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([palette] { return palette->pendingPictures() == 0; }, 10000));

    QStringList faults;
    int checked = 0;
    const auto walk = [&](QWidget* root, const QString& what) {
        const WidgetTesting::AccessibleWalk found = WidgetTesting::walkAccessibleTree(
            QAccessible::queryAccessibleInterface(root), what);
        faults += found.faults;
        checked += found.checked;
        return found.checked;
    };

    // A quads block of the emitter the scheme shows, selected as the guide selects it.
    auto* guide = dynamic_cast<Ple::EmitterGuide*>(wnd->guideWnd());
    ASSERT_NE(guide, nullptr);
    const Plm::Project::Entry& entry = project()->projectModel()->handlers().at(effects().at(ReadmeSample));
    ASSERT_NE(entry.handler, nullptr);
    bool selected = false;
    Plm::System& system = entry.handler->resource()->asSystemResource()->system();
    for (uint32_t e = 0; e < system.emitters().size() && !selected; ++e) {
        for (Plm::Block& block : system.emitters().get(e).allBlocks()) {
            if (dynamic_cast<Plm::BlockConstructQuads*>(&block) && guide->selectBlock(block.id())) {
                selected = true;
                break;
            }
        }
    }
    ASSERT_TRUE(selected);
    wnd->raisePropertiesWindow();
    processEvents();
    Ple::PropertyBrowser& browser = *wnd->propsWnd()->propertyBrowser();
    QtProperty* texture = PropertiesTesting::propertyNamed(browser, QStringLiteral("Texture"));
    ASSERT_NE(texture, nullptr);
    ASSERT_FALSE(browser.items(texture).isEmpty());
    browser.editItem(browser.items(texture).front());
    processEvents();

    EXPECT_GT(walk(wnd.get(), "MainWnd"), 100);
    for (QDockWidget* dock : wnd->findChildren<QDockWidget*>()) {
        dock->raise();
        processEvents();
        walk(dock, dock->objectName());
    }
    // The texture row's field and its button, open in the properties panel.
    auto* field = browser.findChild<Ple::PathEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->lineEdit()->accessibleName(), "Texture");
    EXPECT_EQ(field->button()->accessibleName(), "Choose Texture");
    EXPECT_GE(walk(field, "texture field"), 2);

    // The settings dialog, tab by tab.
    {
        Ple::DialogProjectSettings settings(project(), wnd.get());
        settings.show();
        processEvents();
        auto* tabs = settings.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            processEvents();
            EXPECT_GT(walk(&settings, "Settings/" + tabs->tabText(i)), 3) << i;
        }
    }
    // The wizard, page by page.
    {
        Ple::DialogCreateProject wizard(wnd.get());
        wizard.show();
        processEvents();
        for (int i = 0; i < Ple::DialogCreateProject::PageCount; ++i) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentPage() == i; }, 3000)) << i;
            processEvents();
            EXPECT_GT(walk(&wizard, "Wizard/" + QString::number(i)), 1) << i;
            if (i + 1 < Ple::DialogCreateProject::PageCount) {
                wizard.onNext();
            }
        }
        wizard.onCancel();
    }
    // The export dialog over nothing to export, its counts shown.
    {
        Ple::ModalProcess::ExportFiles exporting(wnd.get(), nullptr, *project()->projectModel(), {});
        exporting.show();
        processEvents();
        auto* progress = exporting.findChild<QProgressBar*>();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->accessibleDescription(), "0 of 0 written");
        EXPECT_EQ(progress->accessibleName(), "Export progress");
        // The console shows (and is on the bus) once it holds a message; "Close" is the control.
        auto* console = exporting.findChild<QTextEdit*>("console");
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->accessibleName(), "Export messages");
        EXPECT_GE(walk(&exporting, "Export"), 1);
    }
    // About.
    wnd->showAboutDialog();
    processEvents();
    auto* about = wnd->findChild<QDialog*>("About");
    ASSERT_NE(about, nullptr);
    EXPECT_GT(walk(about, "About"), 1);
    about->close();
    // The origin picker over a grid, so that its frame buttons show.
    {
        Ple::OriginPickerDialog picker(wnd.get(), project(), "missing.png", glm::vec2(0.5f), 2, 2);
        picker.show();
        processEvents();
        EXPECT_GT(walk(&picker, "Origin picker"), 3);
        // Reached by keys: the arrows move the origin from the view that holds the focus.
        ASSERT_TRUE(picker.textureWidget()->hasFocus() || picker.focusWidget() == picker.textureWidget());
        QTest::keyClick(picker.textureWidget(), Qt::Key_Right);
        QTest::keyClick(picker.textureWidget(), Qt::Key_Up);
        EXPECT_FLOAT_EQ(picker.committedOrigin().x, 0.55f);
        EXPECT_FLOAT_EQ(picker.committedOrigin().y, 0.55f);
        EXPECT_EQ(picker.textureWidget()->accessibleDescription(), "Origin: (0.55, 0.55)");
    }

    EXPECT_GT(checked, 300);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}
