// direct_opens_check <tree root>
// Prints every direct open of a file outside the file readers and exits 1 when there is one.
#include "direct_opens.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: direct_opens_check <tree root>\n";
        return 2;
    }
    const std::vector<DirectOpens::Finding> findings = DirectOpens::checkTree(argv[1]);
    for (const DirectOpens::Finding& finding : findings) {
        std::cout << DirectOpens::format(finding) << '\n';
    }
    if (!findings.empty()) {
        std::cout << findings.size()
                  << " direct open(s) of a file outside the file readers: read it through "
                     "utils::openRegularFile, utils::readWholeFile or Ple::Preview::readImageFile\n";
        return 1;
    }
    return 0;
}
