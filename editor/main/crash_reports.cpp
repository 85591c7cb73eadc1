/*
 * Finds the crash reports that are newer than the one recorded in the settings and shows them in a
 * single HTML notice. The scan compares file names with the recorded name, so the record, the scan
 * and the sort must keep to the same order of names. Scanning and wording leave the settings
 * unchanged; the telling step moves the record forward before it shows the notice.
 */
#include "main/crash_reports.h"

#include "common/notifications/i_notifier.h"

#include <boost/filesystem/operations.hpp>

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

// The settings' key of the newest report told; reports are named by their time, so that the
// names sort as the crashes came.
const char* const LastToldKey = "crashReports/lastTold";
// How many reports one notice names; it counts the others.
constexpr size_t NamedReports = 5;

// The fixed parts "crash." and ".txt" take 10 characters, so a longer name has something between
// them: "crash.1.txt" (11) passes, "crash..txt" (10) does not.
bool isReport(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name.size() > 10 && name.rfind("crash.", 0) == 0 && path.extension() == ".txt";
}

QString shownPath(const fs::path& path)
{
    return QString::fromStdString(path.string()).toHtmlEscaped();
}

} // namespace

std::vector<fs::path> untoldCrashReports(const fs::path& directory, const QSettings& settings)
{
    // Without a record this is empty and sorts before any report name, so the whole folder counts
    // as untold.
    const std::string lastTold = settings.value(LastToldKey).toString().toStdString();
    std::vector<fs::path> reports;
    boost::system::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (isReport(path) && path.filename().string() > lastTold && fs::is_regular_file(path, error)) {
            reports.push_back(path);
        }
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

QString crashReportNotice(const std::vector<fs::path>& reports)
{
    QStringList lines;
    lines.append(reports.size() == 1 ? QStringLiteral("<b>The editor ended unexpectedly last time.</b>")
                                     : QStringLiteral("<b>The editor ended unexpectedly %1 times.</b>").arg(reports.size()));
    const size_t first = reports.size() > NamedReports ? reports.size() - NamedReports : 0;
    // Newest first. With 8 reports first is 3: the loop names indices 7 down to 3, and the line
    // after it counts the 3 earlier ones. The test compares before it decrements, so the body gets
    // no index below first.
    for (size_t i = reports.size(); i-- > first;) {
        fs::path log = reports[i];
        log.replace_extension(".log");
        boost::system::error_code error;
        const bool logKept = fs::is_regular_file(log, error);
        // The two-argument form fills both places in one pass; chained calls would also replace a
        // "%2" that occurs in the first path.
        lines.append(logKept ? QStringLiteral("Crash report: %1<br>The log of that run: %2").arg(shownPath(reports[i]), shownPath(log))
                             : QStringLiteral("Crash report: %1").arg(shownPath(reports[i])));
    }
    if (first > 0) {
        lines.append(QStringLiteral("%1 earlier reports are in %2").arg(first).arg(shownPath(reports.front().parent_path())));
    }
    return lines.join(QStringLiteral("<br>"));
}

void tellUntoldCrashReports(INotifier& notifier, const fs::path& directory, QSettings& settings)
{
    const std::vector<fs::path> reports = untoldCrashReports(directory, settings);
    if (reports.empty()) {
        return;
    }
    settings.setValue(LastToldKey, QString::fromStdString(reports.back().filename().string()));
    // Recorded at once: should this run end by a crash too, its report is the one told next.
    settings.sync();
    notifier.notify(INotifier::Error, INotifier::Long, crashReportNotice(reports));
}

} // namespace Ple
