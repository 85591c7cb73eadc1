// The samples project kept in the repository, as a new user meets it: "Open Samples" in the
// welcome dialog opens it from the folder the editor starts in; every effect of it loads, compiles
// for the CPU runtime and plays in the preview, and the effects whose comments say "GPU33" export
// for that target through its exporter program and play on its renderer. Screenshots go to
// <build>/screenshots/samples/.
#include "common/documents/project.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/samples.h"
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

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/exec.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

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
    for (const auto& [name, path] : found) {
        SCOPED_TRACE(name);
        open(path);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project()->projectModel()->findHandler(path);
        ASSERT_TRUE(handler && handler->isLoaded()) << "it loads";
        const Plm::ProjectResourceSystem* resource = handler->resource()->asSystemResource();
        ASSERT_NE(resource, nullptr);
        EXPECT_FALSE(resource->comments().empty()) << "it says what it shows";
        if (resource->comments().find("GPU33") != std::string::npos) {
            forGpu33.push_back(name);
        }
        const std::shared_ptr<const Ple::ExportedResource> compiled = cache()->exportedResource(path);
        ASSERT_TRUE(compiled && compiled->content);
        EXPECT_TRUE(compiled->content->systemShell) << "it compiles for the CPU runtime";
        expectPlays(name);
        playFor(1.5f);
        shot(QString::fromStdString("02_" + fs::path(name).stem().string()));
        EXPECT_FALSE(handler->isModified()) << "opening and playing it changes nothing";
    }
    ASSERT_FALSE(forGpu33.empty()) << "a sample exports for GPU33";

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
