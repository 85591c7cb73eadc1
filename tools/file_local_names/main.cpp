// file_local_names_check <tree root> <batched sources file>
// Prints every name that two sources of one batched target keep to themselves and exits 1 when
// there is one.
#include "file_local_names.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: file_local_names_check <tree root> <batched sources file>\n";
        return 2;
    }
    std::ifstream list(argv[2]);
    if (!list) {
        std::cerr << "cannot read " << argv[2] << '\n';
        return 2;
    }
    const std::vector<FileLocal::Clash> clashes = FileLocal::findClashes(argv[1], FileLocal::readSources(list));
    for (const FileLocal::Clash& clash : clashes) {
        std::cout << FileLocal::format(clash) << '\n';
    }
    if (!clashes.empty()) {
        std::cout << clashes.size()
                  << " name(s) kept file-local by several sources of one batched target: name them apart, or "
                     "share one from a header\n";
        return 1;
    }
    return 0;
}
