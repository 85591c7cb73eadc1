/*
 * Exercises ProjectResourceHandler against real files in a temporary folder: creating, opening,
 * loading, saving and reloading a resource, and keeping its automatic-save copy. A handler can be
 * opened with just its header read, and load() then brings in the resource itself; several tests
 * rely on that split. Damaged, cut or newer files are made by editing saved bytes or by writing a
 * header by hand, and a lowered file size limit makes saves fail. Throughout, the tests check both
 * what the handler reports and what is left on disk.
 */
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/scene_object.h"
#include "particle_layout_model/testing/temp_dir.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

namespace {

std::unique_ptr<ProjectResource> newEffect(const std::string& name = "fx")
{
    return std::make_unique<ProjectResourceSystem>(System::create(name));
}

// create() takes the pointer by reference and leaves it filled when it refuses the resource. Here
// the pointer is this function's own parameter, so a refused resource is destroyed on return; a
// test that checks for the refusal has to call create() directly.
std::shared_ptr<ProjectResourceHandler> createIn(ProjectFolder& folder, const std::string& name,
                                                 std::unique_ptr<ProjectResource> resource)
{
    return ProjectResourceHandler::create(nullptr, &folder, name, resource);
}

std::vector<uint8_t> bytesOfFile(const fs::path& path)
{
    const std::string text = readFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A resource file whose "res_handler" group claims the given version.
std::vector<uint8_t> fileWithHeaderVersion(uint32_t version)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, false);
    saver.writeUInt32(nullptr, 0xABCDEF33);
    {
        // Version 0 is the one the hand-written valid header further down uses, so 1 already
        // counts as newer. The group holds just an id and lacks the rest of the header: the
        // version has to be refused before the missing fields are noticed, or the error would be
        // the one for damaged files.
        Sl::SaverGroup group("res_handler", saver, version);
        Sl::saveUuid("id", saver, boost::uuids::uuid{});
    }
    return saver.bytes();
}

// Makes writes beyond a few bytes fail (EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, so
        // that a write that is too long returns an error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // so the destructor could not restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the limit is lifted while the signal is still ignored, so no
        // write can meet the low limit with the old signal handling back in place.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

} // namespace

TEST(ResourceFile, ASavedFileStartsWithItsMagicAndOpensAsAHeader)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->path(), dir / "fx.cved");
    EXPECT_EQ(handler->fileName(), "fx");
    EXPECT_TRUE(handler->isLoaded());
    EXPECT_FALSE(handler->isModified());
    const std::vector<uint8_t> bytes = bytesOfFile(handler->path());
    const std::vector<uint8_t> start{0x06, 0xD3, 0xB3, 0xDE, 0xB7, 0xDE, 0x0A};
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), start);
    // fileBytes() must give exactly what was written to disk; the test below relies on this when
    // it reads such bytes back without a file.
    EXPECT_EQ(handler->fileBytes(), bytes);

    auto opened = ProjectResourceHandler::open(nullptr, &folder, "fx");
    ASSERT_TRUE(opened);
    // Opening reads the header alone, so the id, type and revisions below are available while the
    // resource is not loaded.
    EXPECT_FALSE(opened->isLoaded());
    EXPECT_EQ(opened->id(), handler->id());
    EXPECT_EQ(opened->type(), 2);
    EXPECT_EQ(opened->revision(), handler->revision());
    EXPECT_EQ(opened->exportRevision(), handler->exportRevision());
    ASSERT_TRUE(opened->load());
    EXPECT_FALSE(opened->isModified());
    EXPECT_EQ(opened->resource()->asSystemResource()->system().name(), "fx");

    // A second resource of the same name is refused and the resource stays with the caller.
    std::unique_ptr<ProjectResource> another = newEffect();
    EXPECT_FALSE(ProjectResourceHandler::create(nullptr, &folder, "fx", another));
    EXPECT_TRUE(another);
    // A file that cannot be opened throws; one the serializer refuses gives null.
    EXPECT_THROW(ProjectResourceHandler::open(nullptr, &folder, "missing"), ProjectResourceHandler::Exception);
    writeFile(dir / "junk.cved", "not a resource");
    EXPECT_FALSE(ProjectResourceHandler::open(nullptr, &folder, "junk"));
}

// The bytes handed to an exporter program read back as the resource, in no project and no file;
// the automatic-save copy beside the file they came from stays.
TEST(ResourceFile, FileBytesReadBackWithoutAFile)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    const std::vector<uint8_t> bytes = handler->fileBytes();
    writeFile(dir / "fx.autosave", "copy");

    auto read = ProjectResourceHandler::readBytes(bytes);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->isLoaded());
    EXPECT_FALSE(read->isModified());
    EXPECT_EQ(read->project(), nullptr);
    EXPECT_EQ(read->id(), handler->id());
    EXPECT_EQ(read->type(), handler->type());
    EXPECT_EQ(read->revision(), handler->revision());
    EXPECT_EQ(read->exportRevision(), handler->exportRevision());
    EXPECT_EQ(read->resource()->asSystemResource()->system().name(), "fx");
    EXPECT_EQ(read->resource()->handler(), read.get());
    EXPECT_EQ(read->fileBytes(), bytes);
    // A loaded, unmodified handler that belongs to a file removes the automatic-save copy when it
    // goes. This one has no file, so destroying it must leave the copy alone.
    read.reset();
    EXPECT_EQ(readFile(dir / "fx.autosave"), "copy");

    // Damaged or cut bytes are the serializer's exceptions.
    EXPECT_THROW(ProjectResourceHandler::readBytes({}), Sl::Exception);
    EXPECT_THROW(ProjectResourceHandler::readBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)),
                 Sl::Exception);
    std::vector<uint8_t> damaged = bytes;
    // Flipping all bits of a byte always changes it, whatever its value was.
    damaged[0] ^= 0xFF;
    EXPECT_THROW(ProjectResourceHandler::readBytes(damaged), Sl::Exception);
}

TEST(ResourceFile, LoadErrorsTellNewerFilesFromDamagedOnes)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    const std::vector<uint8_t> good = bytesOfFile(handler->path());
    const boost::uuids::uuid revision = handler->revision();

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t error;
    };
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> wrongMagic = good;
    // A single flipped bit near the start is enough; the size and all other bytes stay those of a
    // good file.
    wrongMagic[2] ^= 0x01;
    const std::vector<Case> cases{
        {"newer header", fileWithHeaderVersion(1), ProjectResourceHandler::LoadErrorNewerVersion},
        {"truncated", truncated, ProjectResourceHandler::LoadErrorCorrupted},
        {"wrong magic", wrongMagic, ProjectResourceHandler::LoadErrorCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a loaded resource, so the failed load below also shows that the
        // old content is dropped and not kept as if it were current.
        ASSERT_TRUE(handler->load());
        writeBytes(handler->path(), c.bytes);
        EXPECT_FALSE(handler->load());
        EXPECT_FALSE(handler->isLoaded());
        ASSERT_TRUE(handler->loadError());
        EXPECT_EQ(*handler->loadError(), c.error);
        // Nothing of the failed read stays: the header is the one last read.
        EXPECT_EQ(handler->revision(), revision);
        // Nothing to save, so a resave leaves the file alone.
        handler->resave();
        EXPECT_EQ(bytesOfFile(handler->path()), c.bytes);
        EXPECT_FALSE(handler->isLoaded());
        // unload() also clears the load error, so the handler is back in its plain unloaded state.
        handler->unload();
        EXPECT_FALSE(handler->loadError());
        // The next case begins with a load that must succeed, so the good file has to be back by
        // then.
        writeBytes(handler->path(), good);
    }
    writeBytes(handler->path(), fileWithHeaderVersion(1));
    // The same header gives two results: loadHeader() on an existing handler lets the exception
    // out, while open() turns it into null.
    EXPECT_THROW(handler->loadHeader(), Sl::OldLoaderVersionException);
    EXPECT_FALSE(ProjectResourceHandler::open(nullptr, &folder, "fx"));
}

TEST(ResourceFile, ChangesOnDiskAreSeenEvenWithinOneSecond)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    EXPECT_FALSE(handler->isChangedOnDisk());
    const std::vector<uint8_t> bytes = bytesOfFile(handler->path());
    // The same bytes written again by somebody else: not a change.
    writeBytes(handler->path(), bytes);
    EXPECT_FALSE(handler->isChangedOnDisk());
    // A change of one byte right away, same size.
    std::vector<uint8_t> changed = bytes;
    // The size stays the same and the write may fall within the same second as the save, so
    // neither size nor a time in whole seconds would reveal the change.
    changed.back() ^= 0x01;
    writeBytes(handler->path(), changed);
    EXPECT_TRUE(handler->isChangedOnDisk());
    // A file that is gone is not reported as changed.
    fs::remove(handler->path());
    EXPECT_FALSE(handler->isChangedOnDisk());
}

TEST(ResourceFile, AutosaveCopiesFollowTheModifiedState)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    auto& effect = *handler->resource()->asSystemResource();
    EXPECT_EQ(handler->autosavePath(), dir / "fx.autosave");

    // Modified but never committed: no copy.
    effect.setComments("first");
    EXPECT_TRUE(handler->isModified());
    // The copy is made from the last committed snapshot, not from the live values, as the byte
    // comparison below shows. Before the first commit there is nothing to write.
    handler->writeAutosave();
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    effect.commit();
    handler->writeAutosave();
    ASSERT_TRUE(fs::exists(handler->autosavePath()));
    EXPECT_EQ(bytesOfFile(handler->autosavePath()), effect.snapshotBytes());

    // The copy restores into a fresh load of the file.
    auto other = ProjectResourceHandler::open(nullptr, &folder, "fx");
    ASSERT_TRUE(other && other->load());
    // The restored content differs from what the file holds, so the handler counts as modified
    // afterwards and keeps the copy when it is destroyed.
    other->resource()->restoreFromBytes(bytesOfFile(handler->autosavePath()));
    EXPECT_EQ(other->resource()->asSystemResource()->comments(), "first");
    EXPECT_TRUE(other->isModified());
    other.reset(); // a handler that goes with unsaved changes keeps the copy
    EXPECT_TRUE(fs::exists(handler->autosavePath()));
    other = ProjectResourceHandler::open(nullptr, &folder, "fx");
    ASSERT_TRUE(other);
    other.reset(); // so does one that is not loaded
    EXPECT_TRUE(fs::exists(handler->autosavePath()));
    other = ProjectResourceHandler::open(nullptr, &folder, "fx");
    ASSERT_TRUE(other && other->load());
    other.reset(); // one whose file holds what it shows takes the copy away
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    // The first handler still has its committed change "first" unsaved, so it can write the copy
    // again after the other handler removed it.
    handler->writeAutosave();
    ASSERT_TRUE(fs::exists(handler->autosavePath()));
    EXPECT_TRUE(handler->saveAndRemoveAutosave());
    EXPECT_FALSE(handler->isModified());
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    // A reload that reads the file deletes the copy.
    effect.setComments("second");
    effect.commit();
    handler->writeAutosave();
    // Reloading drops "second", which was never saved, and brings back "first" from the save
    // above.
    EXPECT_TRUE(handler->reload());
    EXPECT_EQ(handler->resource()->asSystemResource()->comments(), "first");
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    // One that cannot read it keeps the content, now unsaved, and the copy.
    handler->resource()->asSystemResource()->setComments("third");
    handler->resource()->commit();
    handler->writeAutosave();
    // The file now holds "third". "fourth" below exists only in memory and in the copy, so finding
    // it after the failed reload proves that neither was lost.
    ASSERT_TRUE(handler->saveAndRemoveAutosave());
    handler->resource()->asSystemResource()->setComments("fourth");
    handler->resource()->commit();
    handler->writeAutosave();
    writeFile(handler->path(), "damaged");
    EXPECT_FALSE(handler->reload());
    ASSERT_TRUE(handler->isLoaded());
    EXPECT_EQ(handler->resource()->asSystemResource()->comments(), "fourth");
    EXPECT_TRUE(handler->isModified());
    EXPECT_TRUE(fs::exists(handler->autosavePath()));
    EXPECT_FALSE(handler->isChangedOnDisk()) << "the damaged version is not read again";
}

TEST(ResourceFile, AFailedSaveKeepsTheOldFileAndTheAutosave)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    auto& effect = *handler->resource()->asSystemResource();
    effect.setComments("small");
    effect.commit();
    ASSERT_TRUE(handler->save());
    const std::string before = readFile(handler->path());

    // 64 * 1024 characters make 65536 bytes of comment, far beyond the 16 bytes of room that the
    // limit below leaves over the small file.
    effect.setComments(std::string(64 * 1024, 'x'));
    effect.commit();
    handler->writeAutosave();
    const std::string autosave = readFile(handler->autosavePath());
    ASSERT_FALSE(autosave.empty());
    {
        // The limit applies to the whole process, so the block keeps it to the three calls under
        // test. All of them must fail without touching the existing file or copy.
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(handler->save());
        EXPECT_FALSE(handler->saveAndRemoveAutosave());
        handler->writeAutosave();
    }
    EXPECT_EQ(readFile(handler->path()), before);
    EXPECT_EQ(readFile(handler->autosavePath()), autosave);
    EXPECT_TRUE(handler->isModified());
    // No temporary file is left behind.
    unsigned entries = 0;
    for (fs::directory_iterator it(dir.path()), end; it != end; ++it) {
        ++entries;
    }
    // The two entries are "fx.cved" and "fx.autosave"; a leftover temporary file would make three.
    EXPECT_EQ(entries, 2u);
    // With the limit gone the same content saves, so the failures left the handler in a usable
    // state.
    EXPECT_TRUE(handler->saveAndRemoveAutosave());
    EXPECT_FALSE(fs::exists(handler->autosavePath()));
}

TEST(ResourceFile, ExternalsOfOldFilesAreRecomputedOnOpenWithoutRewritingTheFile)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto resource = newEffect();
    // The picture gives the effect a media file to depend on. Its path is what must reappear in
    // the externals after the old file is opened.
    resource->asSystemResource()->scene().addObject(
        std::make_unique<Preview2::ScenePicture>("img/a.png", glm::vec2(1.0f, 1.0f)));
    auto handler = createIn(folder, "fx", std::move(resource));
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->externals().media, (std::set<fs::path>{"img/a.png"}));

    // The same file with an "externals" group of revision 1 (no file sets).
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, false);
    saver.writeUInt32(nullptr, 0xABCDEF33);
    {
        // From here on the order of the writes is the header's format: id, type, both revisions,
        // then the externals as a nested group. That group is declared last, so it is closed
        // first.
        Sl::SaverGroup group("res_handler", saver, 0);
        Sl::saveUuid("id", saver, handler->id());
        saver.writeUInt8("type", 2);
        Sl::saveUuid("revision", saver, handler->revision());
        Sl::saveUuid("export_revision", saver, handler->exportRevision());
        Sl::SaverGroup externals("externals", saver, 1);
        // The count is zero, so the old file names no media at all. "img/a.png" can only be found
        // by working it out from the resource.
        saver.writeUInt32("count", 0);
    }
    std::vector<uint8_t> bytes = saver.bytes();
    const std::vector<uint8_t> saved = bytesOfFile(handler->path());
    // The resource group follows the header unchanged.
    const std::vector<uint8_t> current = [&] {
        Sl::SaverBinFlex header(Sl::EnumByteOrder::Host, false);
        handler->saveFile(header);
        return header.bytes();
    }();
    // If the current header took 100 bytes, copying would start at saved[100]. The hand-written
    // header may have another length, which does not matter, as it is already in place.
    bytes.insert(bytes.end(), saved.begin() + static_cast<long>(current.size()), saved.end());
    writeBytes(dir / "old.cved", bytes);

    auto old = ProjectResourceHandler::open(nullptr, &folder, "old");
    ASSERT_TRUE(old);
    // Recomputing the externals needs the resource, yet open() must still return a handler that is
    // not loaded.
    EXPECT_FALSE(old->isLoaded());
    EXPECT_FALSE(old->externalsStale());
    EXPECT_EQ(old->externals().media, (std::set<fs::path>{"img/a.png"}));
    EXPECT_EQ(bytesOfFile(dir / "old.cved"), bytes);
}

TEST(ResourceFile, MissingFoldersAreCreatedOnSave)
{
    TempDir dir;
    // Neither "a" nor "b" exists yet, so two levels have to be made when create() writes the file.
    ProjectFolder folder(nullptr, dir / "a" / "b");
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "fx.cved"));
}
