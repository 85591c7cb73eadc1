// mouse_only_check <tree root>
// Prints every mouse gesture whose action no key reaches and exits 1 when there is one.
#include "mouse_only/mouse_only.h"

int main(int argc, char** argv)
{
    return SourceScan::runCheck(argc, argv, "mouse_only_check", MouseOnly::check(),
                                "mouse gesture(s) whose action no key reaches: let a key of the gesture's folder "
                                "call the function the gesture calls (a key handler, a shortcut, an action, the "
                                "view's activation, links reachable by keyboard), or list it with its reason in "
                                "tools/mouse_only/mouse_only.cpp");
}
