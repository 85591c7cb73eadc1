#pragma once

#include <QString>

class QSettings;

namespace Ple {

// The commands the user has confirmed to run, each for one project (its file's path), kept in
// the user's settings: a command stored in a project may have come with it from anyone, and runs
// only once the user has confirmed that exact text for that project. Folders outside a project's
// folder that its exports may write into are kept alike, apart from the commands.
class CommandConfirmations {
public:
    explicit CommandConfirmations(QSettings& settings);

    bool isConfirmed(const QString& projectFile, const QString& command) const;
    // Remembers the command for the project; nothing when it is known already.
    void confirm(const QString& projectFile, const QString& command);

    // The same for a folder outside the project's folder that its exports write into.
    bool isFolderConfirmed(const QString& projectFile, const QString& folder) const;
    void confirmFolder(const QString& projectFile, const QString& folder);

private:
    QSettings& settings_;
};

} // namespace Ple
