/*
 * Supplies the separate pieces of a program start: the command line's options, the default OpenGL
 * format, the version text, the style sheet and the configuration folder. The functions share no
 * state and can be called one by one. Only two of them depend on the application object:
 * configureOpenGL runs before it is made, loadStyleSheet needs it.
 */
#include "main/startup_steps.h"

#include <boost/program_options/value_semantic.hpp>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSurfaceFormat>
#include <QTextStream>

#include <iostream>

namespace po = boost::program_options;

namespace Ple {

const char* const BuiltInVersion = "1.4.11-linux";
const char* const DefaultExportServer = "https://export.corvane-editor.net";

po::options_description makeOptionsDescription()
{
    po::options_description description("Available options");
    description.add_options()
        ("help", "Produces help message.")
        ("exportServer", po::value<std::string>()->default_value(DefaultExportServer), "Export server address.");
    return description;
}

void configureOpenGL()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions, false);
    format.setVersion(3, 3);
    // Contexts made later start from this format, the one shared by the whole application too,
    // which is why it is set before that object exists.
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
}

QString readVersion(const QString& dir)
{
    QFile file(dir + "/version.txt");
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString line = QTextStream(&file).readLine().trimmed();
        // A first line of blanks alone is empty after the trim, so the built-in version is
        // returned even when later lines hold text.
        if (!line.isEmpty()) {
            return line;
        }
    }
    return BuiltInVersion;
}

bool loadStyleSheet(QApplication& app, const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.exists()) {
        std::cout << "Unable to set stylesheet, file not found\n";
        return false;
    }
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    app.setStyleSheet(QTextStream(&file).readAll());
    return true;
}

boost::filesystem::path configDirectory()
{
    return boost::filesystem::path(QDir::home().path().toStdString()) / ".corvaneeditor";
}

} // namespace Ple
