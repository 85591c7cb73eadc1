#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// The process-wide list of named start-up marks in whole milliseconds since start. Marks are
// made on the GUI thread only; the report is printed once, before the event loop starts.
class StartupTimer {
public:
    struct Mark {
        std::string name;
        int64_t ms = 0;
    };

    static StartupTimer& instance();

    // Sets the start time to now, clears the marks and records "Start".
    void start();
    void mark(const std::string& name);
    // The report on standard output.
    void printReport() const;
    void printReport(std::ostream& out) const;

    const std::vector<Mark>& marks() const { return marks_; }

private:
    StartupTimer() = default;

    std::chrono::steady_clock::time_point start_{};
    std::vector<Mark> marks_;
};
