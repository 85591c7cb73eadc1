/*
 * Takes projects through opening, creation, the listing of their resources folder and closing, and
 * judges each step by what it leaves behind: message boxes, notifier entries, menu entries,
 * signals and files. Boxes are answered from a queue, so a test pushes buttons into ModalAnswers
 * before the step that shows the box and reads seen afterwards for its title, text and icon.
 * Questions after opening, the close steps and the batches of a listing arrive through the event
 * loop, so the checks before and after processEvents or a spy's wait look at different stages.
 * Tests that call Ple::Project::open or create themselves store the result in fixture.project,
 * which the fixture's helpers and later checks go through.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/test_text_export_handler.h"
#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>
#include <string>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;

namespace {

// Exposes the model factory worker, so that exceptions of any kind can be thrown through it.
class ProjectAccess : public Ple::Project {
public:
    using Ple::Project::_makeProjectModel;
};

// Builds the bytes in memory with the real serializer, so that the group's version is the part a
// test varies: version 9 gives a file that opening refuses as newer than the editor.
std::vector<uint8_t> projectFileWithVersion(uint32_t version)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32(nullptr, 0xABCDEF98);
    {
        // The group lives in a scope of its own so that it is closed before bytes() is taken;
        // otherwise the result would be read while the group is still open.
        Sl::SaverGroup group("project", saver, version);
        saver.writeUInt32(nullptr, 7);
    }
    return saver.bytes();
}

// The string is built from a range, not from a C string, so zero bytes in the middle are kept and
// the file has exactly as many bytes as the vector.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    PlmTest::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// One row of the table of failures. prepare gets the path of the project file, whose folder exists
// already, and puts there whatever opening should stumble over; it may also leave nothing at all,
// as the "missing" row does.
struct OpenErrorCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    // The fixed paragraph, when there is one; the model's reason follows it.
    QString fixed;
    // Starts with a space because it follows the file's name directly. With an empty fixed part,
    // the "missing" row gives "Can't open project file X", a blank line, then "The file X does not
    // exist."; a fixed part brings its own leading blank line, so an empty one adds no gap.
    std::string reason;
};

} // namespace

TEST(ProjectOpen, FilesThatCannotBeOpenedShowOneBoxThatSaysWhyAndYieldNull)
{
    const std::vector<OpenErrorCase> cases = {
        {"newer version", [](const fs::path& p) { writeBytes(p, projectFileWithVersion(9)); },
         "\n\nThe file is created with newer version of the editor.", " was written by a newer version of the editor."},
        {"wrong magic", [](const fs::path& p) { PlmTest::writeFile(p, std::string("\x04\x01\x02\x03", 4)); },
         "\n\nCorrupted data.", " is not a project file."},
        {"truncated", [](const fs::path& p) { writeBytes(p, {0x04}); }, "\n\nUnexpected end of file.",
         " is not a project file."},
        {"missing", [](const fs::path&) {}, "", " does not exist."},
        // Reading a folder fails outside the serializer; that must not end the editor.
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "", " cannot be read: Is a directory."},
    };
    // Each row gets a fixture of its own, so what one row prepared cannot reach the next, and the
    // trace names the row when a check fails.
    for (const OpenErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fixture;
        const fs::path file = fixture.root / "p" / "p.cvproj";
        fs::create_directories(file.parent_path());
        c.prepare(file);
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        EXPECT_EQ(fixture.openExisting(file), nullptr);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Error opening project");
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
        const QString name = QString::fromStdString(file.string());
        EXPECT_EQ(answers.seen[0].text, "Can't open project file " + name + c.fixed + "\n\nThe file " + name
                                            + QString::fromStdString(c.reason));
        // A failed open must leave no project window behind, not just return null.
        EXPECT_EQ(fixture.projectWnd, nullptr);
    }
}

// The worker takes the function that opens the model as a parameter, so each call can throw
// something different without any file being there. The cases are a std::exception with a text, a
// thrown int that has no text to ask for, and a serializer exception. All three must end in a null
// result and one box each, and seen keeps them in the order of the calls.
TEST(ProjectOpen, ExceptionsFromOutsideTheSerializerShowTheSameBox)
{
    ProjectFixture fixture;
    ModalAnswers answers;
    answers.push({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    const fs::path file("/nowhere/p.cvproj");
    EXPECT_FALSE(ProjectAccess::_makeProjectModel(fixture.mainWnd.get(), file, [](const fs::path&) -> std::unique_ptr<Plm::Project> {
        throw std::runtime_error("cannot read");
    }));
    EXPECT_FALSE(ProjectAccess::_makeProjectModel(fixture.mainWnd.get(), file, [](const fs::path&) -> std::unique_ptr<Plm::Project> {
        throw 42;
    }));
    EXPECT_FALSE(ProjectAccess::_makeProjectModel(fixture.mainWnd.get(), file, [](const fs::path&) -> std::unique_ptr<Plm::Project> {
        throw Sl::WrongTypeException();
    }));
    ASSERT_EQ(answers.seen.size(), 3u);
    for (const ModalAnswers::Seen& seen : answers.seen) {
        EXPECT_EQ(seen.title, "Error opening project");
        EXPECT_TRUE(seen.text.startsWith("Can't open project file /nowhere/p.cvproj\n\n")) << seen.text.toStdString();
    }
    // The text of a std::runtime_error reaches the user, while the int and the WrongTypeException
    // both end in the same general sentence.
    EXPECT_TRUE(answers.seen[0].text.contains("cannot read"));
    EXPECT_TRUE(answers.seen[1].text.endsWith("Unknown exception occured."));
    EXPECT_TRUE(answers.seen[2].text.endsWith("Unknown exception occured."));
}

TEST(ProjectOpen, ConstructionRecordsItsMarksTakesTwoHoldBitsAndWatches)
{
    ProjectFixture fixture;
    // The timer is shared by the whole process, so it is started right before the opening whose
    // marks are compared below.
    StartupTimer::instance().start();
    Ple::Project* project = fixture.createAndOpen();
    ASSERT_NE(project, nullptr);
    std::vector<std::string> marks;
    for (const StartupTimer::Mark& m : StartupTimer::instance().marks()) {
        // With position 0, rfind can match at the very start alone, so this is a prefix test:
        // marks indented by four spaces are compared and the others are passed over.
        if (m.name.rfind("    ", 0) == 0) {
            marks.push_back(m.name);
        }
    }
    // Names and order are compared exactly, so a mark that is added, renamed or moved has to be
    // changed here too. The order also fixes the steps of construction: auto-saves are loaded
    // before the window is made, and reflections are synced after it.
    EXPECT_EQ(marks, (std::vector<std::string>{"    _openProjectModel start", "    Plm::Project::open start",
                                               "    Plm::Project::open done", "    Project constructor start",
                                               "    Loading auto-saves", "    Creating ProjectWnd",
                                               "    Syncing reflections", "    Project constructor done"}));
    // The two holds are separate bits of one mask, taken in this order: 1 for editing, then 2 for
    // the preview. That lets one hold be dropped while the other keeps a resource loaded.
    EXPECT_EQ(project->editHoldBit(), 1u);
    EXPECT_EQ(project->previewHoldBit(), 2u);
    EXPECT_EQ(project->projectWnd(), fixture.projectWnd);
    EXPECT_EQ(fixture.projectWnd->parentWidget(), fixture.mainWnd.get());
    EXPECT_TRUE(project->autoRefreshHandler()->isWatched(project->projectModel()->path()));
    EXPECT_TRUE(project->autoRefreshHandler()->isWatchedDirectory(project->projectModel()->settings().resourcesDir()));
}

TEST(ProjectOpen, FillsTheProjectMenuInOrder)
{
    ProjectFixture fixture;
    QMenu menu;
    const fs::path file = fixture.root / "m" / "m.cvproj";
    fs::create_directories(file.parent_path());
    // The model returned by create is dropped at once; what counts is the project file it leaves
    // on disk, which open then reads.
    ASSERT_TRUE(Plm::Project::create(file));
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, &menu, file, fixture.services());
    ASSERT_NE(fixture.project, nullptr);
    QStringList entries;
    // Separators are actions too and take up an index. Counting them, "Export all" is at 1 and
    // "Settings" at 9, which the triggers below rely on; a new entry before either of them shifts
    // those numbers.
    for (QAction* a : menu.actions()) {
        entries.append(a->isSeparator() ? "-" : a->text());
    }
    EXPECT_EQ(entries, (QStringList{"Save all", "Export all", "Refresh from disk", "-", "Open project folder",
                                    "Open particles folder", "Open textures folder", "Clean obsolete export files", "-",
                                    "Settings", "-", "Close"}));

    // "Export all" runs the dialog even over nothing outdated, then the update pass.
    menu.actions()[1]->trigger();
    EXPECT_EQ(fixture.log.back(), "runExports 0");
    EXPECT_EQ(fixture.windows.log.back(), "updateAllWindows");
    menu.actions()[9]->trigger();
    EXPECT_EQ(fixture.log.back(), "showSettings");

    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    EXPECT_EQ(fixture.project->cleanExportFiles(), 0);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Export directory is clean: 0 files deleted.");
}

TEST(ProjectOpen, CleaningThatFailsSaysSoInsteadOfReportingACleanFolder)
{
    // The exporter is registered before the project is made. The lookup by Id further down uses
    // at(), which throws if the model has no handler under that Id.
    PlmTest::registerTestTextExporter();
    ProjectFixture fixture;
    const fs::path file = fixture.root / "c" / "c.cvproj";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file, fixture.services());
    ASSERT_TRUE(fixture.project);
    // A borrowed pointer: the handler belongs to the model's own collection, so it must not be
    // used after the project is closed.
    auto* handler = dynamic_cast<PlmTest::TestTextExportHandler*>(
        fixture.project->projectModel()->exportHandlers().at(PlmTest::TestTextExportHandler::Id).get());
    ASSERT_TRUE(handler);
    handler->settings()->setEnabled(true);

    // Never exported: no folder, and nothing to clean.
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    EXPECT_EQ(fixture.project->cleanExportFiles(), 0);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Export directory is clean: 0 files deleted.");

    // The export path names a file: the folder can't be read, which the box says.
    PlmTest::writeFile(handler->outputPath(), "not a folder");
    answers.push(QMessageBox::Ok);
    // The return value is 0 here as it was for the folder that needed no cleaning, so callers
    // cannot tell a failure by the number; the text of the box is what sets the two apart.
    EXPECT_EQ(fixture.project->cleanExportFiles(), 0);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_TRUE(answers.seen[1].text.startsWith("Cleaning the export directory failed:\n")) << answers.seen[1].text.toStdString();
}

TEST(ProjectOpen, CreateWritesTheProjectAndFailuresShowTheOpenBox)
{
    ProjectFixture fixture;
    const fs::path file = fixture.root / "new" / "new.cvproj";
    fs::create_directories(file.parent_path());
    // The settings get the project's folder as their root and are handed over by move below, so
    // they can be changed here but not after the call.
    auto settings = std::make_unique<Plm::ProjectSettings>(file.parent_path());
    settings->setRendererType(1);
    fixture.project = Ple::Project::create(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                           std::move(settings), fixture.services());
    ASSERT_NE(fixture.project, nullptr);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fixture.project->settings().rendererType(), 1);

    // A project file in a folder that is a file cannot be written.
    PlmTest::writeFile(fixture.root / "blocked", "x");
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    // No settings are passed here, and the box then names a "particles" folder beside the project
    // file. The creation therefore stops at the first folder it has to make, before the project
    // file: "blocked" is a regular file, and nothing can be created inside it.
    EXPECT_EQ(Ple::Project::create(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr,
                                   fixture.root / "blocked" / "b.cvproj", nullptr, fixture.services()),
              nullptr);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Error opening project");
    EXPECT_EQ(answers.seen[0].text, "Can't open project file " + text(fixture.root / "blocked" / "b.cvproj")
                                        + "\n\nThe folder " + text(fixture.root / "blocked" / "particles")
                                        + " cannot be created: Not a directory.");
}

// A new project's first effect draws a particle: its textures folder starts with a soft round
// "default.png" (a file of that name already there is kept); a project opened without one stays
// without it.
TEST(ProjectCreate, ANewProjectsTexturesFolderStartsWithASoftRoundDefaultTexture)
{
    struct Case {
        const char* name;
        const char* texturesPath;
        // The bytes of a default.png that is there before the project is made; none when empty.
        std::string existing;
    };
    const Case cases[] = {
        {"default folders", "", ""},
        {"textures in a folder of their own", "art/tex", ""},
        {"a default.png of the user's", "", "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fixture;
        // Unlike in the test above, the project's folder is not made beforehand; create has to
        // make it along with the textures folder.
        const fs::path file = fixture.root / "new" / "new.cvproj";
        auto settings = std::make_unique<Plm::ProjectSettings>(file.parent_path());
        // An empty path leaves the settings at their default textures folder.
        if (*c.texturesPath) {
            settings->setTexturesPath(c.texturesPath);
        }
        // Worked out before the settings are moved into create, after which the pointer is null.
        const fs::path texture = settings->texturesDir() / "default.png";
        if (!c.existing.empty()) {
            PlmTest::writeFile(texture, c.existing);
        }
        fixture.project = Ple::Project::create(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                               std::move(settings), fixture.services());
        ASSERT_NE(fixture.project, nullptr);
        ASSERT_TRUE(fs::is_regular_file(texture));
        if (!c.existing.empty()) {
            // The four bytes "mine" are no image, so this row compares bytes to show that the file
            // was kept, and skips the pixel checks.
            EXPECT_EQ(PlmTest::readFile(texture), c.existing);
            continue;
        }
        const QImage image(text(texture));
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.hasAlphaChannel());
        // The checks below scale with the side, so the texture may change its size as long as it
        // stays square and at least 32 pixels wide.
        const int side = image.width();
        ASSERT_EQ(image.height(), side);
        ASSERT_GE(side, 32);
        const auto alphaAt = [&image](int x, int y) { return qAlpha(image.pixel(x, y)); };
        EXPECT_GE(alphaAt(side / 2, side / 2), 240) << "opaque at the centre";
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)}) {
            EXPECT_EQ(alphaAt(corner.x(), corner.y()), 0) << "transparent outside the circle";
        }
        // Round: the same at the same distance in the four directions; soft: fading outwards.
        int previous = 256;
        // Samples every fourth pixel outwards. For a side of 64 the centre lies between pixels 31
        // and 32, so r = 0 compares 32 with 31 and r = 4 compares 36 with 27, which are equally
        // far from it. That is where the extra -1 on the left and upper sides comes from; without
        // it the pairs would be one pixel apart in distance. The tolerance of 1 leaves room for
        // rounding.
        for (int r = 0; r < side / 2; r += 4) {
            const int a = alphaAt(side / 2 + r, side / 2);
            EXPECT_LE(a, previous);
            EXPECT_NEAR(alphaAt(side / 2 - 1 - r, side / 2), a, 1);
            EXPECT_NEAR(alphaAt(side / 2, side / 2 + r), a, 1);
            EXPECT_NEAR(alphaAt(side / 2, side / 2 - 1 - r), a, 1);
            previous = a;
        }
        // About half way from the centre to the edge: pixel 48 for a side of 64. The alpha there
        // must lie between 41 and 199, which rules out a disc that is still opaque at this point
        // as well as one that has already faded away.
        EXPECT_GT(alphaAt(side * 3 / 4, side / 2), 40) << "a soft edge, no hard disc";
        EXPECT_LT(alphaAt(side * 3 / 4, side / 2), 200);
        EXPECT_EQ(qRed(image.pixel(side / 2, side / 2)), 255) << "white, the quads give the colour";
    }

    // A project made elsewhere without one is opened as it is.
    ProjectFixture fixture;
    const fs::path file = fixture.root / "old" / "old.cvproj";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    ASSERT_NE(fixture.openExisting(file), nullptr);
    EXPECT_FALSE(fs::exists(fixture.project->projectModel()->settings().texturesDir() / "default.png"));
}

TEST(ProjectClose, ClosingReleasesTheResourceFirstThenTheModelAndSignalsOnce)
{
    ProjectFixture fixture;
    Ple::Project* project = fixture.createAndOpen();
    const fs::path effect = fixture.addEffect("fx");
    fixture.projectWnd->active = effect;
    std::vector<std::string> order;
    // Both handlers note whether the model is still there at the moment of the signal. Listeners
    // to allResourcesClosed may still use it, while listeners to closed find projectModel() null.
    QObject::connect(project, &Ple::IProject::allResourcesClosed, [&] {
        order.push_back(project->projectModel() ? "allResourcesClosed with model" : "allResourcesClosed");
    });
    QObject::connect(project, &Ple::IProject::closed, [&] {
        order.push_back(project->projectModel() ? "closed with model" : "closed");
    });
    bool onClosed = false;
    // The first callback runs when the project has closed, the second when the close is abandoned;
    // either may be left empty. Nothing is modified here, so no box is expected and no answer is
    // queued.
    project->saveWithConfirmation([&] { onClosed = true; }, {});
    // Closing is spread over posted events and the deletion of the project comes after the close
    // steps, hence two rounds. Afterwards fixture.project has turned null by itself, while the raw
    // project pointer dangles and must not be used.
    processEvents();
    processEvents();
    EXPECT_TRUE(onClosed);
    EXPECT_EQ(order, (std::vector<std::string>{"allResourcesClosed with model", "closed"}));
    EXPECT_EQ(fixture.project, nullptr); // deleted later
    const auto detach = std::find(fixture.log.begin(), fixture.log.end(), "wnd.detachModel");
    EXPECT_NE(detach, fixture.log.end());
}

TEST(ProjectClose, CancellingKeepsProjectWindowAndMenu)
{
    ProjectFixture fixture;
    QMenu menu;
    const fs::path file = fixture.root / "c" / "c.cvproj";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, &menu, file, fixture.services());
    const fs::path effect = fixture.addEffect("fx");
    // The unsaved edit is what makes the close ask; an unmodified project would close without a
    // box and there would be nothing to cancel.
    fixture.edit(effect, 47.f);
    fixture.project->pushHistoryState(effect);
    QSignalSpy closed(fixture.project.data(), &Ple::IProject::closed);

    ModalAnswers answers;
    answers.push(QMessageBox::Cancel);
    bool cancelled = false;
    fixture.project->saveWithConfirmation({}, [&] { cancelled = true; });
    processEvents();
    processEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(closed.count(), 0);
    ASSERT_NE(fixture.project, nullptr);
    EXPECT_NE(fixture.project->projectModel(), nullptr);
    EXPECT_TRUE(fixture.isModified(effect));
    // All entries, separators included, are still in the menu: a cancelled close must not have
    // begun to take it apart.
    EXPECT_EQ(menu.actions().size(), 12);

    // Asked again, the project closes once.
    answers.push(QMessageBox::No);
    // "No" closes without saving. The spy keeps its record after the project is deleted, so the
    // count can still be read below, and it shows that the cancelled attempt left no second close
    // waiting.
    fixture.project->saveWithConfirmation({}, {});
    processEvents();
    processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(fixture.project, nullptr);
}

TEST(ProjectClose, EntryPointsDoNothingOnceTheModelIsGone)
{
    ProjectFixture fixture;
    Ple::Project* project = fixture.createAndOpen();
    const fs::path effect = fixture.addEffect("fx");
    // Tells whether the object still exists. How far the deletion has got after the event calls
    // below is not fixed, so the calls on the closed project are made only if it is still alive.
    QPointer<Ple::Project> alive(project);
    project->saveWithConfirmation({}, {});
    processEvents(); // the close steps ran; the deletion is still pending
    QCoreApplication::sendPostedEvents(nullptr, 0);
    if (alive) {
        EXPECT_EQ(alive->projectModel(), nullptr);
        // Between the end of the model and the deletion of the project, windows and timers can
        // still call in. Each of these calls has to return without touching the missing model, and
        // the saves must answer false rather than claim success.
        alive->holdResource(effect);
        alive->undo(effect);
        alive->pushHistoryState(effect);
        EXPECT_FALSE(alive->saveResource(effect));
        EXPECT_FALSE(alive->saveAllResources());
        alive->discardResources({effect});
        alive->separateResources({effect});
        alive->autoSaveResource(effect);
        alive->refreshProject();
        alive->saveWithConfirmation({}, {});
        EXPECT_EQ(alive->autoRefreshHandler()->numWatched(), 0);
    }
    // Lets the pending deletion run while the fixture, with its windows and services, still
    // exists.
    processEvents();
}

TEST(ProjectExecModal, KeepsAnOwnModalityAndRestoresNonModal)
{
    // No ProjectFixture is made in this test, and a QDialog needs a running QApplication.
    WidgetTesting::ensureTestApp();
    for (Qt::WindowModality initial : {Qt::NonModal, Qt::WindowModal}) {
        QDialog dialog;
        dialog.setWindowModality(initial);
        // Starts with a value that neither case expects, so a timer that did not fire cannot pass
        // for a right result.
        Qt::WindowModality during = Qt::NonModal;
        // execModal blocks in the dialog's event loop, so the look at the modality and the closing
        // have to come from inside that loop. The timer fires there, and done(7) ends the loop
        // with 7 as the result.
        QTimer::singleShot(0, &dialog, [&] {
            during = dialog.windowModality();
            dialog.done(7);
        });
        EXPECT_EQ(Ple::Project::execModal(&dialog), 7);
        // A dialog without a modality is made application-modal while it is shown; one that is
        // window-modal already keeps its own. The line after checks that the change does not
        // outlast the call.
        EXPECT_EQ(during, initial == Qt::NonModal ? Qt::ApplicationModal : Qt::WindowModal);
        EXPECT_EQ(dialog.windowModality(), initial);
    }
}

TEST(ProjectOpen, AMissingTexturesFolderIsAskedAboutAfterOpening)
{
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        ProjectFixture fixture;
        const fs::path file = fixture.root / "t" / "t.cvproj";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(Plm::Project::create(file));
        // create makes the textures folder, so it is taken away again to get a project that lacks
        // it.
        fs::remove_all(file.parent_path() / "textures");
        ModalAnswers answers;
        answers.push(answer);
        fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, nullptr, nullptr, file,
                                             fixture.services());
        EXPECT_TRUE(answers.seen.empty()) << "asked after the constructor returned";
        ASSERT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
        // The wait above ends as soon as the answer is taken from the queue; this further round
        // lets the reaction to it, such as opening the settings, take place before the log is
        // read.
        processEvents();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Textures folder");
        EXPECT_EQ(answers.seen[0].text, "Textures directory for project's root folder doesn't exist.\n"
                                        "Open folder settings, so you could select/create one?");
        const bool settingsShown = std::find(fixture.log.begin(), fixture.log.end(), "showSettings") != fixture.log.end();
        EXPECT_EQ(settingsShown, answer == QMessageBox::Yes);
    }
}

namespace {

// A project p whose settings name the resources path, beside a folder "outside" holding one effect.
fs::path projectWithResources(ProjectFixture& fixture, const std::string& resources)
{
    const fs::path file = fixture.root / "p" / "p.cvproj";
    fs::create_directories(file.parent_path());
    auto model = Plm::Project::create(file);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a path.
    EXPECT_TRUE(model);
    fs::create_directories(fixture.root / "outside");
    auto settings = model->settings().clone();
    settings->setResourcesPath(resources);
    // A relative path counts from the project's folder, so "../outside" from p leads to the folder
    // made above. The settings are applied first, so that resourcesDir() below already names the
    // new folder and the effect is created there.
    model->applySettings(*settings);
    model->rescan();
    EXPECT_TRUE(model->createSystemResource("fx", model->settings().resourcesDir()));
    EXPECT_TRUE(model->save());
    return file;
}

// Waits (with a deadline) until the project's background listing of its resources folder has ended.
bool waitForResourcesScan(Ple::Project* project)
{
    // If the listing has ended already, its signal is past and a spy made now would wait in vain
    // until the deadline. No events are processed between this check and the making of the spy, so
    // the end cannot slip through in between.
    if (!project->isScanningResources()) {
        return true;
    }
    QSignalSpy finished(project, &Ple::Project::resourcesScanFinished);
    return finished.wait(60000);
}

// 40 folders of 30 copies of the effect, and a chain of 20 folders (past the depth bound) with one
// at its end; the number of effects within the bounds.
size_t widenResources(const fs::path& resources)
{
    // The effect that projectWithResources created is the source of all copies, so that function
    // has to run first.
    const fs::path effect = resources / "fx.cved";
    for (int f = 0; f < 40; ++f) {
        const fs::path folder = resources / ("f" + std::to_string(f));
        fs::create_directories(folder);
        for (int e = 0; e < 30; ++e) {
            fs::copy_file(effect, folder / ("e" + std::to_string(e) + ".cved"));
        }
    }
    fs::path deep = resources / "deep";
    for (int level = 0; level < 20; ++level) {
        deep /= "d" + std::to_string(level);
    }
    fs::create_directories(deep);
    fs::copy_file(effect, deep / "end.cved");
    // The effect itself and 40 * 30 copies make 1201. The copy at the end of the chain is left
    // out, because the listing stops before it gets there.
    return 1 + 40 * 30;
}

} // namespace

// A received project may name any folder as its resources folder: one outside its own folder is
// shown only once the user allowed it, asked once per project and folder.
TEST(ProjectOpen, AResourcesFolderOutsideTheProjectIsShownOnlyOnceAllowed)
{
    ProjectFixture fixture;
    const fs::path file = projectWithResources(fixture, "../outside");
    // Looks up fixture.project at each call, so it follows the project through the closings and
    // reopenings below.
    const auto effects = [&] { return fixture.project->projectModel()->handlers().size(); };
    const auto open = [&](std::initializer_list<QMessageBox::StandardButton> buttons) {
        ModalAnswers answers;
        answers.push(buttons);
        fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr, file,
                                             fixture.services());
        EXPECT_EQ(effects(), 0u) << "nothing of the folder is read before the answer";
        // With no buttons pushed the queue is empty from the start and this returns at once; the
        // round of events after it still gives an unexpected question the chance to show up in
        // seen.
        EXPECT_TRUE(processEventsUntil([&] { return answers.pending() == 0; }));
        processEvents();
        return answers.seen;
    };

    // No: the tree stays empty, and the user is told why.
    std::vector<ModalAnswers::Seen> seen = open({QMessageBox::No});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Resources folder");
    EXPECT_TRUE(seen[0].text.contains(textOf(fixture.project->projectModel()->settings().resourcesDir())))
        << seen[0].text.toStdString();
    EXPECT_EQ(effects(), 0u);
    EXPECT_TRUE(fixture.project->projectModel()->isResourcesFolderHeld());
    EXPECT_FALSE(fixture.project->autoRefreshHandler()->isWatchedDirectory(
        fixture.project->projectModel()->settings().resourcesDir()))
        << "a held folder is not walked by the watch either";
    ASSERT_FALSE(fixture.notifier.entries.empty());
    EXPECT_TRUE(fixture.notifier.entries.back().text.contains("are not shown"));
    // A "No" is not stored, so the next opening asks again.
    EXPECT_TRUE(fixture.allowedFolders.empty());
    fixture.close();

    // Yes: the folder is scanned and the answer kept for this project and folder.
    seen = open({QMessageBox::Yes});
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(waitForResourcesScan(fixture.project));
    EXPECT_EQ(effects(), 1u);
    EXPECT_EQ(fixture.allowedFolders.size(), 1u);
    fixture.close();

    // Kept: no question again.
    seen = open({});
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(waitForResourcesScan(fixture.project));
    EXPECT_EQ(effects(), 1u);
    fixture.close();
}

// An allowed resources folder (any folder, the root of the file system among them) is listed in
// the background: the opening returns at once, and the tree fills in batch by batch while the
// listing goes on; a bound that cuts it is told, and the watch follows what was found.
TEST(ProjectOpen, AnAllowedResourcesFolderFillsInWhileItIsListed)
{
    ProjectFixture fixture;
    const fs::path file = projectWithResources(fixture, "../outside");
    const fs::path outside = fs::canonical(fixture.root / "outside");
    const size_t total = widenResources(outside);
    ModalAnswers answers;
    answers.push(QMessageBox::Yes);
    fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr, file,
                                         fixture.services());
    ASSERT_TRUE(fixture.project);
    Ple::Project* project = fixture.project;
    const auto effects = [project] { return project->projectModel()->handlers().size(); };
    QSignalSpy progressed(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finished(project, &Ple::Project::resourcesScanFinished);
    // These starting values are the failing ones: if the handler below did not run, the checks on
    // both would fail.
    size_t atFirstBatch = 0;
    bool finishedAtFirstBatch = true;
    QObject::connect(project, &Ple::Project::resourcesScanProgressed, project, [&] {
        // Qt calls receivers in the order in which they were connected. The spy was connected
        // before this handler, so its count is already 1 when the first batch arrives here.
        if (progressed.count() == 1) {
            atFirstBatch = effects();
            finishedAtFirstBatch = finished.count() > 0;
        }
    });
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(answers.pending(), 0u);
    ASSERT_GE(progressed.count(), 1);
    EXPECT_FALSE(finishedAtFirstBatch) << "the first batch comes before the listing ends";
    EXPECT_GT(atFirstBatch, 0u);
    EXPECT_LT(atFirstBatch, total) << "the tree fills in as it goes";
    EXPECT_EQ(finished.count(), 1);
    // The first argument of the first emission: true when a bound cut the listing short.
    EXPECT_TRUE(finished.front().front().toBool()) << "the chain passes the depth bound";
    EXPECT_EQ(effects(), total);
    EXPECT_FALSE(project->isScanningResources());
    ASSERT_FALSE(fixture.notifier.entries.empty());
    EXPECT_TRUE(fixture.notifier.entries.back().text.contains("holds more than the editor lists"));
    const Ple::AutoRefreshHandler& watch = *project->autoRefreshHandler();
    // The watch must reach into subfolders, and cover both the folders and the effect files that
    // the listing found.
    EXPECT_TRUE(watch.isWatchedDirectory(project->projectModel()->settings().resourcesDir() / "f7"));
    EXPECT_TRUE(watch.isWatched(project->projectModel()->settings().resourcesDir() / "f7" / "e3.cved"));
    fixture.close();
}

// A newer listing drops the batches of the older one; a project closed while its folder is listed
// gets no batch after, and nothing waits for the listing.
TEST(ProjectOpen, ANewerListingOrACloseDropsTheBatchesOfTheOlderOne)
{
    ProjectFixture fixture;
    const fs::path file = projectWithResources(fixture, "../outside");
    const size_t total = widenResources(fs::canonical(fixture.root / "outside"));
    // Kept for the whole test, because the question comes up during the waits below, after the
    // open helper has returned.
    ModalAnswers answers;
    const auto open = [&](std::initializer_list<QMessageBox::StandardButton> buttons) {
        answers.push(buttons);
        fixture.project = Ple::Project::open(nullptr, fixture.mainWnd.get(), nullptr, &fixture.notifier, nullptr, file,
                                             fixture.services());
        return fixture.project;
    };

    // A refresh while the tree fills in starts the listing again: one end, the whole tree.
    Ple::Project* project = open({QMessageBox::Yes});
    ASSERT_TRUE(project);
    QSignalSpy progressed(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finished(project, &Ple::Project::resourcesScanFinished);
    ASSERT_TRUE(progressed.wait(60000));
    // A fast listing may have ended by the time the wait returns, and there is then nothing to
    // interrupt. Either way a single end is expected: from the one listing, or from the second one
    // after the first was dropped.
    if (finished.isEmpty()) {
        project->refreshProject();
        EXPECT_TRUE(project->isScanningResources());
    }
    ASSERT_TRUE(waitForResourcesScan(project));
    processEvents();
    EXPECT_EQ(finished.count(), 1) << "the first listing's end was dropped";
    EXPECT_EQ(project->projectModel()->handlers().size(), total);
    fixture.close();

    // Closed while its folder is listed: nothing more comes, nothing crashes.
    project = open({});
    ASSERT_TRUE(project);
    QPointer<Ple::Project> alive(project);
    QSignalSpy progressedAgain(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finishedAgain(project, &Ple::Project::resourcesScanFinished);
    // -1 means that closed was not signalled. The handler replaces it with the counts at that
    // moment, and the comparisons below show that neither signal came afterwards.
    int batches = -1;
    int ends = -1;
    QObject::connect(project, &Ple::IProject::closed, [&] {
        batches = progressedAgain.count();
        ends = finishedAgain.count();
    });
    ASSERT_TRUE(progressedAgain.wait(60000));
    fixture.close();
    EXPECT_TRUE(processEventsUntil([&] { return alive.isNull(); }));
    ASSERT_GE(batches, 1) << "closed";
    EXPECT_EQ(progressedAgain.count(), batches);
    EXPECT_EQ(finishedAgain.count(), ends);

    // Gone with the editor while batches wait in the queue: they are dropped, nothing crashes.
    project = open({});
    ASSERT_TRUE(project);
    QSignalSpy progressedLast(project, &Ple::Project::resourcesScanProgressed);
    QSignalSpy finishedLast(project, &Ple::Project::resourcesScanFinished);
    ASSERT_TRUE(progressedLast.wait(60000));
    // Asked before the deletion, since the project cannot be asked after it. If the listing had
    // ended by now, its end may rightly have been signalled, so the last check applies only while
    // it was running.
    const bool listing = project->isScanningResources();
    delete project;
    fixture.project = nullptr;
    processEvents();
    processEvents();
    // The wait returned after the first batch, so any higher count would mean that a batch was
    // delivered after that.
    EXPECT_EQ(progressedLast.count(), 1);
    if (listing) {
        EXPECT_TRUE(finishedLast.isEmpty());
    }
}

// An effect file over the read limit is not in the tree: the user is told, naming it, once per
// version of the file.
TEST(ProjectOpen, AnEffectFileOverTheReadLimitIsToldOnce)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.createAndOpen());
    const fs::path large = fixture.project->projectModel()->settings().resourcesDir() / "large.cved";
    fixture.close();
    PlmTest::writeFile(large, "x");
    // Stretches the one-byte file to a single byte over the limit, the smallest size that must be
    // refused, without writing the contents from here.
    fs::resize_file(large, utils::MaxReadFileBytes + 1);
    fixture.notifier.entries.clear();
    ASSERT_TRUE(fixture.openExisting(fixture.root / "proj" / "proj.cvproj"));
    processEvents();
    // Collects just the entries that name this file, so other messages from opening the project do
    // not disturb the count.
    const auto told = [&] {
        std::vector<QString> texts;
        for (const auto& entry : fixture.notifier.entries) {
            if (entry.text.contains("large.cved")) {
                texts.push_back(entry.text);
            }
        }
        return texts;
    };
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(told()[0], "Effect file <b>" + textOf(large).toHtmlEscaped() + "</b> is not in the project tree: Larger than "
                             + QString::number(utils::MaxReadFileBytes) + " bytes.");
    EXPECT_EQ(fixture.notifier.entries.back().type, Ple::INotifier::Error);
    // The refresh meets the same unchanged file again, which must not add a second message.
    fixture.project->refreshProject();
    processEvents();
    EXPECT_EQ(told().size(), 1u) << "told once per version of the file";
}
