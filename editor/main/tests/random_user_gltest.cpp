// The program under a seeded random user: the editor as main makes and runs it, on a copy of the
// samples project and a second project opened through the file dialog, each sample effect opened
// in turn and handed to the random user for its share of the run; the window closed by its close
// button halfway and at the end, after "Save all", and the program started again. What the run
// made is checked: the effects it saved, what Qt printed, the memory, each close's end. A run is
// replayed by its seed and length (CORVANE_RANDOM_USER_SEED, CORVANE_RANDOM_USER_ACTIONS);
// scripts/random_user.sh runs the long runs, also under the sanitizers.
//
// Sections and their suites:
//   1. Qt's fault messages               QtFaultMessagesTest
//   2. The effects a run saved           SavedEffectsTest
//   3. A random user over every sample   RandomUserTest
//   4. What the random user found        RandomUserFound, RandomUserFoundFloating

#include "common/comments/comments.h"
#include "common/documents/project.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/resource_window/emitter_clipboard.h"
#include "common/resource_window/tree.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_object_props_editor.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/tool_docks.h"
#include "common/widgets/path_list.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/text_edit.h"
#include "curve_editor/plot_clipboard.h"
#include "exporters/gpu33/testing/stage_programs.h"
#include "exporters/registry/standard_exporters.h"
#include "main/main_wnd_windows.h"
#include "main/program_window.h"
#include "main/startup_steps.h"
#include "main/testing/random_user.h"
#include "main/testing/run_checks.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "preview/compile/exported_resource.h"
#include "preview/editors/path_clipboard.h"
#include "preview/particles/particles.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/testing/test_app.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "qt_ext/testing/qt_test_files.h"
#include "serializer/revision_saver.h"
#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"
#include "utils/io/exec.h"
#include "utils/io/file_io.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/path_testing.h"
#include "utils/testing/test_files.h"

#include "road_fixture.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Qt's fault messages ----
// What Qt prints for a fault is heard, each with its kind and category; what the list allows is
// counted apart; every message still goes on to the handler before.

namespace QtFaultMessagesTests {

QStringList passedOn;

void recordPassedOn(QtMsgType, const QMessageLogContext&, const QString& text)
{
    passedOn.append(text);
}

TEST(QtFaultMessagesTest, AWarningOrCriticalIsAFaultAndGoesOnToTheHandlerBefore)
{
    PreviewTesting::ensureApp();
    passedOn.clear();
    const QtMessageHandler before = qInstallMessageHandler(recordPassedOn);
    {
        EditorTesting::QtFaultMessages messages;
        qDebug("a debugging line");
        qInfo("a line of information");
        qWarning("QWidget::setTabOrder: 'first' and 'second' must be in the same window");
        qCCritical(QLoggingCategory("qt.test.fault"), "a critical message");
        const QStringList faults = messages.faults();
        ASSERT_EQ(faults.size(), 2) << faults.join('\n').toStdString();
        EXPECT_EQ(faults[0], "warning: QWidget::setTabOrder: 'first' and 'second' must be in the same window");
        EXPECT_EQ(faults[1], "critical (qt.test.fault): a critical message");
        const QStringList stacks = messages.faultStacks();
        ASSERT_EQ(stacks.size(), 2);
        EXPECT_TRUE(stacks[0].startsWith(faults[0] + "\n")) << stacks[0].toStdString();
        EXPECT_NE(stacks[0].indexOf("AWarningOrCriticalIsAFault"), -1) << "where it was printed: " << stacks[0].toStdString();
        for (const EditorTesting::QtFaultMessages::Allowance& allowed : EditorTesting::QtFaultMessages::allowedMessages()) {
            qWarning("%s and so on", qPrintable(allowed.start));
        }
        EXPECT_EQ(messages.faults().size(), 2) << "an allowed message is no fault";
        int allowed = 0;
        for (const auto& [start, count] : messages.allowedCounts()) {
            allowed += count;
        }
        EXPECT_EQ(allowed, static_cast<int>(EditorTesting::QtFaultMessages::allowedMessages().size()));
    }
    qInstallMessageHandler(before);
    EXPECT_EQ(passedOn.size(), 4 + static_cast<int>(EditorTesting::QtFaultMessages::allowedMessages().size()));
}

} // namespace QtFaultMessagesTests

// ---- The effects a run saved ----
// New and changed effect files are the run's, followed as it moves them; each is still on disk at
// the end and reads back with the model's loader, or says why not.

namespace SavedEffectsTests {

namespace fs = boost::filesystem;

// A folder of the test's with the sample Comet in its folder "a".
struct EffectFolder {
    QtTestFiles::TemporaryDir dir;
    const fs::path root{dir.path().toStdString()};
    const fs::path samples = fs::path(CORVANE_SOURCE_DIR) / "samples" / "particles";

    EffectFolder()
    {
        TestFiles::makeFolders(root / "a");
        TestFiles::copyFile(samples / "Comet.cved", root / "a" / "Comet.cved");
    }
};

TEST(SavedEffectsTest, NewAndChangedFilesAreSavedAndADamagedOneDoesNotLoad)
{
    const EffectFolder folder;
    const fs::path& root = folder.root;
    const fs::path& samples = folder.samples;
    TestFiles::copyFile(samples / "Pulse.cved", root / "a" / "Pulse.cved");
    TestFiles::writeFile(root / "a" / "notes.txt", "not an effect");
    const std::map<fs::path, std::string> before = EditorTesting::effectFiles({root});
    EXPECT_EQ(before.size(), 2u);
    EXPECT_TRUE(EditorTesting::savedSince(before, EditorTesting::effectFiles({root})).empty());

    // Pulse rewritten with its first half, Fountain new.
    const std::string pulse = before.at(root / "a" / "Pulse.cved");
    TestFiles::writeFile(root / "a" / "Pulse.cved", pulse.substr(0, pulse.size() / 2));
    TestFiles::copyFile(samples / "Fountain.cved", root / "a" / "Fountain.cved");
    const std::vector<fs::path> saved = EditorTesting::savedSince(before, EditorTesting::effectFiles({root}));
    EXPECT_EQ(saved, (std::vector<fs::path>{root / "a" / "Fountain.cved", root / "a" / "Pulse.cved"}));
    EXPECT_EQ(EditorTesting::loadFailure(root / "a" / "Fountain.cved"), "");
    EXPECT_EQ(EditorTesting::loadFailure(root / "a" / "Comet.cved"), "");
    EXPECT_NE(EditorTesting::loadFailure(root / "a" / "Pulse.cved"), "") << "half an effect does not load";
    EXPECT_NE(EditorTesting::loadFailure(root / "a" / "notes.txt"), "");
}

// The effects a run saved are followed as it goes: one moved is found at its new path, one the
// program let go of is the user's deletion, and one gone from disk while the program held it, or
// at a moment no action explains (after the run saved it), is missing.
TEST(SavedEffectsTest, ASavedEffectGoneFromDiskIsMissingUnlessTheRunMovedOrDeletedIt)
{
    const EffectFolder folder;
    const fs::path& root = folder.root;
    const fs::path& samples = folder.samples;
    EditorTesting::SavedEffects effects({root});
    const auto holdsAll = [](const fs::path&) { return true; };
    std::set<fs::path> letGo;
    const auto holdsButLetGo = [&letGo](const fs::path& effect) { return !letGo.count(effect); };

    TestFiles::copyFile(samples / "Fountain.cved", root / "a" / "Fountain.cved");
    TestFiles::copyFile(samples / "Pulse.cved", root / "a" / "Pulse.cved");
    TestFiles::copyFile(samples / "Fountain.cved", root / "a" / "Copy.cved");
    TestFiles::writeFile(root / "a" / "Comet.cved", "changed");
    effects.afterAction("by action 1", holdsAll);
    EXPECT_EQ(effects.saved(), (std::vector<fs::path>{root / "a" / "Comet.cved", root / "a" / "Copy.cved",
                                                      root / "a" / "Fountain.cved", root / "a" / "Pulse.cved"}));

    // Moved by an action: followed. Deleted by the user: the program let go of it.
    TestFiles::rename(root / "a" / "Pulse.cved", root / "a" / "Renamed.cved");
    TestFiles::remove(root / "a" / "Copy.cved");
    letGo.insert(root / "a" / "Copy.cved");
    effects.afterAction("by action 2", holdsButLetGo);
    EXPECT_EQ(effects.saved(), (std::vector<fs::path>{root / "a" / "Comet.cved", root / "a" / "Fountain.cved",
                                                      root / "a" / "Renamed.cved"}));
    EXPECT_TRUE(effects.missing().empty());

    // Gone while the program held it, and gone after the run.
    TestFiles::remove(root / "a" / "Fountain.cved");
    effects.afterAction("by action 3", holdsButLetGo);
    TestFiles::remove(root / "a" / "Renamed.cved");
    effects.check("at the run's end");
    EXPECT_EQ(effects.saved(), (std::vector<fs::path>{root / "a" / "Comet.cved"}));
    ASSERT_EQ(effects.missing().size(), 2u);
    EXPECT_EQ(EditorTesting::SavedEffects::describe(effects.missing()[0]),
              (root / "a" / "Fountain.cved").string() + ": saved by action 1, gone from disk by action 3");
    EXPECT_EQ(EditorTesting::SavedEffects::describe(effects.missing()[1]),
              (root / "a" / "Renamed.cved").string() + ": saved by action 1, gone from disk at the run's end");
}

// An effect that fails a check is kept in a folder beside the journal's own place, beside the
// program's working folder, where the fence lets the tests write.
TEST(SavedEffectsTest, AnEffectThatFailsIsKeptBesideTheJournal)
{
    const fs::path journal = fs::current_path() / "random_user.keeping.journal";
    const fs::path effect = fs::path(CORVANE_SOURCE_DIR) / "samples" / "particles" / "Comet.cved";
    const fs::path kept = EditorTesting::keepForReplay(journal, effect);
    EXPECT_EQ(kept, fs::path(journal.string() + ".effects") / "Comet.cved");
    const boost::optional<std::vector<uint8_t>> copy = utils::readWholeFile(kept);
    EXPECT_TRUE(copy && copy == utils::readWholeFile(effect)) << "the effect as it was saved";
    TestFiles::removeAll(kept.parent_path());
}

} // namespace SavedEffectsTests

// ---- A random user over every sample ----
// The samples' effects one after another, each given its share of a seeded run of actions.

namespace RandomUserTests {

namespace fs = boost::filesystem;

using EditorTesting::RandomRun;
using EditorTesting::RandomUser;
using ShellTesting::processEvents;

// The short run of the test command; scripts/random_user.sh runs longer ones of other seeds.
constexpr RandomRun ShortRun{20260101, 250};

// Typed into fields and put on the clipboard: numbers at the edges, names, paths that lead out,
// lines, markup, a long text.
std::vector<QString> typedTexts()
{
    return {QStringLiteral("0"),
            QStringLiteral("1"),
            QStringLiteral("-1"),
            QStringLiteral("0.5"),
            QStringLiteral("1e30"),
            QStringLiteral("-1e-30"),
            QStringLiteral("nan"),
            QStringLiteral("inf"),
            QStringLiteral("x"),
            QStringLiteral("Name"),
            QStringLiteral("../../../x"),
            QStringLiteral("textures/ring.png"),
            QStringLiteral("first line\nsecond line"),
            QStringLiteral("<b>bold</b> %1 %s"),
            QString::fromUtf8("\xC3\x9C" "nic\xC3\xB8" "de \xE2\x9C\x93"),
            QString(300, QLatin1Char('w'))};
}

// One content of every kind the program copies, as the program encodes it: the effect's emitters,
// one of their blocks, the keys of a curve and of a path, and the effect's file.
void offerEveryKind(RandomUser& user, const Plm::System& effect, const fs::path& projectFile, const fs::path& effectFile)
{
    std::vector<boost::uuids::uuid> ids;
    for (uint32_t i = 0; i < effect.emitters().size(); ++i) {
        ids.push_back(effect.emitters().at(i));
    }
    std::vector<uint8_t> stream;
    effect.saveEmitters(*Sl::makeRevisionSaver(&stream), ids);
    auto* emitters = new QMimeData();
    emitters->setText(Ple::Sw::EmitterClipboard::textOf(stream));
    user.offerClipboard(QStringLiteral("emitters"), emitters);

    const Plot* curve = nullptr;
    for (const Plm::Emitter& emitter : effect.emitters()) {
        for (const Plm::Block& block : emitter.allBlocks()) {
            if (!user.clipboardKinds().contains(QStringLiteral("block"))) {
                const std::vector<uint8_t> bytes = Plm::blockToBytes(block);
                auto* data = new QMimeData();
                data->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime),
                              QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
                user.offerClipboard(QStringLiteral("block"), data);
            }
            if (const auto* curves = dynamic_cast<const Plm::BlockFuncCurves*>(&block); curves && !curve) {
                curve = &curves->track(0);
            }
        }
    }
    Plot made;
    made.addKey(PlotKeyCorner(0.0f, 0.0f));
    made.addKey(PlotKeyCorner(0.5f, 1.0f));
    made.addKey(PlotKeyCorner(1.0f, 0.25f));
    const Plot& plot = curve && curve->numKeys() > 0 ? *curve : made;
    auto* keys = new QMimeData();
    keys->setText(plotKeysToClipboardText(plot, 0, plot.numKeys() - 1));
    user.offerClipboard(QStringLiteral("curve keys"), keys);

    auto* pathKeys = new QMimeData();
    pathKeys->setText(Ple::Preview::PathClipboard::copyText(UtilsTesting::makePath({{0.0f, 0.0f}, {1.0f, 0.5f}, {2.0f, -1.0f}}), 0, 2));
    user.offerClipboard(QStringLiteral("path keys"), pathKeys);

    auto* files = new QMimeData();
    files->setData(QString::fromLatin1(Ple::PathListMimeType), Ple::encodePathList(projectFile, {effectFile}));
    user.offerClipboard(QStringLiteral("files"), files);
}

class RandomUserTest : public EditorTesting::Road {
protected:
    void SetUp() override
    {
        Road::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Ple::prepareApplication(*app);
        EditorTesting::rememberMainThread();
        const fs::path root(dir.path().toStdString());
        // The user's home is the test's: nothing the editor or its dialogs write reaches the real one.
        previousHome = qgetenv("HOME");
        TestFiles::makeFolders(root / "home");
        qputenv("HOME", QByteArray::fromStdString((root / "home").string()));
        // A user who has accepted the agreement.
        QtTestFiles::IniSettings(QString::fromStdString((Ple::configDirectory() / "config_1_1_0.ini").string()))
            .setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
        // The editor starts deep in the test's folder, where "Open Samples" finds a copy of the
        // samples: a path that leads a few folders out of the project stays in the test's folder.
        const fs::path start = root / "a" / "b" / "c" / "start";
        EditorTesting::copyFolder(fs::path(CORVANE_SOURCE_DIR) / "samples", start / "samples");
        previousFolder = fs::current_path();
        fs::current_path(start);
        // A second project, with two of the samples' effects and their textures, that the user opens
        // through the file dialog.
        secondFile = root / "second" / "Second.cvproj";
        TestFiles::makeFolders(secondFile.parent_path());
        ASSERT_TRUE(Plm::Project::create(secondFile));
        const fs::path samplesRoot = start / "samples";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(samplesRoot)) {
            const fs::path relative = fs::relative(entry.path(), samplesRoot);
            const bool effect = entry.path().extension() == ".cved" && entry.path().stem().string() < "F";
            const bool texture = relative.begin()->string() == "textures" && fs::is_regular_file(entry.path());
            if (effect || texture) {
                TestFiles::makeFolders((secondFile.parent_path() / relative).parent_path());
                TestFiles::copyFile(entry.path(), secondFile.parent_path() / relative);
            }
        }
        // What the file dialogs are answered with: the projects, pictures, a sequence of them, a video.
        answers.push_back(QString::fromStdString(secondFile.string()));
        answers.push_back(QString::fromStdString((start / "samples" / "Samples.cvproj").string()));
        const fs::path files = root / "files";
        TestFiles::makeFolders(files / "sequence");
        for (const char* picture : {"ring.png", "spark.png", "flame_sheet.png"}) {
            TestFiles::copyFile(start / "samples" / "textures" / picture, files / picture);
            answers.push_back(QString::fromStdString((files / picture).string()));
        }
        for (int i = 0; i < 3; ++i) {
            const fs::path frame = files / "sequence" / ("frame_00" + std::to_string(i) + ".png");
            TestFiles::copyFile(start / "samples" / "textures" / "spark.png", frame);
            answers.push_back(QString::fromStdString(frame.string()));
        }
        TestFiles::copyFile(fs::path(CORVANE_MEDIA_TEST_DATA) / "clip.webm", files / "clip.webm");
        answers.push_back(QString::fromStdString((files / "clip.webm").string()));
        // The effects as they are before the user: what differs from them, the run saved.
        savedEffects = std::make_unique<EditorTesting::SavedEffects>(std::vector<fs::path>{root});
        closeWatch = std::make_unique<EditorTesting::CloseWatch>(
            [this] { return user ? user->lastActions() : QString(); });
    }

    void TearDown() override
    {
        if (HasFailure() && user) {
            std::cout << user->lastActions().toStdString() << std::endl;
        }
        user.reset();
        Road::TearDown();
        closeWatch.reset();
        if (!previousFolder.empty()) {
            fs::current_path(previousFolder);
        }
        qputenv("HOME", previousHome);
    }

    // The program as main makes it: its settings in the configuration folder of the user's home,
    // its window made by the program's own steps, no export service.
    void startProgram()
    {
        const fs::path configDir = Ple::configDirectory();
        TestFiles::makeFolders(configDir);
        settings = QtTestFiles::iniSettings(QString::fromStdString((configDir / "config_1_1_0.ini").string()));
        wnd = Ple::makeProgramWindow(Ple::readVersion(QCoreApplication::applicationDirPath()), "", *settings, configDir);
        // A close begins when the window hides.
        hides = std::make_unique<HideListener>(*wnd, [this] { closeWatch->start(QStringLiteral("The close of the main window")); });
        if (user) {
            user->setWindow(*wnd);
        }
    }

    // A run of the program from its start to its end: the window made as main makes it, the work
    // done from QApplication::exec as the program runs what its user does, the event loop ended as
    // the program's ends (its last window closed), then the window deleted as main deletes it. The
    // close that hides the window ends within the user's limit.
    void runTheProgram(const std::function<void()>& work)
    {
        startProgram();
        bool worked = false;
        QTimer::singleShot(0, wnd.get(), [&] {
            work();
            worked = true;
            if (HasFatalFailure() || !closeWatch->running()) {
                // The work stopped short of a close: the program is ended by the test.
                if (user) {
                    user->note(QStringLiteral("the test ends the program"));
                }
                QCoreApplication::exit(2);
            }
        });
        const int exitCode = QApplication::exec();
        if (user) {
            user->note(QStringLiteral("the event loop ended with %1").arg(exitCode));
        }
        EXPECT_TRUE(worked) << "the event loop ended before the work did";
        deleteAsMainDoes();
        savedEffects->check("as the program ended (Save all, its close)");
        const bool inTime = closeWatch->end();
        EXPECT_TRUE(inTime) << closeWatch->failure().toStdString();
        ++programRuns;
    }

    // The window on the screen, the welcome dialog put away, the samples open (unless the program
    // opened projects by itself) and listed.
    void showTheProgram()
    {
        if (user) {
            user->setAnswering(false);
        }
        ASSERT_NO_FATAL_FAILURE(waitShown());
        ShellTesting::closeWelcomeDialogs();
        if (user) {
            user->setAnswering(true);
        }
        if (!project()) {
            wnd->openSamplesAction()->trigger();
            processEvents();
        }
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        ASSERT_NE(project(), nullptr);
    }

    // The first start: the samples open; the random user made.
    void meetTheProgram(const RandomRun& run)
    {
        ASSERT_NO_FATAL_FAILURE(showTheProgram());
        samplesFile = project()->projectModel()->path();
        for (const auto& [path, entry] : project()->projectModel()->handlers()) {
            if (path.extension() == ".cved") {
                sampleEffects.push_back(path);
            }
        }
        std::sort(sampleEffects.begin(), sampleEffects.end());

        EditorTesting::RandomUserSetup setup;
        setup.seed = run.seed;
        setup.files = answers;
        setup.texts = typedTexts();
        // Ending the program is the test's own step.
        setup.untouchedActions = {QStringLiteral("Exit"), QStringLiteral("Quit")};
        // A command the project would run is never confirmed.
        setup.refusedBoxes = {QStringLiteral("Post-export command")};
        setup.journalFile = journalFile(run.seed);
        setup.idle = [this] { return idle(); };
        user = std::make_unique<RandomUser>(*wnd, setup);
    }

    // The second project opened from the "Projects" menu's "Open", its file chosen in the dialog.
    void openTheSecondProject()
    {
        user->note(QStringLiteral("open the second project through the file dialog"));
        user->setAnswering(false);
        QAction* open = ShellTesting::actionNamed(*projectsMenu(), QStringLiteral("Open"));
        ASSERT_NE(open, nullptr);
        open->trigger();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&dialog] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            },
            utils::testing::HangGuardMs));
        dialog->setDirectory(QString::fromStdString(secondFile.parent_path().string()));
        dialog->selectFile(QString::fromStdString(secondFile.string()));
        static_cast<QDialog*>(dialog)->accept();
        user->setAnswering(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return wnd->findOpenProject(secondFile) != nullptr; }, utils::testing::HangGuardMs))
            << "the second project opens";
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
    }

    QMenu* projectsMenu() const
    {
        for (QAction* a : wnd->menuBar()->actions()) {
            if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Projects")) {
                return a->menu();
            }
        }
        return nullptr;
    }

    // The user's actions from first until last or until the window closes; whether they ran out.
    void act(int& next, int last, int share)
    {
        for (; next < last && wnd->isVisible(); ++next) {
            if (next % share == 0) {
                ASSERT_NO_FATAL_FAILURE(openSample(sampleEffects[static_cast<size_t>(next / share)]));
                if (next == 0) {
                    ASSERT_NO_FATAL_FAILURE(offerEveryKindOfTheFirstSample());
                }
            }
            ASSERT_TRUE(user->act()) << "every dialog and menu is answered";
            savedEffects->afterAction("by action " + std::to_string(user->actionCount()),
                                      [this](const fs::path& effect) { return holds(effect); });
            const double resident = EditorTesting::residentMiB();
            peakResident = std::max(peakResident, resident);
        }
    }

    // Once the first sample is open: a content of every kind, encoded from it.
    void offerEveryKindOfTheFirstSample()
    {
        const std::shared_ptr<Plm::ProjectResourceHandler> first =
            samples() ? samples()->projectModel()->findHandler(sampleEffects.front()) : nullptr;
        ASSERT_TRUE(first && first->resource() && first->resource()->asSystemResource()) << "the first sample is open";
        offerEveryKind(*user, first->resource()->asSystemResource()->system(), samplesFile, sampleEffects.front());
    }

    // Every open project has listed its resources and built its tree.
    bool idle() const
    {
        if (!wnd) {
            return true;
        }
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            const auto* open = qobject_cast<const Ple::Project*>(p.project);
            const auto* projectWnd = open ? dynamic_cast<Ple::ProjectWnd*>(open->projectWindow()) : nullptr;
            if (open && (open->isListingResources() || (projectWnd && projectWnd->tree()->isLoading()))) {
                return false;
            }
        }
        return true;
    }

    // Whether an open project holds the effect (lists it among its resources).
    bool holds(const fs::path& effect) const
    {
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            const auto* open = qobject_cast<const Ple::Project*>(p.project);
            if (open && open->projectModel()->findHandlerByPath(effect)) {
                return true;
            }
        }
        return false;
    }

    // The samples project, when it is open.
    Ple::Project* samples() const
    {
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            auto* open = qobject_cast<Ple::Project*>(p.project);
            if (open && open->projectModel()->path() == samplesFile) {
                return open;
            }
        }
        return nullptr;
    }

    // The journal goes where CORVANE_RANDOM_USER_JOURNAL says, else beside the test program's
    // working folder, where it outlives a crash.
    QString journalFile(uint64_t seed) const
    {
        const QString named = qEnvironmentVariable("CORVANE_RANDOM_USER_JOURNAL");
        return !named.isEmpty() ? named
                                : QString::fromStdString((previousFolder / ("random_user." + std::to_string(seed) + ".journal")).string());
    }

    // Opens the sample effect with a double click on its row of the project window, as a user
    // does between the random user's shares; the samples are opened again when the random user
    // closed them. Nothing when the effect has gone (deleted, renamed).
    void openSample(const fs::path& effect)
    {
        user->note(QStringLiteral("open the sample %1").arg(QString::fromStdString(effect.filename().string())));
        if (!samples()) {
            wnd->openProject(samplesFile, true);
            processEvents();
            ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        }
        Ple::Project* open = samples();
        ASSERT_NE(open, nullptr) << "the samples open again";
        auto* projectWnd = dynamic_cast<Ple::ProjectWnd*>(open->projectWindow());
        ASSERT_NE(projectWnd, nullptr);
        Ple::Pw::Tree& tree = *projectWnd->tree();
        boost::system::error_code error;
        if (!fs::exists(effect, error)) {
            user->note(QStringLiteral("the sample is gone"));
            return;
        }
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        ASSERT_TRUE(QTest::qWaitFor([&tree, &effect] { return !tree.isLoading() && tree.itemOf(effect); },
                                    utils::testing::HangGuardMs))
            << "the sample is listed";
        QTreeWidgetItem* row = tree.itemOf(effect);
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            if (p.project == open) {
                p.dock->raise();
            }
        }
        tree.scrollToItem(row);
        processEvents();
        const QPoint at = tree.visualItemRect(row).center();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
        processEvents();
    }

    // "Save all", then the window's close button, its questions answered by the random user, until
    // the window closes.
    void saveAllAndClose()
    {
        user->settle();
        user->note(QStringLiteral("Save all"));
        wnd->saveAllAction()->trigger();
        processEvents();
        user->settle();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                user->note(QStringLiteral("the main window's close button"));
                EditorTesting::closeByItsButton(*wnd);
                static_cast<void>(QTest::qWaitFor([this] { return !wnd->isVisible(); }, 1000));
                user->settle();
                return !wnd->isVisible();
            },
            utils::testing::HangGuardMs))
            << "the window closes";
    }

    // What main does once its event loop has ended: the deletions the loop deferred, then the
    // window.
    void deleteAsMainDoes()
    {
        if (user) {
            user->note(QStringLiteral("delete the main window"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hides.reset();
        wnd.reset();
        settings.reset();
        processEvents();
    }

    // Every effect the run saved is on disk (or went by an action of the user's), reads with the
    // model's loader, and the GPU33 exporter program exports it (its stages compile and link) or
    // refuses it with reasons, which the preview shows when the effect is opened on the GPU33
    // renderer. One that does not read has no preview to show a refusal on: its failure is that
    // it does not read.
    void checkWhatTheRunSaved()
    {
        savedEffects->check("at the run's end");
        for (const EditorTesting::SavedEffects::Missing& missing : savedEffects->missing()) {
            ADD_FAILURE() << "an effect the run saved is gone: " << EditorTesting::SavedEffects::describe(missing);
        }
        const std::vector<fs::path> saved = savedEffects->saved();
        std::cout << saved.size() << " effects saved by the run" << std::endl;
        std::map<fs::path, QStringList> refused;
        for (const fs::path& effect : saved) {
            SCOPED_TRACE(effect.string());
            const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            const std::string unread = EditorTesting::loadFailure(effect);
            EXPECT_EQ(unread, "") << "the model's loader reads it";
            if (unread.empty()) {
                const utils::Exec::SeparateResult run = utils::Exec::execSeparate({CORVANE_GPU33_EXPORTER, "--effect=" + effect.string()});
                if (run.exitCode == 0) {
                    EXPECT_NE(run.output.find("//DESC "), std::string::npos);
                    Gpu33Test::expectStagesCompileAndLink(run.output, true);
                } else {
                    // The effect's path, then the reasons, one a line.
                    refused[effect] = QString::fromStdString(run.errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
                    EXPECT_FALSE(refused[effect].isEmpty()) << "a refusal says why: " << run.errors;
                }
            }
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore) {
                keepForReplay(effect);
            }
        }
        showWhyRefused(refused);
    }

    // A saved effect that fails a check is kept beside the journal, named by the seed, to be looked
    // into once the test's folder has gone.
    void keepForReplay(const fs::path& effect) const
    {
        const fs::path kept = EditorTesting::keepForReplay(journalFile(user ? user->seed() : 0).toStdString(), effect);
        std::cout << "kept for a replay: " << kept.string() << std::endl;
    }

    // The program started again shows why on the GPU33 renderer, for each effect refused.
    void showWhyRefused(const std::map<fs::path, QStringList>& refused)
    {
        if (refused.empty()) {
            return;
        }
        runTheProgram([&] {
            if (user) {
                user->setAnswering(false);
            }
            ASSERT_NO_FATAL_FAILURE(waitShown());
            ShellTesting::closeWelcomeDialogs();
            for (const auto& [effect, reasons] : refused) {
                SCOPED_TRACE(effect.string());
                ASSERT_NO_FATAL_FAILURE(showOnGpu33(effect));
                const QStringList shown = layout()->problemLines();
                for (const QString& reason : reasons) {
                    EXPECT_TRUE(showsTheRefusal(shown, reason))
                        << reason.toStdString() << "\nshown:\n" << shown.join('\n').toStdString();
                }
            }
            DialogsTesting::ModalAnswers answers;
            for (int i = 0; i < 8; ++i) {
                answers.answer(QMessageBox::No);
            }
            EditorTesting::closeByItsButton(*wnd);
            ASSERT_TRUE(QTest::qWaitFor([this] { return !wnd->isVisible(); }, utils::testing::HangGuardMs))
                << "the window closes; shown:\n" << EditorTesting::shownWindows().toStdString();
        });
    }

    // Whether the preview's problem lines show the exporter's reason: an emitter refused as one
    // not drawn, with a reason (the exporter names the block where the compiler recorded none, the
    // preview says what the emitter lacks); a reason of the whole effect as it is. An effect with
    // no emitter to export shows as one without particles, with no line.
    static bool showsTheRefusal(const QStringList& shown, const QString& reason)
    {
        static const QString emitter = QStringLiteral("Emitter \"");
        if (reason.startsWith(emitter)) {
            const qsizetype nameEnd = reason.indexOf(QStringLiteral("\": "), emitter.size());
            const QString notDrawn = QStringLiteral("Not drawn: ") + reason.mid(emitter.size() - 1, nameEnd - emitter.size() + 3);
            return std::any_of(shown.begin(), shown.end(), [&notDrawn](const QString& line) { return line.startsWith(notDrawn); });
        }
        return reason == QStringLiteral("The effect has no emitter that the GPU33 target can export.") || shown.contains(reason);
    }

    Ple::Preview::Layout2Wnd* layout() const { return preview()->layoutWnd()->asLayout2Wnd(); }

    // The effect opened in its project (opened when it is not) with the project on the GPU33
    // renderer, until the preview has compiled it.
    void showOnGpu33(const fs::path& effect)
    {
        fs::path projectFile;
        for (fs::path folder = effect.parent_path(); !folder.empty() && projectFile.empty(); folder = folder.parent_path()) {
            boost::system::error_code error;
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
                if (it->path().extension() == ".cvproj") {
                    projectFile = it->path();
                }
            }
            if (folder == folder.root_path()) {
                break;
            }
        }
        ASSERT_FALSE(projectFile.empty()) << "a project holds it";
        if (!wnd->findOpenProject(projectFile)) {
            wnd->openProject(projectFile, projectFile == samplesFile);
            processEvents();
        }
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        const Ple::MainWnd::OpenProject* open = wnd->findOpenProject(projectFile);
        ASSERT_TRUE(open && open->project);
        auto* project = qobject_cast<Ple::Project*>(open->project);
        ASSERT_NE(project, nullptr);
        project->projectModel()->settings().setRendererType(Ple::Preview::Particles::Gpu33Kind);
        project->activateResource(effect);
        wnd->updateAllWindows();
        processEvents();
        wnd->dock(Ple::DockId::Preview)->raise();
        ASSERT_TRUE(QTest::qWaitFor(
            [project, &effect] {
                const std::shared_ptr<const Ple::ExportedResource> compiled = project->compileCache()->exportedResource(effect);
                return compiled && compiled->content;
            },
            utils::testing::HangGuardMs))
            << "the preview compiles the effect";
        // The frames that take the compiled effect up.
        for (int i = 0; i < 3; ++i) {
            preview()->frameTick();
            processEvents();
        }
    }

    // Watches the main window's hide: the start of a close.
    class HideListener : public QObject {
    public:
        HideListener(QWidget& window, std::function<void()> hidden)
            : window_(&window)
            , hidden_(std::move(hidden))
        {
            window.installEventFilter(this);
        }
        ~HideListener() override
        {
            if (window_) {
                window_->removeEventFilter(this);
            }
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window_ && event->type() == QEvent::Hide) {
                hidden_();
            }
            return false;
        }

    private:
        QPointer<QWidget> window_;
        std::function<void()> hidden_;
    };

    QByteArray previousHome;
    fs::path previousFolder;
    fs::path secondFile;
    std::vector<QString> answers;
    std::unique_ptr<EditorTesting::SavedEffects> savedEffects;
    std::unique_ptr<EditorTesting::CloseWatch> closeWatch;
    std::unique_ptr<HideListener> hides;
    std::unique_ptr<RandomUser> user;
    fs::path samplesFile;
    std::vector<fs::path> sampleEffects;
    double peakResident = 0.0;
    int programRuns = 0;
};

// The bound of the memory the process holds, in MiB: the program with two projects open and every
// window shown holds about 500 MiB (under the sanitizers about twice as much, with their shadow
// memory and quarantine on top); a leak of what each action makes, or a cache without a bound,
// passes it within the long runs.
constexpr double ResidentBoundMiB =
#if defined(__SANITIZE_ADDRESS__)
    4096.0;
#else
    1536.0;
#endif

// A seeded run over every sample, in three starts of the program: the second project opened
// through the file dialog, the actions shared among the samples, the window closed by its close
// button halfway and at the end after "Save all". No crash and no sanitizer report; every close
// ends the program within the limit; every effect saved reads back and exports on GPU33 or is
// refused with the reasons the preview shows; nothing printed by Qt for a fault; the memory
// within its bound.
TEST_F(RandomUserTest, ARunOverEverySampleEndsInAnOrderlyClose)
{
    const RandomRun run = EditorTesting::randomRunFromEnvironment(ShortRun);
    std::cout << "CORVANE_RANDOM_USER_SEED=" << run.seed << " CORVANE_RANDOM_USER_ACTIONS=" << run.actions << std::endl;
    EditorTesting::QtFaultMessages messages;
    const int share = (run.actions + 4) / 5;
    int next = 0;
    runTheProgram([&] {
        ASSERT_NO_FATAL_FAILURE(meetTheProgram(run));
        ASSERT_EQ(sampleEffects.size(), 5u);
        ASSERT_NO_FATAL_FAILURE(openTheSecondProject());
        ASSERT_NO_FATAL_FAILURE(act(next, run.actions / 2, share));
        if (wnd->isVisible()) {
            ASSERT_NO_FATAL_FAILURE(saveAllAndClose());
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    // The program started again as often as the window closed, until the actions are done.
    while (next < run.actions) {
        runTheProgram([&] {
            user->note(QStringLiteral("the program starts again"));
            ASSERT_NO_FATAL_FAILURE(showTheProgram());
            ASSERT_NO_FATAL_FAILURE(act(next, run.actions, share));
            if (wnd->isVisible()) {
                ASSERT_NO_FATAL_FAILURE(saveAllAndClose());
            }
        });
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(user->actionCount(), run.actions);
    checkWhatTheRunSaved();
    EXPECT_EQ(messages.faults().join('\n').toStdString(), "") << "Qt's messages for a fault; where:\n"
                                                                << messages.faultStacks().join('\n').toStdString();
    for (const auto& [start, count] : messages.allowedCounts()) {
        std::cout << count << " allowed: " << start.toStdString() << std::endl;
    }
    std::cout << programRuns << " starts of the program; the most memory held: " << EditorTesting::peakResidentMiB() << " MiB" << std::endl;
    EXPECT_LT(EditorTesting::peakResidentMiB(), ResidentBoundMiB);
}

} // namespace RandomUserTests

// ---- What the random user found ----
// Each fault the random user ran into, as the shortest road to it that a user could take.

namespace RandomUserFoundTests {

using EditorTesting::Road;
using ShellTesting::processEvents;
namespace fs = boost::filesystem;

class RandomUserFound : public Road {
protected:
    // The window closed by its close button, its questions answered No, then what main does once
    // its event loop has ended: the deletions the loop deferred, then the window.
    void closeAndDeleteAsMainDoes()
    {
        EditorTesting::runInEventLoop([this] {
            DialogsTesting::ModalAnswers answers;
            for (int i = 0; i < 4; ++i) {
                answers.answer(QMessageBox::No);
            }
            wnd->close();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !wnd->isVisible(); }, utils::testing::HangGuardMs));
        });
        ASSERT_FALSE(HasFatalFailure());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        wnd.reset();
        settings.reset();
        processEvents();
    }
};

// Where the editor in "Properties" comes from.
enum class Shown { Block, SceneRow, EmitterRow };

class RandomUserFoundFloating : public RandomUserFound {
protected:
    // The window closed while "Properties" floats, after "Save all", with an editor in it: the
    // floating docks (their windows the application's too) go with the window, after it has let
    // go of the editor, not before (at the close, an editor outside "Properties" finished its edit
    // on the deleted panel: a call through a null pointer).
    void closeWhileTheDocksFloat(Shown shown)
    {
        ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
        Ple::IObjectPropsEditor* editor = nullptr;
        QObject::connect(wnd.get(), &Ple::MainWnd::currentObjectPropsEditorChanged, wnd.get(),
                         [&editor](Ple::IObjectPropsEditor* now) { editor = now; });
        if (shown == Shown::Block) {
            ASSERT_NO_FATAL_FAILURE(clickBlock(sizeBlockId()));
        } else if (shown == Shown::SceneRow) {
            // The effect itself as an object of its scene, its row activated.
            auto* scene = wnd->findChild<Ple::Preview::Tree2Wnd*>();
            ASSERT_NE(scene, nullptr);
            raise(Ple::DockId::PreviewScene);
            scene->addCurrentParticles();
            processEvents();
        } else {
            // Return on the emitter's row.
            auto* emitters = wnd->findChild<Ple::Sw::Tree*>();
            ASSERT_NE(emitters, nullptr);
            raise(Ple::DockId::Emitters);
            ASSERT_GT(emitters->topLevelItemCount(), 0);
            // Another client of the X server may take the focus meanwhile: the row is chosen and
            // Return pressed again until the editor shows.
            ASSERT_TRUE(WidgetTesting::pressUntil(
                *emitters, QKeySequence(Qt::Key_Return), [&editor] { return editor != nullptr; },
                [emitters] { emitters->setCurrentItem(emitters->topLevelItem(0)); }));
        }
        EXPECT_NE(editor, nullptr) << "an editor in Properties";
        // "Properties" and "Preview" float; the window the editor lives in stays docked.
        for (const Ple::DockId id : {Ple::DockId::Properties, Ple::DockId::Preview}) {
            wnd->dock(id)->setFloating(true);
        }
        processEvents();
        wnd->saveAllAction()->trigger();
        processEvents();
        ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
    }
};

TEST_F(RandomUserFoundFloating, ABlocksRows)
{
    closeWhileTheDocksFloat(Shown::Block);
}

TEST_F(RandomUserFoundFloating, ASceneObjectsRows)
{
    closeWhileTheDocksFloat(Shown::SceneRow);
}

TEST_F(RandomUserFoundFloating, AnEmittersRows)
{
    closeWhileTheDocksFloat(Shown::EmitterRow);
}

// The palette floated and its window closed (as a window manager's close button does) is hidden,
// not gone: the scheme's block picker still finds it, and its key shows it again.
TEST_F(RandomUserFound, ThePaletteClosedAsAFloatingWindowComesBackByItsKey)
{
    ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
    EditorTesting::runInEventLoop([this] {
        QDockWidget* palette = wnd->dock(Ple::DockId::BlocksPalette);
        ASSERT_NE(palette, nullptr);
        palette->setFloating(true);
        processEvents();
        palette->close();
        processEvents();
        raise(Ple::DockId::EmitterScheme);
        ASSERT_TRUE(WidgetTesting::focus(*scheme()));
        QTest::keyClick(scheme(), Qt::Key_Space);
        processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        processEvents();
        QTest::keyClick(scheme(), Qt::Key_6, Qt::AltModifier);
        processEvents();
        ASSERT_NE(wnd->dock(Ple::DockId::BlocksPalette), nullptr);
        EXPECT_TRUE(wnd->dock(Ple::DockId::BlocksPalette)->isVisible());
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
}

// ---- Docks dragged by their title ----

// Drags as the random user does: a press on the source, eight moves towards the end, a release,
// each sent to the source while it lives.
void dragLikeTheRandomUser(QWidget* source, const QPoint& from, const QPoint& globalEnd)
{
    QPointer<QWidget> guard(source);
    const QPoint end = source->mapFromGlobal(globalEnd);
    QTest::mousePress(source, Qt::LeftButton, {}, from);
    constexpr int Steps = 8;
    for (int i = 1; i <= Steps && guard; ++i) {
        QTest::mouseMove(guard, from + (end - from) * i / Steps);
    }
    if (guard) {
        QTest::mouseRelease(guard, Qt::LeftButton, {}, end);
    }
}

// The windows of Qt's own the main window holds docks in (a tab group floated together).
int dockGroupWindows(const QMainWindow& window)
{
    int count = 0;
    for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        count += w->inherits("QDockWidgetGroupWindow") ? 1 : 0;
    }
    return count;
}

// Every tool dock is the window's own, by its name, with no group window left.
bool everyDockIsTheWindowsOwn(const QMainWindow& window)
{
    for (const Ple::ToolDock& tool : Ple::ToolDocks) {
        if (!tool.objectName) {
            continue;
        }
        auto* dock = window.findChild<QDockWidget*>(QString::fromLatin1(tool.objectName));
        if (!dock || dock->parentWidget() != &window) {
            return false;
        }
    }
    return dockGroupWindows(window) == 0;
}

// The title bar's point the random user pressed.
const QPoint TitlePoint(40, 5);

// "Properties" and "Graph Editor" share a tab bar. Each dragged by its title onto its own content
// (the one shown, then the one behind), as the random user did: the dock moves alone, every dock
// stays the window's own with its name, the layout saves without a dock lacking one, and it comes
// back so after a restart. (A tab group went into a window of Qt's own that the layout kept as a
// dock without a name; it painted on after its native window had gone.)
TEST_F(RandomUserFound, ATabbedDockDraggedByItsTitleMovesAloneAndTheLayoutKeepsEveryDocksName)
{
    ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
    EditorTesting::QtFaultMessages messages;
    std::map<std::string, bool> floating;
    EditorTesting::runInEventLoop([this, &floating] {
        for (const Ple::DockId dragged : {Ple::DockId::Properties, Ple::DockId::GraphEditor}) {
            raise(Ple::DockId::Properties);
            QDockWidget* dock = wnd->dock(dragged);
            ASSERT_NE(dock, nullptr);
            dragLikeTheRandomUser(dock, TitlePoint, dock->widget()->mapToGlobal(QPoint(20, 137)));
            EXPECT_TRUE(QTest::qWaitFor([this] { return everyDockIsTheWindowsOwn(*wnd); }, utils::testing::HangGuardMs))
                << Ple::dockTitle(dragged).toStdString() << ": " << dockGroupWindows(*wnd) << " group windows";
            processEvents();
            (void)wnd->saveState(Ple::MainWnd::DockStateVersion);
        }
        for (const Ple::ToolDock& tool : Ple::ToolDocks) {
            if (tool.objectName) {
                floating[tool.objectName] = wnd->dock(tool.id)->isFloating();
            }
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
    start();
    ShellTesting::closeWelcomeDialogs();
    waitShown();
    EditorTesting::runInEventLoop([this, &floating] {
        EXPECT_TRUE(QTest::qWaitFor([this] { return everyDockIsTheWindowsOwn(*wnd); }, utils::testing::HangGuardMs));
        for (const Ple::ToolDock& tool : Ple::ToolDocks) {
            if (tool.objectName) {
                EXPECT_EQ(wnd->dock(tool.id)->objectName(), tool.objectName);
                EXPECT_EQ(wnd->dock(tool.id)->isFloating(), floating[tool.objectName]) << tool.objectName;
            }
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
    EXPECT_EQ(messages.faults().join('\n').toStdString(), "");
}

// A layout saved with "Properties" and "Graph Editor" floating together as a tab group (as the
// window kept its docks before they moved alone) comes back with each of them floating alone, the
// window's own, shown, and saved again by name.
TEST_F(RandomUserFound, DocksSavedFloatingAsATabGroupComeBackFloatingAlone)
{
    ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
    EditorTesting::runInEventLoop([this] {
        wnd->setDockOptions(wnd->dockOptions() | QMainWindow::GroupedDragging);
        raise(Ple::DockId::Properties);
        QDockWidget* dock = wnd->dock(Ple::DockId::GraphEditor);
        // Below the window, on the screen's free part.
        const QRect frame = wnd->frameGeometry();
        dragLikeTheRandomUser(dock, TitlePoint, QPoint(frame.center().x(), frame.bottom() + 60));
        processEvents();
        ASSERT_EQ(dockGroupWindows(*wnd), 1) << "the tab group floats in a window of its own";
    });
    ASSERT_FALSE(HasFatalFailure());
    {
        // The group window saved in the window's layout has no name: not the faults looked for here.
        EditorTesting::QtFaultMessages saving;
        ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
    }
    EditorTesting::QtFaultMessages messages;
    start();
    ShellTesting::closeWelcomeDialogs();
    waitShown();
    EditorTesting::runInEventLoop([this] {
        EXPECT_TRUE(QTest::qWaitFor([this] { return everyDockIsTheWindowsOwn(*wnd); }, utils::testing::HangGuardMs))
            << dockGroupWindows(*wnd) << " group windows";
        for (const Ple::DockId id : {Ple::DockId::Properties, Ple::DockId::GraphEditor}) {
            EXPECT_TRUE(wnd->dock(id)->isFloating()) << Ple::dockTitle(id).toStdString();
            EXPECT_TRUE(wnd->dock(id)->isVisible()) << Ple::dockTitle(id).toStdString();
        }
        (void)wnd->saveState(Ple::MainWnd::DockStateVersion);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
    EXPECT_EQ(messages.faults().join('\n').toStdString(), "");
}

// A paste of nothing into the effect's description, by each of its keys and by the middle button
// (the selection's paste): from a clipboard nobody holds, and from a content without formats.
TEST_F(RandomUserFound, APasteOfNothingIntoTheDescriptionPastesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
    EditorTesting::runInEventLoop([this] {
        raise(Ple::DockId::Comments);
        QTextEdit* description = wnd->comments()->commentsEdit()->editor();
        ASSERT_TRUE(WidgetTesting::focus(*description));
        QTest::keyClicks(description, "Sparks");
        processEvents();
        QClipboard* clipboard = QGuiApplication::clipboard();
        const std::function<void()> contents[] = {
            [clipboard] {
                clipboard->clear(QClipboard::Clipboard);
                clipboard->clear(QClipboard::Selection);
            },
            [clipboard] {
                clipboard->setMimeData(new QMimeData(), QClipboard::Clipboard);
                clipboard->setMimeData(new QMimeData(), QClipboard::Selection);
            }};
        for (const std::function<void()>& nothing : contents) {
            for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}) {
                nothing();
                ASSERT_TRUE(WidgetTesting::focus(*description));
                QTest::keySequence(description, key);
                processEvents();
                EXPECT_EQ(description->toPlainText(), "Sparks") << key.toString().toStdString();
            }
            nothing();
            QTest::mouseClick(description->viewport(), Qt::MiddleButton, {}, QPoint(4, 4));
            processEvents();
            EXPECT_EQ(description->toPlainText(), "Sparks") << "the middle button";
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
}

// Two projects open, the menu bar given the focus (as Alt alone gives it) and Ctrl+N pressed: each
// project's menu offers its tree's "Create effect" under those keys, and the project in front
// makes the effect, without Qt's warning of an ambiguous shortcut.
TEST_F(RandomUserFound, CreateEffectByItsKeysWithTheMenuBarFocusedActsInTheProjectInFront)
{
    ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
    EditorTesting::QtFaultMessages messages;
    EditorTesting::runInEventLoop([this] {
        const fs::path secondFile = fs::path(dir.path().toStdString()) / "second" / "second.cvproj";
        TestFiles::makeFolders(secondFile.parent_path());
        ASSERT_TRUE(Plm::Project::create(secondFile));
        wnd->openProject(secondFile, false);
        processEvents();
        ASSERT_TRUE(ShellTesting::waitForListings(*wnd));
        ASSERT_EQ(wnd->openProjects().size(), 2u);
        std::vector<fs::path> made;
        std::vector<Ple::Pw::Tree*> trees;
        for (const Ple::MainWnd::OpenProject& p : wnd->openProjects()) {
            auto* open = dynamic_cast<Ple::Project*>(p.project);
            ASSERT_NE(open, nullptr);
            auto* projectWnd = dynamic_cast<Ple::ProjectWnd*>(open->projectWindow());
            ASSERT_NE(projectWnd, nullptr);
            trees.push_back(projectWnd->tree());
            made.push_back(open->projectModel()->rootFolder().path() / "New System (1).cved");
        }
        made[1] = made[1].parent_path() / "New System.cved";
        // The second project's dock is in front of the first's, with which it is tabbed: the
        // first is parked outside the window.
        wnd->openProjects()[1].dock->raise();
        processEvents();
        ASSERT_FALSE(trees[1]->visibleRegion().isEmpty());
        ASSERT_TRUE(trees[0]->visibleRegion().isEmpty());
        QMenuBar* bar = wnd->menuBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(WidgetTesting::pressUntil(*bar, QKeySequence(Qt::CTRL | Qt::Key_N),
                                              [&made] { return fs::exists(made[1]); }));
        EXPECT_FALSE(fs::exists(made[0]));
        if (QWidget* editing = QApplication::focusWidget()) {
            QTest::keyClick(editing, Qt::Key_Escape);
        }
        processEvents();
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(messages.faults().join('\n').toStdString(), "");
    ASSERT_NO_FATAL_FAILURE(closeAndDeleteAsMainDoes());
}

} // namespace RandomUserFoundTests

} // namespace

