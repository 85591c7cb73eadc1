// direct_writes_check <tree root>
// Prints every write outside the gate and exits 1 when there is one.
#include "direct_writes/direct_writes.h"

int main(int argc, char** argv)
{
    return SourceScan::runCheck(argc, argv, "direct_writes_check", DirectWrites::check(),
                                "write(s) outside the gate: write, create, rename, copy and remove through "
                                "Plm::PathGate (particle_layout_model/project/path_gate.h)");
}
