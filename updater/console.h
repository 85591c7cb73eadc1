#pragma once

// Console output of the updater: "[*] " steps in green, "[ERROR] " failures in red, plain lines in
// the terminal's colour. Colours are written only when standard output is a terminal.
namespace Updater {

void initConsole();

void printInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printSuccess(const char* message);

// Ends the process with the code; a failure waits for a key when the user can press one.
[[noreturn]] void finish(int code);

} // namespace Updater
