/*
 * Delays each auto-save until its resource has been quiet for DelayMs. scheduleAutoSave keeps one
 * Qt timer per path, and timerEvent maps the id that fired back to its path and hands that path to
 * the owner. An entry stands for a running timer, so the two are added and dropped together.
 */
#include "common/documents/auto_save_handler.h"

#include "common/documents/project.h"

#include <QTimerEvent>

#include <algorithm>

namespace Ple {

AutoSaveHandler::AutoSaveHandler(Project* owner)
    : QObject(owner)
    , owner_(owner)
{
}

AutoSaveHandler::~AutoSaveHandler() = default;

std::vector<AutoSaveHandler::Entry>::iterator AutoSaveHandler::findByPath(const boost::filesystem::path& path)
{
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.second == path; });
}

void AutoSaveHandler::scheduleAutoSave(const boost::filesystem::path& path)
{
    const auto found = findByPath(path);
    if (found == entries_.end()) {
        const int id = startTimer(DelayMs, Qt::CoarseTimer);
        // startTimer returns 0 when it gets no timer; the path is then left out, so isPending
        // stays false for it.
        if (id != 0) {
            entries_.emplace_back(id, path);
        }
        return;
    }
    // The new id goes into the same entry, which keeps its place in the list. Reports at 0 ms and
    // 1500 ms lead to one write, at about 3500 ms.
    killTimer(found->first);
    const int id = startTimer(DelayMs, Qt::CoarseTimer);
    if (id != 0) {
        found->first = id;
    } else {
        entries_.erase(found);
    }
}

void AutoSaveHandler::stopAll()
{
    for (const Entry& e : entries_) {
        killTimer(e.first);
    }
    entries_.clear();
}

bool AutoSaveHandler::isPending(const boost::filesystem::path& path) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.second == path; });
}

void AutoSaveHandler::timerEvent(QTimerEvent* event)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.first == event->timerId(); });
    if (found == entries_.end()) {
        return;
    }
    // Taken out first: the write runs the project's code, which may schedule again.
    const Entry entry = *found;
    entries_.erase(found);
    // A Qt timer repeats until it is killed.
    killTimer(entry.first);
    owner_->autoSaveResource(entry.second);
}

} // namespace Ple

#include "moc_auto_save_handler.cpp"
