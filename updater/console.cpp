/*
 * Writes the updater's messages to standard output and ends the process. The functions that take a
 * format share one helper, which adds the tag, the line end and a flush. Colour depends on one
 * shared flag: until initConsole has found a terminal and set it, setColour writes nothing, so
 * piped output carries no escape sequences.
 */
#include "console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Updater {
namespace {

enum class Colour { Normal, Green, Red };

bool g_colours = false;

void setColour(Colour colour)
{
    if (!g_colours) {
        return;
    }
    switch (colour) {
    case Colour::Normal: std::fputs("\033[0m", stdout); break;
    case Colour::Green: std::fputs("\033[92m", stdout); break;
    case Colour::Red: std::fputs("\033[91m", stdout); break;
    }
}

// A null tag prints the text alone. The caller keeps ownership of args and calls va_end once this
// returns.
void printTagged(Colour colour, const char* tag, const char* format, va_list args)
{
    if (tag) {
        setColour(colour);
        std::fputs(tag, stdout);
    }
    setColour(Colour::Normal);
    std::vprintf(format, args);
    std::fputs("\n", stdout);
    // Line by line, so that whoever reads a pipe sees each step as it happens.
    std::fflush(stdout);
}

// One key press without echo; skipped when nobody can answer.
void waitForKey()
{
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    termios raw = saved;
    // Without ICANON, read returns at the first key instead of waiting for Enter.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Drops keys typed earlier, which would otherwise count as the answer at once.
    tcflush(STDIN_FILENO, TCIFLUSH);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        char c = 0;
        [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, &c, 1);
        // The settings belong to the terminal and would outlast the process, leaving the shell
        // without echo.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

} // namespace

void initConsole()
{
    g_colours = isatty(STDOUT_FILENO) == 1;
    if (g_colours) {
        // This escape sequence sets the window title; \007 ends it.
        std::fputs("\033]0;Corvane Editor \xE2\x80\x94 Updating...\007", stdout);
        std::fflush(stdout);
    }
}

void printInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printTagged(Colour::Green, "[*] ", format, args);
    va_end(args);
}

void printError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printTagged(Colour::Red, "[ERROR] ", format, args);
    va_end(args);
}

void printLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printTagged(Colour::Normal, nullptr, format, args);
    va_end(args);
}

// The message is no format: a percent sign in it is printed as it stands.
void printSuccess(const char* message)
{
    std::fputs("\n", stdout);
    setColour(Colour::Green);
    std::fputs("[OK] ", stdout);
    setColour(Colour::Normal);
    std::fputs(message, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void finish(int code)
{
    std::fputs("\n", stdout);
    if (code != 0) {
        setColour(Colour::Red);
        std::fputs("Update failed.", stdout);
        setColour(Colour::Normal);
        std::fputs("\n", stdout);
    }
    // Success never waits, nor does a failure whose input is not a terminal, so scripts are not
    // held up.
    if (code != 0 && isatty(STDIN_FILENO)) {
        std::fputs("Press any key to close...\n", stdout);
        std::fflush(stdout);
        waitForKey();
    }
    std::fflush(stdout);
    std::exit(code);
}

} // namespace Updater
