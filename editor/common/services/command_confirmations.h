#pragma once

#include <QString>

class QSettings;

namespace Ple {

// The commands the user has confirmed to run, each for one project (its file's path), kept in
// the user's settings: a command stored in a project may have come with it from anyone, and runs
// only once the user has confirmed that exact text for that project.
class CommandConfirmations {
public:
    explicit CommandConfirmations(QSettings& settings);

    bool isConfirmed(const QString& projectFile, const QString& command) const;
    // Remembers the command for the project; nothing when it is known already.
    void confirm(const QString& projectFile, const QString& command);

private:
    QSettings& settings_;
};

} // namespace Ple
