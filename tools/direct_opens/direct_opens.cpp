#include "direct_opens.h"

#include <regex>

namespace fs = std::filesystem;

namespace DirectOpens {

const std::vector<Allowed>& allowedPlaces()
{
    static const std::vector<Allowed> places = {
        {"libs/utils/io/file_io.cpp", "the file readers: regular files only, opened without waiting, within a bound"},
        {"libs/utils/qt_ext/io/image_file.cpp", "the picture reader: decodes a file opened by the regular-file reader"},
        {"editor/preview/media/image_sequence_loader.cpp",
         "decodes sequence frames from files opened by the regular-file reader"},
        {"editor/common/services/update_checker.cpp", "the editor's own cached update, in its cache folder"},
        {"editor/common/services/update_downloader.cpp", "the editor's own download, in its cache folder"},
        {"editor/common/export/editor_settings_login_provider.cpp", "the editor's own file of saved logins"},
        {"editor/main/startup_steps.cpp", "the program's own version file and its style sheet resource"},
        {"editor/preview/window/render_error.cpp", "creates new error files only, never opens one that exists"},
        {"editor/common/widgets/pixmap_cache.cpp", "the editor's icons: Qt resource paths only, any other is refused"},
    };
    return places;
}

std::vector<Finding> checkText(const fs::path& file, std::string_view text)
{
    using SourceScan::Pattern;
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> list;
        list.push_back({std::regex(R"(\bstd::(basic_)?i?fstream\b)"), "std::ifstream"});
        list.push_back({std::regex(R"((^|[^\w.>])(fopen|freopen|fopen64)\s*\()"), "fopen"});
        list.push_back({std::regex(R"(\bQImageReader\b(?!\s*::)(?!\s*;))"), "QImageReader"});
        list.push_back({std::regex(R"(\bnew\s+QFile\s*[({])"), "QFile"});
        list.push_back({std::regex(R"(\bmake_(unique|shared)\s*<\s*QFile\s*>)"), "QFile"});
        list.push_back({std::regex(R"(\bQFile\s+\w+\s*[({;])"), "QFile"});
        list.push_back({std::regex(R"(\bQFile\s*[({])"), "QFile"});
        list.push_back({std::regex(R"(\bsetSource\s*\(\s*QUrl::fromLocalFile\b)"), "a player handed a file's name"});
        // A picture constructor only when it names a file.
        list.push_back({std::regex(R"(\b(QPixmap|QImage)\s*\()"), "%1(path)", SourceScan::namesAFile});
        list.push_back({std::regex(R"(\b(QPixmap|QImage)\s+\w+\s*\()"), "%1(path)", SourceScan::namesAFile});
        return list;
    }();
    return SourceScan::findIn(file, text, patterns, {"QPixmap", "QImage", "QFile", "fstream", "fopen", "setSource"});
}

std::vector<Finding> checkTree(const fs::path& root)
{
    return SourceScan::checkTree(root, allowedPlaces(), checkText);
}

} // namespace DirectOpens
