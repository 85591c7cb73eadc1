/*
 * Exercises copying effects from one project into another together with the textures they use, and
 * the notifications that report the outcome. SourceProject builds a closed project on disk,
 * Receiving opens the target project in an editor fixture, and each test calls copyResources and
 * then looks at the files, the recorded notifications and the message boxes behind their links.
 * Both projects live below the root folder of one fixture, so the fixture has to exist before the
 * source project. The refusal tests check two things at once: the texture in question is named
 * with its reason, and the effect and its other textures still arrive.
 */
#include "common/documents/testing/documents_fixture.h"

#include "common/documents/auto_refresh_handler.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/io/file_io.h"
#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QStringList>
#include <QTimer>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace DocumentsTesting;
namespace fs = boost::filesystem;
using Entry = RecordingNotifier::Entry;

namespace {

// An unreadable or missing file gives an empty string, so a copy that was not made fails the
// comparison with its expected text instead of stopping the test.
std::string contentOf(const fs::path& path)
{
    const std::vector<uint8_t> bytes = utils::readWholeFile(path).value_or(std::vector<uint8_t>{});
    return std::string(bytes.begin(), bytes.end());
}

// A project on disk that the editor does not have open, with effects whose constructors use
// textures.
struct SourceProject {
    // The model created here is destroyed at the end of the constructor. What stays is the project
    // on disk and the two folder paths, so a later copyResources has to open the project itself.
    explicit SourceProject(const fs::path& root)
        : file(root / "source" / "source.cvproj")
    {
        fs::create_directories(file.parent_path());
        const std::unique_ptr<Plm::Project> model = Plm::Project::create(file);
        resources = model->settings().resourcesDir();
        textures = model->settings().texturesDir();
    }

    // The textures that lie inside the textures folder are written there.
    fs::path addEffect(const std::string& name, const std::vector<std::string>& used)
    {
        // The project is opened anew for each effect and closed again on return, so effects added
        // by earlier calls are read back from disk and no model outlives the call.
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->createSystemResource(name, resources);
        Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
        for (const std::string& texture : used) {
            auto quads = std::make_unique<Plm::BlockConstructQuads>();
            // The reference is taken before the move and stays valid after it, because the emitter
            // takes over the same heap object.
            Plm::BlockConstructQuads& added = *quads;
            emitter.addBlock(std::move(quads));
            added.setTexture(0, texture);
            // A relative name such as "fire/flame.png" gets a file with the text "pixels of
            // fire/flame.png". A name with ".." or an absolute one gets none, so a test that needs
            // such a file writes it itself.
            if (texture.find("..") == std::string::npos && fs::path(texture).is_relative()) {
                PlmTest::writeFile(textures / texture, "pixels of " + texture);
            }
        }
        EXPECT_TRUE(handler->save());
        return handler->path();
    }

    fs::path file;
    fs::path resources;
    fs::path textures;
};

// A project open in the editor that receives the copies.
struct Receiving {
    // The source project is built first, from the fixture's root, and the target is opened
    // afterwards, so the editor has just the target open.
    Receiving()
        : source(fixture.root)
    {
        fixture.createAndOpen("target");
        project = fixture.project;
        resources = project->projectModel()->settings().resourcesDir();
        textures = project->projectModel()->settings().texturesDir();
    }

    const std::vector<Entry>& notes() const { return fixture.notifier.entries; }
    // Runs the link handler of the notification and returns the box it shows.
    ModalAnswers::Seen details(const Entry& entry) const
    {
        // The answer is queued before the link runs, since the box is modal and would otherwise
        // wait for a user.
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        EXPECT_TRUE(entry.onLink);
        if (entry.onLink) {
            entry.onLink("details");
        }
        EXPECT_EQ(answers.seen.size(), 1u);
        // Returns an empty record when no box came up. The expectation above has failed by then,
        // and indexing an empty list would be undefined.
        return answers.seen.empty() ? ModalAnswers::Seen{} : answers.seen[0];
    }

    // Must stay declared before source: members are built in this order, and source takes its
    // folder from fixture.root.
    ProjectFixture fixture;
    SourceProject source;
    Ple::Project* project = nullptr;
    fs::path resources;
    fs::path textures;
};

} // namespace

TEST(CopyResources, EffectsComeWithTheirTexturesAndTheSummaryLinksTheReport)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {"fire/flame.png"});
    const fs::path b = r.source.addEffect("b", {"fire/flame.png", "smoke.png"});
    // Drops the updates caused by the set-up, so the count below belongs to the copy alone.
    r.fixture.windows.log.clear();
    r.project->copyResources(r.resources, r.source.file, {a, b});

    EXPECT_EQ(contentOf(r.resources / "a.cved"), contentOf(a));
    EXPECT_TRUE(r.project->projectModel()->findHandler(r.resources / "b.cved")) << "the project knows the copies";
    EXPECT_EQ(contentOf(r.textures / "fire" / "flame.png"), "pixels of fire/flame.png");
    EXPECT_EQ(r.fixture.windows.count("updateAllWindows"), 1u);

    // Every effect also uses the default texture, which the source project does not have.
    const std::vector<Entry>& notes = r.notes();
    ASSERT_FALSE(notes.empty());
    const Entry& summary = notes.back();
    EXPECT_EQ(summary.type, Ple::INotifier::Success);
    EXPECT_EQ(summary.duration, Ple::INotifier::Normal);
    // The flame texture is copied for a and found in place for b, and the smoke texture is copied
    // for b: 2 copied, 1 reused. The missing default texture enters neither count.
    EXPECT_EQ(summary.text, "2 effects and 2 textures copied. 1 textures reused. <a href=\"details\">Details...</a>");
    const ModalAnswers::Seen report = r.details(summary);
    EXPECT_EQ(report.title, "Effects copy result");
    EXPECT_EQ(report.text, "Effects:\n"
                               + textOf(a) + " -> \n" + textOf(r.resources / "a.cved") + "\n\n"
                               + textOf(b) + " -> \n" + textOf(r.resources / "b.cved") + "\n\n"
                               + "\nTextures copied:\n"
                               + textOf(r.source.textures / "fire/flame.png") + " -> \n" + textOf(r.textures / "fire/flame.png") + "\n\n"
                               + textOf(r.source.textures / "smoke.png") + " -> \n" + textOf(r.textures / "smoke.png") + "\n\n"
                               + "Textures reused:\n" + textOf(r.textures / "fire/flame.png") + "\n\n");

    Ple::AutoRefreshHandler& watch = *r.project->autoRefreshHandler();
    // The watch stays suspended after copyResources returns, and one resume timer ends that.
    // Without the suspension the editor would hear its own writes.
    EXPECT_TRUE(watch.isSuspended());
    EXPECT_EQ(fireResumeTimers(watch), 1);
    EXPECT_FALSE(watch.isSuspended());
}

TEST(CopyResources, NamesTakenAndTexturesInPlaceAreRespected)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {"tex.png"});
    // Takes the name a in the receiving project, so the copy has to become "a (1)".
    r.fixture.addEffect("a");
    fs::create_directories(r.textures / "tex.png"); // a folder where the texture would go
    r.project->copyResources(r.resources, r.source.file, {a});
    EXPECT_TRUE(fs::exists(r.resources / "a (1).cved"));
    EXPECT_TRUE(fs::is_directory(r.textures / "tex.png"));
    ASSERT_FALSE(r.notes().empty());
    // The folder standing at the texture's path counts as the reused texture, since the path is
    // taken and is left as it is.
    EXPECT_EQ(r.notes().back().text, "1 effects and 0 textures copied. 1 textures reused. <a href=\"details\">Details...</a>");
}

TEST(CopyResources, AnEmptyListStillSumsUp)
{
    Receiving r;
    r.project->copyResources(r.resources, r.source.file, {});
    // With no effects there is no default texture to miss either, so the summary is the one
    // notification.
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0].text, "0 effects and 0 textures copied. 0 textures reused. <a href=\"details\">Details...</a>");
    EXPECT_EQ(r.details(r.notes()[0]).text, "Effects:\n");
}

TEST(CopyResources, FailedPreconditionsGiveOneNotificationAndCopyNothing)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    // The first call fails on the receiving folder, the second on the source project. The second
    // also shows a box because a project could not be opened.
    r.project->copyResources(r.fixture.root, r.source.file, {a}); // no folder of the project
    {
        ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        r.project->copyResources(r.resources, r.fixture.root / "missing.cvproj", {a});
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, "Error opening project");
    }
    // Two failed calls, one notification each, and no summary after them.
    ASSERT_EQ(r.notes().size(), 2u);
    for (const Entry& note : r.notes()) {
        EXPECT_EQ(note.text, "Effects can't be copied by some internal reasons.");
        EXPECT_EQ(note.type, Ple::INotifier::Error);
        EXPECT_EQ(note.duration, Ple::INotifier::Normal);
    }
    EXPECT_FALSE(fs::exists(r.resources / "a.cved"));
}

TEST(CopyResources, AnEffectTheSourceDoesNotHaveIsReportedAndTheOthersGoOn)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    const fs::path missing = r.source.resources / "missing.cved";
    r.project->copyResources(r.resources, r.source.file, {missing, a});
    ASSERT_EQ(r.notes().size(), 3u) << "the missing effect, the default texture, the summary";
    EXPECT_EQ(r.notes()[0].text, "Effect <b>" + textOf(missing) + "</b> can't be copied by some internal reasons.");
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
}

TEST(CopyResources, TexturePathsOutsideTheTexturesFolderAreRefused)
{
    Receiving r;
    const fs::path outside = r.fixture.root / "target" / "evil.png";
    // One name climbs out with "..", the other is absolute and points into the receiving project's
    // own folder, beside its textures.
    const fs::path a = r.source.addEffect("a", {"../evil.png", outside.string()});
    // The file really exists at the climbing path, so a refusal cannot be put down to a missing
    // source.
    PlmTest::writeFile(r.source.textures / ".." / "evil.png", "pixels");
    PlmTest::writeFile(r.fixture.root / "elsewhere.png", "pixels");
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_FALSE(fs::exists(outside));
    std::vector<Entry> refused;
    for (const Entry& note : r.notes()) {
        // The default texture that the source lacks is reported too, so the two refusals are
        // picked out by how their names begin.
        if (note.text.startsWith("Can't copy texture <b>..") || note.text.startsWith("Can't copy texture <b>/")) {
            refused.push_back(note);
        }
    }
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].text, "Can't copy texture <b>../evil.png</b>. <a href=\"details\">Details...</a>");
    EXPECT_EQ(refused[0].type, Ple::INotifier::Error);
    EXPECT_EQ(refused[0].duration, Ple::INotifier::Long);
    const ModalAnswers::Seen details = r.details(refused[0]);
    EXPECT_EQ(details.title, "Can't copy texture");
    // Just the start is compared, because the reason after it depends on what was refused.
    EXPECT_TRUE(details.text.startsWith("When copying effect \"" + textOf(a)
                                        + "\"\nCan't copy texture \"../evil.png\" because of following error:\n"))
        << details.text.toStdString();
    EXPECT_TRUE(fs::exists(r.resources / "a.cved")) << "the effect stays copied";
}

TEST(CopyResources, TexturesThatLinksLeadOutOfEitherTexturesFolderAreRefused)
{
    Receiving r;
    // Below the source's textures a link to a system folder; below the receiving one a link to
    // the game's assets.
    const fs::path etc = r.fixture.root / "etc";
    const fs::path assets = r.fixture.root / "assets";
    PlmTest::writeFile(etc / "hostname", "secret");
    fs::create_directories(assets);
    fs::create_directories(r.source.textures);
    fs::create_directory_symlink(etc, r.source.textures / "link");
    fs::create_directories(r.textures);
    fs::create_directory_symlink(assets, r.textures / "out");
    // In the source project "out" is an ordinary folder with a real file. The same name is a link
    // in the receiving project, so this texture tests the destination and "link/hostname" tests
    // the origin.
    const fs::path a = r.source.addEffect("a", {"out/c.png", "sub/d.png"});
    {
        // The effect names the file through the link, as a hostile project would.
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(r.source.file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(a);
        ASSERT_TRUE(handler && handler->ensureLoaded());
        Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
        auto quads = std::make_unique<Plm::BlockConstructQuads>();
        Plm::BlockConstructQuads& added = *quads;
        emitter.addBlock(std::move(quads));
        added.setTexture(0, "link/hostname");
        ASSERT_TRUE(handler->save());
    }
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_FALSE(fs::exists(r.textures / "link")) << "nothing made for the link";
    EXPECT_TRUE(fs::is_empty(assets)) << "nothing written through the receiving project's link";
    EXPECT_EQ(contentOf(r.textures / "sub/d.png"), "pixels of sub/d.png") << "the other texture is copied";
    QStringList refused;
    for (const Entry& note : r.notes()) {
        if (note.text.startsWith("Can't copy texture <b>link") || note.text.startsWith("Can't copy texture <b>out")) {
            refused.append(note.text);
            EXPECT_TRUE(r.details(note).text.endsWith("because of following error:\nThe path leads out of the textures folder."))
                << note.text.toStdString();
        }
    }
    // The order is pinned as well: link comes before out, although the block that uses out was
    // added first.
    EXPECT_EQ(refused, QStringList({"Can't copy texture <b>link/hostname</b>. <a href=\"details\">Details...</a>",
                                    "Can't copy texture <b>out/c.png</b>. <a href=\"details\">Details...</a>"}));
}

// A texture that is not a regular file (a FIFO, as an archive can carry one) is refused by name
// and the copy goes on.
TEST(CopyResources, TexturesThatAreNotRegularFilesAreRefusedAndTheOthersCopied)
{
    Receiving r;
    fs::create_directories(r.source.textures);
    UtilsTesting::FifoGuard fifo(r.source.textures / "pipe.png");
    // The link has a harmless name of its own but leads to the FIFO, so a check of the name or of
    // the link itself would not be enough.
    fs::create_symlink(r.source.textures / "pipe.png", r.source.textures / "pipe-link.png");
    const fs::path a = r.source.addEffect("a", {"sub/d.png"});
    {
        const std::unique_ptr<Plm::Project> model = Plm::Project::open(r.source.file);
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(a);
        ASSERT_TRUE(handler && handler->ensureLoaded());
        Plm::Emitter& emitter = handler->resource()->asSystemResource()->system().emitters().get(0);
        for (const char* texture : {"pipe.png", "pipe-link.png"}) {
            auto quads = std::make_unique<Plm::BlockConstructQuads>();
            quads->setTexture(0, texture);
            emitter.addBlock(std::move(quads));
        }
        ASSERT_TRUE(handler->save());
    }
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
    EXPECT_EQ(contentOf(r.textures / "sub/d.png"), "pixels of sub/d.png") << "the other texture is copied";
    // symlink_status does not follow links, so a link copied as a link would be noticed too, even
    // one that leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.textures / "pipe.png")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.textures / "pipe-link.png")));
    QStringList refused;
    for (const Entry& note : r.notes()) {
        if (note.text.startsWith("Can't copy texture <b>pipe")) {
            refused.append(note.text);
            EXPECT_TRUE(r.details(note).text.endsWith("because of following error:\nNot a regular file"))
                << note.text.toStdString();
        }
    }
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    // Sorting makes the comparison independent of the order of the notifications. The name
    // pipe-link.png sorts first because "-" comes before "." in the character set.
    refused.sort();
    EXPECT_EQ(refused, QStringList({"Can't copy texture <b>pipe-link.png</b>. <a href=\"details\">Details...</a>",
                                    "Can't copy texture <b>pipe.png</b>. <a href=\"details\">Details...</a>"}));
}

TEST(CopyResources, WithinOneProjectTexturesAreReused)
{
    Receiving r;
    const fs::path sub = r.fixture.addFolder("sub");
    const fs::path a = r.fixture.addEffect("a");
    // Supplies the default texture that every effect uses. Source and receiver share one textures
    // folder, so it is found in place and counts as the one reused texture.
    PlmTest::writeFile(r.textures / "default.png", "pixels");
    r.project->copyResources(sub, r.project->path(), {a});
    EXPECT_TRUE(fs::exists(sub / "a.cved"));
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0].text, "1 effects and 0 textures copied. 1 textures reused. <a href=\"details\">Details...</a>");
}

TEST(CopyResources, ASourceProjectThatIsNotOpenKeepsItsAutoSaveCopies)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    const fs::path copy = fs::path(a).replace_extension(".autosave");
    // Stands in for a copy left by an unsaved edit. Opening the source project just to read from
    // it must not use it up.
    fs::copy_file(a, copy);
    r.project->copyResources(r.resources, r.source.file, {a});
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
    EXPECT_TRUE(fs::exists(copy));
}

TEST(CopyResources, ASourceProjectOpenInTheEditorIsReadThroughItsModel)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {});
    // Opens the source in a second editor fixture on the same root, so that copyResources can find
    // its model among the open projects.
    ProjectFixture other(r.fixture.root);
    ASSERT_TRUE(other.openExisting(r.source.file));
    fs::remove(r.source.file); // only the open model still knows the project
    ModalAnswers answers; // no box about opening the project
    r.project->copyResources(r.resources, r.source.file, {a});
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
}

// A copy is bounded as a read is: a sparse texture of 20 GB is refused without a byte written and
// the other files are copied; the copies run beside the event loop, which goes on meanwhile.
TEST(CopyResources, ATextureOverTheReadBoundIsRefusedAndTheEventLoopGoesOn)
{
    Receiving r;
    const fs::path a = r.source.addEffect("a", {"x.png", "sub/d.png"});
    // Extending the file this way stores no data, so the test needs no 20 GB of disk. The cast
    // comes before the shift because 20 << 30 does not fit into a 32-bit int.
    ASSERT_EQ(::truncate((r.source.textures / "x.png").c_str(), off_t(20) << 30), 0);
    bool loopRan = false;
    // A zero timer fires at the next pass of an event loop. Nothing in the test runs events before
    // the check, so it can fire just when copyResources lets the loop turn.
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    r.project->copyResources(r.resources, r.source.file, {a});

    EXPECT_TRUE(loopRan) << "the GUI thread was held by the copy";
    EXPECT_TRUE(fs::exists(r.resources / "a.cved"));
    EXPECT_EQ(contentOf(r.textures / "sub/d.png"), "pixels of sub/d.png");
    EXPECT_FALSE(fs::exists(fs::symlink_status(r.textures / "x.png")));
    for (fs::directory_iterator it(r.textures), end; it != end; ++it) {
        // rfind with position 0 tests whether the name starts with ".x.png", the form a half-made
        // copy of this texture would have.
        EXPECT_EQ(it->path().filename().string().rfind(".x.png", 0), std::string::npos) << "a temporary copy is left";
    }
    bool refused = false;
    for (const Entry& note : r.notes()) {
        if (note.text.startsWith("Can't copy texture <b>x.png")) {
            refused = true;
            EXPECT_TRUE(r.details(note).text.endsWith(
                "because of following error:\nLarger than " + QString::number(utils::MaxReadFileBytes) + " bytes"))
                << r.details(note).text.toStdString();
        }
    }
    EXPECT_TRUE(refused);
}
