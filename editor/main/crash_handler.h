#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Ple {

// On a fatal signal (segmentation fault, abort, bus error, floating-point and illegal
// instruction) writes "crash.<time>.txt" into the report folder with the version, the signal,
// the log file's name, a stack trace and the log's last lines, flushes the log, copies the log
// beside the report as "crash.<time>.log", and ends the program with the signal's default action.
void installCrashHandler(const boost::filesystem::path& reportDirectory, const std::string& version);
// The log file the reports attach, held open from here on: a fault after a normal shutdown has
// deleted it (in a destructor that runs later) still finds the log whole.
void attachLogToCrashReports(const std::string& logFile);

} // namespace Ple
