#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace Ple {

// The commands the user has confirmed to run, each for one project (its file's path), kept in
// the user's settings: a command stored in a project may have come with it from anyone, and runs
// only once the user has confirmed that exact text for that project. Folders outside a project's
// folder that the editor may write into for it are kept alike, apart from the commands, each as it
// resolved when confirmed.
class CommandConfirmations {
public:
    explicit CommandConfirmations(QSettings& settings);

    bool isConfirmed(const QString& projectFile, const QString& command) const;
    // Remembers the command for the project; nothing when it is known already.
    void confirm(const QString& projectFile, const QString& command);

    // The same for a folder outside the project's folder that the editor writes into.
    bool isFolderConfirmed(const QString& projectFile, const QString& folder) const;
    void confirmFolder(const QString& projectFile, const QString& folder);
    // Every folder confirmed for the project, in order of confirming.
    QStringList confirmedFolders(const QString& projectFile) const;
    // Every command confirmed for the project, in order of confirming.
    QStringList confirmedCommands(const QString& projectFile) const;

private:
    QSettings& settings_;
};

} // namespace Ple
