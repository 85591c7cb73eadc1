#pragma once

// The telling check. Every notice, refusal and error reaches the user through one path, which
// shows it and raises its alert for screen readers (QtExt::tell and openNotice, QtExt::announce,
// the editor's notifier), and every question through the asking path (QtExt::ask and
// openQuestion, and QtExt::makeQuestion for a dialog of Qt's that asks for a path or a text); the
// check finds what goes around them:
// - a message shown by hand: `QMessageBox::information`, `warning` or `critical` offering at most
//   one button, `about`, a message box built with no choice but one button (a Help button is no
//   choice), `QErrorMessage`, a tool tip put up by hand, a status bar's message (`statusBar()` or a
//   variable of one), a failure shown in a label or a text (painted red, an exception's `what()`, a
//   device's `errorString()`, a text that says a failure in its own words, or set in a `catch`
//   block) by a function that does not announce it;
// - a question asked by hand: `QMessageBox::question`, `information`, `warning` or `critical`
//   offering more than one button, and a message box (a QMessageBox or a class derived from it)
//   made with more than one button, or given them later by `addButton` or `setStandardButtons`,
//   that the code execs, opens or shows itself or hands on (returns it, or gives it to a function). A list of buttons that is
//   no literal (a variable, a choice between lists) offers several. A question for a path or a
//   text asked by a static function of QFileDialog or QInputDialog (`getOpenFileName`, `getText`,
//   ...), or in one of their dialogs shown or handed on without QtExt::makeQuestion;
// - a signal for the user that does not reach the path. A signal (of a `Q_SIGNALS` section, or
//   declared by `Q_SIGNAL`) is for the user when it carries text (a `QString`, a `std::string`, a
//   character string), whatever its name, or when its name says a failure happened ("failed",
//   "loadError", "errorOccurred", "pasteRefused"), whatever it carries. It reaches the path when, outside the
//   code that tests, it is connected to a receiver that tells: a lambda or a function (found by its
//   name, through what it calls) that calls the path, or emits a signal that reaches it, or another
//   signal it is forwarded to that reaches it. A signal whose text is no message (a path, a value,
//   a name) is listed with its reason, as is a place that must go around the path.
#include "source_scan/source_scan.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace DirectNotices {

using SourceScan::Allowed;
using SourceScan::Finding;
using SourceScan::Source;

// The places allowed to show messages or ask questions (the paths themselves) and the signals for the user that need
// not reach the path, each with its reason. Tests, test kits, benchmarks and fuzz targets are
// allowed wherever they are.
const std::vector<Allowed>& allowedPlaces();

// The messages shown and questions asked by hand in a source (comments and string contents not
// counted); what the headers declare (a status bar held in a member, a class derived from
// QMessageBox) counts as the source's own.
std::vector<Finding> checkSource(const Source& source, const std::vector<const Source*>& headers = {});
// checkSource of a text alone.
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);
// The signals for the user that the sources declare and that reach no telling receiver among
// their connections (a reference within a call to disconnect is no connection); each found at its
// declaration.
std::vector<Finding> checkSignals(const std::vector<Source>& sources);
// Both over the sources.
std::vector<Finding> checkSources(const std::vector<Source>& sources);

// The check over every source under the tree's folders (libs, runtime, editor, updater, gpu33,
// tools) that does not test, measure or fuzz the code, but for the allowed places.
const SourceScan::Check& check();

using SourceScan::format;

} // namespace DirectNotices
