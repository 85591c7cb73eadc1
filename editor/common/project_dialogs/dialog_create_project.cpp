/*
 * Leads the user through four pages that describe a new project, and hands the result out as a
 * file path and a copy of the settings. The pages edit one shared settings object directly, so
 * moving between them needs no collecting of values; the file name alone stays in the first page.
 * Page changes go through showPage, which slides the pages and refreshes the buttons. The dialog
 * creates no file itself: after it is accepted, the caller reads projectFilePath and
 * projectSettings while the dialog still exists.
 */
#include "common/project_dialogs/dialog_create_project.h"

#include "common/documents/model_settings.h"
#include "common/project_dialogs/create_project_location.h"
#include "common/project_dialogs/path_text.h"
#include "common/project_dialogs/project_settings_export.h"
#include "common/project_dialogs/project_settings_folders.h"
#include "common/project_dialogs/project_settings_preview.h"

#include "particle_layout_model/project/project_settings.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/notice.h"

#include "ui_create_project.h"
#include "ui_create_project_export_header.h"
#include "ui_create_project_folders_header.h"
#include "ui_create_project_preview_header.h"

#include <boost/filesystem/operations.hpp>

#include <QDir>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStandardPaths>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

// The export page must stay the last one appended, and PageCount must match the number of pages
// the constructor appends.
constexpr int ExportPage = DialogCreateProject::PageCount - 1;

// The user's documents folder, or the home folder when there is no documents folder.
fs::path startFolder()
{
    const fs::path documents = pathOfText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return utils::isDirectory(documents) ? documents : pathOfText(QDir::homePath());
}

// A plain widget under parent holding a header form whose "page" receives the content.
template <class Header>
QWidget* makeHeaderPage(QWidget* parent, Header& header)
{
    auto* page = new QWidget(parent);
    header.setupUi(page);
    return page;
}

} // namespace

// The settings exist before the body runs, since each page receives a raw pointer to them. The
// order in which pages are appended is the order in which the user meets them.
DialogCreateProject::DialogCreateProject(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , settings_(std::make_unique<Plm::ProjectSettings>(startFolder()))
    , ui_(std::make_unique<Ui::CreateProject>())
    , foldersHeader_(std::make_unique<Ui::CreateProjectFoldersHeader>())
    , previewHeader_(std::make_unique<Ui::CreateProjectPreviewHeader>())
    , exportHeader_(std::make_unique<Ui::CreateProjectExportHeader>())
{
    ui_->setupUi(this);
    QWidget* area = ui_->page;

    location_ = new CreateProjectLocation(area, settings_.get());
    pages_.append(location_);

    QWidget* folders = makeHeaderPage(area, *foldersHeader_);
    foldersHeader_->page->layout()->addWidget(new ProjectSettingsFolders(foldersHeader_->page, settings_.get()));
    pages_.append(folders);

    QWidget* preview = makeHeaderPage(area, *previewHeader_);
    previewHeader_->page->layout()->addWidget(new ProjectSettingsPreview(previewHeader_->page, settings_.get()));
    pages_.append(preview);

    QWidget* exports = makeHeaderPage(area, *exportHeader_);
    auto* scroll = new QScrollArea(exportHeader_->page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    // A container, not a stop of its own: Tab goes to its fields, which it scrolls into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(tr("Export settings"));
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    scroll->setWidget(new ProjectSettingsExport(nullptr, settings_.get()));
    exportHeader_->page->layout()->addWidget(scroll);
    pages_.append(exports);

    // The export page scrolls rather than making the area higher.
    QSize minimum;
    // Takes the largest width of the pages but leaves the export page out of the height. Hints of
    // 300x200, 400x250, 350x220 and 420x900 give a minimum of 420x250. A page with an invalid hint
    // has no say.
    for (int i = 0; i < pages_.size(); ++i) {
        pages_[i]->hide();
        const QSize hint = pages_[i]->minimumSizeHint();
        if (hint.isValid()) {
            minimum.setWidth(std::max(minimum.width(), hint.width()));
            if (i != ExportPage) {
                minimum.setHeight(std::max(minimum.height(), hint.height()));
            }
        }
    }
    area->setMinimumSize(minimum);
    // The pages are placed by hand so that they can slide, and no layout sizes them; the filter
    // does it when the area is resized.
    area->installEventFilter(this);

    connect(ui_->back, &QPushButton::clicked, this, &DialogCreateProject::onBack);
    connect(ui_->cancel, &QPushButton::clicked, this, &DialogCreateProject::onCancel);
    connect(ui_->next, &QPushButton::clicked, this, &DialogCreateProject::onNext);
    connect(ui_->create, &QPushButton::clicked, this, &DialogCreateProject::onCreate);
    connect(location_, &CreateProjectLocation::nameChanged, this, &DialogCreateProject::updateButtons);
    // Comes last because it needs the pages and the button states. With no page shown yet, it
    // places the first one without a slide.
    showPage(0);
}

// Without this, the base class would delete the pages after the members, and so the settings, were
// gone. Only direct children are listed because each deletes its own children; a recursive list
// would delete those twice.
DialogCreateProject::~DialogCreateProject()
{
    // The pages go before the settings they edit.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

fs::path DialogCreateProject::projectFilePath() const
{
    return settings_->projectDir() / location_->fileName();
}

std::unique_ptr<IProjectSettings> DialogCreateProject::projectSettings() const
{
    // The clone makes the result independent of the dialog, so it stays usable after the dialog
    // and its settings are gone.
    return std::make_unique<ModelSettings>(settings_->clone());
}

bool DialogCreateProject::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->page && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        // Hidden pages are resized too, so a page about to slide in already has the right width
        // for its starting point.
        for (QWidget* page : pages_) {
            page->resize(size);
        }
    }
    // The event is passed on, so the area still handles its own resize.
    return false;
}

// Shows a page, sliding it in if another was there before. Going from page 1 to page 2 at a width
// of 500, page 1 moves from 0 to -500 and page 2 from 500 to 0; going back mirrors this. The index
// is not checked, so callers must keep it within the pages.
void DialogCreateProject::showPage(int index)
{
    if (pageShown_ && index == currentPage_) {
        return;
    }
    // Must be worked out before currentPage_ changes, as must the leaving page below.
    const bool forward = index > currentPage_;
    const bool hadPage = pageShown_;
    if (hadPage) {
        QWidget* leaving = pages_[currentPage_];
        const int w = leaving->width();
        slide(leaving, QPoint(0, 0), QPoint(forward ? -w : w, 0), true);
    }
    // Changes at once, not at the end of the slide, so a click during the slide already counts
    // from the new page.
    currentPage_ = index;
    pageShown_ = true;
    QWidget* coming = pages_[index];
    if (hadPage) {
        const int w = coming->width();
        slide(coming, QPoint(forward ? w : -w, 0), QPoint(0, 0), false);
    } else {
        coming->move(0, 0);
    }
    coming->show();
    updateButtons();
}

void DialogCreateProject::slide(QWidget* page, const QPoint& from, const QPoint& to, bool hideWhenDone)
{
    // The page is the animation's parent, so deleting the page in mid-slide removes the animation
    // too.
    auto* animation = new QPropertyAnimation(page, "pos");
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setDuration(SlideMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    if (hideWhenDone) {
        // Hidden at the end rather than at the start, so the page stays visible while it moves
        // out.
        connect(animation, &QAbstractAnimation::finished, page, &QWidget::hide);
    }
    // Starting it stops a slide of the same page that still runs, without that one's finished: a
    // page that turns back mid-slide stays shown.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs after each page change and each edit of the name. Exactly one of Next and Create is shown,
// and both need a valid name.
void DialogCreateProject::updateButtons()
{
    const bool last = currentPage_ + 1 == PageCount;
    const bool validName = location_->hasValidName();
    ui_->back->setVisible(currentPage_ != 0);
    ui_->next->setVisible(!last);
    ui_->create->setVisible(last);
    ui_->next->setEnabled(validName);
    ui_->create->setEnabled(validName);
    // A greyed-out button says why.
    const QString problem = location_->nameProblem();
    ui_->next->setAccessibleDescription(problem);
    ui_->create->setAccessibleDescription(problem);
    // Enter goes forward, never to Back or Cancel.
    (last ? ui_->create : ui_->next)->setDefault(true);
}

bool DialogCreateProject::confirmTarget()
{
    boost::system::error_code error;
    const fs::file_status status = fs::status(projectFilePath(), error);
    // A status that cannot be read counts as no file, and the wizard goes on without asking. A
    // folder with the same name counts as existing and brings up the question.
    if (error || !fs::exists(status)) {
        return true;
    }
    return QtExt::ask(this, {.title = tr("File exists"),
                             .text = tr("Specified file exists on the disk.\nDo you want to overwrite it?"),
                             .choices = {QtExt::Answer::Yes, QtExt::Answer::No}})
           == QtExt::Answer::Yes;
}

void DialogCreateProject::onBack()
{
    if (currentPage_ != 0) {
        showPage(currentPage_ - 1);
    }
}

void DialogCreateProject::onCancel()
{
    reject();
}

void DialogCreateProject::onNext()
{
    // The name is checked first, so an invalid one never brings up the overwrite question. The
    // question belongs to leaving the first page: going back there and on again asks it again,
    // while later pages do not.
    if (pageShown_ && currentPage_ == 0 && (!location_->hasValidName() || !confirmTarget())) {
        return;
    }
    if (currentPage_ != ExportPage) {
        showPage(currentPage_ + 1);
    }
}

void DialogCreateProject::onCreate()
{
    // The overwrite question is not repeated here; the answer given on leaving the first page
    // stands.
    if (location_->hasValidName()) {
        accept();
    }
}

} // namespace Ple

#include "moc_dialog_create_project.cpp"
