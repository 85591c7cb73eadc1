// A run that ends as the editor's may end: the crash handler installed and the log attached as
// main does, lines logged, the log closed and deleted as a normal shutdown deletes it, then a call
// through a null pointer, as from a destructor that runs after the shutdown.
//   crash_probe <report folder>
#include "common/logging/log.h"
#include "common/logging/log_worker.h"
#include "main/crash_handler.h"

#include "utils/testing/test_files.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        return 2;
    }
    const boost::filesystem::path folder(argv[1]);
    Ple::installCrashHandler(folder, "probe");
    auto logWorker = std::make_unique<Ple::LogWorker>("probe", folder);
    const std::string logFile = logWorker->fileName();
    Ple::attachLogToCrashReports(logFile);
    for (int i = 0; i < 500; ++i) {
        LOG(INFO) << "probe line " << i;
    }
    LOG(INFO) << "the last line before the shutdown";
    logWorker.reset();
    TestFiles::remove(logFile);
    void (*volatile call)() = nullptr;
    call();
    return 0;
}
