#include "common/shell/main_wnd.h"

#include "common/logging/log.h"
#include "common/project_api/i_project.h"
#include "common/project_api/project_backend.h"
#include "common/shell/dock_manager.h"
#include "common/shell/process_save_projects.h"
#include "common/shell/project_recents.h"
#include "common/shell/samples.h"
#include "common/startup/startup_timer.h"

#include "utils/qt_ext/mnemonic.h"
#include "utils/qt_ext/notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace Ple {

namespace {

QString toText(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

boost::filesystem::path fromText(const QString& text)
{
    return boost::filesystem::path(text.toStdString());
}

std::string stemOf(const boost::filesystem::path& path)
{
    return path.stem().string();
}

} // namespace

MainWnd::OpenProject* MainWnd::findOpenProject(const boost::filesystem::path& path)
{
    const boost::filesystem::path wanted = ProjectRecents::normalized(path);
    for (OpenProject& p : projects_) {
        if (ProjectRecents::normalized(p.project->path()) == wanted) {
            return &p;
        }
    }
    return nullptr;
}

void MainWnd::openProject(const boost::filesystem::path& path, bool samplesProject)
{
    if (OpenProject* open = findOpenProject(path)) {
        raiseLater(open->dock);
        updateRecentsMenu();
        return;
    }
    OpenProject* entry = loadProject(path, samplesProject);
    if (!entry) {
        return;
    }
    if (!samplesProject) {
        recents_->moveToFront(recents_->add(path));
    }
    raiseLater(entry->dock);
    updateRecentsMenu();
}

QMenu* MainWnd::createProjectMenu(const boost::filesystem::path& path)
{
    // A '&' of the name is shown, not taken for a mnemonic.
    auto* menu = new QMenu(QtExt::markingNothing(QString::fromStdString(stemOf(path))), menuBar_);
    giveMnemonicsOnShow(menu);
    return menu;
}

MainWnd::OpenProject* MainWnd::loadProject(const boost::filesystem::path& path, bool samplesProject)
{
    StartupTimer::instance().mark("Opening project: " + stemOf(path));
    QMenu* menu = createProjectMenu(path);
    IProject* project = backend_->open({this, this, notifier_, menu}, path);
    if (!project) {
        menu->deleteLater();
        return nullptr;
    }
    StartupTimer::instance().mark("Project opened: " + stemOf(path));
    return &addProjectDock(path, project, menu, samplesProject);
}

void MainWnd::createProject(const boost::filesystem::path& path, std::unique_ptr<IProjectSettings> settings)
{
    if (OpenProject* open = findOpenProject(path)) {
        raiseLater(open->dock);
        QtExt::openNotice(this, QtExt::Gravity::Critical, tr("Error while creating project"),
                          tr("You have opened a project with the same path.\nPlease, close it before overwriting."));
        return;
    }
    QMenu* menu = createProjectMenu(path);
    IProject* project = backend_->create({this, this, notifier_, menu}, path, std::move(settings));
    if (!project) {
        menu->deleteLater();
        return;
    }
    OpenProject& entry = addProjectDock(path, project, menu, false);
    recents_->moveToFront(recents_->add(path));
    raiseLater(entry.dock);
    updateRecentsMenu();
}

void MainWnd::readSettings(Continuation done)
{
    StartupTimer::instance().mark("Reading settings");
    const QStringList projects = settings_.value("projects").toStringList();
    StartupTimer::instance().mark("Opening projects from settings");
    for (const QString& entry : projects) {
        if (entry == "samples") {
            if (samplesProjectExists()) {
                loadProject(samplesProjectPath(), true);
            }
        } else if (!entry.isEmpty() && !findOpenProject(fromText(entry))) {
            // A project listed twice opens once.
            loadProject(fromText(entry), false);
        }
    }

    recents_->clear();
    settings_.beginGroup("recents");
    const int quantity = settings_.value("quantity").toInt();
    // Only the first entries can stay; a negative count reads nothing.
    const int count = std::min<int>(quantity, static_cast<int>(recents_->maxCount()));
    for (int i = count - 1; i >= 0; --i) {
        const QString text = settings_.value(QString::asprintf("path%d", i)).toString();
        if (!text.isEmpty()) {
            recents_->add(fromText(text));
        }
    }
    settings_.endGroup();
    updateRecentsMenu();

    acceptedEulaVersion_ = settings_.value("acceptedEulaVersion").toInt();
    StartupTimer::instance().mark("Projects opened, reading window layout");
    readWindowsLayoutSettings(std::move(done));
}

QVariantMap MainWnd::settingsValues() const
{
    QStringList projects;
    for (const OpenProject& p : projects_) {
        projects.append(p.isSamples ? QString("samples") : toText(p.project->path()));
    }
    QVariantMap values;
    values.insert("projects", projects);
    values.insert("geometry", saveGeometry());
    values.insert("dockManagerState", dockManager_->saveState(DockStateVersion));
    values.insert("recents/quantity", static_cast<int>(recents_->size()));
    for (size_t i = 0; i < recents_->size(); ++i) {
        values.insert(QString::asprintf("recents/path%zu", i), toText(recents_->at(i)));
    }
    values.insert("acceptedEulaVersion", acceptedEulaVersion_);
    return values;
}

bool MainWnd::storeSettings(bool always)
{
    const QVariantMap values = settingsValues();
    if (!always && values == storedValues_) {
        return true;
    }
    // The recent entries are written whole: none of a longer list stays behind.
    settings_.remove("recents");
    for (auto it = values.begin(); it != values.end(); ++it) {
        settings_.setValue(it.key(), it.value());
    }
    // QSettings writes a new file and puts it in place of the old one: a crash meanwhile leaves
    // the old file whole.
    settings_.sync();
    const bool written = settings_.status() == QSettings::NoError;
    // A failed write is tried again at the next change.
    storedValues_ = written ? values : QVariantMap();
    Q_EMIT settingsStored(written);
    return written;
}

void MainWnd::writeSettings()
{
    if (!storeSettings(true)) {
        QtExt::tell(this, QtExt::Gravity::Warning, tr("Error saving settings"),
                    tr("Can't write the settings file\n") + settings_.fileName(),
                    tr("The open projects, the recent projects and the window layout are not kept."));
    }
}

void MainWnd::keepSettings()
{
    // The first change starts the delay: a change made while it runs goes with it, and a stream
    // of changes (a dock dragged) is written as it goes.
    if (keepingSettings_ && settingsTimer_ && !settingsTimer_->isActive()) {
        settingsTimer_->start();
    }
}

void MainWnd::updateRecentsMenu()
{
    openSamplesAction_->setEnabled(samplesProjectExists());
    if (!recentsMenu_) {
        return;
    }
    recentsMenu_->clear();
    for (size_t i = 0; i < recents_->size(); ++i) {
        const boost::filesystem::path path = recents_->at(i);
        QAction* action = recentsMenu_->addAction(QString::fromStdString(stemOf(path)));
        action->setToolTip(toText(path));
        connect(action, &QAction::triggered, this, [this, path] {
            // The list may have changed since the menu was built: look the path up again.
            const size_t index = recents_->indexOf(path);
            recents_->moveToFront(index);
            openProject(path, false);
        });
    }
    keepSettings();
}

void MainWnd::closeEvent(QCloseEvent* event)
{
    if (readyToClose_) {
        LOG(INFO) << "The main window closes";
        flushLog();
        // Floating docks are windows of their own: hidden now, they are deleted with the window,
        // after it has finished the edit in "Properties" (deleted before it, a floating
        // "Properties" left the edit to finish on a deleted panel).
        for (DockWidget* d : dockManager_->floatingWidgets()) {
            d->hide();
        }
        QMainWindow::closeEvent(event);
        // The program ends with its window. Qt's own quit on the last window closed is a posted
        // Quit event, which an event loop begun before it is handled (a dialog opened by a screen
        // reader's action, a drag) removes; and its quit asks every window shown to close again,
        // without end when one stays shown (a dialog in a loop of its own, a floating dock's group
        // window): the program would run on without its window. A queued call outlives those
        // loops: what the window leaves shown goes (a dialog hidden ends its loop, as cancelled),
        // then the application's event loop ends, by an exit, which asks no window, in the program.
        QMetaObject::invokeMethod(
            this,
            [ends = endsTheProgram_] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->isVisible()) {
                        w->hide();
                    }
                }
                if (ends) {
                    QCoreApplication::exit(0);
                } else {
                    QCoreApplication::quit();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    event->ignore();
    if (saveProcess_) {
        return;
    }
    // A value still being typed (a cell editor of the properties panel, a name field) counts as
    // entered before the question about unsaved work.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        focus->clearFocus();
    }
    LOG(INFO) << "Close asked: the unsaved work of " << projects_.size() << " projects is asked about";
    flushLog();
    saveProcess_ = new ProcessSaveProjects(this, this);
    connect(saveProcess_, &ProcessSaveProjects::succeeded, this, [this] {
        saveProcess_->deleteLater();
        saveProcess_ = nullptr;
        writeSettings();
        // What closing changes (the docks hidden) is not kept.
        keepingSettings_ = false;
        settingsTimer_->stop();
        LOG(INFO) << "Unsaved work kept or left as the user chose, settings written";
        flushLog();
        readyToClose_ = true;
        QTimer::singleShot(0, this, &QWidget::close);
    });
    connect(saveProcess_, &ProcessSaveProjects::failed, this, [this] {
        LOG(INFO) << "The close is cancelled";
        flushLog();
        saveProcess_->deleteLater();
        saveProcess_ = nullptr;
    });
    std::vector<IProject*> projects;
    for (const OpenProject& p : projects_) {
        projects.push_back(p.project);
    }
    saveProcess_->start(projects);
}

} // namespace Ple
