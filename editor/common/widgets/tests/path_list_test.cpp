/*
 * Checks the byte format that carries a project path and a list of paths, and how it is read back.
 * encodePathList writes the project path first and then each path as a streamed QString;
 * decodePathList replaces both of its output arguments, even when the data is empty or cut short.
 */
#include "common/widgets/path_list.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>

#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

std::vector<uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

TEST(PathList, AProjectPathAloneIsOneStreamedString)
{
    // QDataStream writes a QString as a 32-bit big-endian length in bytes, here 2, followed by
    // UTF-16 code units, here 0x0061.
    EXPECT_EQ(bytesOf(Ple::encodePathList("a", {})), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x02, 0x00, 0x61}));
    EXPECT_STREQ(Ple::PathListMimeType, "application/corvane.path.list");
}

TEST(PathList, PathsComeBackInOrderAndReplaceWhatTheListHeld)
{
    struct Case {
        const char* what;
        fs::path project;
        std::vector<fs::path> paths;
    };
    const std::vector<Case> cases{
        {"no paths", "/p/fx.cvproj", {}},
        {"effects and folders", "/p/fx.cvproj", {"/p/particles/a.cved", "/p/particles/sub", "/p/particles/b.cved"}},
        {"non-ASCII names", "/p/\xc3\xa9t\xc3\xa9.cvproj", {"/p/particles/\xe7\x81\xab.cved"}},
        {"an empty path among others", "/p/x.cvproj", {"", "/p/y.cved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path project = "stale";
        // Four stale paths are more than any case holds, so entries left over would show.
        std::vector<fs::path> paths{"stale/1", "stale/2", "stale/3", "stale/4"};
        Ple::decodePathList(Ple::encodePathList(c.project, c.paths), project, paths);
        EXPECT_EQ(project, c.project);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(PathList, ShortAndEmptyDataReadAsEmptyPaths)
{
    fs::path project = "stale";
    std::vector<fs::path> paths{"stale"};
    Ple::decodePathList(QByteArray(), project, paths);
    EXPECT_TRUE(project.empty());
    EXPECT_TRUE(paths.empty());

    // The last item cut short: one last empty path.
    QByteArray data = Ple::encodePathList("/p/x.cvproj", {"/p/a.cved", "/p/b.cved"});
    // Leaves 15 of the 18 bytes of the last path's text, fewer than its length field promises.
    data.chop(3);
    Ple::decodePathList(data, project, paths);
    EXPECT_EQ(project, "/p/x.cvproj");
    EXPECT_EQ(paths, (std::vector<fs::path>{"/p/a.cved", ""}));

    // The project path cut short.
    Ple::decodePathList(Ple::encodePathList("/p/x.cvproj", {}).left(5), project, paths);
    // Five bytes are the length field and one byte of text. Both outputs still held the previous
    // result, so the failed read must have cleared them.
    EXPECT_TRUE(project.empty());
    EXPECT_TRUE(paths.empty());
}

} // namespace
