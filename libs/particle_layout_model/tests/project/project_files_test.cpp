// A project's files, from the gate every path goes through up: the path gate with the texture keys,
// the bounded folder scan, a resource in memory with its generations, its file on disk, the folder
// tree of a project's resources, and the project file with the tree it holds.
//
// Sections and their suites:
//   1. Path gate and texture keys  PathGate, TextureKeys
//   2. Folder scan                 FolderScan
//   3. Project resource            ProjectResource
//   4. Resource file               ResourceFile
//   5. Project folder              ProjectFolder
//   6. Project file and tree       ProjectFile, ProjectTree
//   7. Auto-save claims            AutosaveClaims, AbandonedWrites

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/folder_scan.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"
#include "particle_layout_model/testing/temp_dir.h"

#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"
#include "utils/testing/test_files.h"
#include "utils/testing/write_in_progress.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/revision_store.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "utils/testing/hang_guard.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// ---- Path gate and texture keys ----
// Where paths lead through links, which folders are allowed, texture keys below their folder,
// and project and effect files that are links saved as links.

namespace PathGateTests {

using Plm::PathGate;
using Plm::Project;
using PlmTest::contentsOf;
using PlmTest::readFile;
using PlmTest::TempDir;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

// A project's folder "proj" with a folder "outside" beside it that holds a file of the user's.
struct Sites {
    // Only "proj" is made outright; "outside" comes into being with the file written into it. The
    // canonical path is taken last because fs::canonical fails for a path that does not exist.
    Sites()
    {
        TestFiles::makeFolders(proj);
        writeFile(outside / "user.txt", "the user's own");
        // Refusal texts and confirmed folders name a folder with its links resolved, so the tests
        // compare with this path and not with the member outside. The two differ where the
        // temporary folder itself is reached through a link.
        canonicalOutside = fs::canonical(outside);
    }

    // Declared first because proj and outside are initialised from it, and members are initialised
    // in the order of their declaration. For the same reason it is destroyed last.
    TempDir dir;
    fs::path proj = dir / "proj";
    fs::path outside = dir / "outside";
    fs::path canonicalOutside;
};

TEST(PathGate, PathsResolveWhereTheFileSystemLeadsThem)
{
    Sites s;
    // The expected paths are built on the resolved folder, so the cases hold also when the
    // temporary folder lies behind a link.
    const fs::path proj = fs::canonical(s.proj);
    const fs::path out = s.canonicalOutside;
    TestFiles::makeLink(s.outside, s.proj / "link");
    // A relative target counts from the folder that holds the link, so "../outside" written in
    // proj leads to the sibling folder.
    TestFiles::makeLink("../outside", s.proj / "relative");
    TestFiles::makeLink(s.outside / "user.txt", s.proj / "file.link");
    // A link to a link: chain leads to link, which leads to outside, so "chain/deep/x" has to come
    // out as outside/deep/x, with "deep" and "x" not there yet.
    TestFiles::makeLink(s.proj / "link", s.proj / "chain");
    // The link names itself, so following it never arrives anywhere. That is the case in which
    // resolve has no answer and gives none.
    TestFiles::makeLink("loop", s.proj / "loop");
    // The target does not exist, yet the path still resolves: a write through the link would
    // create the file in outside, and that is the place to judge.
    TestFiles::makeLink(s.outside / "missing.txt", s.proj / "dangling");
    struct Case {
        fs::path path;
        boost::optional<fs::path> resolved;
    };
    // The list covers paths that are not there yet, ".." before and after a link, absolute and
    // relative links, a chain, a link to nothing and a loop. "a/../b" comes out as proj/b although
    // no folder "a" exists, while "link/../x" goes to the parent of outside and not back to proj.
    const Case cases[] = {
        {s.proj / "a" / "b", proj / "a" / "b"},
        {s.proj / "a" / ".." / "b", proj / "b"},
        {s.proj / ".." / "outside" / "x", out / "x"},
        {s.proj / "link" / "x", out / "x"},
        // ".." after a link goes up from where the link leads.
        {s.proj / "link" / ".." / "x", out.parent_path() / "x"},
        {s.proj / "relative" / "x", out / "x"},
        {s.proj / "file.link", out / "user.txt"},
        {s.proj / "chain" / "deep" / "x", out / "deep" / "x"},
        {s.proj / "dangling", out / "missing.txt"},
        {s.proj / "loop" / "x", boost::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(PathGate::resolve(c.path), c.resolved);
    }
}

// A path leads into a folder when, links resolved, it lies at or below the folder (its links
// resolved too); a link that leads nowhere counts where it would lead a write.
TEST(PathGate, APathLeadsIntoAFolderWhereItsLinksLeadIt)
{
    TempDir dir;
    const fs::path root = dir.path();
    const fs::path textures = root / "textures";
    writeFile(textures / "sub" / "a.png", "x");
    writeFile(root / "secret.png", "x");
    // This link makes spelling and place differ: textures/up/secret.png is written below textures,
    // but it is root/secret.png, beside the folder.
    TestFiles::makeLink(root, textures / "up");
    TestFiles::makeLink(textures / "sub", textures / "inner");
    TestFiles::makeLink(root / "secret.png", textures / "secret.png");
    TestFiles::makeLink(root / "none.png", textures / "dangling.png");
    TestFiles::makeLink(textures / "sub" / "a.png", textures / "alias.png");
    TestFiles::makeLink(textures, root / "textures link");
    // The flag says where the path ends up, not how it is written. For example
    // "sub/../../secret.png" goes down one folder and up two, which leaves textures, while
    // "inner/a.png" passes a link and still ends in textures/sub.
    const struct {
        fs::path path;
        bool into;
    } cases[] = {
        {textures / "sub/a.png", true},
        {textures / "sub/new/b.png", true}, // not there yet
        {textures / "inner/a.png", true},   // a link that stays inside
        {textures / "alias.png", true},
        {textures, true},                   // the folder itself
        {textures / "up/secret.png", false}, // a folder link that leaves
        {textures / "up/new/x.png", false},  // the same, for a path still to be made
        {textures / "secret.png", false},    // a file link that leaves
        {textures / "dangling.png", false},  // a link to nothing outside: a write through it would leave
        {textures / "sub/../../secret.png", false},
        {root / "secret.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathGate::leadsInto(c.path, textures), c.into) << c.path;
    }
    // A folder still to be made, written with a trailing separator.
    EXPECT_TRUE(PathGate::leadsInto(root / "assets/new/a.png", root / "assets/"));
    // A folder reached through a link is the folder it leads to.
    EXPECT_TRUE(PathGate::leadsInto(textures / "sub/a.png", root / "textures link"));
    // Here both sides pass through a link: the folder resolves to textures and the path to
    // root/secret.png, so the comparison must be made after both are resolved.
    EXPECT_FALSE(PathGate::leadsInto(textures / "up/secret.png", root / "textures link"));
}

// Whether the gate lets operations act in a folder: inside the project's folder as it resolves,
// or at or below a folder confirmed (kept as it resolved) or allowed for now.
TEST(PathGate, AFolderIsAllowedInsideTheProjectOrWhereTheUserConfirmedIt)
{
    Sites s;
    TestFiles::makeFolders(s.outside / "first");
    TestFiles::makeFolders(s.outside / "second");
    TestFiles::makeLink(s.outside, s.proj / "link");
    TestFiles::makeLink(s.outside / "first", s.proj / "export");
    // The name begins with the name of the project's folder. A comparison of the paths as plain
    // text would take "projX" for something inside "proj"; the comparison has to go by whole path
    // parts.
    TestFiles::makeFolders(s.dir / "projX");
    PathGate gate(s.proj);
    struct Case {
        fs::path folder;
        bool allowed;
    };
    // One entry leaves and comes back: "link" leads to outside, ".." goes up to the folder that
    // holds both, and "proj" enters the project again, so it is allowed. "export" is spelt inside
    // the project but leads to outside/first, so it is not.
    const std::vector<Case> unconfirmed = {
        {s.proj, true},
        {s.proj / "missing" / "deep", true},
        {s.proj / "a" / ".." / "b", true},
        {s.proj / ".." / "outside", false},
        {s.proj / "link", false},
        {s.proj / "link" / ".." / "proj", true},
        {s.proj / "export", false},
        {s.dir / "projX", false},
        {"/", false},
    };
    for (const Case& c : unconfirmed) {
        SCOPED_TRACE(c.folder.string());
        // While nothing is confirmed, being allowed and being inside have the same answer for
        // these folders, which is why one flag serves both checks. They part below, once a folder
        // outside is confirmed.
        EXPECT_EQ(gate.allowsFolder(c.folder), c.allowed);
        EXPECT_EQ(gate.isInside(c.folder), c.allowed);
    }

    // Confirmed through the link: kept as it resolves, and below it too.
    EXPECT_EQ(gate.confirmFolder(s.proj / "export"), s.canonicalOutside / "first");
    // export/sub resolves to outside/first/sub, which lies below the confirmed folder. It does not
    // have to exist for the question to be answered.
    EXPECT_TRUE(gate.allowsFolder(s.proj / "export" / "sub"));
    // The same folder by another way: link leads to outside, and "first" in it is what was
    // confirmed. The confirmation belongs to the place and not to the spelling the user used.
    EXPECT_TRUE(gate.allowsFolder(s.proj / "link" / "first"));
    EXPECT_FALSE(gate.allowsFolder(s.proj / "link")) << "not the folder above";
    EXPECT_FALSE(gate.isInside(s.proj / "export")) << "confirmed is not inside";
    // The link repointed: where it leads now was never confirmed.
    TestFiles::remove(s.proj / "export");
    // The path proj/export is spelt as before but now resolves to outside/second. Since the gate
    // kept outside/first, and not the link, the old confirmation does not carry over.
    TestFiles::makeLink(s.outside / "second", s.proj / "export");
    EXPECT_FALSE(gate.allowsFolder(s.proj / "export"));

    // A yes for one run only.
    {
        // The permission lasts as long as this object, so it must be held in a named variable. As
        // an unnamed temporary it would end with the statement, before the checks below.
        const PathGate::Allowance allowance = gate.allow(s.proj / "export");
        EXPECT_TRUE(gate.allowsFolder(s.outside / "second"));
        // The copy is made while the allowance is held, so it has to carry the folder along with
        // the confirmed ones.
        const PathGate copy(gate);
        EXPECT_TRUE(copy.allowsFolder(s.outside / "second")) << "a copy for a thread holds what was allowed";
    }
    // The allowance went out of scope with the block, and the folder is refused again. Nothing was
    // added to the confirmed folders by it.
    EXPECT_FALSE(gate.allowsFolder(s.outside / "second"));

    // The confirmations a user keeps come back as they were kept.
    gate.setConfirmedFolders({s.canonicalOutside / "second"});
    // export still leads to outside/second, which the new list holds, so the link is allowed
    // without being confirmed again.
    EXPECT_TRUE(gate.allowsFolder(s.proj / "export"));
    // The list handed in replaces the one the gate had: outside/first was confirmed earlier in
    // this test and is no longer in it.
    EXPECT_FALSE(gate.allowsFolder(s.outside / "first"));
}

// Every operation the gate refuses leaves the folder outside as it was, and says why, naming the
// folder as it resolves.
TEST(PathGate, RefusedOperationsTouchNothingOutside)
{
    Sites s;
    TestFiles::makeLink(s.outside, s.proj / "link");
    // The source for the operations that would carry something out of the project. It has to be
    // there, or "rename in" and "copy" could fail for want of a source and not through the gate.
    writeFile(s.proj / "mine.txt", "inside");
    const PathGate gate(s.proj);
    // One text fits nearly all the cases, because an operation on an entry is refused for the
    // folder that holds the entry, and that is outside itself for both ways.
    const std::string refused = PathGate::refusedText(s.canonicalOutside);
    const std::string data = "data";
    struct Case {
        const char* what;
        std::function<bool(std::string*)> operation;
        // Left empty by the cases that expect the common text. Creating folders names the folder
        // asked for, outside/a/b, and not the one it would be made in, so that case brings its own
        // text.
        std::string refused = {}; // the folder named, when not the outside folder itself
    };
    // Two spellings of the same place, through a link and through "..". Both have to give the same
    // refusals with the same resolved folder in the text.
    for (const fs::path& way : {s.proj / "link", s.proj / ".." / "outside"}) {
        // The lambdas refer to way by reference, so the list is built anew in each round and used
        // up before the loop variable changes.
        const std::vector<Case> cases = {
            {"write", [&](std::string* e) { return gate.writeFile(way / "new.txt", data.data(), data.size(), e); }},
            {"write over",
             [&](std::string* e) { return gate.writeFile(way / "user.txt", data.data(), data.size(), e); }},
            {"create folders", [&](std::string* e) { return gate.createFolders(way / "a" / "b", e); },
             PathGate::refusedText(s.canonicalOutside / "a" / "b")},
            {"create folder", [&](std::string* e) { return gate.createFolder(way / "a", e); }},
            {"remove", [&](std::string* e) { return gate.removeFile(way / "user.txt", e); }},
            {"remove tree", [&](std::string* e) { return gate.removeTree(way / "user.txt", e); }},
            {"rename out", [&](std::string* e) { return gate.rename(way / "user.txt", s.proj / "taken.txt", e); }},
            {"rename in", [&](std::string* e) { return gate.rename(s.proj / "mine.txt", way / "mine.txt", e); }},
            {"copy", [&](std::string* e) { return gate.copyFile(s.proj / "mine.txt", way / "mine.txt", true, e); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(way.string() + ": " + c.what);
            // Taken anew for each case, so that a change is pinned on the operation that made it
            // and not on a later one.
            const auto before = contentsOf(s.outside);
            std::string error;
            EXPECT_FALSE(c.operation(&error));
            EXPECT_EQ(error, c.refused.empty() ? refused : c.refused);
            EXPECT_EQ(contentsOf(s.outside), before);
        }
    }
    // The file was the source of a refused rename and a refused copy. A rename that moved it
    // before it was refused would show here.
    EXPECT_EQ(readFile(s.proj / "mine.txt"), "inside");
}

// An entry that names the project's folder or a folder above it ("..", ".", a link up) is never
// removed or renamed, however it is spelt, also from a confirmed folder; what lies beside it is.
TEST(PathGate, TheProjectsFolderAndTheFoldersAboveItAreNeverRemovedOrRenamed)
{
    Sites s;
    writeFile(s.proj / "sub" / "fx.cved", "effect");
    TestFiles::makeFolders(s.outside / "confirmed");
    // With this link proj/up/proj is the project's folder again, reached by a path that looks like
    // an entry two levels below it.
    TestFiles::makeLink(s.dir.path(), s.proj / "up");
    PathGate gate(s.proj);
    // Makes the entry "outside/confirmed/../.." start in an allowed folder. It still names the
    // folder that holds the project, so being confirmed must not be enough to remove or rename it.
    gate.confirmFolder(s.outside / "confirmed");
    // The refusal names the project's folder with its links resolved, whatever entry was handed
    // in.
    const fs::path proj = fs::canonical(s.proj);
    struct Case {
        const char* what;
        std::function<bool(std::string*)> operation;
    };
    std::vector<Case> cases;
    // Where they lead: "sub/..", "." and "up/proj" are the project's folder itself. "..",
    // "sub/../.." and "confirmed/../.." are the folder above it, and "/" is above everything. Each
    // is tried with three operations, which makes 21 cases.
    for (const fs::path& entry : {s.proj / "sub" / "..", s.proj / "..", s.proj / ".", s.proj / "sub" / ".." / "..",
                                  s.proj / "up" / "proj", s.outside / "confirmed" / ".." / "..",
                                  fs::path("/")}) {
        // The entry is captured by value because the cases run after this loop, when the loop
        // variable is gone. The gate lives as long as the test and is captured by reference.
        cases.push_back({"remove tree", [&gate, entry](std::string* e) { return gate.removeTree(entry, e); }});
        cases.push_back({"remove", [&gate, entry](std::string* e) { return gate.removeFile(entry, e); }});
        cases.push_back({"rename away",
                         [&gate, entry, &s](std::string* e) { return gate.rename(entry, s.proj / "sub" / "x", e); }});
    }
    // The other side of a rename: here the source may be moved, but the target is the project's
    // folder by way of the link, so the rename is refused for where it would land.
    cases.push_back(
        {"rename onto", [&](std::string* e) { return gate.rename(s.proj / "sub", s.proj / "up" / "proj", e); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The listing takes in the folder that holds both proj and outside, since some of the
        // entries name that one.
        const auto before = contentsOf(s.dir.path());
        std::string error;
        EXPECT_FALSE(c.operation(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(contentsOf(s.dir.path()), before);
    }
    std::string error;
    EXPECT_FALSE(gate.removeTree(s.proj / "sub" / "..", &error));
    // The entry was spelt "sub/..", yet the text names the folder it stands for, so the user can
    // tell why a harmless looking entry was refused.
    EXPECT_EQ(error, "\"" + proj.string() + "\" is the project's folder or holds it");
    // A link that leads up is itself an entry of the project: removing it removes the link alone.
    EXPECT_TRUE(gate.removeFile(s.proj / "up"));
    // The link led to the folder above the project. Had the removal followed it, this file would
    // be gone.
    EXPECT_TRUE(fs::exists(s.proj / "sub" / "fx.cved"));
    // A trailing "." names the folder sub itself, which lies below the project's folder and so may
    // go. It shows that the rule looks at where an entry leads and does not refuse dots as such.
    EXPECT_TRUE(gate.removeTree(s.proj / "sub" / "."));
    EXPECT_FALSE(fs::exists(s.proj / "sub"));
    EXPECT_TRUE(fs::is_directory(s.proj));
}

// A project or effect file that is a link stays one: its target is replaced beside it, where the
// gate allows. Other writes, and removals, act on the link itself.
TEST(PathGate, AFileThatIsALinkStaysOneWhereItsTargetIsAllowed)
{
    Sites s;
    // The real file lies one folder down, so a file replaced beside the link and one replaced
    // beside the target can be told apart.
    writeFile(s.proj / "store" / "real.cvproj", "old");
    TestFiles::makeLink("store/real.cvproj", s.proj / "p.cvproj");
    TestFiles::makeLink(s.outside / "user.txt", s.proj / "out.cvproj");
    const PathGate gate(s.proj);
    const std::string data = "new";

    // With KeepLink the write goes to where the link leads, store/real.cvproj, and the gate judges
    // that folder and not the one holding the link. The null pointer shows that a caller may leave
    // the error text out.
    ASSERT_TRUE(gate.writeFile(s.proj / "p.cvproj", data.data(), data.size(), nullptr, PathGate::AtLink::KeepLink));
    // symlink_status looks at the entry itself. The plain status would follow the link and report
    // a regular file in either case.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.proj / "p.cvproj")));
    EXPECT_EQ(readFile(s.proj / "store" / "real.cvproj"), "new");
    // The new content comes by a file written beside the target and put in its place. A count of
    // one shows that this file is gone again.
    EXPECT_EQ(contentsOf(s.proj / "store").size(), 1u) << "no temporary file left beside the target";

    std::string error;
    // The link lies in the project but its target does not. Keeping the link would mean writing in
    // outside, so the write is refused and the text names outside.
    EXPECT_FALSE(gate.writeFile(s.proj / "out.cvproj", data.data(), data.size(), &error, PathGate::AtLink::KeepLink));
    EXPECT_EQ(error, PathGate::refusedText(s.canonicalOutside));
    EXPECT_EQ(readFile(s.outside / "user.txt"), "the user's own");

    // Replaced: the link in the project's folder becomes a file of its own.
    ASSERT_TRUE(gate.writeFile(s.proj / "out.cvproj", data.data(), data.size()));
    // Without KeepLink the entry itself is replaced. That needs only the project's folder, so the
    // same path that was refused a moment ago can now be written, and the user's file behind the
    // old link stays as it was.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(s.proj / "out.cvproj")));
    EXPECT_EQ(readFile(s.outside / "user.txt"), "the user's own");

    // Removing a link removes the link, not what it leads to.
    TestFiles::makeLink(s.outside, s.proj / "folder.link");
    TestFiles::makeLink(s.outside / "user.txt", s.proj / "file.link");
    EXPECT_TRUE(gate.removeFile(s.proj / "file.link"));
    // removeTree on a link to a folder must not go through it, or it would empty the user's folder
    // outside.
    EXPECT_TRUE(gate.removeTree(s.proj / "folder.link"));
    // A plain exists would follow the link and answer for its target. Asking for the entry's own
    // status tells whether the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.proj / "file.link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.proj / "folder.link")));
    EXPECT_EQ(readFile(s.outside / "user.txt"), "the user's own");
}

TEST(PathGate, AConfirmedFolderThatIsMissingIsMadeWithTheFoldersOnTheWay)
{
    Sites s;
    PathGate gate(s.proj);
    // Two levels of outside are absent here: neither "a" nor "a/b" exists, so the folder confirmed
    // below is one that still has to be made.
    const fs::path deep = s.outside / "a" / "b";
    EXPECT_FALSE(gate.createFolders(deep));
    EXPECT_FALSE(fs::exists(s.outside / "a"));
    gate.confirmFolder(deep);
    // "a" itself lies above the confirmed folder and would be refused if asked for alone. It is
    // made here as a step on the way to a/b, and then a/b/c below it.
    ASSERT_TRUE(gate.createFolders(deep / "c"));
    EXPECT_TRUE(fs::is_directory(deep / "c"));
    EXPECT_FALSE(gate.createFolders(s.outside / "z")) << "beside the confirmed folder";
    // A file where a folder should be.
    writeFile(s.proj / "file", "x");
    std::string error;
    // The gate has nothing against this path, as it lies inside the project. The failure comes
    // from the file system, because a file cannot hold a folder, and it must reach the caller as a
    // text too.
    EXPECT_FALSE(gate.createFolders(s.proj / "file" / "sub", &error));
    EXPECT_FALSE(error.empty());
}

// A texture key names a file below the textures folder, whatever the reader or writer.
TEST(TextureKeys, NameAFileBelowTheTexturesFolderOnly)
{
    // Nothing is made at this path, so the answers rest on the key and the folder's name alone and
    // not on what a disk holds.
    const fs::path textures = "/proj/textures";
    struct Case {
        const char* key;
        boost::optional<fs::path> file;
    };
    // A backslash counts as a separator, so a key written with it names the same file as one with
    // slashes. Parts are worked out before the check: "sub/../e.png" stays inside,
    // "sub/../../g.png" leaves. An empty key, "." and "sub/.." name the folder itself and no file,
    // so they give none as well.
    const Case cases[] = {
        {"a.png", textures / "a.png"},
        {"sub/b.png", textures / "sub" / "b.png"},
        {"sub\\c.png", textures / "sub" / "c.png"},
        {"./d.png", textures / "d.png"},
        {"sub/../e.png", textures / "e.png"},
        {"../f.png", boost::none},
        {"sub/../../g.png", boost::none},
        {"/h.png", boost::none},
        {"", boost::none},
        {".", boost::none},
        {"sub/..", boost::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Plm::textureFile(textures, c.key), c.file);
    }

    // Copied: a name with a leading dot, or a link below either folder that leads out, is refused.
    Sites s;
    // The one file that may be copied. The two links made next lead out of the destination folder
    // and out of the source folder, to show that both ends of a copy are checked.
    writeFile(s.proj / "from" / "ok.png", "OK");
    TestFiles::makeFolders(s.proj / "to");
    TestFiles::makeLink(s.outside, s.proj / "to" / "out");
    TestFiles::makeLink(s.outside, s.proj / "from" / "in");
    // For a copy that may be made the result names the place to write to. In the cases after it
    // the refusal holds the reason as text.
    EXPECT_EQ(Plm::textureCopy("ok.png", s.proj / "from", s.proj / "to").destination, s.proj / "to" / "ok.png");
    EXPECT_EQ(Plm::textureCopy(".hidden", s.proj / "from", s.proj / "to").refusal,
              "a name that starts with a dot is not written");
    // The dot is looked for in the folders of the key too, not just in the file's name: "config"
    // has none, but ".git" above it does.
    EXPECT_EQ(Plm::textureCopy("sub/.git/config", s.proj / "from", s.proj / "to").refusal,
              "a name that starts with a dot is not written");
    // Each leaves in its own way: "out/x.png" through a link in the destination, "in/user.txt"
    // through a link in the source, "../x.png" by its dots and "/x.png" by being absolute.
    for (const char* leaving : {"out/x.png", "in/user.txt", "../x.png", "/x.png"}) {
        EXPECT_EQ(Plm::textureCopy(leaving, s.proj / "from", s.proj / "to").refusal,
                  "the path leaves the textures folder")
            << leaving;
    }
}

// A project file or an effect file that is a link stays one when saved, its target replaced; one
// whose target lies outside the project's folder is not written unless confirmed.
TEST(PathGate, AProjectOrEffectFileThatIsALinkStaysALinkWhenSaved)
{
    Sites s;
    TestFiles::makeFolders(s.proj / "store");
    {
        // The project that makes the file is closed at the end of this block, so the one opened
        // below through the link is alone in using it.
        auto made = Project::create(s.proj / "store" / "real.cvproj");
        ASSERT_TRUE(made);
    }
    TestFiles::makeLink("store/real.cvproj", s.proj / "p.cvproj");
    auto project = Project::open(s.proj / "p.cvproj");
    ASSERT_TRUE(project);
    // A setting that the save has to bring to the target. Reading it back by the target's own path
    // shows that the link was followed and not replaced by a new file.
    project->settings().setAutoRefresh(false);
    ASSERT_TRUE(project->save());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.proj / "p.cvproj")));
    EXPECT_FALSE(Project::open(s.proj / "store" / "real.cvproj")->settings().autoRefresh()) << "the target written";

    // An effect whose file links to another inside the project, and one whose file links out.
    const fs::path resources = project->settings().resourcesDir();
    TestFiles::makeFolders(resources);
    auto fx = project->createSystemResource("fx", resources);
    ASSERT_TRUE(fx);
    // The effect's file moves into store and a link takes its place, so the handler's path stays
    // valid while the content lies elsewhere. The copy in outside gets a link of the same kind.
    TestFiles::rename(fx->path(), s.proj / "store" / "fx.cved");
    TestFiles::makeLink(s.proj / "store" / "fx.cved", fx->path());
    TestFiles::copyFile(s.proj / "store" / "fx.cved", s.outside / "away.cved");
    TestFiles::makeLink(s.outside / "away.cved", resources / "away.cved");
    // The link away.cved was made behind the project's back. The project learns of it here, and
    // findHandler can answer for it afterwards.
    project->rescan();
    // Kept to compare with after the refused save: the file outside has to be the same to the last
    // byte.
    const std::string awayBefore = readFile(s.outside / "away.cved");
    for (const char* name : {"fx.cved", "away.cved"}) {
        auto handler = project->findHandler(resources / name);
        ASSERT_TRUE(handler && handler->ensureLoaded()) << name;
        // The text carries the file's name, so it can be searched for in the raw bytes later and
        // shows which effect was written where. Both effects load, so the gate's refusal below
        // concerns the writing alone.
        handler->resource()->asSystemResource()->setComments(std::string("saved ") + name);
        handler->resource()->commit();
    }
    EXPECT_TRUE(project->findHandler(resources / "fx.cved")->save());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(resources / "fx.cved")));
    EXPECT_NE(readFile(s.proj / "store" / "fx.cved").find("saved fx.cved"), std::string::npos);
    // The same kind of link as fx.cved, with the one difference that its target lies outside. The
    // handler reports the refusal by returning false and keeps its change, so the save can be
    // tried again below.
    EXPECT_FALSE(project->findHandler(resources / "away.cved")->save()) << "outside, not confirmed";
    EXPECT_EQ(readFile(s.outside / "away.cved"), awayBefore);
    // Confirming the folder is all that changes between the refused save and the one that works.
    project->gate().confirmFolder(s.outside);
    EXPECT_TRUE(project->findHandler(resources / "away.cved")->save());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(resources / "away.cved")));
    EXPECT_NE(readFile(s.outside / "away.cved").find("saved away.cved"), std::string::npos);
}

} // namespace PathGateTests

// ---- Folder scan ----
// The listing of a resources folder on a thread of its own: batches within the bounds, held folders,
// cancel.

namespace FolderScanTests {

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

// The longest a test waits for the scan's thread. A scan that never hands over its last batch then
// fails the test and does not hang the whole run.
constexpr auto Deadline = std::chrono::milliseconds(utils::testing::HangGuardMs);

// A tree wide and deep: 40 folders of 30 effect files and a text file each, and a chain of 20
// folders with an effect at its end. The chain passes the depth bound (16).
void makeTree(const fs::path& root, const std::string& bytes = "x")
{
    // 40 folders with 30 effects each make 1200 effect files, the number the bounded cases expect.
    // The text files must not turn up in the listing.
    for (int f = 0; f < 40; ++f) {
        const fs::path folder = root / ("f" + std::to_string(f));
        for (int e = 0; e < 30; ++e) {
            writeFile(folder / ("e" + std::to_string(e) + ".cved"), bytes);
        }
        writeFile(folder / "notes.txt", "x");
    }
    fs::path deep = root / "deep";
    // The path grows by one folder per round and nothing is made yet; writing the file at its end
    // creates the chain. The effect there is the one that makes 1201 when the depth bound lets the
    // scan reach it.
    for (int level = 0; level < 20; ++level) {
        deep /= "d" + std::to_string(level);
    }
    writeFile(deep / "end.cved", bytes);
}

// Collects what a scan hands over; set once the last batch came.
struct Collected {
    // Guards the batches: the sink adds to them on the scan's thread, while the test reads them on
    // its own.
    std::mutex mutex;
    std::vector<FolderScan::Batch> batches;
    // Set by the batch marked as the last. A promise can be set once, so a second last batch would
    // throw in the sink.
    std::promise<void> ended;

    // The function keeps a pointer to this object, so the object has to outlive the scan. The
    // tests declare it before the scan, which makes the scan go first.
    FolderScan::Sink sink()
    {
        return [this](FolderScan::Batch batch) {
            // Read before the batch is moved into the list, since the batch should not be used
            // after that.
            const bool last = batch.last;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                batches.push_back(std::move(batch));
            }
            if (last) {
                // Set after the batch is stored and the lock let go. Whoever waits for the promise
                // therefore finds the list complete and the mutex free.
                ended.set_value();
            }
        };
    }
};

// The listing comes in batches while it goes, each folder before what it holds, within the
// bounds, and says when a bound cut it.
TEST(FolderScan, HandsOverBatchesWithinTheBounds)
{
    TempDir dir;
    makeTree(dir.path());
    TestFiles::makeLink(dir.path(), dir / "f0" / "up"); // a link back up is not followed

    struct Case {
        const char* name;
        ScanLimits limits;
        size_t files; // effect files found
        bool bounded;
    };
    // The limits stand for entries, depth and time, in that order. The tree has about 1300
    // entries, well below 20000, so in the first two cases depth alone decides: with the default
    // bound the end of the chain is cut off and 1200 effects are found, with 24 it is reached and
    // there are 1201. A time of zero ends the scan before it finds an effect.
    const Case cases[] = {
        {"depth", ScanLimits{}, 1200, true},
        {"deep enough", ScanLimits{20000, 24, std::chrono::milliseconds(60000)}, 1201, false},
        {"entries", ScanLimits{100, 20, std::chrono::milliseconds(60000)}, 0, true},
        {"time", ScanLimits{20000, 20, std::chrono::milliseconds(0)}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collected got;
        FolderScan::Options options;
        options.limits = c.limits;
        // Small against the tree: 1200 effects at 64 entries a batch need at least 19 batches.
        // That gives the checks on the order of batches something to look at.
        options.batchEntries = 64;
        FolderScan scan(dir.path(), got.sink(), options);
        // The scan starts with its construction, so there is nothing else to call. The wait ends
        // with the last batch, also when a bound has cut the listing.
        ASSERT_EQ(got.ended.get_future().wait_for(Deadline), std::future_status::ready);
        const std::lock_guard<std::mutex> lock(got.mutex);
        ASSERT_FALSE(got.batches.empty());
        EXPECT_TRUE(got.batches.back().last);
        EXPECT_EQ(got.batches.back().bounded, c.bounded);
        // Starts with the scanned folder itself, which is not handed over as an entry; without it
        // the entries on the first level would seem to have no folder.
        std::set<fs::path> folders{dir.path()};
        size_t files = 0;
        size_t entries = 0;
        for (size_t b = 0; b < got.batches.size(); ++b) {
            EXPECT_EQ(got.batches[b].last, b + 1 == got.batches.size()) << "only the final batch is the last";
            for (const ScannedEntry& entry : got.batches[b].entries) {
                ++entries;
                // A receiver builds its tree while batches come in, so the folder of an entry must
                // have been seen earlier, be it in this batch or in one before.
                EXPECT_TRUE(folders.count(entry.path.parent_path())) << entry.path << " before its folder";
                if (entry.folder) {
                    folders.insert(entry.path);
                } else {
                    EXPECT_EQ(entry.path.extension(), ".cved");
                    ++files;
                }
            }
        }
        // Which entries come first depends on the order in which the file system lists them, so
        // the number of effects among the first 100 is not fixed. What can be checked is that the
        // bound was kept.
        if (std::string(c.name) == "entries") {
            EXPECT_LT(entries, 100u);
        } else {
            EXPECT_EQ(files, c.files);
        }
        // The case cut by time has no effects and perhaps a single batch, and the one cut by
        // entries may be short too, so these checks are left to the cases that read the whole
        // tree.
        if (c.files > 0) {
            EXPECT_GT(got.batches.size(), 2u) << "the tree comes in parts";
            EXPECT_FALSE(got.batches.front().last) << "the first part comes before the listing ends";
        }
    }
}

// A folder that leads out of the gate's folder is not entered but handed over as held; the
// auto-save copies and the temporary files of saves in the folders entered come with the batches.
TEST(FolderScan, HoldsFoldersOutsideTheGateAndFindsCopiesAndTemporaryFiles)
{
    TempDir dir;
    const fs::path proj = dir / "proj";
    // Each place holds an effect with a copy of the same name, one pair inside the project and one
    // behind the link, so a folder that is not entered must hide both.
    writeFile(proj / "sub" / "a.cved", "x");
    writeFile(proj / "sub" / "a.autosave", "x");
    // The name has the shape of a save's temporary file: a dot, the file's name, a dot and six
    // letters or digits.
    writeFile(proj / ".b.cved.Xy12Zw", "x");
    writeFile(proj / "notes.txt", "x");
    writeFile(dir / "outside" / "c.cved", "x");
    writeFile(dir / "outside" / "c.autosave", "x");
    TestFiles::makeLink(dir / "outside", proj / "link");

    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "not confirmed");
        // A new gate in each round, so that the confirmation of the second round cannot reach the
        // first. It is handed to the scan by shared pointer, as the scan reads it on its own
        // thread.
        auto gate = std::make_shared<PathGate>(proj);
        if (confirmed) {
            gate->confirmFolder(dir / "outside");
        }
        Collected got;
        FolderScan::Options options;
        options.gate = gate;
        FolderScan scan(proj, got.sink(), options);
        ASSERT_EQ(got.ended.get_future().wait_for(Deadline), std::future_status::ready);
        const std::lock_guard<std::mutex> lock(got.mutex);
        // Sets, because the order and the split into batches do not matter here. The held folders
        // stay in a list, so that one reported twice would fail the comparison.
        std::set<fs::path> entries;
        std::vector<HeldFolder> held;
        std::set<fs::path> autosaves;
        std::set<fs::path> temporaries;
        for (const FolderScan::Batch& batch : got.batches) {
            for (const ScannedEntry& entry : batch.entries) {
                // Files and folders alike are collected, so the expected sets below name the
                // folders "sub" and "link" too.
                entries.insert(entry.path);
            }
            held.insert(held.end(), batch.extras.held.begin(), batch.extras.held.end());
            autosaves.insert(batch.extras.autosaves.begin(), batch.extras.autosaves.end());
            temporaries.insert(batch.extras.temporaries.begin(), batch.extras.temporaries.end());
        }
        // Expected in both rounds, because the file lies in the project's own folder, which is
        // entered either way. notes.txt appears in none of the collections.
        EXPECT_EQ(temporaries, (std::set<fs::path>{proj / ".b.cved.Xy12Zw"}));
        if (confirmed) {
            EXPECT_TRUE(held.empty());
            // Entries found behind the link keep the path through the link, proj/link/c.cved, and
            // are not renamed to where they really lie.
            EXPECT_EQ(entries, (std::set<fs::path>{proj / "sub", proj / "sub" / "a.cved", proj / "link",
                                                   proj / "link" / "c.cved"}));
            EXPECT_EQ(autosaves, (std::set<fs::path>{proj / "sub" / "a.autosave", proj / "link" / "c.autosave"}));
        } else {
            // A held folder comes with two paths: where it was met in the tree, and where it leads
            // with its links resolved. The second is what a user would be asked to confirm.
            EXPECT_EQ(held, (std::vector<HeldFolder>{{proj / "link", fs::canonical(dir / "outside")}}));
            EXPECT_EQ(entries, (std::set<fs::path>{proj / "sub", proj / "sub" / "a.cved"}));
            EXPECT_EQ(autosaves, (std::set<fs::path>{proj / "sub" / "a.autosave"}));
        }
    }
}

// Once cancel has returned no batch comes, and the scan's thread ends by itself.
TEST(FolderScan, NoBatchAfterCancel)
{
    TempDir dir;
    makeTree(dir.path());
    // Counted on the scan's thread and read on the test's, without a lock, so both values are
    // atomic.
    std::atomic<int> batches{0};
    std::atomic<bool> sawLast{false};
    std::promise<void> first;
    std::promise<void> go;
    // A shared future can be copied into the sink, which a plain future cannot. It is the gate
    // that keeps the first batch from returning until the test says so.
    std::shared_future<void> goOn = go.get_future().share();
    // Its end tells that the scan's thread let go of the sink.
    struct Probe {
        // Shared ownership turned into a signal: the promise is set when the last pointer to the
        // probe goes, and that pointer is the one the sink holds.
        std::promise<void> gone;
        ~Probe() { gone.set_value(); }
    };
    auto probe = std::make_shared<Probe>();
    std::future<void> threadGone = probe->gone.get_future();
    FolderScan::Options options;
    // One entry a batch leaves plenty of batches to come after the first. With larger ones the
    // tree might be through before the cancel, and the test would show nothing.
    options.batchEntries = 1;
    // Held by pointer so that the test can end the scan at a chosen point, while it still watches
    // for the thread's end.
    auto scan = std::make_unique<FolderScan>(
        dir.path(),
        [&, probe, goOn](FolderScan::Batch batch) {
            sawLast = sawLast || batch.last;
            // Only the first batch signals and waits. The promise must not be set twice, and later
            // batches, if there were some, should be counted and not blocked.
            if (++batches == 1) {
                first.set_value();
                goOn.wait(); // the test cancels meanwhile
            }
        },
        options);
    // The test gives up its own pointer, so the probe lives on in the sink alone and its end means
    // that the sink was let go.
    probe.reset();
    // From here the sink is known to be running and to be stuck in its wait, which is the
    // situation the cancel has to deal with.
    ASSERT_EQ(first.get_future().wait_for(Deadline), std::future_status::ready);
    // cancel waits for the batch being handed over: it runs beside it.
    std::thread canceller([&scan] { scan->cancel(); });
    // The batch may go on only after the cancel has been noted. Released earlier, the scan could
    // hand over a second batch before cancel took effect, and the count below would vary from run
    // to run.
    while (!scan->isCancelled()) {
        std::this_thread::yield();
    }
    go.set_value();
    canceller.join();
    // After the join cancel has returned, and the count read now is the one that must not change
    // any more. It is 1: the batch that was being handed over.
    const int atCancel = batches;
    EXPECT_EQ(atCancel, 1);
    scan.reset();
    // The scan object is already gone at this point, so its thread has to come to its end without
    // it. Waiting for that end first makes the next check final: nobody is left who could add a
    // batch.
    ASSERT_EQ(threadGone.wait_for(Deadline), std::future_status::ready) << "the scan's thread did not end";
    EXPECT_EQ(batches, atCancel);
    // A cancelled scan does not report an end. A receiver that waits for the last batch has to
    // stop waiting when it cancels.
    EXPECT_FALSE(sawLast);
}

// A held resources folder, once allowed without a scan, fills in from a listing's batches.
TEST(FolderScan, AnAllowedFolderFillsInFromTheBatches)
{
    TempDir dir;
    {
        // A project whose only use is to make a valid effect file, which is then copied to where
        // the scan shall find it.
        auto seed = Project::create(dir / "seed" / "seed.cvproj");
        ASSERT_TRUE(seed);
        ASSERT_TRUE(seed->createSystemResource("fx", seed->settings().resourcesDir()));
        const fs::path effect = seed->settings().resourcesDir() / "fx.cved";
        // Three files on two levels: a and c lie directly in the resources folder and b lies below
        // a. The counts at the end, 3 handlers and 2 folders, come from here.
        for (const char* where : {"outside/a", "outside/a/b", "outside/c"}) {
            TestFiles::makeFolders(dir / where);
            TestFiles::copyFile(effect, dir / where / "fx.cved");
        }
        auto project = Project::create(dir / "p" / "p.cvproj");
        ASSERT_TRUE(project);
        auto settings = project->settings().clone();
        // Counts from the project's folder "p", so it leads to the folder "outside" beside it.
        // Lying outside the project is what makes the folder held at the next opening.
        settings->setResourcesPath("../outside");
        project->applySettings(*settings);
        ASSERT_TRUE(project->save());
    }
    auto project = Project::open(dir / "p" / "p.cvproj");
    ASSERT_TRUE(project && project->isResourcesFolderHeld());
    // The argument keeps the project from scanning the folder itself; the batches of the scan
    // below are to fill the tree.
    project->allowResourcesFolder(false);
    EXPECT_FALSE(project->isResourcesFolderHeld());
    EXPECT_EQ(project->handlers().size(), 0u) << "not scanned here";

    Collected got;
    FolderScan::Options options;
    // One entry a batch, so that the number of handlers can be followed step by step.
    options.batchEntries = 1;
    FolderScan scan(project->settings().resourcesDir(), got.sink(), options);
    ASSERT_EQ(got.ended.get_future().wait_for(Deadline), std::future_status::ready);
    const std::lock_guard<std::mutex> lock(got.mutex);
    size_t seen = 0;
    for (const FolderScan::Batch& batch : got.batches) {
        // Works on the tree as it stands, so batches have to be added in the order they came: the
        // folder an entry belongs to must be in the tree before the entry.
        project->addScanned(batch.entries);
        for (const ScannedEntry& entry : batch.entries) {
            // Folders are entries too but bring no handler, so files alone are counted.
            seen += entry.folder ? 0 : 1;
        }
        EXPECT_EQ(project->handlers().size(), seen) << "each batch shows at once";
    }
    // Called once after the last batch and told whether a bound cut the listing, which the project
    // then answers as wasLastScanBounded. Without it the project could not know that nothing more
    // will come.
    project->finishScanned(got.batches.back().bounded);
    EXPECT_FALSE(project->wasLastScanBounded());
    EXPECT_EQ(project->handlers().size(), 3u);
    const ProjectFolder& root = project->rootFolder();
    ASSERT_EQ(root.numFolders(), 2u);
    // The folders stand in the order of their names. b does not appear here because it belongs to
    // a, where it is looked up below.
    EXPECT_EQ(root.folder(0).name(), "a");
    EXPECT_EQ(root.folder(1).name(), "c");
    ASSERT_EQ(root.folder(0).numFolders(), 1u);
    EXPECT_EQ(root.folder(0).folder(0).numHandlers(), 1u);

    // A batch again, or one naming a folder the tree does not hold, adds nothing.
    EXPECT_FALSE(project->addScanned(got.batches.front().entries));
    // Neither the file nor the folder has a parent in the tree, so there is no place to hang them.
    // The call reports by false that nothing changed.
    EXPECT_FALSE(project->addScanned({{dir / "elsewhere" / "x.cved", false}, {dir / "elsewhere" / "f", true}}));
    EXPECT_EQ(project->handlers().size(), 3u);
}

} // namespace FolderScanTests

// ---- Project resource ----
// A resource in memory: its saved form, comments, undo and redo over shared generations, sources.

namespace ProjectResourceTests {

using namespace Plm;
using namespace SlTest;
using boost::uuids::uuid;

std::shared_ptr<ProjectResourceHandler> handlerOf(std::unique_ptr<ProjectResource> resource,
                                                  const boost::filesystem::path& path = "/proj/particles/fx.cved")
{
    // The handler has no project and no folder, and its path need not exist: these tests work on
    // the resource in memory. The path still matters where sources are written relative to it.
    return std::make_shared<ProjectResourceHandler>(nullptr, nullptr, path, std::move(resource));
}

std::unique_ptr<ProjectResourceSystem> newEffectResource()
{
    return std::make_unique<ProjectResourceSystem>(System::create("fx"));
}

Bytes savedResource(const ProjectResource& resource)
{
    return revisionBytesOf([&](Sl::RevisionSaver& saver) { resource.save(saver); });
}

std::unique_ptr<ProjectResource> reloadedResource(const Bytes& bytes)
{
    // The loader must have used up the bytes. Some left over would mean that saving writes a field
    // that loading does not read.
    auto loader = revisionLoaderOver(bytes);
    std::unique_ptr<ProjectResource> resource = ProjectResource::create(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return resource;
}

glm::vec3 positionOf(const ProjectResourceBlock& resource)
{
    // The cast goes to a reference, so a block of another kind throws and fails the test at once.
    return dynamic_cast<BlockPositioner&>(resource.block()).positionProp().value();
}

void setPosition(ProjectResourceBlock& resource, float x)
{
    dynamic_cast<BlockPositioner&>(resource.block()).setPosition(glm::vec3(x, 0.0f, 0.0f));
}

const std::vector<uint8_t> viewA{1, 2, 3};
const std::vector<uint8_t> viewB{9};

std::vector<uint8_t> viewOf(const ProjectResource& resource)
{
    // Without view data the pointer is null. That case gives an empty vector, so callers can
    // compare with == and need no check for null.
    return resource.viewData()
               ? std::vector<uint8_t>(resource.viewData(), resource.viewData() + resource.viewDataSize())
               : std::vector<uint8_t>{};
}

TEST(ProjectResource, EachKindRoundTripsThroughItsSavedForm)
{
    auto effect = newEffectResource();
    effect->setComments("<b>hi</b>");
    effect->setVideoUrl("https://example.org/v");
    const uuid effectId = effect->id();
    // Saved and read again, the effect must stand on its own: the checks below look at values and
    // also at the links back from the system and the scene to the new resource.
    auto effectCopy = reloadedResource(savedResource(*effect));
    ASSERT_NE(effectCopy->asSystemResource(), nullptr);
    EXPECT_EQ(effectCopy->type(), static_cast<uint32_t>(EnumResourceType::System));
    EXPECT_EQ(effectCopy->id(), effectId);
    // An effect's resource has no id apart from its system's: the two are the same before saving
    // and after loading.
    EXPECT_EQ(effectCopy->asSystemResource()->system().id(), effectId);
    EXPECT_EQ(effectCopy->asSystemResource()->system().name(), "fx");
    // The system has to point to the resource it was loaded into, not to the one it was saved
    // from.
    EXPECT_EQ(effectCopy->asSystemResource()->system().resource(), effectCopy.get());
    EXPECT_EQ(effectCopy->asSystemResource()->comments(), "<b>hi</b>");
    EXPECT_EQ(effectCopy->asSystemResource()->videoUrl(), "https://example.org/v");
    // A new effect's scene holds the object standing for the effect.
    const Preview2::Scene& scene = effectCopy->asSystemResource()->scene();
    ASSERT_EQ(scene.objects().size(), 1u);
    EXPECT_NE(scene.order().get(0).asCurrentParticles(), nullptr);
    EXPECT_EQ(scene.owner(), effectCopy->asSystemResource());

    auto block = std::make_unique<ProjectResourceBlock>(BlockPositioner::create());
    setPosition(*block, 4.0f);
    auto blockCopy = reloadedResource(savedResource(*block));
    ASSERT_NE(blockCopy->asBlockResource(), nullptr);
    EXPECT_EQ(positionOf(*blockCopy->asBlockResource()), glm::vec3(4.0f, 0.0f, 0.0f));
    // The id asked for is the original's, but the block that comes back must be the copy's own. So
    // the id survives the saving, and the search runs in the resource that was asked.
    EXPECT_EQ(blockCopy->findBlock(block->id()), &blockCopy->asBlockResource()->block());
    EXPECT_EQ(blockCopy->asBlockResource()->block().owner(), blockCopy->asBlockResource());
}

TEST(ProjectResource, UnknownTypesLoadAsEffectsAndOldBodiesHaveNoTexts)
{
    auto effect = newEffectResource();
    Bytes bytes = savedResource(*effect);
    const auto resource = reloadedResource(bytes);
    // An effect that was never given texts comes back with empty ones, not with a failure.
    EXPECT_TRUE(resource->asSystemResource()->comments().empty());
    EXPECT_TRUE(resource->asSystemResource()->videoUrl().empty());

    // The same body under type 7 and with revision 0 (no texts).
    const auto rewritten = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        // The groups and fields have to follow the order in which they are read: the type, the
        // header with its id and view data, and then the body. The version of each group stands
        // beside its name, here 0 throughout.
        Sl::SaverGroup group("resource", saver, 0);
        saver.writeUInt32("type", 7);
        {
            Sl::SaverGroup header("proj_resource", saver, 0);
            Sl::saveUuid("id", saver, effect->id());
            Sl::SaverGroup view("view_data", saver, 0);
            // No view bytes. After loading this shows as a null pointer, which the last check
            // looks for.
            saver.writeUInt32("num_items", 0);
        }
        // The body holds the system and the scene and ends there. A loader that went by the newest
        // layout would look for the two texts after them, so it has to go by the group's version.
        Sl::SaverGroup body("proj_res_system", saver, 0);
        effect->system().save(saver);
        effect->scene().save(saver);
    });
    const auto old = reloadedResource(rewritten);
    ASSERT_NE(old->asSystemResource(), nullptr);
    EXPECT_TRUE(old->asSystemResource()->comments().empty());
    EXPECT_EQ(old->viewData(), nullptr);
}

TEST(ProjectResource, CommentsReportOnlyRealChanges)
{
    auto handler = handlerOf(newEffectResource());
    auto& effect = *handler->resource()->asSystemResource();
    uuid revision = handler->revision();
    const uuid exportRevision = handler->exportRevision();
    // Setting the text that is already there is no change: the call answers false and no new
    // revision is made, so an effect does not turn modified by a dialog closed with OK.
    EXPECT_FALSE(effect.setComments(""));
    EXPECT_EQ(handler->revision(), revision);
    EXPECT_TRUE(effect.setComments("x"));
    EXPECT_NE(handler->revision(), revision);
    // A comment is part of the file but not of what is exported. The revision moves and the export
    // revision stays, so an export made before is still up to date.
    EXPECT_EQ(handler->exportRevision(), exportRevision);
    revision = handler->revision();
    EXPECT_FALSE(effect.setVideoUrl(""));
    EXPECT_EQ(handler->revision(), revision);
}

TEST(ProjectResource, EffectChangesReachTheHandler)
{
    auto handler = handlerOf(newEffectResource());
    auto& resource = *handler->resource()->asSystemResource();
    System& effect = resource.system();
    EXPECT_EQ(effect.resource(), &resource);
    // The handler was made without a project, and the effect passes that on as null. Code that
    // asks an effect for its project has to expect it.
    EXPECT_EQ(effect.project(), nullptr);

    uuid revision = handler->revision();
    uuid exportRevision = handler->exportRevision();
    // A setting that matters for playing the effect, so both revisions move.
    effect.setFpsOverride(50.0f);
    EXPECT_NE(handler->revision(), revision);
    EXPECT_NE(handler->exportRevision(), exportRevision);

    // An emitter of the effect reports through the effect (deep revision only).
    auto emitter = std::make_unique<Emitter>("e");
    // Taken before the pointer is handed over below. The emitter itself does not move in memory,
    // so the reference stays good while the effect owns it.
    Emitter& added = *emitter;
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
    EXPECT_EQ(added.resource(), &resource);
    // Read after the emitter was added, since adding is a change as well. From here on the test
    // looks at the emitter's own changes.
    const uuid effectRevision = effect.revision();
    revision = handler->revision();
    exportRevision = handler->exportRevision();
    // A new name goes up to the handler, so the file counts as changed, but the effect's own
    // revision stays: it covers what the effect holds itself and not what happens inside its
    // emitters. The name is not exported either.
    added.setName("renamed");
    EXPECT_EQ(effect.revision(), effectRevision);
    EXPECT_NE(handler->revision(), revision);
    EXPECT_EQ(handler->exportRevision(), exportRevision);
    // Unlike the name, the number of particles reaches the export.
    added.setMaxNumParticles(10u);
    EXPECT_NE(handler->exportRevision(), exportRevision);

    // Scene changes are not export changes.
    exportRevision = handler->exportRevision();
    resource.scene().setBackColor(0xFF00FF00u);
    EXPECT_EQ(handler->exportRevision(), exportRevision);
}

TEST(ProjectResource, ViewDataIsEmptyUntilSetAndSavedAsBytes)
{
    auto resource = std::make_unique<ProjectResourceBlock>(BlockPositioner::create());
    // A resource has no view data until somebody sets it. The null has to come back after saving
    // and loading too, and not as an empty but valid pointer.
    EXPECT_EQ(resource->viewData(), nullptr);
    auto copy = reloadedResource(savedResource(*resource));
    EXPECT_EQ(copy->viewData(), nullptr);
    resource->setViewData(viewA.data(), viewA.size());
    copy = reloadedResource(savedResource(*resource));
    EXPECT_EQ(viewOf(*copy), viewA);
}

TEST(ProjectResource, UndoAndRedoWalkTheGenerations)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    // A new resource has no generation at all, not even for its first state. Until the first
    // commit there is nothing to undo to and no snapshot to write.
    EXPECT_FALSE(resource.hasRevisions());
    EXPECT_TRUE(resource.snapshotBytes().empty());
    // The first commit keeps the state with the block at 0. The two that follow keep 1 and 2,
    // which gives three generations to walk through.
    resource.commit();
    const uuid firstRevision = handler->revision();
    setPosition(resource, 1.0f);
    resource.commit();
    setPosition(resource, 2.0f);
    resource.commit();
    EXPECT_TRUE(resource.canUndo());
    EXPECT_FALSE(resource.canRedo());

    resource.undo();
    // After a commit the newest generation equals what is shown, so undo goes to the one before:
    // from 2 to 1, and then from 1 to 0.
    EXPECT_EQ(positionOf(resource), glm::vec3(1.0f, 0.0f, 0.0f));
    resource.undo();
    EXPECT_EQ(positionOf(resource), glm::vec3(0.0f, 0.0f, 0.0f));
    // Undo brings back the revision of that state and does not make a new one. A state that equals
    // the saved file can therefore be recognised as such.
    EXPECT_EQ(handler->revision(), firstRevision);
    EXPECT_FALSE(resource.canUndo());
    // Whatever undo puts in place, the block has to belong to the resource, or its later changes
    // would not be reported.
    EXPECT_EQ(resource.block().owner(), &resource);
    resource.redo();
    resource.redo();
    EXPECT_EQ(positionOf(resource), glm::vec3(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(resource.canRedo());

    // A commit after an undo drops what redo could reach.
    resource.undo();
    // The undo above went from 2 back to 1. The commit of 5 now follows 1, so the generation that
    // held 2 can no longer be reached.
    setPosition(resource, 5.0f);
    resource.commit();
    EXPECT_FALSE(resource.canRedo());
}

TEST(ProjectResource, AChangeNotYetCommittedIsNeverLostByUndoOrRedo)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    resource.commit();
    setPosition(resource, 1.0f);
    resource.commit();
    // Back at 0 with the state 1 still to be redone. This is where an edit and a redo can get in
    // each other's way.
    resource.undo();
    EXPECT_TRUE(resource.canRedo());

    // Changed after the undo, not committed: redo keeps the change (there is nothing to redo).
    setPosition(resource, 7.0f);
    EXPECT_TRUE(resource.hasUncommittedChange());
    // The edit to 7 has not been committed, yet it already closes the way forward. Going on to 1
    // would throw the 7 away.
    EXPECT_FALSE(resource.canRedo());
    resource.redo();
    EXPECT_EQ(positionOf(resource), glm::vec3(7.0f, 0.0f, 0.0f));

    // Changed and not committed: undo returns to the state before the change, redo brings it back.
    setPosition(resource, 8.0f);
    // The undo that follows lands on 7 and not on the last state the test committed. The 7 has by
    // then been kept as a state of its own, so going back from 8 loses neither of the two.
    EXPECT_TRUE(resource.canUndo());
    resource.undo();
    EXPECT_EQ(positionOf(resource), glm::vec3(7.0f, 0.0f, 0.0f));
    resource.redo();
    // The 8 was not committed by the test either. Undo must have kept it before it went back, or
    // there would be nothing to redo.
    EXPECT_EQ(positionOf(resource), glm::vec3(8.0f, 0.0f, 0.0f));

    // With no generation at all there is nothing to undo to.
    auto fresh = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    // A change without a generation before it. Allowing undo here would need a state that was
    // never kept.
    setPosition(*fresh->resource()->asBlockResource(), 3.0f);
    EXPECT_FALSE(fresh->resource()->canUndo());
}

TEST(ProjectResource, GenerationsShareUnchangedObjects)
{
    auto handler = handlerOf(newEffectResource());
    auto& resource = *handler->resource()->asSystemResource();
    // Three pictures join the object that a new effect's scene holds from the start, which makes
    // the four objects counted after the undo.
    for (int i = 0; i < 3; ++i) {
        resource.scene().addObject(std::make_unique<Preview2::ScenePicture>("p.png", glm::vec2(1.0f, 1.0f)));
    }
    resource.commit();
    const size_t objects = resource.revisionStore().objectCount();
    resource.commit();
    // A commit with nothing changed refers to what is stored already, so the store does not grow
    // with the number of commits.
    EXPECT_EQ(resource.revisionStore().objectCount(), objects);
    // One picture moves: its new body is stored beside the old one; no object is stored twice
    // under one revision.
    Preview2::ScenePicture& moved = resource.scene().pictures().get(0);
    // Read before the move, because moving the picture gives it a new revision. The pair of id and
    // old revision is needed to ask for the old body later.
    const uuid oldRevision = moved.revision();
    moved.setPosition({1.0f, 1.0f, 0.0f});
    resource.commit();
    // The resource hands out its store as const, while objectLoader is not a const call. The test
    // uses it for reading only.
    auto& store = const_cast<Sl::RevisionStore&>(resource.revisionStore());
    // The count goes by objects and not by their revisions: the moved picture has two bodies in
    // the store now and is still one object.
    EXPECT_EQ(store.objectCount(), objects);
    // The old body must stay loadable beside the new one, since undo is built from it.
    EXPECT_NO_THROW(store.objectLoader(moved.id(), oldRevision));
    EXPECT_NO_THROW(store.objectLoader(moved.id(), moved.revision()));
    // The id is copied because undo may put other objects in place of the present ones. After it
    // the picture is looked up by id, and the reference is not used again.
    const uuid movedId = moved.id();
    resource.undo();
    EXPECT_EQ(resource.scene().findObject(movedId)->position(), glm::vec3(0.0f));
    EXPECT_EQ(resource.scene().objects().size(), 4u);
    resource.redo();
    EXPECT_EQ(resource.scene().findObject(movedId)->position(), glm::vec3(1.0f, 1.0f, 0.0f));
}

TEST(ProjectResource, UndoSetsTheUndoneViewAside)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    ProjectResource& resource = *handler->resource();
    // The first generation is kept with view A and the second with view B, and nothing else
    // differs between them.
    resource.setViewData(viewA.data(), viewA.size());
    resource.commit();
    resource.setViewData(viewB.data(), viewB.size());
    resource.commit();
    resource.undo();
    // Undo changes the content but does not move the user's view: B stays in use, and the A that
    // belongs to the state gone back to is offered as pending. It is then up to the caller to
    // apply it.
    EXPECT_EQ(viewOf(resource), viewB);
    EXPECT_EQ(resource.pendingViewData(), viewA);
    resource.redo();
    EXPECT_EQ(viewOf(resource), viewB);
    // The redo has nothing to set aside, as the state it returns to was kept with the view in use.
    EXPECT_TRUE(resource.pendingViewData().empty());
}

TEST(ProjectResource, RestoringASnapshotDropsTheHistoryAndCountsAsAChange)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    setPosition(resource, 3.0f);
    resource.setViewData(viewA.data(), viewA.size());
    resource.commit();
    // The bytes of the last commit, with position 3 and view A. They are taken before the next
    // edit, so that the restore has something older to go back to.
    const Bytes snapshot = resource.snapshotBytes();
    ASSERT_FALSE(snapshot.empty());
    EXPECT_EQ(snapshot.front(), 0x04);
    const uuid revision = handler->revision();
    const uuid exportRevision = handler->exportRevision();
    // Gives the resource a second generation with another position, so the restore has both a
    // content to replace and a history to drop.
    setPosition(resource, 9.0f);
    resource.commit();

    resource.restoreFromBytes(snapshot);
    EXPECT_EQ(positionOf(resource), glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(viewOf(resource), viewA);
    // The generations are gone and not merely out of reach: a restored state starts afresh, and
    // the next commit will be its first.
    EXPECT_FALSE(resource.hasRevisions());
    EXPECT_FALSE(resource.canUndo());
    EXPECT_FALSE(resource.canRedo());
    EXPECT_TRUE(handler->isModified());
    // The restored content equals what revision stood for earlier, yet it gets new revisions. A
    // restore therefore counts as unsaved, and as something to export, until it has been saved.
    EXPECT_NE(handler->revision(), revision);
    EXPECT_NE(handler->exportRevision(), exportRevision);
}

TEST(ProjectResource, ReflectionSourcesNameIdsHereAndPathsElsewhere)
{
    // The two paths lie in sister folders, a and b. A source in the other file therefore has to be
    // written with a step up.
    auto here = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()),
                          "/proj/particles/a/here.cved");
    auto there = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()),
                           "/proj/particles/b/there.cved");
    const Block& own = here->resource()->asBlockResource()->block();
    const Block& other = there->resource()->asBlockResource()->block();
    const ReflSource sameResource = here->resource()->makeReflSource(own);
    // Within one file the id is enough and the path stays empty. For a block of another resource
    // it is the other way round: the path is set and the id is not.
    EXPECT_EQ(sameResource.id, own.id());
    EXPECT_FALSE(sameResource.path);
    const ReflSource otherResource = here->resource()->makeReflSource(other);
    EXPECT_FALSE(otherResource.id);
    ASSERT_TRUE(otherResource.path);
    // The path counts from the folder of the resource that refers and not from the file: from
    // /proj/particles/a one step up and into b.
    EXPECT_EQ(*otherResource.path, "../b/there.cved");
}

TEST(ProjectResource, BlockResourcesReportAndRenameTheirSource)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceBlock>(BlockPositioner::create()));
    auto& resource = *handler->resource()->asBlockResource();
    resource.block().setReflSource(ReflSource{boost::filesystem::path("src.cved"), boost::none});
    // The block was given its source after the handler was made, and the handler's list follows
    // without being told.
    ASSERT_EQ(handler->referenceCount(), 1u);
    EXPECT_EQ(handler->referencePath(0), "src.cved");
    EXPECT_TRUE(resource.isReflection());
    // The path is matched as it is written in the source. What changes is the reference; no file
    // is touched, and there is none here.
    resource.renameExternalPath("src.cved", "moved/src.cved");
    EXPECT_EQ(handler->referencePath(0), "moved/src.cved");
    // Without the source in the map the update runs with no source.
    resource.syncReflection({});
    resource.separateFromReflection({});
    // Once separated, the block is an ordinary one and the handler has no reference left to show,
    // so the other file could go without harm to this one.
    EXPECT_FALSE(resource.isReflection());
    EXPECT_EQ(handler->referenceCount(), 0u);
}

TEST(ProjectResource, EffectResourcesRenameTheirOwnSourceAndTheHandlerFollows)
{
    const std::unique_ptr<System> source = System::create("src");
    auto handler = handlerOf(std::make_unique<ProjectResourceSystem>(System::createReflection(*source, "src.cved")));
    // The source given at creation is seen by the handler from the start, without a change having
    // to report it.
    ASSERT_EQ(handler->referenceCount(), 1u);
    // Kept to show that renaming the source counts as an edit of this resource, whose file then
    // has to be saved with the new path.
    const auto revision = handler->revision();
    handler->resource()->renameExternalPath("src.cved", "moved/src.cved");
    EXPECT_EQ(handler->resource()->asSystemResource()->system().reflectionSourcePath(),
              boost::make_optional(boost::filesystem::path("moved/src.cved")));
    ASSERT_EQ(handler->referenceCount(), 1u);
    EXPECT_EQ(handler->referencePath(0), "moved/src.cved");
    EXPECT_NE(handler->revision(), revision) << "a change of the resource";
}

TEST(ProjectResource, EmitterResourcesListEachSourceOnce)
{
    auto emitter = std::make_unique<Emitter>("e");
    // Taken before the emitter is handed over, to change it later through the object the resource
    // owns.
    Emitter& held = *emitter;
    auto handler = handlerOf(std::make_unique<ProjectResourceEmitter>(std::move(emitter)));
    auto& resource = *handler->resource()->asEmitterResource();
    EXPECT_EQ(resource.findEmitter(held.id()), &held);
    held.setReflectionSource(ReflSource{boost::filesystem::path("src.cved"), boost::none});
    // Two blocks with the same path, spelt "./src.cved". Together with the emitter's "src.cved"
    // there are three sources but two different spellings, and the list names each spelling once.
    for (int i = 0; i < 2; ++i) {
        auto block = BlockPositioner::create();
        block->setReflSource(ReflSource{boost::filesystem::path("./src.cved"), boost::none});
        held.addBlock(std::move(block));
    }
    std::vector<boost::filesystem::path> paths;
    resource.collectExternalPaths(paths);
    EXPECT_EQ(paths.size(), 2u); // "src.cved" and "./src.cved" are different paths
    // The emitter's own source matches: the blocks keep theirs.
    resource.renameExternalPath("src.cved", "new.cved");
    paths.clear();
    resource.collectExternalPaths(paths);
    // The path renamed belongs to the emitter. The two blocks spell theirs differently, so they do
    // not match and keep it, still listed once.
    EXPECT_EQ(paths, (std::vector<boost::filesystem::path>{"new.cved", "./src.cved"}));
}

TEST(ProjectResource, HandlerStoresExternalsAndRevisions)
{
    auto handler = handlerOf(newEffectResource());
    auto& resource = *handler->resource()->asSystemResource();
    // A picture and a video, so that both kinds of scene object are shown to bring their file into
    // the externals.
    resource.scene().addObject(std::make_unique<Preview2::ScenePicture>("img/a.png", glm::vec2(1.0f, 1.0f)));
    resource.scene().addObject(std::make_unique<Preview2::SceneVideo>("clip.mp4", glm::vec2(1.0f, 1.0f)));
    EXPECT_EQ(handler->externals().media,
              (std::set<boost::filesystem::path>{"clip.mp4", "img/a.png"}));
    // What the handler writes about itself, without the resource: it can be read again without
    // loading the effect.
    const Bytes bytes = bytesOf([&](Sl::Saver& saver) { handler->saveEmbedded(saver); });

    // The second handler holds an effect of its own with other revisions, so equal values after
    // loading can have come from the bytes alone.
    auto other = handlerOf(newEffectResource());
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    other->loadEmbedded(loader);
    EXPECT_EQ(loader.remaining(), 0u);
    EXPECT_EQ(other->revision(), handler->revision());
    EXPECT_EQ(other->exportRevision(), handler->exportRevision());
    EXPECT_EQ(other->externals().media, handler->externals().media);
    // The externals came with the bytes and match the resource they were saved for, so they do not
    // have to be worked out again.
    EXPECT_FALSE(other->externalsStale());
}

// An emitter with a changed property, a reflection source, two blocks and a link between them.
std::unique_ptr<Emitter> richEmitter()
{
    auto emitter = std::make_unique<Emitter>("shared");
    emitter->setMaxNumParticles(77u);
    emitter->setReflectionSource(ReflSource{boost::none, randomUuid()});
    auto positioner = BlockPositioner::create();
    // Set before the input connector is looked up. The search below uses its result without a
    // check, so the block must have an input by then.
    positioner->positionProp().setExternal(true);
    // The references are taken before the blocks go to the emitter, which owns them from then on.
    // The blocks stay where they are in memory, so the connectors found through the references are
    // those of the emitter's blocks.
    Block& target = *positioner;
    auto source = BlockGlobEmitterPos::create();
    Block& origin = *source;
    emitter->addBlock(std::move(source));
    emitter->addBlock(std::move(positioner));
    const auto output = std::find_if(origin.connectors().begin(), origin.connectors().end(),
                                     [](const Connector& c) { return !c.isInput(); });
    const auto input = std::find_if(target.connectors().begin(), target.connectors().end(),
                                    [](const Connector& c) { return c.isInput(); });
    // Both blocks have to be in the emitter before the link: it names its ends by block id, and
    // the emitter answers whether it accepted them.
    EXPECT_TRUE(emitter->addLink(Link{ConnectorRef(origin.id(), *output), ConnectorRef(target.id(), *input)}));
    return emitter;
}

TEST(ProjectResource, AStandAloneEmitterKeepsItsEmitterThroughSaveAndReload)
{
    auto resource = std::make_unique<ProjectResourceEmitter>(richEmitter());
    // Read from the resource while it is alive; the copy is compared with this object field by
    // field.
    const Emitter& original = *resource->emitter();
    const auto copy = reloadedResource(savedResource(*resource));
    ASSERT_NE(copy->asEmitterResource(), nullptr);
    const Emitter* emitter = copy->asEmitterResource()->emitter();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->id(), original.id());
    EXPECT_EQ(emitter->systemId(), original.systemId());
    // Loading is not a change, so the emitter keeps the revision it was saved with. Otherwise a
    // file just opened would count as modified.
    EXPECT_EQ(emitter->revision(), original.revision());
    EXPECT_EQ(emitter->name(), "shared");
    EXPECT_EQ(emitter->maxNumParticles(), 77u);
    EXPECT_TRUE(emitter->reflectionSource() == original.reflectionSource());
    // Compared as lists, so the order of the blocks has to survive as well as their number.
    EXPECT_EQ(emitter->allBlocks().ids(), original.allBlocks().ids());
    EXPECT_EQ(emitter->positionerBlocks().ids(), original.positionerBlocks().ids());
    EXPECT_TRUE(emitter->links() == original.links());
    EXPECT_EQ(emitter->owner(), copy->asEmitterResource());
    // The second block added is the positioner. It is found through the resource and must belong
    // to the loaded emitter, not to the original one.
    EXPECT_EQ(copy->findBlock(original.allBlocks().at(1))->emitter(), emitter);
    EXPECT_EQ(copy->findEmitter(original.id()), emitter);
    // Saved again, the reloaded resource writes the same bytes.
    EXPECT_EQ(savedResource(*copy), savedResource(*resource));
}

TEST(ProjectResource, AnEmitterResourceOfTheOldLayoutHoldsNoEmitter)
{
    const auto bytes = revisionBytesOf([](Sl::RevisionSaver& saver) {
        Sl::SaverGroup group("resource", saver, 0);
        saver.writeUInt32("type", 1);
        {
            Sl::SaverGroup header("proj_resource", saver, 0);
            Sl::saveUuid("id", saver, randomUuid());
            Sl::SaverGroup view("view_data", saver, 0);
            saver.writeUInt32("num_items", 0);
        }
        // The body has no content in this layout. The group is opened and closes at once with the
        // end of the lambda.
        Sl::SaverGroup body("proj_res_emitter", saver, 0);
    });
    const auto resource = reloadedResource(bytes);
    ProjectResourceEmitter& empty = *resource->asEmitterResource();
    // The resource is valid although it has no emitter. The calls below go through what it offers,
    // to show that each copes with the null.
    EXPECT_EQ(empty.emitter(), nullptr);
    std::vector<boost::filesystem::path> paths;
    empty.collectExternalPaths(paths);
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(empty.isReflection());
    EXPECT_EQ(empty.findBlock(randomUuid()), nullptr);
    // There is nothing that could hold a dependency, so the function must not be called; FAIL
    // would report the first call.
    empty.forEachDependencyHolderConst([](const ExternalDependencyHolder&) { FAIL(); });
    empty.separateFromReflection({});
    // Saved in the present layout, the resource still has to say that it holds no emitter, and
    // loading has to leave it so.
    const auto again = reloadedResource(savedResource(empty));
    EXPECT_EQ(again->asEmitterResource()->emitter(), nullptr);
}

TEST(ProjectResource, EmitterEditsUndoThroughSharedGenerations)
{
    auto handler = handlerOf(std::make_unique<ProjectResourceEmitter>(richEmitter()));
    auto& resource = *handler->resource()->asEmitterResource();
    resource.commit();
    // Counted after the first commit, when the emitter, its blocks and what belongs to them are
    // stored.
    const size_t objects = resource.revisionStore().objectCount();
    resource.emitter()->setName("renamed");
    resource.commit();
    // The renamed emitter is kept as another revision of an object that is known already. Its two
    // blocks did not change and are shared by both generations.
    EXPECT_EQ(resource.revisionStore().objectCount(), objects);
    resource.undo();
    EXPECT_EQ(resource.emitter()->name(), "shared");
    // The link ties the two blocks by id, so it shows that the undone state came back whole and
    // not just with its old name.
    EXPECT_EQ(resource.emitter()->links().size(), 1u);
    resource.redo();
    EXPECT_EQ(resource.emitter()->name(), "renamed");
}

TEST(ProjectResource, EffectLevelBlocksAnswerBeforeEmitterBlocks)
{
    auto resource = newEffectResource();
    System& effect = resource->system();
    auto original = BlockPositioner::create();
    const Bytes record = revisionBytesOf([&](Sl::RevisionSaver& saver) { original->save(saver); });
    // Loading the block's own record gives a second object with the same id. That is how the test
    // gets two blocks that can be told apart by address alone.
    auto twin = loadBlock(*revisionLoaderOver(record));
    ASSERT_EQ(twin->id(), original->id());
    const Block& effectLevel = *original;
    auto emitter = std::make_unique<Emitter>("e");
    emitter->addBlock(std::move(twin));
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
    effect.addBlockResource(std::make_unique<SystemResourceBlock>(std::move(original)));
    // Both blocks answer to this id, and the comparison of addresses shows which was found. The
    // emitter was added first, so the order of adding is not what decides.
    EXPECT_EQ(resource->findBlock(effectLevel.id()), &effectLevel);
    EXPECT_EQ(resource->findEmitter(effect.emitters().at(0)), &effect.emitters().get(0));
}

TEST(ProjectResource, NewerGroupsAreRefused)
{
    // Builds a resource with a chosen version for each of its three groups. The content follows
    // version 0, so the version alone gives the loader a reason to refuse.
    const auto newer = [](uint32_t resourceVersion, uint32_t headerVersion, uint32_t bodyVersion) {
        return revisionBytesOf([&](Sl::RevisionSaver& saver) {
            Sl::SaverGroup group("resource", saver, resourceVersion);
            saver.writeUInt32("type", 0);
            {
                Sl::SaverGroup header("proj_resource", saver, headerVersion);
                Sl::saveUuid("id", saver, randomUuid());
                Sl::SaverGroup view("view_data", saver, 0);
                saver.writeUInt32("num_items", 0);
            }
            Sl::SaverGroup body("proj_resource_block", saver, bodyVersion);
        });
    };
    // One group is newer at a time. Each has to be checked by itself, as a newer body may sit in a
    // file whose outer groups are old.
    for (const Bytes& bytes : {newer(1, 0, 0), newer(0, 1, 0), newer(0, 0, 1)}) {
        auto loader = revisionLoaderOver(bytes);
        // Refused by an exception of its own kind, so the caller can tell a file from a newer
        // program from a damaged one.
        EXPECT_THROW(ProjectResource::create(*loader), Sl::OldLoaderVersionException);
    }
}

} // namespace ProjectResourceTests

// ---- Resource file ----
// A resource's file on disk: its header, load errors, changes seen, auto-save copies, failed saves.

namespace ResourceFileTests {

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

std::unique_ptr<ProjectResource> newEffect(const std::string& name = "fx")
{
    // A resource with no handler yet. Passing it to createIn gives it one and writes its file.
    return std::make_unique<ProjectResourceSystem>(System::create(name));
}

std::shared_ptr<ProjectResourceHandler> createIn(ProjectFolder& folder, const std::string& name,
                                                 std::unique_ptr<ProjectResource> resource)
{
    // create takes the pointer by reference and empties it when it succeeds. The parameter here is
    // the function's own, so a resource that was refused ends with this call.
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
    // Written without a name, ahead of the first group, as the handler's own files begin. Without
    // it the file would be refused as damaged before its version was looked at.
    saver.writeUInt32(nullptr, 0xABCDEF33);
    {
        Sl::SaverGroup group("res_handler", saver, version);
        // The group ends after the id, so a reader that got past the version would find too
        // little. The right order is to refuse by version first.
        Sl::saveUuid("id", saver, boost::uuids::uuid{});
    }
    return saver.bytes();
}

// Makes writes beyond a few bytes fail (EFBIG) while it lives.
class FileSizeLimit {
public:
    // Going over the limit sends SIGXFSZ, which ends the process by default. It is ignored before
    // the limit is set, and the write then fails with an error that the code under test can
    // handle. The limit holds for the whole process, so other threads' files are affected too.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard one stays, or an ordinary process could not
        // raise the limit again afterwards.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Undone in the reverse order: the signal stays ignored until the limit is back, so no
        // write in between can end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST(ResourceFile, ASavedFileStartsWithItsMagicAndOpensAsAHeader)
{
    TempDir dir;
    // A folder without a project and without a parent. The handlers made in it work on real files,
    // with no settings or tree behind them.
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->path(), dir / "fx.cved");
    EXPECT_EQ(handler->fileName(), "fx");
    EXPECT_TRUE(handler->isLoaded());
    // Creating a resource writes its file at once, so the new handler is loaded and has nothing
    // left to save.
    EXPECT_FALSE(handler->isModified());
    const std::vector<uint8_t> bytes = bytesOfFile(handler->path());
    const std::vector<uint8_t> start{0x06, 0xD3, 0xB3, 0xDE, 0xB7, 0xDE, 0x0A};
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), start);
    // The bytes the handler gives without a file are the ones it writes, so either can stand for
    // the other.
    EXPECT_EQ(handler->fileBytes(), bytes);

    auto opened = ProjectResourceHandler::open(nullptr, &folder, "fx");
    ASSERT_TRUE(opened);
    // Opening reads the header and leaves the resource unread. The id, type and both revisions
    // come from the header, so a tree of files can be listed without loading each.
    EXPECT_FALSE(opened->isLoaded());
    EXPECT_EQ(opened->id(), handler->id());
    EXPECT_EQ(opened->type(), 2);
    EXPECT_EQ(opened->revision(), handler->revision());
    EXPECT_EQ(opened->exportRevision(), handler->exportRevision());
    // Now the resource itself is read. It must not turn modified by that, as nothing differs from
    // the file.
    ASSERT_TRUE(opened->load());
    EXPECT_FALSE(opened->isModified());
    EXPECT_EQ(opened->resource()->asSystemResource()->system().name(), "fx");

    // A second resource of the same name is refused and the resource stays with the caller.
    std::unique_ptr<ProjectResource> another = newEffect();
    EXPECT_FALSE(ProjectResourceHandler::create(nullptr, &folder, "fx", another));
    // The refused resource is still in the pointer, so the caller can try again under another name
    // without losing it.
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
    // There is no file the handler could load from later, so it must come with its resource
    // loaded.
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->isLoaded());
    EXPECT_FALSE(read->isModified());
    EXPECT_EQ(read->project(), nullptr);
    EXPECT_EQ(read->id(), handler->id());
    EXPECT_EQ(read->type(), handler->type());
    EXPECT_EQ(read->revision(), handler->revision());
    EXPECT_EQ(read->exportRevision(), handler->exportRevision());
    EXPECT_EQ(read->resource()->asSystemResource()->system().name(), "fx");
    // The link back has to name the handler that was read and not the one the bytes came from.
    EXPECT_EQ(read->resource()->handler(), read.get());
    EXPECT_EQ(read->fileBytes(), bytes);
    // A handler can take an auto-save copy away when it goes. This one belongs to no file, so its
    // end must leave the copy beside the original's file alone.
    read.reset();
    EXPECT_EQ(readFile(dir / "fx.autosave"), "copy");

    // Damaged or cut bytes are the serializer's exceptions.
    EXPECT_THROW(ProjectResourceHandler::readBytes({}), Sl::Exception);
    // Empty input, half the bytes and a first byte turned over all end in the serializer's own
    // exceptions. Here no handler is returned as null, unlike when a damaged file is opened by its
    // name.
    EXPECT_THROW(
        ProjectResourceHandler::readBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)),
        Sl::Exception);
    std::vector<uint8_t> damaged = bytes;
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
    // The first half of a good file: it starts well and ends within its data.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> wrongMagic = good;
    // One bit near the start is enough. The rest of the file is good, so the refusal comes from
    // the start alone.
    wrongMagic[2] ^= 0x01;
    const std::vector<Case> cases{
        {"newer header", fileWithHeaderVersion(1), ProjectResourceHandler::LoadErrorNewerVersion},
        {"truncated", truncated, ProjectResourceHandler::LoadErrorCorrupted},
        {"wrong magic", wrongMagic, ProjectResourceHandler::LoadErrorCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round begins with a good file and a loaded resource. The failed load therefore has
        // something to lose, which is what the checks after it look at.
        ASSERT_TRUE(handler->load());
        writeBytes(handler->path(), c.bytes);
        EXPECT_FALSE(handler->load());
        EXPECT_FALSE(handler->isLoaded());
        ASSERT_TRUE(handler->loadError());
        // Two answers for three files: the newer one is told apart because the user can do
        // something about it, while a cut file and a wrong start both count as damaged.
        EXPECT_EQ(*handler->loadError(), c.error);
        // Nothing of the failed read stays: the header is the one last read.
        EXPECT_EQ(handler->revision(), revision);
        // Nothing to save, so a resave leaves the file alone.
        handler->resave();
        EXPECT_EQ(bytesOfFile(handler->path()), c.bytes);
        EXPECT_FALSE(handler->isLoaded());
        handler->unload();
        // Unloading clears the error too, so the next load is a new attempt and is not judged by
        // the last one.
        EXPECT_FALSE(handler->loadError());
        // Puts the good file back for the load at the start of the next round.
        writeBytes(handler->path(), good);
    }
    writeBytes(handler->path(), fileWithHeaderVersion(1));
    // The same file by two ways: reading the header of a handler that exists lets the exception
    // through, while opening a new handler turns it into null.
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
    // The time of the file has moved but its bytes have not. Reporting that as a change would make
    // the editor reload, and ask the user, for nothing.
    EXPECT_FALSE(handler->isChangedOnDisk());
    // A change of one byte right away, same size.
    std::vector<uint8_t> changed = bytes;
    // One bit in the last byte, with the size as before and within the same second. Neither the
    // size nor a time in whole seconds would show it.
    changed.back() ^= 0x01;
    writeBytes(handler->path(), changed);
    EXPECT_TRUE(handler->isChangedOnDisk());
    // A file that is gone is not reported as changed.
    TestFiles::remove(handler->path());
    // A vanished file is another matter than a changed one: there would be nothing to reload. The
    // folder's scan deals with it.
    EXPECT_FALSE(handler->isChangedOnDisk());
}

TEST(ResourceFile, AutosaveCopiesFollowTheModifiedState)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    auto& effect = *handler->resource()->asSystemResource();
    // The copy lies beside the file under the same name, with another extension.
    EXPECT_EQ(handler->autosavePath(), dir / "fx.autosave");

    // Modified but never committed: no copy.
    effect.setComments("first");
    EXPECT_TRUE(handler->isModified());
    // The copy is made from the last commit, and there is none yet. The call therefore writes
    // nothing, although the resource is modified.
    handler->writeAutosave();
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    effect.commit();
    handler->writeAutosave();
    ASSERT_TRUE(fs::exists(handler->autosavePath()));
    // The copy holds the resource's snapshot alone and not the handler's header, so it is restored
    // with restoreFromBytes and not opened as a file.
    EXPECT_EQ(bytesOfFile(handler->autosavePath()), effect.snapshotBytes());

    // The copy restores into a fresh load of the file.
    auto other = ProjectResourceHandler::open(nullptr, &folder, "fx");
    // The second handler reads the file, which does not hold the comment. Whatever it shows after
    // the restore came from the copy.
    ASSERT_TRUE(other && other->load());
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
    other.reset(); // one whose file holds what it shows leaves the copy that a live handler claims
    EXPECT_TRUE(fs::exists(handler->autosavePath()));
    // Read before removeAutosave takes the copy away together with the first handler's claim.
    // Written again by hand, the file has the same content but belongs to nobody.
    const std::string copy = readFile(handler->autosavePath());
    handler->removeAutosave();
    writeFile(handler->autosavePath(), copy); // a copy nobody claims any more
    other = ProjectResourceHandler::open(nullptr, &folder, "fx");
    ASSERT_TRUE(other && other->load());
    other.reset(); // and takes away one that nobody claims
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    // The first handler still has its unsaved change, so it can make a new copy and a new claim
    // after the old ones went.
    handler->writeAutosave();
    ASSERT_TRUE(fs::exists(handler->autosavePath()));
    // The file is written first, and the copy goes when that has worked. From then on the file
    // holds what the copy stood for.
    EXPECT_TRUE(handler->saveAndRemoveAutosave());
    EXPECT_FALSE(handler->isModified());
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    // A reload that reads the file deletes the copy.
    effect.setComments("second");
    effect.commit();
    handler->writeAutosave();
    // The reload gives up the committed but unsaved "second" for what the file holds. The copy
    // goes as well, or the next opening would bring the text back that was just given up.
    EXPECT_TRUE(handler->reload());
    // Asked for through the handler again: effect refers to the resource from before the reload
    // and is not used any more.
    EXPECT_EQ(handler->resource()->asSystemResource()->comments(), "first");
    EXPECT_FALSE(fs::exists(handler->autosavePath()));

    // One that cannot read it keeps the content, now unsaved, and the copy.
    handler->resource()->asSystemResource()->setComments("third");
    handler->resource()->commit();
    handler->writeAutosave();
    // The file now holds "third". The edit to "fourth" that follows exists in memory and in the
    // copy alone, which is the state a failed reload must not lose.
    ASSERT_TRUE(handler->saveAndRemoveAutosave());
    handler->resource()->asSystemResource()->setComments("fourth");
    handler->resource()->commit();
    handler->writeAutosave();
    writeFile(handler->path(), "damaged");
    EXPECT_FALSE(handler->reload());
    ASSERT_TRUE(handler->isLoaded());
    // The resource stays loaded with its last content although its file can no longer be read.
    // Unloading it here would destroy the only version in memory.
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

    // 64 KiB of text make the effect far larger than the file just saved, so the next save is sure
    // to run into the limit set below.
    effect.setComments(std::string(64 * 1024, 'x'));
    effect.commit();
    handler->writeAutosave();
    // The copy was written before the limit and has the new text. It is compared later to show
    // that the failed attempt to renew it did no damage.
    const std::string autosave = readFile(handler->autosavePath());
    ASSERT_FALSE(autosave.empty());
    {
        // Leaves room for a file of the old size and a few bytes more. Writing can begin, and
        // fails part of the way through, which is worse than failing at the start.
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(handler->save());
        EXPECT_FALSE(handler->saveAndRemoveAutosave());
        handler->writeAutosave();
    }
    // The old file is whole, so the new content must have been written elsewhere first and not
    // over it.
    EXPECT_EQ(readFile(handler->path()), before);
    EXPECT_EQ(readFile(handler->autosavePath()), autosave);
    EXPECT_TRUE(handler->isModified());
    // No temporary file is left behind: the file, the copy and the copy's claim.
    unsigned entries = 0;
    for (fs::directory_iterator it(dir.path()), end; it != end; ++it) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
    // The limit is gone with the block, and the same save now works: the failure left the handler
    // able to try again.
    EXPECT_TRUE(handler->saveAndRemoveAutosave());
    EXPECT_FALSE(fs::exists(handler->autosavePath()));
}

TEST(ResourceFile, ExternalsOfOldFilesAreRecomputedOnOpenWithoutRewritingTheFile)
{
    TempDir dir;
    ProjectFolder folder(nullptr, dir.path());
    auto resource = newEffect();
    resource->asSystemResource()->scene().addObject(
        std::make_unique<Preview2::ScenePicture>("img/a.png", glm::vec2(1.0f, 1.0f)));
    auto handler = createIn(folder, "fx", std::move(resource));
    ASSERT_TRUE(handler);
    // Worked out from the scene when the file was made. The old file built below must come to the
    // same set without having it stored.
    EXPECT_EQ(handler->externals().media, (std::set<fs::path>{"img/a.png"}));

    // The same file with an "externals" group of revision 1 (no file sets).
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, false);
    saver.writeUInt32(nullptr, 0xABCDEF33);
    {
        Sl::SaverGroup group("res_handler", saver, 0);
        Sl::saveUuid("id", saver, handler->id());
        // The handler's fields in the order they are read. They repeat the real handler's values,
        // so the one difference to a present file is the externals group that follows.
        saver.writeUInt8("type", 2);
        Sl::saveUuid("revision", saver, handler->revision());
        Sl::saveUuid("export_revision", saver, handler->exportRevision());
        Sl::SaverGroup externals("externals", saver, 1);
        // The group of this revision has a count and no sets of files, so opening such a file has
        // to look into the effect itself.
        saver.writeUInt32("count", 0);
    }
    std::vector<uint8_t> bytes = saver.bytes();
    const std::vector<uint8_t> saved = bytesOfFile(handler->path());
    // The resource group follows the header unchanged.
    const std::vector<uint8_t> current = [&] {
        // The present header is written once more just to learn its length, which tells where the
        // resource begins in the saved file.
        Sl::SaverBinFlex header(Sl::EnumByteOrder::Host, false);
        handler->saveFile(header);
        return header.bytes();
    }();
    // The old header in front, then everything from the resource on as it was saved. Cutting at
    // another place would damage the file, and the test would fail for the wrong reason.
    bytes.insert(bytes.end(), saved.begin() + static_cast<long>(current.size()), saved.end());
    writeBytes(dir / "old.cved", bytes);

    auto old = ProjectResourceHandler::open(nullptr, &folder, "old");
    ASSERT_TRUE(old);
    // Working out the externals needs the resource, yet the handler is not left loaded by it:
    // opening a project with many old files does not keep all of them in memory.
    EXPECT_FALSE(old->isLoaded());
    EXPECT_FALSE(old->externalsStale());
    EXPECT_EQ(old->externals().media, (std::set<fs::path>{"img/a.png"}));
    // Opening alone must not change a user's files. The new header is written when the effect is
    // saved the next time.
    EXPECT_EQ(bytesOfFile(dir / "old.cved"), bytes);
}

TEST(ResourceFile, MissingFoldersAreCreatedOnSave)
{
    TempDir dir;
    // Neither "a" nor "b" exists. The folder object can stand for a path that is still to be made.
    ProjectFolder folder(nullptr, dir / "a" / "b");
    auto handler = createIn(folder, "fx", newEffect());
    ASSERT_TRUE(handler);
    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "fx.cved"));
}

} // namespace ResourceFileTests

// ---- Project folder ----
// The folder tree of a project's resources: the scan, vanished and changed items, unique names.

namespace ProjectFolderTests {

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

std::shared_ptr<ProjectResourceHandler> addEffect(ProjectFolder& folder, const std::string& name)
{
    std::unique_ptr<ProjectResource> resource = std::make_unique<ProjectResourceSystem>(System::create(name));
    // Passed by reference: the folder takes the resource over when it accepts it. Here a refused
    // one ends with the function, and the caller sees a null handler.
    return folder.addNewResource(name, resource);
}

std::vector<std::string> handlerNames(const ProjectFolder& folder)
{
    // The names in the order of the folder's list, so comparing them checks the order as well.
    std::vector<std::string> names;
    for (size_t i = 0; i < folder.numHandlers(); ++i) {
        names.push_back(folder.handler(i)->fileName());
    }
    return names;
}

TEST(ProjectFolder, ScanFindsResourcesByExactExtensionInPathOrder)
{
    TempDir dir;
    // This folder object makes a valid file and is not scanned. A second one for the same path is
    // scanned below and so has to find everything on disk.
    ProjectFolder seed(nullptr, dir.path());
    ASSERT_TRUE(addEffect(seed, "effect"));
    const std::string bytes = readFile(dir / "effect.cved");
    // What is refused here: "effect.CVED" for the case of its extension and "effect.autosave" for
    // being a copy. "a.b.cved" is accepted, and its name is "a.b", as only the last extension is
    // taken off.
    for (const char* name : {"a.b.cved", "effect.CVED", "effect.autosave", "z.cved", "c/zz/deep.cved", "b/x.cved"}) {
        writeFile(dir / name, bytes);
    }
    TestFiles::makeFolders(dir / "empty");

    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    EXPECT_EQ(handlerNames(root), (std::vector<std::string>{"a.b", "effect", "z"}));
    ASSERT_EQ(root.numFolders(), 3u);
    EXPECT_EQ(root.folder(0).name(), "b");
    EXPECT_EQ(root.folder(1).name(), "c");
    // A folder with nothing in it belongs to the tree all the same, so the user can see it and put
    // something there.
    EXPECT_EQ(root.folder(2).name(), "empty");
    const ProjectFolder& deep = root.folder(1).folder(0);
    EXPECT_EQ(deep.relativePath(root), "c/zz");
    EXPECT_EQ(root.relativePath(root), "");
    EXPECT_TRUE(root.isAncestorOf(deep));
    // A folder does not count as its own ancestor, and it has children on the next level only:
    // deep lies two levels down, so it is below root but not a child of it.
    EXPECT_FALSE(root.isAncestorOf(root));
    EXPECT_FALSE(root.hasChildFolder(deep));
    EXPECT_EQ(root.findFolder(dir / "c" / "zz"), &deep);
    EXPECT_TRUE(root.findHandler(dir / "c" / "zz" / "deep.cved"));
    // findHandler searches the folders below too, while findOwnHandler stays with the folder's own
    // files. The same path therefore has two answers.
    EXPECT_FALSE(root.findOwnHandler(dir / "c" / "zz" / "deep.cved"));
    // A first scan has nothing to compare with, so nothing can have vanished or changed.
    EXPECT_TRUE(report.missingFolders.empty() && report.missingResources.empty() && report.changedResources.empty());
}

TEST(ProjectFolder, VanishedAndChangedItemsAreKeptOnlyWithUnsavedChangesOrTheKeptPath)
{
    TempDir dir;
    TestFiles::makeFolders(dir / "sub");
    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    // Brings "sub" into the tree. Its folder object is needed to add effects to it.
    root.scan(report, boost::none);
    ProjectFolder& sub = root.folder(0);
    auto dirty = addEffect(sub, "dirty");
    auto clean = addEffect(sub, "clean");
    auto changed = addEffect(root, "changed");
    auto kept = addEffect(root, "kept");
    // Makes the handler count as having unsaved changes without an edit, since no revision stands
    // for its file any more.
    dirty->forgetSavedRevision();

    // Changed outside: the unsaved or kept ones are reported, the others reloaded.
    const std::string otherBytes = readFile(clean->path());
    writeFile(changed->path(), otherBytes);
    writeFile(kept->path(), otherBytes);
    TestFiles::removeAll(dir / "sub");
    // The second argument names a resource to be kept as it is whatever happens to its file, such
    // as one that is open.
    root.scan(report, kept->path());
    EXPECT_EQ(report.missingFolders, (std::vector<fs::path>{dir / "sub"}));
    // Both effects of "sub" are gone from disk, but "clean" had nothing to lose and is dropped
    // without a word. The folder stays in the tree for the sake of "dirty".
    EXPECT_EQ(report.missingResources, (std::vector<fs::path>{dirty->path()}));
    EXPECT_EQ(report.changedResources, (std::vector<fs::path>{kept->path()}));
    ASSERT_EQ(root.numFolders(), 1u);
    EXPECT_EQ(handlerNames(root.folder(0)), (std::vector<std::string>{"dirty"}));
    // The file of "changed" was overwritten with the bytes of "clean", and taking over its id
    // shows that the handler was reloaded.
    EXPECT_EQ(changed->id(), clean->id());

    // Without unsaved changes the folder goes and nothing is reported.
    dirty->unload();
    ProjectFolder::ScanReport second;
    root.scan(second, boost::none);
    EXPECT_EQ(root.numFolders(), 0u);
    EXPECT_TRUE(second.missingFolders.empty() && second.missingResources.empty());
}

TEST(ProjectFolder, UniqueNamesCountUpFromOne)
{
    TempDir dir;
    ProjectFolder root(nullptr, dir.path());
    // A free name is returned as it is, without a number.
    EXPECT_EQ(root.makeUniqueName("Folder", ""), "Folder");
    TestFiles::makeFolders(dir / "Folder");
    TestFiles::makeFolders(dir / "Folder (1)");
    // The first free number is taken: the plain name and "(1)" exist on disk, so "(2)" comes next.
    // The folder was not scanned, so the answer comes from the disk and not from the tree.
    EXPECT_EQ(root.makeUniqueName("Folder", ""), "Folder (2)");
    writeFile(dir / "fx.cved", "");
    // The number goes to the name and the extension is left out of the result, though it is needed
    // to find that fx.cved exists.
    EXPECT_EQ(root.makeUniqueName("fx", ".cved"), "fx (1)");
}

TEST(ProjectFolder, LinkLoopsAndUnreadableFilesDoNotStopTheScan)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir / "a");
    ASSERT_TRUE(addEffect(seed, "good"));
    // Two ways to go round: one link leads to the folder above and one to the folder it lies in. A
    // scan that followed either would go on without end, or until a bound stopped it.
    TestFiles::makeLink(dir.path(), dir / "a" / "loop");
    TestFiles::makeLink(dir / "a", dir / "a" / "self");
    // A link to nowhere with the resource extension.
    TestFiles::makeLink(dir / "nothing", dir / "a" / "broken.cved");
    // A file that is there but too short to be an effect. Together with the link to nothing it
    // shows that one bad file does not keep the good ones from being listed.
    writeFile(dir / "a" / "damaged.cved", "x");

    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    ASSERT_EQ(root.numFolders(), 1u);
    EXPECT_EQ(handlerNames(root.folder(0)), (std::vector<std::string>{"good"}));
    // The links are not shown as folders either, so the tree holds each folder once.
    EXPECT_EQ(root.folder(0).numFolders(), 0u);
}

// A bound of the scan (entries, depth, time) ends it there; what it did not reach keeps its
// state, and a later scan within the bounds finds the rest.
TEST(ProjectFolder, TheScanIsBoundedByEntriesDepthAndTime)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir.path());
    ASSERT_TRUE(addEffect(seed, "seed"));
    const std::string bytes = readFile(dir / "seed.cved");
    TestFiles::remove(dir / "seed.cved");
    // Wide: 300 effects in one folder. Deep: a chain of 12 folders, an effect at its end.
    for (int i = 0; i < 300; ++i) {
        // Starting the numbers at 1000 gives all 300 names the same length.
        writeFile(dir / "wide" / ("e" + std::to_string(1000 + i) + ".cved"), bytes);
    }
    fs::path deep = dir / "deep";
    for (int level = 0; level < 12; ++level) {
        deep /= "d" + std::to_string(level);
    }
    writeFile(deep / "end.cved", bytes);
    // Counts the effects in a folder and everything below it, with a list of folders still to
    // visit in place of a recursive call.
    const auto effectsBelow = [](const ProjectFolder& folder) {
        std::vector<const ProjectFolder*> open{&folder};
        size_t count = 0;
        while (!open.empty()) {
            const ProjectFolder* next = open.back();
            open.pop_back();
            count += next->numHandlers();
            for (size_t i = 0; i < next->numFolders(); ++i) {
                open.push_back(&next->folder(i));
            }
        }
        return count;
    };

    struct Case {
        const char* name;
        ScanLimits limits;
        size_t effects;
        bool bounded;
    };
    // The chain is "deep" and 12 folders below it, which fits the default depth but not a depth of
    // 5: there the 300 effects of "wide" remain and the one at the end is not found. No time at
    // all finds nothing.
    const Case cases[] = {
        {"unbounded", ScanLimits{}, 301, false},
        {"entries", ScanLimits{100, 16, std::chrono::milliseconds(60000)}, 0, true},
        {"depth", ScanLimits{20000, 5, std::chrono::milliseconds(60000)}, 300, true},
        {"time", ScanLimits{20000, 16, std::chrono::milliseconds(0)}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFolder root(nullptr, dir.path());
        ProjectFolder::ScanReport report;
        root.scan(report, boost::none, c.limits);
        EXPECT_EQ(report.bounded, c.bounded);
        // How many effects are among the first entries depends on the order of the listing, so
        // that case has an upper limit and no exact number.
        if (std::string(c.name) != "entries") {
            EXPECT_EQ(effectsBelow(root), c.effects);
        } else {
            EXPECT_LT(effectsBelow(root), 100u) << "no more entries than the bound are listed";
        }
        // Bounded again: what the first scan found stays, what it did not reach is not dropped.
        const size_t found = effectsBelow(root);
        ProjectFolder::ScanReport again;
        // With no entries allowed this scan sees nothing at all. It must not conclude that the
        // files are gone: not being reached is different from having vanished.
        root.scan(again, boost::none, ScanLimits{0, 16, std::chrono::milliseconds(60000)});
        EXPECT_TRUE(again.bounded);
        EXPECT_EQ(effectsBelow(root), found);
        ProjectFolder::ScanReport full;
        root.scan(full, boost::none);
        EXPECT_FALSE(full.bounded);
        // 300 wide and 1 deep: after the bounded scans a full one completes the tree, so being cut
        // leaves no lasting gap.
        EXPECT_EQ(effectsBelow(root), 301u);
    }
}

// An effect file over the read limit is not in the tree, and the scan says so: once per version
// of the file, again when it changes.
TEST(ProjectFolder, AnEffectFileOverTheReadLimitIsReportedOncePerVersion)
{
    TempDir dir;
    ProjectFolder seed(nullptr, dir.path());
    ASSERT_TRUE(addEffect(seed, "small"));
    const fs::path large = dir / "large.cved";
    writeFile(large, readFile(dir / "small.cved"));
    // One byte over the limit, and the start of the file is still a valid effect. The size alone
    // is the reason for the refusal.
    TestFiles::resize(large, utils::MaxReadFileBytes + 1);

    ProjectFolder root(nullptr, dir.path());
    ProjectFolder::ScanReport report;
    root.scan(report, boost::none);
    // The scan goes on after the refused file and lists the others as usual.
    EXPECT_EQ(handlerNames(root), std::vector<std::string>{"small"});
    ASSERT_EQ(report.refusedResources.size(), 1u);
    EXPECT_EQ(report.refusedResources[0].path, large);
    EXPECT_EQ(report.refusedResources[0].reason, "Larger than " + std::to_string(utils::MaxReadFileBytes) + " bytes");

    ProjectFolder::ScanReport again;
    root.scan(again, boost::none);
    // The folder remembers what it has told. Without that, a project that scans again and again
    // would show the same message each time.
    EXPECT_TRUE(again.refusedResources.empty()) << "told once";

    // One byte more makes it another version of the file. It is still over the limit, but the user
    // has done something to it, so the refusal is reported again.
    TestFiles::resize(large, utils::MaxReadFileBytes + 2);
    ProjectFolder::ScanReport changed;
    root.scan(changed, boost::none);
    EXPECT_EQ(changed.refusedResources.size(), 1u) << "a new version is told again";
}

} // namespace ProjectFolderTests

// ---- Project file and tree ----
// The project file made, opened and refused, and the tree of resources it holds.

namespace ProjectFileTests {

using namespace Plm;
using PlmTest::TempDir;
using PlmTest::readFile;
using PlmTest::writeFile;
namespace fs = boost::filesystem;

std::unique_ptr<Project> newProject(const TempDir& dir)
{
    return Project::create(dir / "p.cvproj");
}

// A shared block that reflects the block of the resource file at the relative path.
std::unique_ptr<ProjectResource> blockReflecting(const fs::path& relative)
{
    auto block = BlockPositioner::create();
    // The path stands in the file of the block and counts from its folder. The file it names need
    // not exist yet, which lets two resources refer to each other.
    block->setReflSource(ReflSource{relative, boost::none});
    return std::make_unique<ProjectResourceBlock>(std::move(block));
}

TEST(ProjectFile, CreateWritesTheFileAndOpenReadsIt)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->isModified());
    EXPECT_EQ(project->dir(), dir.path());
    // Both folders are made with the project, so effects and textures have a place before the user
    // has set anything.
    EXPECT_TRUE(fs::is_directory(dir / "particles"));
    EXPECT_TRUE(fs::is_directory(dir / "textures"));
    const std::string bytes = readFile(dir / "p.cvproj");
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x04\x98\xDF\xB7\xDE\x0A", 6));

    project->settings().setAutoRefresh(false);
    // The setting is written and read by a second project object, so its value can come from the
    // file alone.
    ASSERT_TRUE(project->save());
    auto reopened = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->settings().autoRefresh());
    EXPECT_EQ(reopened->rootFolder().path(), dir / "particles");

    // A failed reload keeps the settings.
    writeFile(dir / "p.cvproj", bytes.substr(0, 8));
    // The file was cut to its first 8 bytes. The load throws, and the settings it had begun to
    // replace have to stay what they were.
    EXPECT_THROW(reopened->load(), Sl::Exception);
    EXPECT_FALSE(reopened->settings().autoRefresh());
}

// The serializer failure nested in the exception; "none" without one.
std::string nestedFailure(const Project::Exception& e)
{
    // An exception thrown with a nested one is of a type derived from both. The cast finds that
    // part, provided the exception was caught by reference and not copied.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    // Both checks are needed: the exception may have no nested part at all, or one that holds
    // nothing, and rethrowing nothing would end the program.
    if (!nested || !nested->nested_ptr()) {
        return "none";
    }
    try {
        // The nested exception is known only by pointer. Throwing it again lets the catch clauses
        // sort it by type.
        nested->rethrow_nested();
    } catch (const Sl::CorruptedDataException&) {
        return "corrupted";
    } catch (const Sl::EndOfBufferException&) {
        return "end of buffer";
    } catch (const Sl::OldLoaderVersionException&) {
        return "newer version";
    } catch (...) {
    }
    return "other";
}

std::string projectFileWithRevision(uint32_t revision)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    saver.writeUInt32(nullptr, 0xABCDEF98);
    {
        Sl::SaverGroup group("project", saver, revision);
        // Gives the group some content, so that taking off the last byte cuts into the data. With
        // revision 9 the content does not matter, as the version is refused first.
        saver.writeUInt32(nullptr, 7);
    }
    const std::vector<uint8_t> bytes = saver.bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(ProjectFile, AFailedOpenOrCreateSaysWhichFileAndWhy)
{
    using Reason = Project::Exception::Reason;
    TempDir dir;
    const std::string whole = projectFileWithRevision(0);
    // A file where a folder is needed: a project in dir/blocked would have its particles folder
    // below a file.
    writeFile(dir / "blocked", "x");
    // The opposite: a folder with the name the project file should have. The folders for the
    // project can be made, but the file cannot be written.
    TestFiles::makeFolders(dir / "taken.cvproj");
    // Each case has its own reason and text for the user. A damaged file and one that was never a
    // project are told apart: the first starts as a project file does and breaks off later, the
    // second already fails at its start.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare; // given the file
        bool create;
        fs::path file;
        Reason reason;
        fs::path named; // the file or folder the text names
        std::string text; // after the name
        std::string nested;
    } cases[] = {
        {"missing", [](const fs::path&) {}, false, dir / "p.cvproj", Reason::Missing, dir / "p.cvproj",
         " does not exist.", "none"},
        {"a folder", [](const fs::path& p) { TestFiles::makeFolders(p); }, false, dir / "p.cvproj", Reason::Unreadable,
         dir / "p.cvproj", " cannot be read: Is a directory.", "none"},
        {"empty", [](const fs::path& p) { writeFile(p, ""); }, false, dir / "p.cvproj", Reason::NotAProjectFile,
         dir / "p.cvproj", " is not a project file.", "end of buffer"},
        {"other magic", [](const fs::path& p) { writeFile(p, std::string("\x04\x97\xDF\xB7\xDE\x0A", 6)); }, false,
         dir / "p.cvproj", Reason::NotAProjectFile, dir / "p.cvproj", " is not a project file.", "corrupted"},
        {"cut short", [&](const fs::path& p) { writeFile(p, whole.substr(0, whole.size() - 1)); }, false,
         dir / "p.cvproj", Reason::Damaged, dir / "p.cvproj", " is damaged: it ends before its data does.",
         "end of buffer"},
        {"newer version", [](const fs::path& p) { writeFile(p, projectFileWithRevision(9)); }, false,
         dir / "p.cvproj", Reason::NewerVersion, dir / "p.cvproj", " was written by a newer version of the editor.",
         "newer version"},
        {"folder below a file", [](const fs::path&) {}, true, dir / "blocked" / "b.cvproj", Reason::FolderNotCreated,
         dir / "blocked" / "particles", " cannot be created: Not a directory.", "none"},
        {"file name taken by a folder", [](const fs::path&) {}, true, dir / "taken.cvproj", Reason::NotWritten,
         dir / "taken.cvproj", " cannot be written: Is a directory.", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, and an earlier one may have left a file or a folder there.
        // removeAll takes either away.
        TestFiles::removeAll(dir / "p.cvproj");
        c.prepare(c.file);
        try {
            c.create ? Project::create(c.file) : Project::open(c.file);
            // Reached when neither call threw. Without this line such a case would pass in
            // silence.
            ADD_FAILURE() << "no exception";
        } catch (const Project::Exception& e) {
            EXPECT_EQ(e.reason(), c.reason);
            // The path is not always the one that was asked for: where a folder could not be made
            // it names that folder, so the user knows where to look.
            EXPECT_EQ(e.path(), c.named);
            const std::string kind = c.reason == Reason::FolderNotCreated ? "The folder " : "The file ";
            EXPECT_EQ(e.what(), kind + c.named.string() + c.text);
            EXPECT_EQ(nestedFailure(e), c.nested);
        }
    }
}

TEST(ProjectFile, ACreateThatFailsTakesAwayTheFoldersItMade)
{
    TempDir dir;
    // The project file's name is taken by a folder; a textures folder was there before.
    TestFiles::makeFolders(dir / "taken.cvproj");
    // This folder and its file were there before the attempt. They have to stay, while what the
    // attempt made itself has to go.
    writeFile(dir / "textures" / "t.png", "png");
    EXPECT_THROW(Project::create(dir / "taken.cvproj"), Project::Exception);
    std::set<std::string> left;
    // Lists everything that is left, relative to the temporary folder, so a "particles" left
    // behind would show by name.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        left.insert(entry.path().lexically_relative(dir.path()).string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"taken.cvproj", "textures", "textures/t.png"}));
}

TEST(ProjectFile, OutsideChangesAreSeenWithinTheSameSecond)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->isChangedOnDisk());
    const std::string bytes = readFile(dir / "p.cvproj");
    writeFile(dir / "p.cvproj", bytes);
    EXPECT_FALSE(project->isChangedOnDisk());
    // Asked twice, because the first answer may have refreshed what the project remembers of the
    // file. That must not turn the second answer round.
    EXPECT_FALSE(project->isChangedOnDisk());
    std::string changed = bytes;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    writeFile(dir / "p.cvproj", changed);
    EXPECT_TRUE(project->isChangedOnDisk());
    TestFiles::remove(dir / "p.cvproj");
    // A project file that is gone counts as changed, unlike a resource's file, which is left to
    // the folder's scan. Nothing else looks after the project file.
    EXPECT_TRUE(project->isChangedOnDisk());
}

TEST(ProjectFile, ApplySettingsKeepsOrReplacesTheTree)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    ASSERT_TRUE(project->createSystemResource("fx", dir / "particles"));
    EXPECT_EQ(project->handlers().size(), 1u);

    auto same = project->settings().clone();
    // Settings are edited on a copy and applied as a whole. This one does not concern the
    // resources folder, so the tree with its handler stays.
    same->setFlippedZ(true);
    project->applySettings(*same);
    EXPECT_TRUE(project->isModified());
    EXPECT_EQ(project->handlers().size(), 1u);

    // An empty file with the right extension, to see what the scan makes of it once the folder has
    // become the resources folder.
    writeFile(dir / "other" / "x.cved", "");
    auto moved = project->settings().clone();
    moved->setResourcesPath("other");
    project->applySettings(*moved);
    // Another resources folder means another tree: the old handlers go at once, and the new folder
    // stays empty until it is scanned. The file x.cved is there already, but it is not looked at
    // yet.
    EXPECT_TRUE(project->handlers().empty());
    EXPECT_EQ(project->rootFolder().numHandlers(), 0u);
    TestFiles::copyFile(dir / "particles" / "fx.cved", dir / "other" / "fx.cved");
    project->rescan();
    // The empty x.cved is damaged and skipped; fx.cved is registered.
    ASSERT_EQ(project->handlers().size(), 1u);
    EXPECT_TRUE(project->findHandler(dir / "other" / "fx.cved"));
    ASSERT_TRUE(project->save());
    EXPECT_FALSE(project->isModified());
}

TEST(ProjectTree, HolderBitsAreHandedOutLowestFirst)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    for (uint32_t i = 0; i < 31; ++i) {
        // The bits run from 1u << 0 to 1u << 30, in this order. After these 31 there is none left,
        // although a 32-bit value would have room for one more, and the answer is empty.
        EXPECT_EQ(project->allocChangeBit(), boost::optional<uint32_t>(1u << i));
    }
    EXPECT_FALSE(project->allocChangeBit());
    // Giving a bit back makes it the lowest free one, so the next caller gets 4 again. Whoever
    // gave it up must not go on using it.
    project->clearChangeFlags(4);
    EXPECT_EQ(project->allocChangeBit(), boost::optional<uint32_t>(4u));
}

TEST(ProjectTree, HeldResourcesLoadWhatTheyReferenceAndReferenceCyclesEnd)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    ProjectFolder& root = project->rootFolder();
    // a and b name each other and c names itself, which gives a cycle of two and a cycle of one.
    // The files are made in this order, so a is written while b.cved is not there yet.
    std::unique_ptr<ProjectResource> a = blockReflecting("b.cved");
    std::unique_ptr<ProjectResource> b = blockReflecting("a.cved");
    std::unique_ptr<ProjectResource> c = blockReflecting("c.cved");
    ASSERT_TRUE(root.addNewResource("a", a));
    ASSERT_TRUE(root.addNewResource("b", b));
    ASSERT_TRUE(root.addNewResource("c", c));
    // The resources were added to the folder directly and not through the project, so the project
    // has to take them into its list first.
    project->pruneAndRegisterHandlers();
    ASSERT_EQ(project->handlers().size(), 3u);
    project->syncHandlerStates();
    // Nobody holds a resource yet, so none has to stay in memory, although each was loaded when it
    // was made.
    for (const auto& [path, entry] : project->handlers()) {
        EXPECT_FALSE(entry.handler->isLoaded()) << path;
    }

    const uint32_t bit = *project->allocChangeBit();
    // The bit stands for one holder, for example a window that shows the resource. The flag alone
    // does nothing; the next sync acts on it.
    project->setPathFlags(root.path() / "a.cved", bit);
    project->syncHandlerStates();
    EXPECT_TRUE(project->findHandler(root.path() / "a.cved")->isLoaded());
    // b has no flag of its own and is loaded because a refers to it. b refers back to a, and the
    // walk has to notice that it was there already. c is named by neither and stays unloaded.
    EXPECT_TRUE(project->findHandler(root.path() / "b.cved")->isLoaded());
    EXPECT_FALSE(project->findHandler(root.path() / "c.cved")->isLoaded());

    // b gets unsaved changes and stays; a goes.
    auto b2 = project->findHandler(root.path() / "b.cved");
    // From now on b counts as having unsaved changes, which keeps it loaded without a holder.
    b2->forgetSavedRevision();
    project->clearPathFlags(root.path() / "a.cved", bit);
    project->syncHandlerStates();
    // a lost its flag. b still refers to it and is still loaded, but it is kept for its changes
    // and not held, so it does not hold a in turn.
    EXPECT_FALSE(project->findHandler(root.path() / "a.cved")->isLoaded());
    EXPECT_TRUE(b2->isLoaded());
    project->clearChangeFlags(bit);

    // A resource referencing itself does not loop either.
    const uint32_t other = *project->allocChangeBit();
    project->setPathFlags(root.path() / "c.cved", other);
    project->syncHandlerStates();
    // Loading c leads back to c itself. The sync must come to an end, and c must be loaded at the
    // end of it.
    EXPECT_TRUE(project->findHandler(root.path() / "c.cved")->isLoaded());
}

TEST(ProjectTree, RemovingDeletesFromDiskAndTreeButNeverTheRoot)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    // Made on disk first and then found by the rescan, because a resource can be created only in a
    // folder that the tree knows. "nowhere" below is refused for that reason.
    TestFiles::makeFolders(dir / "particles" / "sub");
    project->rescan();
    ASSERT_TRUE(project->createSystemResource("fx", dir / "particles" / "sub"));
    ASSERT_TRUE(project->createSystemResource("top", dir / "particles"));
    EXPECT_FALSE(project->createSystemResource("fx", dir / "nowhere"));
    // A taken name gets a number.
    auto second = project->createSystemResource("fx", dir / "particles" / "sub");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path(), dir / "particles" / "sub" / "fx (1).cved");

    // The resources folder is the root of the tree, and the project cannot do without it. The call
    // is refused, and the three effects are untouched.
    EXPECT_FALSE(project->remove(dir / "particles"));
    EXPECT_TRUE(fs::is_directory(dir / "particles"));
    EXPECT_EQ(project->handlers().size(), 3u);

    EXPECT_TRUE(project->remove(dir / "particles" / "top.cved"));
    EXPECT_FALSE(fs::exists(dir / "particles" / "top.cved"));
    // Removing the folder takes both effects in it, from the disk and from the project's list, so
    // no handler is left for a file that is gone.
    EXPECT_TRUE(project->remove(dir / "particles" / "sub"));
    EXPECT_FALSE(fs::exists(dir / "particles" / "sub"));
    EXPECT_TRUE(project->handlers().empty());
    EXPECT_EQ(project->rootFolder().numFolders(), 0u);
    // A path that the tree does not hold gives false and no exception.
    EXPECT_FALSE(project->remove(dir / "particles" / "unknown.cved"));
}

TEST(ProjectTree, AutosavesAreRestoredIntoTheirResourcesOrNewEffects)
{
    TempDir dir;
    std::vector<uint8_t> snapshot;
    {
        auto project = newProject(dir);
        ASSERT_TRUE(project);
        auto handler = project->createSystemResource("fx", dir / "particles");
        ASSERT_TRUE(handler);
        auto& effect = *handler->resource()->asSystemResource();
        effect.setComments("unsaved");
        effect.commit();
        // After the commit, since the copy is written from the last committed state. The effect's
        // file itself stays without the comment.
        handler->writeAutosave();
        snapshot = effect.snapshotBytes();
        // A copy whose file is gone, one folder down.
        writeFile(dir / "particles" / "sub" / "lost.autosave", std::string(snapshot.begin(), snapshot.end()));
        // The editor stops without destroying the handler: keep the copy.
        TestFiles::copyFile(handler->autosavePath(), dir / "keep");
    }
    // Puts the copy back after the project has been closed, so that the folder looks as it would
    // after an editor that was stopped in the middle of its work.
    TestFiles::rename(dir / "keep", dir / "particles" / "fx.autosave");

    auto project = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    project->restoreAutosaves();
    // The file was there, so its state from the copy goes into the handler of that file and shows
    // as an unsaved change.
    auto fx = project->findHandler(dir / "particles" / "fx.cved");
    ASSERT_TRUE(fx && fx->isLoaded());
    EXPECT_EQ(fx->resource()->asSystemResource()->comments(), "unsaved");
    EXPECT_TRUE(fx->isModified());
    // There is no file for this copy. It becomes a new effect named after the copy, in the folder
    // where the copy lies.
    auto lost = project->findHandler(dir / "particles" / "sub" / "lost.cved");
    ASSERT_TRUE(lost && lost->isLoaded());
    EXPECT_EQ(lost->resource()->asSystemResource()->comments(), "unsaved");
    // Restoring does not use up the copy: until the effect has been saved it is still the only
    // thing on disk that holds the state.
    EXPECT_TRUE(fs::exists(dir / "particles" / "sub" / "lost.autosave"));
    project->saveModifiedResources();
    EXPECT_FALSE(fx->isModified());
    EXPECT_FALSE(fs::exists(dir / "particles" / "fx.autosave"));
    // Both copies go once their effects are saved, the restored and the new one alike.
    EXPECT_FALSE(fs::exists(dir / "particles" / "sub" / "lost.autosave"));
}

// An effect in the project's resources folder with the comment, committed, with its copy.
std::shared_ptr<ProjectResourceHandler> editedEffect(Project& project, const TempDir& dir, const std::string& comment,
                                                     const std::string& name = "fx")
{
    auto handler = project.createSystemResource(name, dir / "particles");
    EXPECT_TRUE(handler);
    // The expectation above does not end the function, so a failure has to be caught here before
    // the handler is used.
    if (!handler) {
        return nullptr;
    }
    handler->resource()->asSystemResource()->setComments(comment);
    // The commit must come before the copy, which is made from the last committed state. The
    // effect's file is not saved, so the comment exists in the copy alone.
    handler->resource()->commit();
    handler->writeAutosave();
    return handler;
}

// A copy whose resource file cannot be read may hold the only good state of the resource: it is
// reported, kept when the project goes, and restored into a new effect on request.
TEST(ProjectTree, ACopyOfAResourceThatCannotBeReadIsKeptUntilRestoredIntoANewEffect)
{
    TempDir dir;
    const fs::path file = dir / "particles" / "fx.cved";
    const fs::path copy = dir / "particles" / "fx.autosave";
    {
        auto project = newProject(dir);
        ASSERT_TRUE(project);
        ASSERT_TRUE(editedEffect(*project, dir, "unsaved"));
        // The editor stops with the change unsaved: the copy stays.
    }
    ASSERT_TRUE(fs::exists(copy));
    // The effect's file loses its end; its header still reads.
    const std::string whole = readFile(file);
    // 20 bytes off the end leave the header whole. The handler can still be opened and shown in
    // the tree, but its resource cannot be loaded.
    writeFile(file, whole.substr(0, whole.size() - 20));

    // Done twice to show that opening, reporting and closing do not wear the copy out: the second
    // opening must find the same situation as the first.
    for (int opening = 0; opening < 2; ++opening) {
        auto project = Project::open(dir / "p.cvproj");
        ASSERT_TRUE(project);
        // The list returned names the files whose copies could not be applied. It gives the file
        // of the resource and not the path of the copy.
        EXPECT_EQ(project->restoreAutosaves(), std::vector<fs::path>{file});
        ASSERT_TRUE(project->findHandler(file));
        EXPECT_FALSE(project->findHandler(file)->isLoaded());
        EXPECT_TRUE(fs::exists(copy));
    }
    EXPECT_TRUE(fs::exists(copy)) << "closing the project keeps it";

    auto project = Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    // The return value is not needed this time: the copy is addressed directly in the next step.
    project->restoreAutosaves();
    const auto restored = project->restoreAutosaveAsNewEffect(copy);
    ASSERT_TRUE(restored && restored->isLoaded());
    // The damaged file still has the name fx.cved, so the new effect gets the next free one.
    EXPECT_EQ(restored->path(), dir / "particles" / "fx (1).cved");
    EXPECT_EQ(restored->resource()->asSystemResource()->comments(), "unsaved");
    EXPECT_TRUE(restored->isModified());
    // The state moved to the new effect's copy, which stays until the new effect is saved.
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(restored->autosavePath()));
    project->saveModifiedResources();
    EXPECT_FALSE(fs::exists(restored->autosavePath()));
    // The damaged file is left as it is. The user may still want to try to rescue something from
    // it, and the new effect does not depend on it.
    EXPECT_EQ(readFile(file), whole.substr(0, whole.size() - 20));
}

TEST(ProjectTree, AHeldResourceWhoseFileTurnsUnreadableKeepsItsContentAndIsReported)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    auto fx = project->createSystemResource("fx", dir / "particles");
    ASSERT_TRUE(fx);
    fx->resource()->asSystemResource()->setComments("shown");
    ASSERT_TRUE(fx->save());
    // Holding the resource by a bit makes this the case of an effect that is being shown, which
    // the refresh must not simply drop.
    const uint32_t bit = *project->allocChangeBit();
    project->setPathFlags(fx->path(), bit);
    project->syncHandlerStates();

    // The first 100 bytes of its own file: the change is noticed, and the reload that follows from
    // it fails.
    writeFile(fx->path(), readFile(fx->path()).substr(0, 100));
    ProjectFolder::ScanReport report;
    project->refresh(report);
    // Reported in a list of its own and not as changed or missing, since the file is there and was
    // changed but its content cannot be had.
    EXPECT_EQ(report.unreadableResources, std::vector<fs::path>{fx->path()});
    ASSERT_TRUE(fx->isLoaded());
    EXPECT_EQ(fx->resource()->asSystemResource()->comments(), "shown");
    EXPECT_TRUE(fx->isModified()) << "what it shows is no longer in its file";

    // Once reported, the same version of the file is not read again; saving writes it back.
    ProjectFolder::ScanReport again;
    project->refresh(again);
    // The damaged version is remembered by the refresh, so the user is told about it once and not
    // at each refresh.
    EXPECT_TRUE(again.unreadableResources.empty());
    // The content in memory goes over the damaged file. The reload after it reads the file again,
    // which shows that it is whole.
    EXPECT_TRUE(fx->save());
    EXPECT_TRUE(fx->reload());
    EXPECT_EQ(fx->resource()->asSystemResource()->comments(), "shown");
}

TEST(ProjectTree, RemovingOrMovingAResourceTakesItsCopyAlong)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    // Three effects with a copy each, for the three ways a resource can leave its place: removed,
    // let go after its file vanished, and moved.
    const auto removed = editedEffect(*project, dir, "unsaved", "removed");
    const auto dropped = editedEffect(*project, dir, "unsaved", "dropped");
    const auto moved = editedEffect(*project, dir, "unsaved", "moved");
    ASSERT_TRUE(removed && dropped && moved);
    ASSERT_TRUE(fs::exists(removed->autosavePath()) && fs::exists(dropped->autosavePath()));

    ASSERT_TRUE(project->remove(removed->path()));
    // A copy left behind would have no file any more, and the next opening would bring the removed
    // effect back as a new one.
    EXPECT_FALSE(fs::exists(removed->autosavePath()));
    // Gone from disk, and let go of by the user.
    TestFiles::remove(dropped->path());
    // The handler is still held by the test's own pointer, so its path to the copy can be asked
    // for after the project has let go of it.
    project->removeHandler(*dropped->folder(), *dropped);
    EXPECT_FALSE(fs::exists(dropped->autosavePath()));

    ASSERT_TRUE(project->moveFile(moved->path(), dir / "particles" / "renamed.cved"));
    EXPECT_FALSE(fs::exists(moved->autosavePath()));
    // The copy follows the file under its new name. Left under the old one, it would come back as
    // a second effect at the next opening.
    EXPECT_TRUE(fs::exists(dir / "particles" / "renamed.autosave"));
}

TEST(ProjectTree, TemporaryFilesOfKilledSavesGoWhenTheProjectOpens)
{
    TempDir dir;
    ASSERT_TRUE(newProject(dir));
    // One beside the project file, one for an effect and one for an auto-save copy in a folder
    // below. The shape is the same for all: a dot, the full name of the file, a dot and six
    // letters or digits.
    const std::vector<fs::path> left = {dir / ".p.cvproj.a1B2c3", dir / "particles" / ".fx.cved.Zz9Yy8",
                                        dir / "particles" / "sub" / ".fx.autosave.000000"};
    // Each of these fails the shape in one point: it belongs to another project file, to a file
    // that is not a resource, has four characters at the end, has no dot in front, or has a "-"
    // among the six.
    std::vector<fs::path> others = {dir / ".other.cvproj.a1B2c3", dir / "particles" / ".notes.txt.a1B2c3",
                                          dir / "particles" / ".fx.cved.a1B2", dir / "particles" / "fx.cved.a1B2c3",
                                          dir / "particles" / ".fx.cved.a1B-c3"};
    // A save of another editor that is writing now: it holds its temporary file.
    UtilsTesting::WriteInProgress writing(dir / "particles" / "other.cved");
    // An hour back, so that none of the files could be spared for being young. The names alone
    // decide which ones go.
    const std::time_t past = std::time(nullptr) - 3600;
    for (const fs::path& file : left) {
        writeFile(file, "half written");
        TestFiles::setWriteTime(file, past);
    }
    for (const fs::path& file : others) {
        writeFile(file, "someone else's");
        TestFiles::setWriteTime(file, past);
    }
    // Added after the loop that writes the others, because its content and time belong to the
    // write that is going on and must not be touched here.
    others.push_back(writing.temporary());
    // Opening is what clears the files away; no other call is needed. The project itself is
    // dropped at once.
    ASSERT_TRUE(Project::open(dir / "p.cvproj"));
    for (const fs::path& file : left) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    for (const fs::path& file : others) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

TEST(ProjectTree, RefreshWithoutTheResourcesFolderKeepsOnlyUnsavedAndKeptResources)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    TestFiles::makeFolders(dir / "particles" / "sub");
    project->rescan();
    auto unsaved = project->createSystemResource("unsaved", dir / "particles" / "sub");
    auto kept = project->createSystemResource("kept", dir / "particles");
    auto plain = project->createSystemResource("plain", dir / "particles");
    ASSERT_TRUE(unsaved && kept && plain);
    // Three states to compare: one effect with unsaved changes, one that will be named as kept,
    // and one with neither. The other two are unloaded, so that nothing but the kept path speaks
    // for them.
    unsaved->forgetSavedRevision();
    kept->unload();
    plain->unload();
    TestFiles::removeAll(dir / "particles");

    ProjectFolder::ScanReport report;
    // The whole resources folder is gone, which must not be taken as a reason to drop everything.
    project->refresh(report, kept->path());
    // Both that stay are reported, in the order of their paths: "particles/kept.cved" comes before
    // "particles/sub/unsaved.cved".
    EXPECT_EQ(report.missingResources, (std::vector<fs::path>{kept->path(), unsaved->path()}));
    EXPECT_EQ(project->handlers().size(), 2u);
    EXPECT_FALSE(project->findHandler(plain->path()));
    // The effect is now the only place where the unsaved state exists, so it has to stay loaded
    // for the user to save it again.
    EXPECT_TRUE(unsaved->isLoaded());
}

// A project may name any folder as its resources folder: one outside the project's own folder
// (also through a link inside it, or the root of the file system) is held at opening: neither
// scanned nor walked, so the opening returns at once, until it is allowed.
TEST(ProjectFile, AResourcesFolderOutsideTheProjectIsHeldUntilAllowed)
{
    TempDir dir;
    TestFiles::makeFolders(dir / "outside");
    // A project in a folder of its own, used just to make one valid effect. Its file is copied to
    // the places where the scans are expected to find it.
    auto seed = Project::create(dir / "seed" / "seed.cvproj");
    ASSERT_TRUE(seed);
    ASSERT_TRUE(seed->createSystemResource("fx", seed->settings().resourcesDir()));
    const fs::path effect = seed->settings().resourcesDir() / "fx.cved";
    TestFiles::copyFile(effect, dir / "outside" / "fx.cved");
    TestFiles::makeFolders(dir / "p");
    // A link inside the project that leads out. Named as the resources folder it has to be judged
    // by where it leads, just as "../outside" is.
    TestFiles::makeLink(dir / "outside", dir / "p" / "link");
    TestFiles::makeFolders(dir / "p" / "inside");
    TestFiles::copyFile(effect, dir / "p" / "inside" / "fx.cved");

    struct Case {
        const char* resources;
        bool held;
        size_t effects; // once allowed
    };
    // "." holds inside/fx.cved; the link in it leads out of the project's folder, so the tree does
    // not enter it until it is confirmed.
    for (const Case& c : {Case{"../outside", true, 1}, Case{"link", true, 1}, Case{"/", true, 0},
                          Case{"inside", false, 1}, Case{".", false, 1}}) {
        SCOPED_TRACE(c.resources);
        {
            // Made anew in each round and closed at the end of the block, so that the project
            // under test is one opened from a file. Holding happens at opening.
            auto project = Project::create(dir / "p" / "p.cvproj");
            ASSERT_TRUE(project);
            auto settings = project->settings().clone();
            settings->setResourcesPath(c.resources);
            project->applySettings(*settings);
            ASSERT_TRUE(project->save());
        }
        auto project = Project::open(dir / "p" / "p.cvproj");
        ASSERT_TRUE(project);
        // Being outside and being held are two questions: the first is about where the folder lies
        // and the second about whether it may be used. They agree until the folder is allowed.
        EXPECT_EQ(project->isResourcesFolderOutside(), c.held);
        EXPECT_EQ(project->isResourcesFolderHeld(), c.held);
        if (c.held) {
            EXPECT_EQ(project->rootFolder().numFolders(), 0u);
            EXPECT_EQ(project->rootFolder().numHandlers(), 0u);
            // Both calls would normally read the folder. For a held one they must do nothing, or a
            // later refresh would get round the question the user has not answered yet.
            project->rescan();
            Plm::ProjectFolder::ScanReport report;
            project->refresh(report);
            EXPECT_EQ(project->rootFolder().numFolders() + project->rootFolder().numHandlers(), 0u)
                << "held through rescans and refreshes";
            // Copies in the held folder are not looked for either, so there is none to report as
            // unreadable.
            EXPECT_TRUE(project->restoreAutosaves().empty());
        }
        // The root of the file system is never allowed in this test, because that would scan the
        // whole disk. Its number of effects in the table is therefore not compared.
        if (std::string(c.resources) != "/") {
            project->allowResourcesFolder();
            EXPECT_FALSE(project->isResourcesFolderHeld());
            // Allowing the folder scans it at once, with no rescan by the caller. For the folders
            // that were not held the count simply stays as it was after opening.
            EXPECT_EQ(project->handlers().size(), c.effects) << "scanned once allowed";
        }
        // Clears the way for the next round, which creates the project under the same name.
        TestFiles::remove(dir / "p" / "p.cvproj");
    }
}

// The scans' refusals reach the editor through the project, each once.
TEST(ProjectFile, EffectFilesThatCannotBeOpenedAreKeptForTheEditorToTell)
{
    TempDir dir;
    auto project = newProject(dir);
    ASSERT_TRUE(project);
    const fs::path large = dir / "particles" / "large.cved";
    writeFile(large, "x");
    // Over the limit by one byte. The file's content does not matter, as it is refused before it
    // is read.
    TestFiles::resize(large, utils::MaxReadFileBytes + 1);
    project->rescan();
    // Taking the list empties it, which is why a second call gives nothing. It has to be kept by
    // whoever asks for it.
    const auto refused = project->takeRefusedResources();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].path, large);
    EXPECT_TRUE(project->takeRefusedResources().empty());
    project->rescan();
    // The folder remembers the version it has refused, so a new scan does not fill the list again.
    EXPECT_TRUE(project->takeRefusedResources().empty()) << "told once per version of the file";
    EXPECT_FALSE(project->findHandler(large));
}

} // namespace ProjectFileTests

// ---- Auto-save claims ----
// Two editors on one project: an auto-save copy belongs to the running editor that wrote it, and
// only a stale one (its editor ended) comes back in another. A temporary file of a write whose
// writer ended goes at the next opening, one being written stays.

namespace AutosaveClaimTests {

namespace fs = boost::filesystem;

struct TwoEditors {
    TwoEditors()
    {
        // The first editor is a project object that stays open. Later ones are opened on the same
        // file beside it, within the same process.
        first = Plm::Project::create(dir / "p.cvproj");
        resources = first->settings().resourcesDir();
        TestFiles::makeFolders(resources);
        first->rescan();
    }

    // The copy of an effect of the first editor holding an edit it has not saved.
    std::shared_ptr<Plm::ProjectResourceHandler> editedInFirst(const std::string& name, const std::string& edit)
    {
        // The handler is returned so that the test can hold it: the claim on the copy is tied to
        // the running editor, and the test has to decide when that one ends.
        std::shared_ptr<Plm::ProjectResourceHandler> fx = first->createSystemResource(name, resources);
        fx->resource()->asSystemResource()->setComments(edit);
        fx->resource()->commit();
        fx->writeAutosave();
        return fx;
    }

    std::unique_ptr<Plm::Project> open(Plm::AutosaveReport& report) const
    {
        // Opening reads the tree, and restoreAutosaves then decides about the copies and fills the
        // report. The copies in these tests have no unreadable resource file, so the returned list
        // is expected to be empty.
        std::unique_ptr<Plm::Project> project = Plm::Project::open(dir / "p.cvproj");
        EXPECT_TRUE(project->restoreAutosaves(&report).empty());
        return project;
    }

    static std::string commentsOf(Plm::ProjectResourceHandler& handler)
    {
        // Loads the resource when needed. One that cannot be loaded gives an empty text, so tests
        // that expect an empty text should also look at the handler itself.
        return handler.ensureLoaded() ? handler.resource()->asSystemResource()->comments() : std::string();
    }

    // Declared first and so destroyed last: the first project is closed while its folder still
    // exists.
    PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> first;
    fs::path resources;
};

TEST(AutosaveClaims, AnotherRunningEditorsCopyIsNeitherAppliedWrittenNorRemoved)
{
    TwoEditors editors;
    std::shared_ptr<Plm::ProjectResourceHandler> fx = editors.editedInFirst("fx", "first's edit");
    const fs::path path = fx->path();
    const fs::path copy = fx->autosavePath();
    ASSERT_TRUE(fs::exists(copy));
    // The copy's content as the first editor wrote it. It is compared after each step of the
    // second editor that could have touched it.
    const std::string firstCopy = PlmTest::readFile(copy);

    Plm::AutosaveReport report;
    std::unique_ptr<Plm::Project> second = editors.open(report);
    EXPECT_TRUE(report.recovered.empty());
    ASSERT_EQ(report.heldByOthers.size(), 1u);
    EXPECT_EQ(report.heldByOthers[0].first, path);
    // Both editors run in this process, so the holder named is the process itself. The claim still
    // keeps them apart: belonging to the same process does not make the copy the second editor's.
    EXPECT_EQ(report.heldByOthers[0].second, utils::ClaimOwner::self()) << "the first editor, named";
    std::shared_ptr<Plm::ProjectResourceHandler> seen = second->findHandler(path);
    ASSERT_TRUE(seen);
    // The second editor shows what the file holds, and that was written before the edit.
    EXPECT_EQ(TwoEditors::commentsOf(*seen), "");
    EXPECT_FALSE(seen->isModified()) << "not its own change";
    EXPECT_TRUE(seen->autosaveHolder());

    // The second editor's own edit, auto-save and save leave the first one's copy as it was.
    seen->resource()->asSystemResource()->setComments("second's edit");
    seen->resource()->commit();
    // The second editor has a committed change and would normally write its copy now. The place is
    // taken by the first one's copy, so it must go without.
    seen->writeAutosave();
    EXPECT_EQ(PlmTest::readFile(copy), firstCopy);
    // The save itself goes through, as the claim covers the copy and not the effect's file. The
    // removal is left out because the copy is not the second editor's.
    EXPECT_TRUE(seen->saveAndRemoveAutosave());
    seen.reset();
    // Handler and project both have to go before the check, since a handler without unsaved
    // changes can take a copy away when it ends.
    second.reset();
    EXPECT_EQ(PlmTest::readFile(copy), firstCopy);

    // The first editor ends without saving: its copy is stale and the next opening takes it.
    fx.reset();
    // The claim lasts as long as something of the first editor holds it. The test's own pointer
    // was dropped first, and with the project the last one goes.
    editors.first.reset();
    report = {};
    std::unique_ptr<Plm::Project> third = editors.open(report);
    EXPECT_TRUE(report.heldByOthers.empty());
    ASSERT_EQ(report.recovered.size(), 1u);
    EXPECT_EQ(report.recovered[0].resource, path);
    // The report names the effect's file and the copy it came from, so the user can be told which
    // effects were recovered.
    EXPECT_EQ(report.recovered[0].copy, copy);
    EXPECT_FALSE(report.recovered[0].newEffect);
    const std::shared_ptr<Plm::ProjectResourceHandler> taken = third->findHandler(path);
    // The state comes from the copy and wins over the comment that the second editor saved in the
    // file. It shows as unsaved, so the user can still decide for the file.
    EXPECT_EQ(TwoEditors::commentsOf(*taken), "first's edit");
    EXPECT_TRUE(taken->isModified());
    EXPECT_FALSE(taken->autosaveHolder()) << "the copy is this editor's now";
    // The third editor has taken the claim over with the copy. A fourth would now find it held,
    // just as the second did.
    EXPECT_TRUE(utils::FileClaim::holder(Plm::ProjectResourceHandler::autosaveLockOf(copy)));
    EXPECT_TRUE(taken->saveAndRemoveAutosave());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(Plm::ProjectResourceHandler::autosaveLockOf(copy))) << "nor its claim";
}

// A copy without its file, which would become a new effect, stays with the editor that holds it.
TEST(AutosaveClaims, AnotherRunningEditorsCopyOfANewEffectMakesNoEffect)
{
    TwoEditors editors;
    const fs::path copy = editors.resources / "orphan.autosave";
    PlmTest::writeFile(copy, "the state of an effect");
    // Stands for an editor in another process on another machine, to show that the report hands on
    // the owner as it was written in the claim.
    const utils::ClaimOwner other{"elsewhere", 4242, "boot:17"};
    boost::optional<utils::FileClaim::Taking> held =
        TestFiles::takeClaim(Plm::ProjectResourceHandler::autosaveLockOf(copy), other);
    // The claim lasts as long as held keeps its value, and the test ends it later by a reset.
    ASSERT_EQ(held->outcome, utils::FileClaim::Outcome::Taken);

    Plm::AutosaveReport report;
    // The project returned is dropped at once; the report is what counts. Closing it must not take
    // the copy away either.
    editors.open(report);
    ASSERT_EQ(report.heldByOthers.size(), 1u);
    EXPECT_EQ(report.heldByOthers[0].second, other);
    // No effect file may be made from the copy while its editor runs, or the two would end up with
    // an effect each from the same state.
    EXPECT_FALSE(fs::exists(editors.resources / "orphan.cved"));
    EXPECT_TRUE(fs::exists(copy));

    // Lets go of the claim, as the end of the other editor would. The copy itself has not changed,
    // so the difference in the next opening comes from the claim alone.
    held.reset();
    report = {};
    std::unique_ptr<Plm::Project> later = editors.open(report);
    ASSERT_EQ(report.recovered.size(), 1u);
    // Marks the recovered copy as one that had no file, so that it can be told to the user as a
    // new effect and not as a change of an old one.
    EXPECT_TRUE(report.recovered[0].newEffect);
    EXPECT_EQ(report.recovered[0].resource, editors.resources / "orphan.cved");
    EXPECT_TRUE(later->findHandler(editors.resources / "orphan.cved"));
}

// A killed write leaves its temporary file: the next opening removes it however young it is, and
// leaves one that a writer is still writing.
TEST(AbandonedWrites, ATemporaryFileOfAnEndedWriterGoesAtOnceAndOneBeingWrittenStays)
{
    TwoEditors editors;
    const fs::path abandoned = editors.resources / ".fx.cved.AbC123";
    // Written just now and given no older time, unlike in the test of the project tree. Its age
    // cannot be the reason for removing it.
    PlmTest::writeFile(abandoned, "half written");
    UtilsTesting::WriteInProgress writing(editors.resources / "other.cved");
    // Makes sure that there is a second temporary file to compare with; with an empty path the
    // check below would say nothing.
    ASSERT_FALSE(writing.temporary().empty());

    ASSERT_TRUE(Plm::Project::open(editors.dir / "p.cvproj"));
    EXPECT_FALSE(fs::exists(abandoned)) << "written a moment ago by a writer that is gone";
    EXPECT_TRUE(fs::exists(writing.temporary()));
    // The write can be brought to its end after the other project was opened, so its temporary
    // file was left in place and usable.
    EXPECT_TRUE(writing.finish());
}

} // namespace AutosaveClaimTests

} // namespace
