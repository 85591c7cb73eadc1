// direct_notices_check <tree root>
// Prints every message shown around the telling path and every error or notice signal that
// nothing connects to, and exits 1 when there is one.
#include "direct_notices.h"

int main(int argc, char** argv)
{
    return SourceScan::runCheck(argc, argv, "direct_notices_check", DirectNotices::checkTree,
                                "notice(s) told around the path: show a notice with QtExt::tell or openNotice "
                                "(utils/qt_ext/notice.h) or the editor's notifier, and connect each error or "
                                "notice signal to one of them");
}
