/*
 * Keeps two lists of project and text pairs in QSettings arrays, one for commands and one for
 * folders. The public methods only choose the array; the helpers above them do the reading,
 * matching and appending. Nothing is cached: each call reads the array afresh, so objects sharing
 * one QSettings see the same entries.
 */
#include "common/services/command_confirmations.h"

#include <QSettings>

#include <utility>
#include <vector>

namespace Ple {

namespace {

// These names are the stored format: after a rename, earlier entries are no longer found and count
// as unconfirmed.
const char* const ConfirmedCommands = "confirmed_commands";
const char* const ConfirmedFolders = "confirmed_folders";
const char* const ProjectKey = "project";
// Holds the text of an entry in both arrays, so a folder is stored under this key too.
const char* const CommandKey = "command";

using Confirmed = std::vector<std::pair<QString, QString>>;

Confirmed readConfirmed(QSettings& settings, const char* array)
{
    Confirmed confirmed;
    // A missing array gives size 0, hence an empty result.
    const int size = settings.beginReadArray(array);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        confirmed.emplace_back(settings.value(ProjectKey).toString(), settings.value(CommandKey).toString());
    }
    // Leaves the array's group; otherwise the next array opened would nest inside it.
    settings.endArray();
    return confirmed;
}

bool isListed(QSettings& settings, const char* array, const QString& projectFile, const QString& text)
{
    for (const auto& [project, confirmed] : readConfirmed(settings, array)) {
        // Both parts must match exactly, case included, so another spelling of the same path
        // counts as another project.
        if (project == projectFile && confirmed == text) {
            return true;
        }
    }
    return false;
}

void addListed(QSettings& settings, const char* array, const QString& projectFile, const QString& text)
{
    if (isListed(settings, array, projectFile, text)) {
        return;
    }
    // Read in full before writing begins, as the array is rewritten whole: with two entries
    // stored, the size becomes 3 and the new pair goes last, which keeps the order of confirming.
    Confirmed confirmed = readConfirmed(settings, array);
    confirmed.emplace_back(projectFile, text);
    settings.beginWriteArray(array, static_cast<int>(confirmed.size()));
    for (int i = 0; i < static_cast<int>(confirmed.size()); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(ProjectKey, confirmed[static_cast<size_t>(i)].first);
        settings.setValue(CommandKey, confirmed[static_cast<size_t>(i)].second);
    }
    settings.endArray();
}

QStringList listedFor(QSettings& settings, const char* array, const QString& projectFile)
{
    QStringList texts;
    for (const auto& [project, confirmed] : readConfirmed(settings, array)) {
        if (project == projectFile) {
            texts.append(confirmed);
        }
    }
    return texts;
}

} // namespace

// Holds only a reference, so the settings must outlive this object.
CommandConfirmations::CommandConfirmations(QSettings& settings)
    : settings_(settings)
{
}

bool CommandConfirmations::isConfirmed(const QString& projectFile, const QString& command) const
{
    return isListed(settings_, ConfirmedCommands, projectFile, command);
}

void CommandConfirmations::confirm(const QString& projectFile, const QString& command)
{
    addListed(settings_, ConfirmedCommands, projectFile, command);
}

bool CommandConfirmations::isFolderConfirmed(const QString& projectFile, const QString& folder) const
{
    return isListed(settings_, ConfirmedFolders, projectFile, folder);
}

void CommandConfirmations::confirmFolder(const QString& projectFile, const QString& folder)
{
    addListed(settings_, ConfirmedFolders, projectFile, folder);
}

QStringList CommandConfirmations::confirmedFolders(const QString& projectFile) const
{
    return listedFor(settings_, ConfirmedFolders, projectFile);
}

QStringList CommandConfirmations::confirmedCommands(const QString& projectFile) const
{
    return listedFor(settings_, ConfirmedCommands, projectFile);
}

} // namespace Ple
