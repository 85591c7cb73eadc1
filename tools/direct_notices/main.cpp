// direct_notices_check <tree root>
// Prints every message shown around the telling path, every question asked around the asking path
// and every signal for the user that does not reach the telling path, and exits 1 when there is one.
#include "direct_notices/direct_notices.h"

int main(int argc, char** argv)
{
    return SourceScan::runCheck(argc, argv, "direct_notices_check", DirectNotices::check(),
                                "notice(s) told or question(s) asked around the path: show a notice with QtExt::tell or "
                                "openNotice (utils/qt_ext/notice.h), QtExt::announce or the editor's notifier, ask a "
                                "question with QtExt::ask or openQuestion, and connect each signal that carries text "
                                "for the user to one of them");
}
