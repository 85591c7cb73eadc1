/*
 * Checks two start-up steps that need no window: reading the version from a folder and describing
 * the command-line options. The version cases write a real version.txt, or none, and compare what
 * readVersion gives; the option cases put the description through the Boost parser.
 */
#include "main/startup_steps.h"

#include <boost/program_options/parsers.hpp>
#include <boost/program_options/variables_map.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sstream>

namespace {

namespace po = boost::program_options;

TEST(StartupSteps, VersionIsTheTrimmedFirstLineOrTheBuiltInOne)
{
    struct Case {
        const char* content; // null: no file
        QString expected;
    };
    // A blank first line is not skipped: "\n2.0\n" gives the built-in version, not 2.0.
    const Case cases[] = {
        {"  2.0.1-linux \t\nsecond line\n", "2.0.1-linux"},
        {"3.1\r\n", "3.1"},
        {"\n2.0\n", Ple::BuiltInVersion},
        {"   \n", Ple::BuiltInVersion},
        {"", Ple::BuiltInVersion},
        {nullptr, Ple::BuiltInVersion},
    };
    for (const Case& c : cases) {
        // A folder for each case, so the null case cannot find a file left by the one before.
        QTemporaryDir dir;
        if (c.content) {
            // Leaving this block closes the file, and so flushes it, before readVersion reads it.
            QFile file(dir.filePath("version.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(Ple::readVersion(dir.path()), c.expected) << (c.content ? c.content : "(none)");
    }
    EXPECT_EQ(QString(Ple::BuiltInVersion), "1.4.11-linux");
}

TEST(StartupSteps, OptionsDeclareHelpAndTheExportServerWithItsDefault)
{
    std::ostringstream text;
    text << Ple::makeOptionsDescription();
    EXPECT_NE(text.str().find("Available options"), std::string::npos);
    EXPECT_NE(text.str().find("Produces help message."), std::string::npos);
    EXPECT_NE(text.str().find("Export server address."), std::string::npos);

    // allow_unregistered lets --unknown pass, where the parser would otherwise throw; the count 5
    // includes the program name, which is skipped.
    const char* argv[] = {"corvane_editor", "--unknown", "7", "--exportServer", "http://localhost:9000"};
    po::variables_map vm;
    po::store(po::command_line_parser(5, argv).options(Ple::makeOptionsDescription()).allow_unregistered().run(), vm);
    po::notify(vm);
    EXPECT_EQ(vm["exportServer"].as<std::string>(), "http://localhost:9000");

    const char* bare[] = {"corvane_editor"};
    po::variables_map defaults;
    po::store(po::command_line_parser(1, bare).options(Ple::makeOptionsDescription()).allow_unregistered().run(), defaults);
    EXPECT_EQ(defaults["exportServer"].as<std::string>(), Ple::DefaultExportServer);
    // help carries no default, so its count tells whether it was given.
    EXPECT_EQ(defaults.count("help"), 0u);
}

} // namespace
