#pragma once

#include <sstream>
#include <string>

namespace Ple {

enum class LogLevel { DEBUG, INFO, WARNING, FATAL };

// One message, sent to the editor's log when the line ends. Before logging has started (and
// after it has stopped) messages go to standard error. A FATAL message flushes the log and
// aborts the program.
class LogLine {
public:
    LogLine(LogLevel level, const char* file, int line, const char* function);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    std::ostream& stream() { return text_; }

private:
    LogLevel level_;
    const char* file_;
    int line_;
    const char* function_;
    std::ostringstream text_;
};

// Has the logging thread write what is logged so far to the file now, ahead of its flush every
// LogWorker::FlushEvery messages, without waiting for it: the steps of a close call it, so that the
// log of a run killed while it hangs shows how far it went. Nothing while logging has not started.
void flushLog();

} // namespace Ple

#define LOG(level) ::Ple::LogLine(::Ple::LogLevel::level, __FILE__, __LINE__, static_cast<const char*>(__func__)).stream()
