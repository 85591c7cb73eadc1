/*
 * Edits a texture path that is kept relative to the project's textures folder. Typed text gets
 * forward slashes before it is compared and proposed; a picked file is resolved to canonical form
 * and accepted only below the canonical root. Both routes leave through signalValueChanged, which
 * the factory turns into a property write. The picker runs modal dialogs during which the editor
 * or its project may vanish, so it tests for both again before going on to use them.
 */
#include "common/properties/paths/file_edit.h"

#include "common/documents/project.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/notice.h"
#include "utils/qt_ext/path_prompts.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>

#include <QLineEdit>
#include <QToolButton>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

constexpr int ButtonWidth = 20;

QString textOf(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The file's path below the root, with '/' between folders; none when it lies elsewhere.
boost::optional<QString> pathBelow(const fs::path& root, const fs::path& file)
{
    const boost::optional<fs::path> relative = utils::makeRelativePath(root, file);
    // A relative path that begins with "..", such as "../other/a.png", climbs out of the root and
    // is refused, while "wood/a.png" passes.
    if (!relative || relative->empty() || *relative->begin() == "..") {
        return boost::none;
    }
    return QString::fromStdString(relative->generic_string()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

// The raw pointer and the QPointer are set from the same project; project() hands out the raw one
// only while the QPointer still reports a living object.
FileEdit::FileEdit(QWidget* dialogParent, Project* project, QWidget* parent, const QString& value)
    : PathEdit(dialogParent, parent, value)
    , project_(project)
    , projectAlive_(project)
{
    button()->setMaximumWidth(ButtonWidth);
}

FileEdit::~FileEdit() = default;

void FileEdit::proposeValue(const QString& value)
{
    Q_EMIT signalValueChanged(this, value);
}

QString FileEdit::typedText()
{
    {
        // While updating_ is raised slotEditChanged returns at once, so rewriting the field cannot
        // start a second proposal. Typing "wood\a.png" leaves "wood/a.png" in the field, and that
        // text is what gets compared with the value.
        const utils::ScopedValue<bool> updating(updating_, true);
        lineEdit()->setText(lineEdit()->text().replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return lineEdit()->text();
}

void FileEdit::browse()
{
    Plm::Project* model = project() ? project()->projectModel() : nullptr;
    if (!model) {
        return;
    }
    // The root is a copy, so the later rounds of the picker need neither the project nor its
    // model.
    const fs::path root = model->settings().texturesDir();
    const QPointer<FileEdit> self(this);
    if (!utils::isDirectory(root)) {
        const QtExt::Answer answer = QtExt::ask(
            dialogParent(), {.title = QStringLiteral("Textures folder"),
                             .text = QStringLiteral("Textures directory doesn't exist: \n") + textOf(root)
                                     + QStringLiteral("\nDo you want to create it?"),
                             .choices = {QtExt::Answer::Yes, QtExt::Answer::Cancel},
                             .defaultAnswer = QtExt::Answer::Cancel});
        // self comes first in the test because project() reads a member of the editor, which may
        // have been deleted while the question was open.
        if (!self || answer != QtExt::Answer::Yes || !project()) {
            return;
        }
        // A textures folder outside the project's folder is made only once confirmed for it.
        const bool confirmed = project()->approveFolder(root, QStringLiteral("Textures folder"), [](const QString& resolved) {
            return QStringLiteral("The textures folder lies outside the project's folder:\n\n%1\n\nA project can come "
                                  "from anyone. Create it and write into it for this project?")
                .arg(resolved);
        });
        // The model is fetched afresh after the confirmation, since the project behind the earlier
        // pointer may have been closed meanwhile. A refusal gives null as well and ends the
        // picker.
        model = self && confirmed && project() ? project()->projectModel() : nullptr;
        std::string reason;
        if (!model) {
            return;
        }
        if (!model->gate().createFolders(root, &reason)) {
            QtExt::tell(dialogParent(), QtExt::Gravity::Critical, QString(),
                        QStringLiteral("Can't create directory: \n") + textOf(root));
            return;
        }
    }
    // Compared in canonical form: a folder reached through a link holds the files picked in it.
    const boost::optional<fs::path> canonicalRoot = utils::canonicalPath(root, fs::path());
    // A root that cannot be resolved, or is not a folder, ends the picker before a file is asked
    // for.
    if (!canonicalRoot || !utils::isDirectory(*canonicalRoot)) {
        return;
    }
    // Repeats until a file below the root is picked, the dialog is cancelled or the editor is
    // gone.
    for (;;) {
        // Each round starts from the texture named in the field when textureFile yields a path for
        // it, and from the root otherwise.
        const fs::path start =
        Plm::textureFile(root, fs::path(lineEdit()->text().toStdString())).value_or(root);
        const QString answer = utils::askExistingFile(dialogParent(), QStringLiteral("Open texture"), textOf(start),
                                                      QStringLiteral("Images (*.png *.jpg)"));
        if (!self || answer.isEmpty()) {
            return;
        }
        // A file gone meanwhile has no canonical form: the dialog opens again.
        boost::system::error_code error;
        // The overload of current_path taking an error code reports failure through it instead of
        // throwing.
        const boost::optional<fs::path> chosen = utils::canonicalPath(fs::path(answer.toStdString()), fs::current_path(error));
        if (!chosen) {
            continue;
        }
        if (const boost::optional<QString> value = pathBelow(*canonicalRoot, *chosen)) {
            // Picking the file already set proposes nothing. The proposal is the last use of the
            // editor, which must not be touched afterwards in case the property's change removes
            // it.
            if (*value != this->value()) {
                lineEdit()->setText(*value);
                proposeValue(*value);
            }
            return;
        }
        QtExt::tell(nullptr, QtExt::Gravity::Warning, QString(),
                    QStringLiteral("Texture has to be inside textures root directory."));
        if (!self) {
            return;
        }
    }
}

FileEditFactory::FileEditFactory(QWidget* dialogParent)
    : PathEditFactoryBase(dialogParent, nullptr)
{
}

FileEditFactory::~FileEditFactory() = default;

void FileEditFactory::setProject(Project* project)
{
    // Both members change together; a null project clears them, and makeEditor then returns null.
    project_ = project;
    projectAlive_ = project;
}

void FileEditFactory::slotEditorChangedValue(FileEdit* editor, const QString& value)
{
    writeValue(editor, value);
}

PathEdit* FileEditFactory::makeEditor(const QString& value, QWidget* parent)
{
    // A null result makes createEditor give the row no editor and record nothing.
    return project() ? new FileEdit(dialogParent(), project(), parent, value) : nullptr;
}

void FileEditFactory::connectEditor(PathEdit* editor)
{
    connect(editor, SIGNAL(signalValueChanged(FileEdit*,QString)), this, SLOT(slotEditorChangedValue(FileEdit*,QString)));
}

} // namespace Ple

#include "moc_file_edit.cpp"
