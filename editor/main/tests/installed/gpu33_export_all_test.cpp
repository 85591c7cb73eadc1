// "Export all" of a project with the GPU33 target on, in the editor's own backend, with no export
// service: the exporter program beside the editor writes the effect source, and the GPU33 renderer
// draws the exported file.
#include "common/documents/project.h"
#include "common/export/export_dialog.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/main_wnd_windows.h"

#include "exporters/gpu33/testing/stage_programs.h"
#include "exporters/registry/standard_exporters.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gl/postprocess/fbo.h"
#include "gl/testing/gl_context.h"
#include "gl/testing/readback.h"
#include "qt_ext/testing/qt_test_files.h"

#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include "utils/io/exec.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <GL/glew.h>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/ext/quaternion_float.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cmath>

namespace {

namespace fs = boost::filesystem;

// The test application, its GL contexts 3.3 core as the editor makes them.
void startApp()
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    WidgetTesting::ensureTestApp();
}

using ShellTesting::actionNamed;
using ShellTesting::closeWelcomeDialogs;
using ShellTesting::processEvents;

// What the export dialog showed when it had finished.
struct DialogEnd {
    bool seen = false;
    bool hadErrors = false;
    QString console;
};

// Runs the action while a timer watches the export dialog; grabs it once it has finished and
// closes it when it stays open on failures.
DialogEnd exportWatching(QAction* action)
{
    DialogEnd end;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Ple::ExportDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isFinished() && !end.seen) {
            end.seen = true;
            end.hadErrors = dialog->hadErrors();
            end.console = dialog->findChild<QTextEdit*>("console")->toPlainText();
            WidgetTesting::saveScreenshot(dialog, "export_dialog_gpu33_program");
            if (end.hadErrors) {
                dialog->reject();
            }
        }
    });
    watcher.start(20);
    action->trigger();
    return end;
}

// Far enough to see the new effect's cloud of particles whole.
constexpr float CameraDistance = 300.0f;

// The effect drawn a second after its start at the origin, seen from a camera on the z axis with a
// white texture, on a square cleared to black: RGBA8, bottom row first.
std::vector<uint8_t> frameAfterASecond(const std::string& source, int size)
{
    const std::shared_ptr<GPU33::Context> context = GPU33::Testing::sharedGpuContext();
    const std::shared_ptr<GPU33::EffectSource> parsed = GPU33::EffectSource::fromText(source);
    if (!parsed) {
        ADD_FAILURE() << "the renderer refuses the exported source";
        return {};
    }
    const GPU33::EffectModel::Created created = GPU33::EffectModel::create(context, parsed);
    if (!created.model) {
        ADD_FAILURE() << created.error;
        return {};
    }
    const glm::vec3 noVelocity(std::nanf(""), std::nanf(""), std::nanf(""));
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    std::vector<uint8_t> pixels;
    {
        GPU33::EffectInst effect(created.model);
        effect.restart(glm::vec3(0.0f), identity, noVelocity);
        for (int step = 0; step < 60; ++step) {
            context->bindTurbulenceTexture();
            effect.update(1.0f / 60.0f, glm::vec3(0.0f), identity);
        }
        const uint32_t white = gl::testing::makeTextureRGBA32F(1, 1, {1, 1, 1, 1});
        gl::postprocess::FBO target(size, size, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
        target.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const glm::vec3 eye(0.0f, 0.0f, CameraDistance);
        const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f) *
                                   glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0));
        context->setCamera(eye, glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), viewProj,
                           static_cast<uint32_t>(size), static_cast<uint32_t>(size));
        context->bindContextBlock();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        effect.setTransform(glm::mat4(1.0f));
        effect.render();
        glBindTexture(GL_TEXTURE_2D, 0);
        pixels = gl::testing::readPixelsRGBA8(target.framebuffer(), size, size);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteTextures(1, &white);
    }
    GPU33::Testing::resetGlState();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
}

void saveFrame(const std::vector<uint8_t>& pixels, int size, const QString& name)
{
    QImage image(pixels.data(), size, size, size * 4, QImage::Format_RGBA8888);
    QtTestFiles::makeFolders(CORVANE_SCREENSHOT_DIR);
    QtTestFiles::savePicture(image.mirrored(), QString(CORVANE_SCREENSHOT_DIR) + "/" + name + ".png");
}

} // namespace

TEST(InstalledExporters, TheGpu33ProgramStandsBesideTheEditor)
{
    startApp();
    const QFileInfo program(QCoreApplication::applicationDirPath() + "/gpu33.v1_0.exporter");
    EXPECT_TRUE(program.isExecutable()) << program.filePath().toStdString();
    EXPECT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + "/corvane_editor").isExecutable());
}

TEST(InstalledExporters, ExportAllWritesAGpu33EffectThatTheRendererDraws)
{
    startApp();
    Plm::ExporterRegistryScope registry;
    Plm::registerStandardExportFactories();
    QtTestFiles::TemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString()) / "Glow";
    const fs::path file = root / "Glow.cvproj";
    fs::path effectFile;
    {
        std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
        model->settings().findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>()->setEnabled(true);
        ASSERT_TRUE(model->save());
        TestFiles::makeFolders(root / "particles" / "effects");
        model->rescan();
        effectFile = model->createSystemResource("fire", root / "particles" / "effects")->path();
    }

    // No export service answers at this address: whatever the program does not export fails.
    QtTestFiles::IniSettings settings(dir.filePath("config.ini"));
    settings.setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    auto wnd = std::make_unique<Ple::MainWnd>(
        "1.4.11-linux", "https://127.0.0.1:9", settings,
        Ple::makeProjectBackend(Ple::makeExportServerConnection(settings, "https://127.0.0.1:9")),
        Ple::makeToolWindows());
    processEvents();
    closeWelcomeDialogs();
    wnd->openProject(file, false);
    processEvents();
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    // The resources folder is listed in the background once the project has opened.
    auto* opened = qobject_cast<Ple::Project*>(wnd->openProjects().front().project);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(QTest::qWaitFor([opened] { return !opened->isListingResources(); }, utils::testing::HangGuardMs));
    QAction* exportAll = actionNamed(*wnd->openProjects().front().menu, "Export all");
    ASSERT_NE(exportAll, nullptr);
    const DialogEnd end = exportWatching(exportAll);
    EXPECT_TRUE(end.seen);
    EXPECT_FALSE(end.hadErrors) << end.console.toStdString();
    wnd.reset();
    processEvents();

    const fs::path shader = root / "export_gpu33" / "effects" / "fire.shader";
    const std::string written = PlmTest::readFile(shader);
    const std::string effectBytes = PlmTest::readFile(effectFile);
    const std::shared_ptr<Plm::ProjectResourceHandler> effect =
        Plm::ProjectResourceHandler::readBytes(std::vector<uint8_t>(effectBytes.begin(), effectBytes.end()));
    const std::string header = "// " + boost::uuids::to_string(effect->exportRevision()) + " GPU33 1.0\n\n";
    ASSERT_EQ(written.substr(0, header.size()), header) << written.substr(0, 200);
    const std::string source = written.substr(header.size());
    ASSERT_NE(source.find("//DESC "), std::string::npos) << source.substr(0, 200);
    // The program beside the editor gives the same text from the command line.
    const utils::Exec::SeparateResult run = utils::Exec::execSeparate(
        {(QCoreApplication::applicationDirPath() + "/gpu33.v1_0.exporter").toStdString(),
         "--effect=" + effectFile.string()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, source);

    // Every stage of the exported source builds under both version lines of the runtime.
    Gpu33Test::expectStagesCompileAndLink(source, true);

    // The renderer loads the file and draws the effect's particles.
    gl::testing::GlContext gl;
    ASSERT_TRUE(gl.isValid()) << gl.error();
    constexpr int Size = 128;
    const std::vector<uint8_t> pixels = frameAfterASecond(source, Size);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(Size * Size * 4));
    saveFrame(pixels, Size, "gpu33_exported_effect_frame");
    size_t lit = 0;
    for (size_t at = 0; at < pixels.size(); at += 4) {
        lit += pixels[at] + pixels[at + 1] + pixels[at + 2] > 30 ? 1 : 0;
    }
    // A cloud of particles around the emitter in the middle; the corners stay dark.
    EXPECT_GT(lit, 20u);
    EXPECT_LT(lit, pixels.size() / 4 / 2);
    for (const size_t corner : {size_t{0}, size_t{Size - 1}, size_t{Size * (Size - 1)}, size_t{Size * Size - 1}}) {
        EXPECT_EQ(pixels[corner * 4] + pixels[corner * 4 + 1] + pixels[corner * 4 + 2], 0) << corner;
    }
}
