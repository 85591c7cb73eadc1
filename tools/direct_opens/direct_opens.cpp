/*
 * Searches C++ source text with regular expressions for calls and declarations that open a file by
 * name. Both entry points meet in opensIn: checkText wraps a single text as a source, while check
 * hands opensInAll to the scanner together with the allowed places. The tables are function-local
 * statics, built on first use and then shared by later calls.
 */
#include "direct_opens/direct_opens.h"

namespace fs = std::filesystem;

namespace DirectOpens {

namespace {

std::vector<Finding> opensIn(const SourceScan::Source& source)
{
    using SourceScan::patternOf;
    // The patterns are kept narrow to avoid false matches. std::ofstream does not match, since
    // only an optional "i" may precede "fstream". std::fopen( matches, but file.fopen(, p->fopen(
    // and my_fopen( do not, because of the character required before the name. The lookaheads skip
    // QImageReader::member and the forward declaration "class QImageReader;".
    static const std::vector<SourceScan::Pattern> patterns = {
        patternOf(R"(\bstd::(basic_)?i?fstream\b)", "std::ifstream", {"fstream"}),
        patternOf(R"((^|[^\w.>])(fopen|freopen|fopen64)\s*\()", "fopen", {"fopen"}),
        patternOf(R"(\bQImageReader\b(?!\s*::)(?!\s*;))", "QImageReader", {"QImageReader"}),
        patternOf(R"(\bnew\s+QFile\s*[({])", "QFile", {"QFile"}),
        patternOf(R"(\bmake_(unique|shared)\s*<\s*QFile\s*>)", "QFile", {"QFile"}),
        patternOf(R"(\bQFile\s+\w+\s*[({;])", "QFile", {"QFile"}),
        patternOf(R"(\bQFile\s*[({])", "QFile", {"QFile"}),
        patternOf(R"(\bsetSource\s*\(\s*QUrl::fromLocalFile\b)", "a player handed a file's name", {"setSource"}),
        // A picture constructor only when it names a file.
        patternOf(R"(\b(QPixmap|QImage)\s*\()", "%1(path)", {"QPixmap", "QImage"}, SourceScan::namesAFile),
        patternOf(R"(\b(QPixmap|QImage)\s+\w+\s*\()", "%1(path)", {"QPixmap", "QImage"}, SourceScan::namesAFile),
    };
    return SourceScan::findIn(source, patterns);
}

std::vector<Finding> opensInAll(const std::vector<SourceScan::Source>& sources)
{
    std::vector<Finding> findings;
    for (const SourceScan::Source& source : sources) {
        // The temporary vector lives until the loop ends, so its elements can be moved out.
        // Findings stay in source order.
        for (Finding& finding : opensIn(source)) {
            findings.push_back(std::move(finding));
        }
    }
    return findings;
}

} // namespace

const std::vector<Allowed>& allowedPlaces()
{
    // Paths are relative to the tree's root, so moving a file means changing its entry. The last
    // entry also names a function after a colon.
    static const std::vector<Allowed> places = {
        {"libs/utils/qt_ext/io/image_file.cpp", "the picture reader: decodes a file opened by the regular-file reader"},
        {"editor/preview/media/image_sequence_loader.cpp",
         "decodes sequence frames from files opened by the regular-file reader"},
        {"editor/common/services/update_checker.cpp", "the editor's own cached update, in its cache folder"},
        {"editor/common/services/update_downloader.cpp", "the editor's own download, in its cache folder"},
        {"editor/common/export/editor_settings_login_provider.cpp", "the editor's own file of saved logins"},
        {"editor/main/startup_steps.cpp", "the program's own version file and its style sheet resource"},
        {"editor/preview/window/render_error.cpp", "creates new error files only, never opens one that exists"},
        {"editor/common/widgets/pixmap_cache.cpp", "the editor's icons: Qt resource paths only, any other is refused"},
        {"tools/source_scan/source_scan.cpp:SourceScan::readFile",
         "the checks read the sources of the tree they are given, regular files its walk found"},
    };
    return places;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    // The allowed places are not passed here, so an open in a listed file is still returned.
    return opensIn(SourceScan::sourceOf(file, std::string(text)));
}

const SourceScan::Check& check()
{
    static const SourceScan::Check opens{false, allowedPlaces(), opensInAll};
    return opens;
}

} // namespace DirectOpens
