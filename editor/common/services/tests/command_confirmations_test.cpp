/*
 * Checks that confirmations made through one CommandConfirmations object are read back by a second
 * one built on the same ini file. Each test confirms inside an inner scope, so the first QSettings
 * is destroyed, and has written its changes, before the second opens the file. The stored arrays
 * are then read straight from the settings, past the class, to count their entries.
 */
#include "common/services/command_confirmations.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A confirmation holds for that exact text and that project only, and lasts in the settings file.
TEST(CommandConfirmations, HoldForTheExactCommandOfTheProjectAndLast)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("user.ini");
    {
        QSettings settings(file, QSettings::IniFormat);
        Ple::CommandConfirmations confirmations(settings);
        EXPECT_FALSE(confirmations.isConfirmed("/p/a.cvproj", "sh post.sh"));
        confirmations.confirm("/p/a.cvproj", "sh post.sh");
        confirmations.confirm("/p/a.cvproj", "sh post.sh");
        confirmations.confirm("/p/b.cvproj", "deploy \"%EFFECT%\"");
    }
    QSettings settings(file, QSettings::IniFormat);
    const Ple::CommandConfirmations confirmations(settings);
    const struct {
        QString project;
        QString command;
        bool confirmed;
    } cases[] = {
        {"/p/a.cvproj", "sh post.sh", true},
        {"/p/b.cvproj", "deploy \"%EFFECT%\"", true},
        {"/p/b.cvproj", "sh post.sh", false},
        {"/p/a.cvproj", "sh post.sh ", false},
        {"/p/a.cvproj", "sh post.sh; rm -rf ~", false},
        {"/q/a.cvproj", "sh post.sh", false},
    };
    // Each refused case misses in one respect: another project, a trailing blank, text appended to
    // a confirmed command, or the same file name in another folder. Both texts must match whole.
    for (const auto& c : cases) {
        EXPECT_EQ(confirmations.isConfirmed(c.project, c.command), c.confirmed)
            << c.project.toStdString() << " " << c.command.toStdString();
    }
    // beginReadArray returns the stored size. Three confirm calls, two of them with the same pair,
    // leave 2 entries.
    EXPECT_EQ(settings.beginReadArray("confirmed_commands"), 2) << "each confirmation once";
    settings.endArray();
}

// A folder confirmed for a project's exports is kept apart from the commands: a folder's text
// confirms no command, and a command's text no folder.
TEST(CommandConfirmations, FoldersAreKeptApartFromCommands)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("user.ini");
    {
        QSettings settings(file, QSettings::IniFormat);
        Ple::CommandConfirmations confirmations(settings);
        confirmations.confirmFolder("/p/a.cvproj", "/p/victim");
        confirmations.confirmFolder("/p/a.cvproj", "/p/victim");
        confirmations.confirm("/p/a.cvproj", "/p/commands");
    }
    QSettings settings(file, QSettings::IniFormat);
    const Ple::CommandConfirmations confirmations(settings);
    EXPECT_TRUE(confirmations.isFolderConfirmed("/p/a.cvproj", "/p/victim"));
    EXPECT_FALSE(confirmations.isFolderConfirmed("/p/b.cvproj", "/p/victim"));
    // A confirmed folder does not cover the folders below it.
    EXPECT_FALSE(confirmations.isFolderConfirmed("/p/a.cvproj", "/p/victim/sub"));
    EXPECT_FALSE(confirmations.isConfirmed("/p/a.cvproj", "/p/victim"));
    EXPECT_FALSE(confirmations.isFolderConfirmed("/p/a.cvproj", "/p/commands"));
    EXPECT_EQ(settings.beginReadArray("confirmed_folders"), 1);
    settings.endArray();
}
