#pragma once

// The telling check. Every notice, refusal and error reaches the user through one path, which
// shows it and raises its alert for screen readers (QtExt::tell and openNotice, QtExt::announce,
// the editor's notifier); the check finds what goes around it:
// - a message shown by hand: `QMessageBox::information`, `warning`, `critical` or `about`, a
//   message box built with no choice but OK, `QErrorMessage`, a tool tip put up by hand, a
//   status bar's message. Questions, which offer a choice, are not notices;
// - an error or notice signal (its name says error, failure, warning, notice, refusal, problem,
//   alert or "not loaded") that nothing connects to, so that what it reports is told nowhere.
// A place or a signal that must go around the path is allowed by name, with the reason.
#include "source_scan.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace DirectNotices {

using Finding = SourceScan::Finding;
using Allowed = SourceScan::Allowed;

// A signal that may go without a connection, as "Class::signal", and why.
struct AllowedSignal {
    std::string_view signal;
    std::string_view reason;
};

// The places allowed to show messages: the path itself. Tests, test kits, benchmarks and fuzz
// targets are allowed wherever they are.
const std::vector<Allowed>& allowedPlaces();
const std::vector<AllowedSignal>& allowedSignals();

// The messages shown by hand in a source's text (comments and string contents not counted).
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);

// A source as the signal check reads it: its path relative to the tree's root and its text.
struct Source {
    std::filesystem::path file;
    std::string text;
};
// The error and notice signals that the sources declare and none of them connects to (a
// reference within a call to disconnect is no connection), apart from the allowed ones; each
// found at its declaration.
std::vector<Finding> checkSignals(const std::vector<Source>& sources);

// Both checks over every source under the tree's folders (libs, runtime, editor, updater, gpu33)
// that is not in an allowed place.
std::vector<Finding> checkTree(const std::filesystem::path& root);

using SourceScan::format;

} // namespace DirectNotices
