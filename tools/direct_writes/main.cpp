// direct_writes_check <tree root>
// Prints every write outside the gate and exits 1 when there is one.
#include "direct_writes.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: direct_writes_check <tree root>\n";
        return 2;
    }
    const std::vector<DirectWrites::Finding> findings = DirectWrites::checkTree(argv[1]);
    for (const DirectWrites::Finding& finding : findings) {
        std::cout << DirectWrites::format(finding) << '\n';
    }
    if (!findings.empty()) {
        std::cout << findings.size()
                  << " write(s) outside the gate: write, create, rename, copy and remove through Plm::PathGate "
                     "(particle_layout_model/project/path_gate.h)\n";
        return 1;
    }
    return 0;
}
