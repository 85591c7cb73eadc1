/*
 * Fills a temporary folder with sources and runs a check over them: readTree reads them, the
 * check's find searches them, and notAllowed drops what the allowed places cover.
 */
#include "source_scan/testing/scratch_tree.h"

namespace ScanTest {

void ScratchTree::write(const std::string& path, std::string_view text) const
{
    const boost::filesystem::path file = dir_ / path;
    TestFiles::makeFolders(file.parent_path());
    TestFiles::writeFile(file, text);
}

std::filesystem::path ScratchTree::root() const
{
    // The path goes through its string because it comes from Boost, not std::filesystem.
    return std::filesystem::path(dir_.path().string());
}

std::vector<std::string> findingsIn(const ScratchTree& tree, const SourceScan::Check& check)
{
    const std::vector<SourceScan::Source> sources = SourceScan::readTree(tree.root(), check.readsTestCode);
    std::vector<std::string> found;
    for (const SourceScan::Finding& finding : SourceScan::notAllowed(check.find(sources), check.allowed, sources)) {
        found.push_back(SourceScan::format(finding));
    }
    return found;
}

} // namespace ScanTest
