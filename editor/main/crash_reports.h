#pragma once

#include <boost/filesystem/path.hpp>

#include <QString>

#include <vector>

class QSettings;

namespace Ple {

class INotifier;

// The crash reports ("crash.<time>.txt") in the folder that the user has not been told of yet,
// oldest first; the settings record the newest report told.
std::vector<boost::filesystem::path> untoldCrashReports(const boost::filesystem::path& directory, const QSettings& settings);
// The notice of the reports (oldest first): where each is, and the log kept beside it.
QString crashReportNotice(const std::vector<boost::filesystem::path>& reports);
// Tells the reports the user has not been told of yet through the notifier, in one notice, and
// records them as told: each report is told at one start only.
void tellUntoldCrashReports(INotifier& notifier, const boost::filesystem::path& directory, QSettings& settings);

} // namespace Ple
