// mouse_only_check <tree root>
// Prints every mouse gesture without a key path and exits 1 when there is one.
#include "mouse_only.h"

int main(int argc, char** argv)
{
    return SourceScan::runCheck(argc, argv, "mouse_only_check", MouseOnly::checkTree,
                                "mouse gesture(s) without a key: give the class a key path to the same action "
                                "(a key handler, a shortcut, the view's activation, links reachable by keyboard), "
                                "or list it with its reason in tools/mouse_only/mouse_only.cpp");
}
