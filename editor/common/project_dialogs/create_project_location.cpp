/*
 * Edits where a new project goes: the folder is written straight into settings shared with the
 * rest of the wizard, while the name stays in its text field and is read from there on demand.
 * Each change of the name first refreshes the explanation under the field and then emits
 * nameChanged. The settings are not owned and must outlive the page.
 */
#include "common/project_dialogs/create_project_location.h"

#include "common/project_dialogs/path_text.h"

#include "particle_layout_model/project/project_settings.h"

#include "ui_create_project_location.h"

#include "utils/qt_ext/notice.h"

#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace Ple {

namespace {

const char* const ProjectExtension = ".cvproj";

} // namespace

CreateProjectLocation::CreateProjectLocation(QWidget* parent, Plm::ProjectSettings* settings)
    : QWidget(parent)
    , settings_(settings)
    , ui_(std::make_unique<Ui::CreateProjectLocation>())
{
    ui_->setupUi(this);
    ui_->folder->setAccessibleName(tr("Project folder"));
    ui_->folderButton->setAccessibleName(tr("Choose the project folder"));
    ui_->name->setAccessibleName(tr("Project file name"));
    connect(ui_->folderButton, &QToolButton::clicked, this, &CreateProjectLocation::onFolderButton);
    // Why Next is greyed out is said under the name, not only shown by the button.
    nameProblem_ = new QLabel(this);
    nameProblem_->setObjectName(QStringLiteral("nameProblem"));
    nameProblem_->setWordWrap(true);
    auto* pageLayout = qobject_cast<QVBoxLayout*>(layout());
    // Two places after label_2 skips the item that follows it: with label_2 at index 3, the
    // explanation goes to index 5. The form's layout must be a vertical box, or the cast above
    // gives null.
    pageLayout->insertWidget(pageLayout->indexOf(ui_->label_2) + 2, nameProblem_);
    // Connected before nameChanged because slots run in connection order: the explanation is up to
    // date when listeners hear of the change.
    connect(ui_->name, &QLineEdit::textChanged, this, &CreateProjectLocation::showNameProblem);
    connect(ui_->name, &QLineEdit::textChanged, this, &CreateProjectLocation::nameChanged);
    updateFolder();
    showNameProblem();
}

CreateProjectLocation::~CreateProjectLocation() = default;

boost::filesystem::path CreateProjectLocation::fileName() const
{
    return pathOfText(ui_->name->text()).replace_extension(ProjectExtension);
}

bool CreateProjectLocation::hasValidName() const
{
    const QString name = ui_->name->text();
    // Tested on the typed text because the stem below covers just the last path element:
    // "sub/Effects" would pass as "Effects". Both separators are refused on every platform.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return false;
    }
    const boost::filesystem::path stem = fileName().stem();
    // Typing "." gives the file name "..cvproj" with the stem ".", which is refused here.
    return !stem.empty() && stem != "." && stem != "..";
}

QString CreateProjectLocation::nameProblem() const
{
    const QString name = ui_->name->text();
    if (name.isEmpty()) {
        return tr("Type a name for the project file to go on.");
    }
    // Comes before hasValidName, which also fails for separators and would lead to the wrong
    // explanation.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return tr("The name of the project file cannot hold \"/\" or \"\\\".");
    }
    return hasValidName() ? QString() : tr("The project file needs a name before \".cvproj\".");
}

void CreateProjectLocation::showNameProblem()
{
    const QString problem = nameProblem();
    nameProblem_->setText(problem);
    nameProblem_->setVisible(!problem.isEmpty());
    ui_->name->setAccessibleDescription(problem);
}

void CreateProjectLocation::updateFolder()
{
    // The field does not follow the settings by itself, so this must run after each change of the
    // project folder.
    ui_->folder->setText(nativePathText(settings_->projectDir()));
}

void CreateProjectLocation::onFolderButton()
{
    QFileDialog dialog(this, tr("New project's folder"), QString::fromStdString(settings_->projectDir().string()),
                       QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    QtExt::makeQuestion(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QStringList selected = dialog.selectedFiles();
    if (selected.size() != 1) {
        return;
    }
    // The wizard builds its target path from the same settings, so the new folder counts at once.
    settings_->setProjectDir(pathOfText(selected.front()));
    updateFolder();
}

} // namespace Ple

#include "moc_create_project_location.cpp"
