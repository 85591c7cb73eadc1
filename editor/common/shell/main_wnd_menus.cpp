/*
 * Builds the main window's menu bar, its shortcuts and the dialogs that lead to a project.
 * init_createMainMenu has to run before createShortcutActions and giveMenuBarMnemonics, which use
 * the menus it makes. checkAgreement stands before the welcome dialog: a refusal closes the
 * window, and the welcome dialog comes only while projects_ is empty. The create and open dialogs
 * are shown without blocking and hand their result to createProject or openProject from their
 * finished signal, whether a menu or the welcome dialog asked for them. The welcome dialog then
 * reads projects_ to tell whether a project did open.
 */
#include "common/shell/main_wnd.h"

#include "common/notifications/notification_history_dialog.h"
#include "common/notifications/notification_status_widget.h"
#include "common/notifications/notifier.h"
#include "common/notifications/popups.h"
#include "common/project_api/i_project.h"
#include "common/project_api/project_backend.h"
#include "common/shell/dock_manager.h"
#include "common/shell/keyboard_navigation.h"
#include "common/shell/welcome_dialog.h"
#include "common/shell/project_recents.h"
#include "utils/qt_ext/mnemonic.h"
#include "utils/qt_ext/notice.h"
#include "utils/qt_ext/qt_ext_signals.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace Ple {

namespace {

// Runs its function on every resize of the menu bar.
class MenuResizeFilter : public QObject {
public:
    MenuResizeFilter(QObject* parent, std::function<void()> onResize)
        : QObject(parent)
        , onResize_(std::move(onResize))
    {
    }
    ~MenuResizeFilter() override = default;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter sees the event before the menu bar does; returning false lets the bar still
        // handle its own resize.
        if (event->type() == QEvent::Resize) {
            onResize_();
        }
        return false;
    }

private:
    std::function<void()> onResize_;
};

// Marks in each text without a mnemonic the first letter or digit no other entry uses, so that
// Alt+letter in the bar and a letter in an open menu reach every entry.
void giveMnemonics(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* a : actions) {
        // A separator stands as an empty text, so that texts, marked and actions keep the same
        // indices.
        texts.append(a->isSeparator() ? QString() : a->text());
    }
    const QStringList marked = QtExt::withMnemonics(texts);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (!actions[i]->isSeparator()) {
            actions[i]->setText(marked[i]);
        }
    }
}

// Holds plain pointers to the widgets of the dialog given to setupUi. The dialog owns them through
// Qt's parent links, so this struct frees nothing, and its pointers are valid only while the
// dialog lives.
struct AboutDialog {
    QGridLayout* gridLayout;
    QLabel* label;
    QVBoxLayout* verticalLayout;
    QLabel* title;
    QLabel* version;
    QLabel* url;
    QLabel* copyright;
    QHBoxLayout* horizontalLayout;
    QPushButton* ok;

    void setupUi(QDialog* dialog)
    {
        // A name set beforehand wins: showAboutDialog calls its dialog "About", and that name
        // stays.
        if (dialog->objectName().isEmpty()) {
            dialog->setObjectName("AboutDialog");
        }
        dialog->resize(414, 177);
        dialog->setWindowIcon(QIcon(":/editor/images/logo128.png"));
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName("gridLayout");
        label = new QLabel(dialog);
        label->setObjectName("label");
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        label->setPixmap(QPixmap(":/editor/images/logo128.png"));
        gridLayout->addWidget(label, 0, 0);
        // Made without a parent; addLayout below puts it into the grid, and the dialog owns it
        // from then on.
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName("verticalLayout");
        title = new QLabel(dialog);
        title->setObjectName("title");
        verticalLayout->addWidget(title);
        version = new QLabel(dialog);
        version->setObjectName("version");
        verticalLayout->addWidget(version);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        url = new QLabel(dialog);
        url->setObjectName("url");
        url->setTextFormat(Qt::AutoText);
        url->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The label opens the link itself, so no linkActivated handler is needed.
        url->setOpenExternalLinks(true);
        verticalLayout->addWidget(url);
        copyright = new QLabel(dialog);
        copyright->setObjectName("copyright");
        copyright->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        verticalLayout->addWidget(copyright);
        gridLayout->addLayout(verticalLayout, 0, 1);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        ok = new QPushButton(dialog);
        ok->setObjectName("ok");
        ok->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        horizontalLayout->addWidget(ok);
        // Row 1, column 1 puts the button under the texts and leaves the cell under the logo
        // empty.
        gridLayout->addLayout(horizontalLayout, 1, 1);

        dialog->setWindowTitle(QCoreApplication::translate("AboutDialog", "About"));
        title->setText(QCoreApplication::translate("AboutDialog", "Corvane Editor"));
        version->setText(QCoreApplication::translate("AboutDialog", "v1.0.10"));
        url->setText(QCoreApplication::translate("AboutDialog", "<a href=\"https://corvane.example.com\">corvane.example.com</a>"));
        copyright->setText(QCoreApplication::translate("AboutDialog", "Copyright \u00a9 Corvane Editor developers"));
        ok->setText(QCoreApplication::translate("AboutDialog", "OK"));
        // The link is reached by Tab and opened by Enter; a screen reader hears where it leads.
        url->setTextInteractionFlags(Qt::TextBrowserInteraction);
        url->setFocusPolicy(Qt::StrongFocus);
        url->setAccessibleName(QCoreApplication::translate("AboutDialog", "Web site: corvane.example.com"));
        label->setAccessibleName(QCoreApplication::translate("AboutDialog", "Corvane Editor logo"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

// The agreement question, filled in the same way as AboutDialog: the dialog owns the widgets. Its
// answer is only the dialog's result code, which checkAgreement reads from exec.
struct EulaDialog {
    QVBoxLayout* verticalLayout;
    QTextEdit* textEdit;
    QHBoxLayout* horizontalLayout;
    QPushButton* agreeButton;
    QPushButton* disagreeButton;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty()) {
            dialog->setObjectName("EulaDialog");
        }
        dialog->resize(1133, 880);
        dialog->setModal(true);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        textEdit = new QTextEdit(dialog);
        textEdit->setObjectName("textEdit");
        textEdit->setReadOnly(true);
        verticalLayout->addWidget(textEdit);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        agreeButton = new QPushButton(dialog);
        agreeButton->setObjectName("agreeButton");
        horizontalLayout->addWidget(agreeButton);
        disagreeButton = new QPushButton(dialog);
        disagreeButton->setObjectName("disagreeButton");
        horizontalLayout->addWidget(disagreeButton);
        verticalLayout->addLayout(horizontalLayout);

        dialog->setWindowTitle(QCoreApplication::translate("EulaDialog", "EULA"));
        textEdit->setHtml(QCoreApplication::translate("EulaDialog",
            "<h2>Corvane Editor end-user license agreement</h2>"
            "<p>The Corvane Editor is provided as is, without warranty of any kind. You may use it to "
            "create particle effects and use the exported effects in your own products.</p>"
            "<p>You may not redistribute the editor itself, nor remove its notices.</p>"
            "<p>By choosing Agree you accept these terms.</p>"));
        agreeButton->setText(QCoreApplication::translate("EulaDialog", "Agree"));
        disagreeButton->setText(QCoreApplication::translate("EulaDialog", "Disagree"));
        // Agree ends the dialog with Accepted. Disagree gives Rejected, as do Escape and closing
        // the dialog, so that leaving without an answer counts as a refusal.
        QObject::connect(agreeButton, &QPushButton::clicked, dialog, &QDialog::accept);
        QObject::connect(disagreeButton, &QPushButton::clicked, dialog, &QDialog::reject);
        agreeButton->setDefault(false);
        textEdit->setAccessibleName(QCoreApplication::translate("EulaDialog", "License agreement"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

} // namespace

// Creates the bar and its four menus. notifier_ has to be set before this runs, since the status
// widget and the history entry are made from it here and at no later point.
void MainWnd::init_createMainMenu()
{
    menuBar_ = new QMenuBar(this);
    setMenuBar(menuBar_);
    effectMenu_ = menuBar_->addMenu(tr("&Effect"));
    projectsMenu_ = menuBar_->addMenu(tr("&Projects"));

    QAction* notificationHistory = nullptr;
    // Only a Notifier has the history and popups used here. With another notifier, or none,
    // statusWidget_ and notificationHistory stay null, and the checks on both below leave their
    // parts out.
    if (auto* notifier = dynamic_cast<Notifier*>(notifier_)) {
        statusWidget_ = new NotificationStatusWidget(notifier->history(), menuBar_);
        statusWidget_->hide();
        notificationHistory = NotificationHistoryDialog::createOpenAction(notifier->history(), this);
        connect(statusWidget_, &NotificationStatusWidget::clicked, notificationHistory, &QAction::trigger);
        connect(notifier->popups(), &notifier::Popups::notificationClosing, statusWidget_, &NotificationStatusWidget::onPopupClosing);
    }
    if (statusWidget_) {
        connect(statusWidget_, &NotificationStatusWidget::sizeUpdated, this, &MainWnd::placeNotificationStatus);
    }
    // The status widget is a child of the bar but in no layout, so it has to be placed again by
    // hand whenever the bar's width changes. The bar owns the filter.
    menuBar_->installEventFilter(new MenuResizeFilter(menuBar_, [this] { placeNotificationStatus(); }));

    projectsMenu_->addAction(tr("New"), this, [this] { showCreateProjectDialog(); });
    projectsMenu_->addAction(tr("Open"), this, [this] { showOpenProjectDialog(); });
    recentsMenu_ = projectsMenu_->addMenu(tr("Open recents..."));
    recentsMenu_->setToolTipsVisible(true);
    // The loop at the end reaches only the four menus of the bar, so this submenu is connected on
    // its own.
    giveMnemonicsOnShow(recentsMenu_);
    // The dialog is not shown here; it serves only for its way of opening the samples. The
    // connection has to be made before openSamplesProjectClicked runs, and it ends with the dialog
    // when the lambda returns.
    openSamplesAction_ = projectsMenu_->addAction(tr("Open Samples"), this, [this] {
        WelcomeDialog dialog(this, nullptr);
        connect(&dialog, &WelcomeDialog::openProject, this, &MainWnd::openProject);
        dialog.openSamplesProjectClicked();
    });
    saveAllAction_ = projectsMenu_->addAction(tr("Save all"), this, [this] {
        for (const OpenProject& p : projects_) {
            p.project->saveAllResources();
        }
    });
    saveAllAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    // Also an action of the window itself, so that the shortcut does not depend on the menu.
    addAction(saveAllAction_);

    windowsMenu_ = menuBar_->addMenu(tr("&Windows"));
    windowsMenu_->addAction(tr("Show Pre&view"), this, [this] {
        // Tested at each click, because the dock pointer is null until the dock exists.
        if (previewDock_) {
            previewDock_->toggleView(true);
        }
    });
    windowsMenu_->addSeparator();
    windowsMenu_->addAction(tr("&Reset layout"), this, [this] { resetWindowsLayout({}); });
    if (notificationHistory) {
        windowsMenu_->addAction(notificationHistory);
    }

    helpMenu_ = menuBar_->addMenu(tr("&Help"));
    helpMenu_->addAction(tr("About..."), this, &MainWnd::showAboutDialog);

    for (QMenu* menu : {effectMenu_, projectsMenu_, windowsMenu_, helpMenu_}) {
        giveMnemonicsOnShow(menu);
    }
}

// The entries are read each time the menu opens, so those added or renamed after this call are
// covered too. The menu is also the connection's context, so the connection ends with it.
void MainWnd::giveMnemonicsOnShow(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, menu, [menu] { giveMnemonics(menu->actions()); });
}

// The bar has no moment of opening as a menu has, so its titles are marked only when this is
// called; a title added later waits for the next call. Titles written with their own & keep it.
void MainWnd::giveMenuBarMnemonics()
{
    giveMnemonics(menuBar_->actions());
}

// Centres the status widget in the space right of the last menu title, keeping 10 pixels clear on
// each side. With titles ending at 300 in a bar 800 wide, free is 800 - 300 - 20 = 480, and a
// widget 200 wide goes to x = 300 + 10 + (480 - 200) / 2 = 450. It runs when the bar is resized
// and when the widget reports a new size.
void MainWnd::placeNotificationStatus()
{
    if (!statusWidget_ || statusWidget_->text().isEmpty()) {
        return;
    }
    int right = 0;
    for (QAction* a : menuBar_->actions()) {
        right = std::max(right, menuBar_->actionGeometry(a).right());
    }
    const int free = menuBar_->width() - right - 20;
    // With 50 pixels or less the widget is hidden rather than squeezed. A later call with more
    // room shows it again.
    if (free <= 50) {
        statusWidget_->hide();
        return;
    }
    if (statusWidget_->isHidden()) {
        statusWidget_->show();
    }
    // The width limit comes before the move, because the position is worked out from the widget's
    // width under that limit.
    statusWidget_->setAvailableWidth(free);
    statusWidget_->move(right + 10 + (free - statusWidget_->width()) / 2,
                        (menuBar_->height() - statusWidget_->height()) / 2);
}

// Needs keyboard_ and windowsMenu_ to be set already. The actions made here stand in no menu, so
// addAction on the window is what makes their shortcuts work.
void MainWnd::createShortcutActions()
{
    rendererSwitchAction_ = new QAction(this);
    rendererSwitchAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    // Application-wide, so that the keys also work while another window of the program, such as a
    // dialog without modality, has the focus.
    rendererSwitchAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(rendererSwitchAction_, &QAction::triggered, this, [this] { toggleRendererType(); });
    addAction(rendererSwitchAction_);
    keyboard_->addDockActions(windowsMenu_);

    // The two arrays run in parallel and the loop's bound is their length: index 0 pairs crash1
    // with Ctrl+Alt+Shift+1 and the object name "crash1". The slots are found by name at run time,
    // so renaming one in the class means changing its string here too.
    const char* crashSlots[] = {SLOT(crash1()), SLOT(crash2()), SLOT(crash3())};
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < 3; ++i) {
        auto* action = new QAction(this);
        action->setObjectName(QString("crash%1").arg(i + 1));
        action->setShortcuts({QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | keys[i])});
        QT_CHECKED_CONNECT(action, SIGNAL(triggered()), this, crashSlots[i]);
        addAction(action);
    }
}

void MainWnd::crash1()
{
    // A write through a null pointer: the crash handler's segmentation fault path.
    volatile int* p = nullptr;
    *p = 1;
}

void MainWnd::crash2()
{
    // Raises SIGABRT and ends the process without running destructors, so nothing pending is
    // saved.
    std::abort();
}

void MainWnd::crash3()
{
}

// The project a renderer switch applies to: that of the current resource, else the first open one,
// or null when no project is open.
IProject* MainWnd::rendererProject() const
{
    if (projects_.empty()) {
        return nullptr;
    }
    if (currentResource_ && currentResource_->first) {
        return currentResource_->first;
    }
    return projects_.front().project;
}

void MainWnd::toggleRendererType()
{
    IProject* project = rendererProject();
    if (!project) {
        return;
    }
    // The change is made on a copy and handed over through applyProjectSettings, so the project
    // takes it as a change of settings instead of having its settings altered underneath it.
    std::unique_ptr<IProjectSettings> copy = project->settings().clone();
    // Swaps the two types: 0 becomes (0 + 1) % 2 = 1, and 1 becomes 2 % 2 = 0.
    copy->setRendererType((copy->rendererType() + 1) % 2);
    project->applyProjectSettings(*copy);
}

// Returns while the dialog is still open, so that showWelcomeDialog can connect to its accepted
// signal. The dialog deletes itself after it finishes, so a caller must not keep the pointer
// beyond that.
QDialog* MainWnd::showCreateProjectDialog()
{
    ICreateProjectDialog* create = backend_->newCreateProjectDialog(this);
    QDialog* dialog = create->dialog();
    dialog->setModal(true);
    dialog->show();
    connect(dialog, &QDialog::finished, this, [this, dialog, create](int result) {
        // Only schedules the deletion for a later pass of the event loop, so the path and settings
        // can still be read below.
        dialog->deleteLater();
        if (result == QDialog::Accepted) {
            createProject(create->projectFilePath(), create->projectSettings());
        }
    });
    return dialog;
}

// Returns the open dialog on the same terms as showCreateProjectDialog. A cancelled dialog opens
// nothing; an accepted one opens its single file as an ordinary project, not as samples.
QFileDialog* MainWnd::showOpenProjectDialog()
{
    auto* dialog = new QFileDialog(this, tr("Open project file"), QString(), tr("Corvane Editor Project (*.cvproj)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setModal(true);
    QtExt::makeQuestion(*dialog);
    dialog->show();
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialog->deleteLater();
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && files.size() == 1) {
            openProject(boost::filesystem::path(files.front().toStdString()), false);
        }
    });
    return dialog;
}

void MainWnd::showAboutDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName("About");
    auto form = std::make_shared<AboutDialog>();
    form->setupUi(dialog);
    // The window's own version replaces the text setupUi put there.
    form->version->setText(version_);
    connect(form->ok, &QPushButton::pressed, dialog, &QWidget::close);
    connect(dialog, &QDialog::finished, this, [dialog, form](int) { dialog->deleteLater(); });
    dialog->show();
}

// Asks unless the stored version equals the current one exactly: with CurrentEulaVersion at 2, a
// stored 0, 1 or 3 all bring the question. exec blocks here until the answer, so the welcome
// dialog cannot appear before it.
void MainWnd::checkAgreement()
{
    if (acceptedEulaVersion_ != CurrentEulaVersion) {
        QDialog dialog(this);
        EulaDialog form;
        form.setupUi(&dialog);
        if (dialog.exec() != QDialog::Accepted) {
            close();
            return;
        }
        acceptedEulaVersion_ = CurrentEulaVersion;
        // Kept at once: from here on a crash does not ask again.
        writeSettings();
    }
    if (projects_.empty()) {
        showWelcomeDialog();
    }
}

// Stays open beneath the create and open dialogs, so that cancelling one of them leads back here.
// Every way out ends in the finished handler below, which decides between keeping the window,
// closing it and asking again.
void MainWnd::showWelcomeDialog()
{
    auto* dialog = new WelcomeDialog(this, recents_);
    // The create or open dialog may be accepted after the welcome dialog is gone; the guard is
    // then null and the delayed close does nothing.
    QPointer<WelcomeDialog> guard(dialog);
    auto closeLater = [this, guard] {
        // Puts the close in a later pass of the event loop instead of in the middle of the
        // accepted signal, as the project itself is opened from the same dialog's finished signal.
        QTimer::singleShot(0, this, [guard] {
            if (guard) {
                // Has to be set before close, which ends the dialog with Rejected just as the
                // user's own closing does. The flag alone tells the finished handler the two
                // apart.
                guard->setClosedForOpen(true);
                guard->close();
            }
        });
    };
    connect(dialog, &WelcomeDialog::createProjectClicked, this, [this, closeLater] {
        connect(showCreateProjectDialog(), &QDialog::accepted, this, closeLater);
    });
    connect(dialog, &WelcomeDialog::openProjectClicked, this, [this, closeLater] {
        connect(showOpenProjectDialog(), &QDialog::accepted, this, closeLater);
    });
    connect(dialog, &WelcomeDialog::openProject, this, &MainWnd::openProject);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialog->deleteLater();
        // The settings are written only when an entry was really dropped from the recents.
        if (recents_->removeMissing() > 0) {
            keepSettings();
        }
        if (!projects_.empty()) {
            return;
        }
        // Reached only without an open project. A dialog the user dismissed closes the main window
        // too.
        if (result == QDialog::Rejected && !dialog->closedForOpen()) {
            close();
        } else {
            // The open chosen here failed: offer the way in again rather than an empty window.
            QTimer::singleShot(0, this, &MainWnd::showWelcomeDialog);
        }
    });
    dialog->show();
}

} // namespace Ple
