/*
 * Asks the user before the editor uses folders that resolve outside the project's folder, and
 * tells them what stays hidden or belongs to another editor. Folder questions go through
 * approveFolder, which consults the model's path gate first and, on a yes, passes the resolved
 * folder to confirmFolder for the gate and the services callback. The project can close while a
 * question is open, so callers look at model_ again before they go on. Sets and flags of what was
 * asked or told keep a later listing from repeating it, and answers about a file are tied to its
 * checksum.
 */
#include "common/documents/project.h"

#include "common/documents/project_steps.h"
#include "common/notifications/i_notifier.h"

#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/hash/crc32.h"
#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"
#include "utils/qt_ext/notice.h"


#include <algorithm>
#include <iterator>
#include <set>

namespace Ple {

using ProjectSteps::toText;

// ---------------------------------------------------------------------------------------------
// Folders outside the project's folder: a project may come from anyone and name any folder, or
// link to one. The editor writes there only once the user has confirmed the folder, as it
// resolves, for the project.

bool Project::isListingResources() const
{
    // A pending listing counts only if the folder is not held: a held folder waits for the user's
    // answer, with no scan under way.
    return model_ && (resourcesScan_ || (model_->isListingPending() && !model_->isResourcesFolderHeld()));
}

void Project::confirmFolder(const boost::filesystem::path& folder)
{
    if (!model_) {
        return;
    }
    const boost::filesystem::path resolved = model_->gate().confirmFolder(folder);
    // An empty path from the gate ends it here, so the callback hears only of folders that the
    // gate gave back.
    if (!resolved.empty() && services_.confirmFolder) {
        services_.confirmFolder(*this, resolved);
    }
}

// Returns true without a question if the gate already allows the folder. False covers a folder
// that does not resolve, a no, and a project closed meanwhile; a caller that must tell these apart
// checks model_ itself.
bool Project::approveFolder(const boost::filesystem::path& folder, const QString& title, const FolderQuestion& question)
{
    if (!model_) {
        return false;
    }
    if (model_->gate().allowsFolder(folder)) {
        return true;
    }
    // The question shows where the folder really leads, since a link's own name would not tell the
    // user that.
    const boost::optional<boost::filesystem::path> resolved = Plm::PathGate::resolve(folder);
    if (!resolved) {
        return false;
    }
    const QtExt::Answer answer = QtExt::ask(dialogParent_, {.title = title,
                                                            .text = question(toText(*resolved)),
                                                            .choices = {QtExt::Answer::Yes, QtExt::Answer::No},
                                                            .defaultAnswer = QtExt::Answer::No,
                                                            .escapeAnswer = QtExt::Answer::No,
                                                            .gravity = QtExt::Gravity::Warning});
    // A yes that arrives after the model has gone counts as a no: there is no gate left to record
    // it.
    if (answer != QtExt::Answer::Yes || !model_) {
        return false;
    }
    // Passes on the path that the question showed, not the one the caller gave.
    confirmFolder(*resolved);
    return true;
}

// Confirms without asking, so the settings passed in must already have the user's consent. Folders
// inside the project need no confirmation and are left out.
void Project::confirmNamedFolders(const Plm::ProjectSettings& settings)
{
    if (!model_) {
        return;
    }
    for (const boost::filesystem::path& folder : Plm::namedFolders(settings)) {
        if (!model_->gate().isInside(folder)) {
            confirmFolder(folder);
        }
    }
}

// Asks only about folders that the new settings add. A no leaves that folder unconfirmed and the
// loop goes on to the next one; the settings themselves are not changed here.
void Project::askForNamedFolders(const Plm::ProjectSettings& settings, const Plm::ProjectSettings& before)
{
    const std::vector<boost::filesystem::path> earlier = Plm::namedFolders(before);
    std::set<boost::filesystem::path> asked;
    for (const boost::filesystem::path& folder : Plm::namedFolders(settings)) {
        if (!model_) {
            return;
        }
        // With A named before and A, B, B named now, A is found among the earlier ones, the first
        // B is asked about and the second B fails the insert.
        if (std::find(earlier.begin(), earlier.end(), folder) != earlier.end() || !asked.insert(folder).second) {
            continue;
        }
        approveFolder(folder, tr("Folder outside the project"), [](const QString& resolved) {
            return tr("The project's settings name a folder outside the project's folder:\n\n%1\n\nLet the editor "
                      "write into this folder for this project?")
                .arg(resolved);
        });
    }
}

namespace {

// A version of a file: the checksum of its bytes; none while it is missing or unreadable.
boost::optional<uint32_t> versionOf(const boost::filesystem::path& file)
{
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(file);
    if (!bytes) {
        return boost::none;
    }
    return utils::crc32(bytes->data(), static_cast<uint32_t>(bytes->size()));
}

} // namespace

bool Project::isAnswered(const boost::filesystem::path& file) const
{
    const auto found = answered_.find(file);
    // Two missing versions compare equal, so an answer given about a deleted file holds while it
    // stays deleted. A file without an entry is unanswered, whatever its version.
    return found != answered_.end() && found->second == versionOf(file);
}

void Project::noteAnswered(const boost::filesystem::path& file)
{
    // Takes the version as it is at this moment and replaces the one of an earlier answer.
    answered_[file] = versionOf(file);
}

void Project::forgetStaleAnswers()
{
    // An answer holds for the version of the file it was given about: a file changed or back since
    // is asked about again.
    for (auto it = answered_.begin(); it != answered_.end();) {
        // Erasing matters although isAnswered compares versions too: a file noted as missing, back
        // at this listing and deleted again later would otherwise match its old entry, and nobody
        // would be asked. The erase returns the next element, which is why the loop header does
        // not advance.
        it = it->second == versionOf(it->first) ? std::next(it) : answered_.erase(it);
    }
}

void Project::tellCopiesOfOthers(const std::vector<std::pair<boost::filesystem::path, utils::ClaimOwner>>& copies)
{
    for (const auto& [resource, holder] : copies) {
        // The notifier is tested first, so that without one the resource is not marked as told.
        if (!notifier_ || !toldHeldByOthers_.insert(resource).second) {
            continue;
        }
        const QString editor =
            holder.pid > 0 ? QStringLiteral(" (%1)").arg(QString::fromStdString(holder.describe())) : QString();
        // The text carries markup, so names are escaped: a file name with an angle bracket in it
        // would otherwise be read as a tag.
        notifier_->notify(INotifier::Info, INotifier::Long,
                          tr("The unsaved changes of <b>%1</b> belong to another editor that is running%2: they stay "
                             "with it.")
                              .arg(toText(resource).toHtmlEscaped(), editor.toHtmlEscaped()));
    }
}

void Project::tellCopiesLeftToOthers()
{
    if (!model_) {
        return;
    }
    const auto left = model_->takeCopiesLeftToOthers();
    // Told again after each move or removal: the copy stays under the name the other editor knows.
    for (const auto& [resource, holder] : left) {
        toldHeldByOthers_.erase(resource);
    }
    tellCopiesOfOthers(left);
}

void Project::askForHeldResourcesFolder()
{
    if (!model_ || !model_->isResourcesFolderHeld()) {
        return;
    }
    // A copy, because the settings belong to the model, which may go while the question is open.
    const boost::filesystem::path folder = model_->settings().resourcesDir();
    const bool allowed = approveFolder(folder, tr("Resources folder"), [](const QString& resolved) {
        return tr("This project keeps its effects in a folder outside its own folder:\n\n%1\n\nA project can come from "
                  "anyone and name any folder. Show the effects of this folder?")
            .arg(resolved);
    });
    // A false answer may only mean that the project closed, so this is settled before the user is
    // told about hidden effects.
    if (!model_) {
        return;
    }
    if (!allowed) {
        if (notifier_) {
            notifier_->notify(INotifier::Info, INotifier::Long,
                              tr("The effects of <b>%1</b> are not shown: the folder is outside the project's folder.")
                                  .arg(toText(Plm::PathGate::resolve(folder).value_or(folder)).toHtmlEscaped()));
        }
        return;
    }
    // Any folder may be named, the root of the file system among them: it is listed in the
    // background, the tree filling in as it goes.
    model_->allowResourcesFolder(false);
    updateAllWindows();
    // Has to follow the permission: while the folder is held, startResourcesScan lists nothing and
    // just settles the waiting refreshes.
    startResourcesScan();
}

void Project::askForHeldFolders()
{
    if (!model_) {
        return;
    }
    bool allowedOne = false;
    for (const Plm::HeldFolder& held : model_->takeHeldFolders()) {
        // Each link is asked about once, whatever the answer, as its path stays in the set.
        // Without this, a refused link would bring its question back after every listing that
        // reports it.
        if (!askedHeld_.insert(held.path).second) {
            continue;
        }
        const QString name = toText(held.path.filename());
        const bool allowed = approveFolder(held.target, tr("Folder outside the project"), [&name](const QString& resolved) {
            return tr("The folder %1 of this project leads outside the project's folder, to:\n\n%2\n\nA project can "
                      "come from anyone and link to any folder. Show and edit the effects of that folder?")
                .arg(name, resolved);
        });
        if (!model_) {
            return;
        }
        if (allowed) {
            allowedOne = true;
        } else if (notifier_) {
            notifier_->notify(INotifier::Info, INotifier::Long,
                              tr("The effects of <b>%1</b> are not shown: the folder leads outside the project's "
                                 "folder, to <b>%2</b>.")
                                  .arg(toText(held.path).toHtmlEscaped(), toText(held.target).toHtmlEscaped()));
        }
    }
    // One scan after the last answer serves all the allowed folders, since each start cancels the
    // scan before it. When it finishes, finishResourcesScan calls this method again, so links
    // found inside a newly allowed folder get their question too.
    if (allowedOne) {
        startResourcesScan();
    }
}

void Project::tellBoundedListing(bool bounded)
{
    // A complete listing arms the notice again. Listings that end bounded, bounded, complete,
    // bounded give two notices, at the first and the fourth.
    if (!bounded) {
        boundTold_ = false;
        return;
    }
    if (boundTold_ || !model_) {
        return;
    }
    boundTold_ = true;
    if (notifier_) {
        notifier_->notify(INotifier::Info, INotifier::Long,
                          tr("The resources folder <b>%1</b> holds more than the editor lists: only part of it is "
                             "shown.")
                              .arg(toText(model_->settings().resourcesDir()).toHtmlEscaped()));
    }
}

} // namespace Ple
