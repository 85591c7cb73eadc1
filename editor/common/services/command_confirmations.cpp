#include "common/services/command_confirmations.h"

#include <QSettings>

#include <utility>
#include <vector>

namespace Ple {

namespace {

const char* const ConfirmedCommands = "confirmed_commands";
const char* const ProjectKey = "project";
const char* const CommandKey = "command";

using Confirmed = std::vector<std::pair<QString, QString>>;

Confirmed readConfirmed(QSettings& settings)
{
    Confirmed confirmed;
    const int size = settings.beginReadArray(ConfirmedCommands);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        confirmed.emplace_back(settings.value(ProjectKey).toString(), settings.value(CommandKey).toString());
    }
    settings.endArray();
    return confirmed;
}

} // namespace

CommandConfirmations::CommandConfirmations(QSettings& settings)
    : settings_(settings)
{
}

bool CommandConfirmations::isConfirmed(const QString& projectFile, const QString& command) const
{
    for (const auto& [project, confirmed] : readConfirmed(settings_)) {
        if (project == projectFile && confirmed == command) {
            return true;
        }
    }
    return false;
}

void CommandConfirmations::confirm(const QString& projectFile, const QString& command)
{
    if (isConfirmed(projectFile, command)) {
        return;
    }
    Confirmed confirmed = readConfirmed(settings_);
    confirmed.emplace_back(projectFile, command);
    settings_.beginWriteArray(ConfirmedCommands, static_cast<int>(confirmed.size()));
    for (int i = 0; i < static_cast<int>(confirmed.size()); ++i) {
        settings_.setArrayIndex(i);
        settings_.setValue(ProjectKey, confirmed[static_cast<size_t>(i)].first);
        settings_.setValue(CommandKey, confirmed[static_cast<size_t>(i)].second);
    }
    settings_.endArray();
}

} // namespace Ple
