// The main window on a settings file, as the program makes it, in a run that ends as a crash may
// end it or in one that reports what it found:
//   settings_probe <settings file> change <project file>
// answers the agreement's Agree button by keys, opens the project and, once the settings file
// holds the agreement, the open project and its recent entry, prints "kept" and is killed
// (SIGKILL), with no close and no normal exit;
//   settings_probe <settings file> report
// prints "agreement asked" when the agreement is asked (and answers it Agree), then a line
// "project <path>" for each project open and "recent <path>" for each recent entry.
// Either prints "timed out" and ends with 3 when it gets nowhere within half the hang guard.
#include "common/project_api/testing/fake_project.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/testing/main_window_fixture.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <iostream>
#include <memory>

namespace {

// The settings file as it is on disk: a copy read by settings of its own (the settings of one
// file share what they hold within a process, unwritten values included).
bool fileHolds(const QString& file, const QString& project, int agreement)
{
    static int reads = 0;
    const QString copy = file + QStringLiteral(".read%1").arg(++reads);
    QtTestFiles::copyFile(file, copy);
    const QtTestFiles::IniSettings stored(copy);
    return stored.value("acceptedEulaVersion").toInt() == agreement
           && stored.value("projects").toStringList() == QStringList{project}
           && stored.value("recents/path0").toString() == project;
}

// Answers the agreement Agree by keys when it is asked; whether it was.
bool answerAgreement()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String("EulaDialog")) {
        return false;
    }
    auto* agree = modal->findChild<QPushButton*>(QStringLiteral("agreeButton"));
    agree->setFocus(Qt::TabFocusReason);
    QTest::keyClick(agree, Qt::Key_Space);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return 2;
    }
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString project = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if ((mode == "change") == project.isEmpty() || (mode != "change" && mode != "report")) {
        return 2;
    }
    QtTestFiles::IniSettings settings(file);
    auto wnd = std::make_unique<Ple::MainWnd>(QStringLiteral("probe"), std::string(), settings,
                                              std::make_unique<ProjectTesting::FakeBackend>());
    QTimer step;
    step.setInterval(0);
    bool opened = false;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (answerAgreement()) {
            std::cout << "agreement asked" << std::endl;
            return;
        }
        if (!wnd->isVisible()) {
            return;
        }
        if (mode == "report") {
            step.stop();
            for (const Ple::MainWnd::OpenProject& open : wnd->openProjects()) {
                std::cout << "project " << open.project->path().string() << std::endl;
            }
            for (size_t i = 0; i < wnd->recents()->size(); ++i) {
                std::cout << "recent " << wnd->recents()->at(i).string() << std::endl;
            }
            QCoreApplication::exit(0);
            return;
        }
        if (!opened && wnd->acceptedEulaVersion() == Ple::MainWnd::CurrentEulaVersion) {
            opened = true;
            ShellTesting::closeWelcomeDialogs();
            wnd->openProject(project.toStdString(), false);
        }
    });
    QObject::connect(wnd.get(), &Ple::MainWnd::settingsStored, [&](bool written) {
        if (opened && written && fileHolds(file, project, Ple::MainWnd::CurrentEulaVersion)) {
            std::cout << "kept" << std::endl;
            ::raise(SIGKILL);
        }
    });
    step.start();
    // A run that never gets there ends within the test's bound.
    QTimer::singleShot(utils::testing::HangGuardMs / 2, &app, [] {
        std::cout << "timed out" << std::endl;
        QCoreApplication::exit(3);
    });
    const int code = QApplication::exec();
    wnd.reset();
    return code;
}
