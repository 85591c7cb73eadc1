/*
 * Keeps a running minimum, maximum, sum and count for each label rather than the samples, so the
 * table grows with the number of labels and not with the calls. Averages are worked out only when
 * the summary is built. Recording, clearing, lookup and summary take the same mutex, and results
 * leave as copies, so callers hold no reference into the table.
 */
#include "preview/media/profile_registry.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace Ple::Preview {

namespace {

constexpr int LabelWidth = 30;

QString microseconds(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

ProfileRegistry& ProfileRegistry::instance()
{
    static ProfileRegistry registry;
    return registry;
}

void ProfileRegistry::record(const std::string& label, double microseconds)
{
    const std::lock_guard lock(mutex_);
    // A new label starts from the defaults, 1e18 and 0, so a first sample of 12.5 becomes both its
    // minimum and its maximum.
    ProfileStats& entry = stats_[label];
    entry.minUs = std::min(entry.minUs, microseconds);
    entry.maxUs = std::max(entry.maxUs, microseconds);
    entry.sumUs += microseconds;
    ++entry.count;
}

void ProfileRegistry::clear()
{
    const std::lock_guard lock(mutex_);
    stats_.clear();
}

std::optional<ProfileStats> ProfileRegistry::stats(const std::string& label) const
{
    const std::lock_guard lock(mutex_);
    const auto found = stats_.find(label);
    if (found == stats_.end()) {
        return std::nullopt;
    }
    return found->second;
}

QStringList ProfileRegistry::summaryLines() const
{
    const std::lock_guard lock(mutex_);
    QStringList lines;
    if (stats_.empty()) {
        return lines;
    }
    lines << QStringLiteral("=== Video Pipeline Profiling Summary ===");
    for (const auto& [label, entry] : stats_) {
        // Guards the division for the average below.
        if (entry.count == 0) {
            continue;
        }
        // One multi-argument call, so a '%' in a label is never taken for a placeholder.
        lines << QStringLiteral("  %1: min=%2 avg=%3 max=%4 us (n=%5)")
                     .arg(QString::fromStdString(label).leftJustified(LabelWidth), microseconds(entry.minUs),
                          microseconds(entry.sumUs / entry.count), microseconds(entry.maxUs),
                          QString::number(entry.count));
    }
    lines << QString(40, QLatin1Char('='));
    return lines;
}

void ProfileRegistry::printSummary() const
{
    // The lock is already released once the lines are returned, so slow logging does not hold up
    // threads that record.
    for (const QString& line : summaryLines()) {
        qDebug().noquote() << line;
    }
}

} // namespace Ple::Preview
