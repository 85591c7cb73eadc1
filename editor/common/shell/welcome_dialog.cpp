/*
 * Shows a modal welcome window with buttons for a new project, an existing one and the samples,
 * above a list of recent projects. The constructor builds the widgets, connects them and fills the
 * list; a change of the link colour emits stylePropertyChanged, which builds the list again. A
 * recent project opens through its link or through a key caught in eventFilter, and both ways end
 * in recentClicked. The recent and samples choices emit openProject and then close the dialog as
 * accepted.
 */
#include "common/shell/welcome_dialog.h"

#include "common/shell/project_recents.h"
#include "common/shell/samples.h"

#include "qt_ext/keys.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace Ple {

namespace {

// The project a recent entry opens.
constexpr const char* RecentPathProperty = "recentPath";

} // namespace

WelcomeDialog::WelcomeDialog(QWidget* parent, std::shared_ptr<ProjectRecents> recents)
    : QDialog(parent, Qt::Tool)
    , recents_(std::move(recents))
    , recentProjectColor_(QColor::fromRgb(0x0000FF))
{
    // Both done() and close() lead to the dialog's deletion, so a caller must not keep using its
    // pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Creates the buttons and the recents group that the connections and updateRecents() below
    // use, so it has to run first.
    setupUi();
    connect(newProject_, &QPushButton::clicked, this, &WelcomeDialog::createProjectClicked);
    connect(openProject_, &QPushButton::clicked, this, &WelcomeDialog::openProjectClicked);
    connect(openSamples_, &QPushButton::clicked, this, &WelcomeDialog::openSamplesProjectClicked);
    openSamples_->setEnabled(samplesProjectExists());
    updateRecents();
    connect(this, &WelcomeDialog::stylePropertyChanged, this, &WelcomeDialog::updateRecents);
    setResult(0);
}

WelcomeDialog::~WelcomeDialog() = default;

void WelcomeDialog::setupUi()
{
    setObjectName("WelcomeDialog");
    resize(320, 170);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setWindowIcon(QIcon(":/editor/images/logo128.png"));
    setModal(true);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    verticalLayout->addLayout(horizontalLayout);

    // Builds one picture button with its caption below and appends the pair to the row, so the
    // order of the calls is the order of the columns. An empty alignment lets the widget fill its
    // cell.
    auto column = [&](const char* layoutName, const char* buttonName, const char* icon, const char* labelName,
                      const char* text, Qt::Alignment buttonAlign, Qt::Alignment labelAlign) {
        auto* layout = new QVBoxLayout();
        layout->setObjectName(layoutName);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* button = new QPushButton(this);
        button->setObjectName(buttonName);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(64, 64));
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        layout->addWidget(button, 0, buttonAlign);
        // The context is spelled out as "WelcomeDialog"; tr() would look the text up under the
        // class name with its namespace, and translations stored under this context would not be
        // found.
        const QString title = QCoreApplication::translate("WelcomeDialog", text);
        // The text is the label's below the picture: screen readers hear it as the button's name.
        button->setAccessibleName(title);
        auto* label = new QLabel(title, this);
        label->setObjectName(labelName);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 0, labelAlign);
        horizontalLayout->addLayout(layout);
        return button;
    };
    newProject_ = column("verticalLayout_2", "newProject", ":/editor/images/new_project.png", "label", "New Project",
                         Qt::AlignHCenter, Qt::Alignment());
    openProject_ = column("verticalLayout_3", "openProject", ":/editor/images/open_project.png", "label_2", "Open Project",
                          Qt::AlignHCenter, Qt::Alignment());
    openSamples_ = column("verticalLayout_4", "openSamples", ":/editor/images/open_samples.png", "label_3", "Open Samples",
                          Qt::AlignCenter, Qt::AlignTop);

    recentsGroup_ = new QGroupBox(QCoreApplication::translate("WelcomeDialog", "Recent projects"), this);
    recentsGroup_->setObjectName("recentsGroup");
    auto* recentsLayout = new QVBoxLayout(recentsGroup_);
    recentsLayout->setObjectName("verticalLayout_5");
    verticalLayout->addWidget(recentsGroup_);

    setWindowTitle(QCoreApplication::translate("WelcomeDialog", "Welcome"));
}

void WelcomeDialog::setRecentProjectColor(const QColor& color)
{
    // Setting the colour already in use must not rebuild the list, since that would delete the
    // label holding the keyboard focus.
    if (color == recentProjectColor_) {
        return;
    }
    recentProjectColor_ = color;
    Q_EMIT stylePropertyChanged();
}

// An existing project becomes an underlined link, a missing one struck-through text with nothing
// to click. Escaping keeps a path from being read as markup: "R&D" becomes "R&amp;D" in both the
// target and the text, and a quote cannot end the href early. The colour is written as "#rrggbb",
// so the starting blue gives "#0000ff".
QString WelcomeDialog::recentEntryHtml(const QString& path, bool exists, const QColor& color)
{
    const QString text = path.toHtmlEscaped();
    if (exists) {
        return "<a href=\"" + text + "\"><span style=\" text-decoration: underline; color:" + color.name() + ";\">"
            + text + "</span></a>";
    }
    return "<span style=\" text-decoration: line-through; color:" + color.name() + ";\">" + text + "</span>";
}

void WelcomeDialog::updateRecents()
{
    // The delete has to be immediate: findChild would keep returning a child queued with
    // deleteLater, and the loop would not end. The layout is no widget, so it survives to take the
    // new labels.
    while (QWidget* child = recentsGroup_->findChild<QWidget*>()) {
        delete child;
    }
    QLayout* layout = recentsGroup_->layout();
    // A null recents list leaves the group empty.
    if (!layout || !recents_) {
        return;
    }
    for (size_t i = 0; i < recents_->size(); ++i) {
        const QString text = QString::fromStdString(recents_->at(i).string());
        const bool exists = recents_->exists(i);
        auto* label = new QLabel(recentsGroup_);
        label->setTextFormat(Qt::RichText);
        label->setText(recentEntryHtml(text, exists, recentProjectColor_));
        // With external links on, Qt would open the target itself and not emit linkActivated.
        label->setOpenExternalLinks(false);
        if (exists) {
            // A Tab stop of its own, which Return, Enter or Space open as a click does.
            label->setFocusPolicy(Qt::StrongFocus);
            label->setProperty(RecentPathProperty, text);
            label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; }"
                                                " QLabel:focus { border: 1px solid palette(highlight); }"));
            label->installEventFilter(this);
            label->setAccessibleName(QCoreApplication::translate("WelcomeDialog", "Open %1").arg(text));
        } else {
            label->setAccessibleName(QCoreApplication::translate("WelcomeDialog", "%1 (not found)").arg(text));
        }
        // These names are matched at run time, so a renamed slot still compiles here but no longer
        // connects.
        connect(label, SIGNAL(linkActivated(QString)), this, SLOT(recentClicked(QString)));
        layout->addWidget(label);
    }
}

bool WelcomeDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant recent = watched->property(RecentPathProperty);
    // Only labels of existing projects carry the property; everything else goes on to QDialog. The
    // type check must also come before the cast to QKeyEvent.
    if (event->type() == QEvent::KeyPress && recent.isValid()) {
        if (QtExt::isPressKey(*static_cast<QKeyEvent*>(event))) {
            recentClicked(recent.toString());
            // Stops the key here; passed on, Return could reach the dialog and press its default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void WelcomeDialog::openSamplesProjectClicked()
{
    // The flag is true for the samples and false for a recent project. The signal goes out before
    // done() closes the dialog.
    Q_EMIT openProject(samplesProjectPath(), true);
    done(QDialog::Accepted);
}

void WelcomeDialog::recentClicked(const QString& recentRoot)
{
    // The link's target is HTML-escaped text; the label hands it back unescaped.
    Q_EMIT openProject(boost::filesystem::path(recentRoot.toStdString()), false);
    done(QDialog::Accepted);
}

} // namespace Ple

#include "moc_welcome_dialog.cpp"
