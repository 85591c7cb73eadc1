/*
 * Implements the steps that project operations share: finding what is loaded behind a resource
 * path, reading a handler's file again, and settling with the user what happens when that file
 * changed on disk. The lookups go from path to handler to resource to effect and give null at the
 * first link that is absent. The disk steps turn the exceptions they catch into a plain false, so
 * callers branch on a bool.
 */
#include "common/documents/project_steps.h"

#include "common/documents/project.h"

#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "serializer/exceptions.h"
#include "utils/io/file_io.h"
#include "utils/qt_ext/notice.h"


namespace Ple::ProjectSteps {

bool isWithin(const boost::filesystem::path& path, const boost::filesystem::path& folder)
{
    // Example: /p/fx2/a against the folder /p/fx matches "/" and "p", then fails at "fx2". Nothing
    // is resolved, neither links nor dots, so both paths must come in the same form.
    auto part = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++part) {
        if (part == path.end() || *part != *folderPart) {
            return false;
        }
    }
    return true;
}

Plm::ProjectResource* loadedResource(const Plm::Project& model, const boost::filesystem::path& path)
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.findHandlerByPath(path);
    // The shared reference to the handler ends with this return, so the raw pointer keeps nothing
    // alive.
    return handler ? handler->resource() : nullptr;
}

Plm::System* loadedEffect(const Plm::Project& model, const boost::filesystem::path& path)
{
    Plm::ProjectResource* resource = loadedResource(model, path);
    Plm::ProjectResourceSystem* effect = resource ? resource->asSystemResource() : nullptr;
    return effect ? &effect->system() : nullptr;
}

bool reloadFromDisk(Plm::ProjectResourceHandler& handler)
{
    // Other exception types pass through to the caller.
    try {
        return handler.reload();
    } catch (const Sl::Exception&) {
        // A header the serializer refuses: the handler keeps its last state.
        return false;
    }
}

bool askToOverwrite(QWidget* parent, const QString& text, const QString& informative)
{
    return askToOverwrite(parent, QObject::tr("File changed on disk"), text, informative);
}

bool askToOverwrite(QWidget* parent, const QString& title, const QString& text, const QString& informative)
{
    return QtExt::ask(parent, {.title = title,
                               .text = text,
                               .informative = informative,
                               .choices = {QtExt::Answer::Yes, QtExt::Answer::No},
                               .defaultAnswer = QtExt::Answer::No,
                               .escapeAnswer = QtExt::Answer::No,
                               .gravity = QtExt::Gravity::Warning})
           == QtExt::Answer::Yes;
}

bool holdsAnotherResource(const Plm::ProjectResourceHandler& handler)
{
    // Without a folder or a remembered identity there is nothing to compare, and a matching
    // identity spares opening the file.
    if (!handler.folder() || !handler.fileIdentity() || utils::fileIdentity(handler.path()) == handler.fileIdentity()) {
        return false;
    }
    try {
        // Its header alone, read by a handler of no project.
        const std::shared_ptr<Plm::ProjectResourceHandler> there =
            Plm::ProjectResourceHandler::open(nullptr, handler.folder(), handler.fileName());
        // The same resource written anew has another file identity but the same id, and so gives
        // false.
        return there && there->id() != handler.id();
    } catch (const Plm::ProjectResourceHandler::Exception&) {
        return false;
    }
}

void showUnreadableChange(QWidget* parent, const boost::filesystem::path& path)
{
    QtExt::tell(parent, QtExt::Gravity::Warning, QObject::tr("Error reading file"),
                QObject::tr("The file changed on disk and cannot be read. The editor keeps what it showed, "
                            "as unsaved changes.\n")
                    + toText(path));
}

} // namespace Ple::ProjectSteps
