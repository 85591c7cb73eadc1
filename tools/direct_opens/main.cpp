// direct_opens_check <tree root>
// Prints every direct open of a file outside the file readers and exits 1 when there is one.
#include "direct_opens/direct_opens.h"

int main(int argc, char** argv)
{
    return SourceScan::runCheck(argc, argv, "direct_opens_check", DirectOpens::check(),
                                "direct open(s) of a file outside the file readers: read it through "
                                "utils::openRegularFile, utils::readWholeFile or QtExt::readImageFile");
}
