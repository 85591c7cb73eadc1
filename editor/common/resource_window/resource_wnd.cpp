/*
 * Shows one project resource, an effect or a stand-alone emitter, and ties its scenes to the
 * model, the scheme view, the preview and the menu. editResource holds the resource in the
 * project, builds its scenes as content_, announces them and restores their view state;
 * dropContent takes them down again. project_ and path_ say what is open and content_ what is
 * shown, so content_ can be empty while path_ is set. An edit ends in commitCurrentResource, which
 * stores the view state and then commits, while undo, save, discard and export go to the project
 * by path. refresh brings scenes and actions back in line with the model.
 */
#include "common/resource_window/resource_wnd.h"

#include "common/accessors/emitter_accessor.h"
#include "common/accessors/system_accessor.h"
#include "common/documents/project.h"
#include "common/logging/log.h"
#include "common/notifications/i_notifier.h"
#include "common/resource_window/system.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_preview_wnd.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "qt_ext/file_manager.h"
#include "qt_ext/notice.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace Ple {

ResourceWnd::EditingSystem::EditingSystem(std::unique_ptr<System> system)
    : system_(std::move(system))
{
}

ResourceWnd::EditingSystem::~EditingSystem() = default;

ResourceWnd::EditingEmitter::EditingEmitter(std::shared_ptr<Emitter> scene)
    : scene_(std::move(scene))
{
}

ResourceWnd::EditingEmitter::~EditingEmitter() = default;

ResourceWnd::ResourceWnd(MainWnd* mainWnd, QMenu* menu)
    : QWidget(mainWnd)
    , mainWnd_(mainWnd)
    , menu_(menu)
{
    setObjectName(QStringLiteral("ResourceWnd"));
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Without a menu from the caller the window makes its own, as its child. init_createMenu and
    // updateActions use menu_ without a check, so it must be set before they run.
    if (!menu_) {
        menu_ = new QMenu(tr("Effect"), this);
    }
    // The actions must exist before updateActions, which dereferences all nine of them.
    init_createMenu();
    updateActions();
    if (mainWnd_) {
        connect(this, &ResourceWnd::resourceOpened, mainWnd_, &MainWnd::resourceOpened);
        connect(this, &ResourceWnd::resourceClosed, mainWnd_, &MainWnd::resourceClosed);
    }
    // The scheme shows the announced emitter unless it shows it already.
    connect(this, &ResourceWnd::emitterSelected, this, [this](Emitter* scene) {
        // The comparison keeps a scene that is already shown from being set again. A null scene is
        // announced too and empties the scheme when it shows something.
        EmitterWnd* view = schemeView();
        if (!view) {
            return;
        }
        const EditableEmitter* shown = view->editableEmitter();
        if ((shown ? shown->scene().get() : nullptr) != scene) {
            view->setEmitter(scene);
        }
    });
}

ResourceWnd::~ResourceWnd()
{
    // Nothing is announced any more, and the other windows are not reached: the main window may
    // be taking its windows down (the scheme view holds its scene weakly). Blocked, not
    // disconnected: destroyed() still reaches the caches that keep the widget (style sheet,
    // accessibility), or they would keep a dangling pointer.
    blockSignals(true);
    // Unlike dropContent, this leaves the scheme view alone. The content goes here in the body,
    // while the layout and the widget that it may still reach exist.
    content_.reset();
    path_.reset();
}

void ResourceWnd::init_createMenu()
{
    const auto add = [this](const QString& text, void (ResourceWnd::*handler)()) {
        QAction* action = menu_->addAction(text);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // The keys work whichever window has the focus.
    const auto keys = [](QAction* action, const QList<QKeySequence>& sequences) {
        action->setShortcuts(sequences);
        action->setShortcutContext(Qt::ApplicationShortcut);
    };
    undo_ = add(tr("Undo"), &ResourceWnd::actionUndo);
    // keyBindings gives the whole list of the platform's key sequences for the command, so
    // alternative keys work as well as the main one.
    keys(undo_, QKeySequence::keyBindings(QKeySequence::Undo));
    redo_ = add(tr("Redo"), &ResourceWnd::actionRedo);
    keys(redo_, QKeySequence::keyBindings(QKeySequence::Redo));
    // Undo and redo are also actions of this widget, so their keys do not depend on the menu
    // alone.
    addAction(undo_);
    addAction(redo_);
    menu_->addSeparator();
    save_ = add(tr("Save"), &ResourceWnd::actionSave);
    keys(save_, QKeySequence::keyBindings(QKeySequence::Save));
    discard_ = add(tr("Discard unsaved changes"), &ResourceWnd::actionDiscard);
    export_ = add(tr("Export"), &ResourceWnd::actionExport);
    keys(export_, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    menu_->addSeparator();
    duplicate_ = add(tr("Duplicate"), &ResourceWnd::actionDuplicate);
    rename_ = add(tr("Rename"), &ResourceWnd::actionRename);
    reveal_ = add(tr("Reveal in file manager"), &ResourceWnd::actionReveal);
    menu_->addSeparator();
    close_ = add(tr("Close"), &ResourceWnd::actionClose);
    keys(close_, {QKeySequence(Qt::CTRL | Qt::Key_W)});
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void ResourceWnd::editResource(IProject* project, const boost::filesystem::path& path)
{
    // The cast gives null for a null project as well as for another implementation of IProject;
    // both leave the window empty.
    if (auto* editorProject = qobject_cast<Project*>(project)) {
        editResource(editorProject, path);
    } else {
        resetResource();
    }
}

void ResourceWnd::editResource(Project* project, const boost::filesystem::path& path)
{
    // The open resource under the name its project followed it to (another editor renamed or
    // moved its file): opened again there with the view it shows now.
    const std::shared_ptr<Plm::ProjectResourceHandler> open = currentResource();
    // Set just when the same project is asked again, since a handler can be followed to a new name
    // only within its own project.
    Plm::Project* followedIn = project && project == project_ ? project->projectModel() : nullptr;
    // Say a/x is open and its file became a/y. path_ is still a/x, the call brings a/y, and the
    // project finds the open handler under a/y, so follows is true. A different resource at a/y
    // has another handler and gives false.
    const bool follows = open && followedIn && path_ != path && followedIn->findHandlerByPath(path) == open;
    if (follows && open->resource()) {
        saveViewData(*open->resource());
    }
    // The old scenes go before the hold on their resource may be released below. The view state
    // had to be saved earlier, because it is read from these scenes.
    dropContent();
    if (!project) {
        resetResource();
        return;
    }
    // The open resource stays held when it is opened again, under its path or the one it was
    // followed to: released, a resource without unsaved changes would be unloaded, and its history
    // and view state would go with it.
    if (project != project_ || (path_ != path && !follows)) {
        project->releaseHeldResources();
    }
    // From here project_ and path_ name the new resource, even if it turns out to have nothing to
    // show. closeResource needs them to release the hold taken next.
    project_ = project;
    path_ = path;
    project->holdResource(path);

    Plm::Project* model = project->projectModel();
    // Looked up after holdResource, as the scenes need a loaded resource. A missing project model,
    // a missing handler or an unloaded one leaves resource null, which leads to the branch with no
    // content.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandlerByPath(path) : nullptr;
    Plm::ProjectResource* resource = handler && handler->isLoaded() ? handler->resource() : nullptr;
    Plm::ProjectResourceEmitter* emitterResource = resource ? resource->asEmitterResource() : nullptr;
    // Only effects and emitter resources open; a block resource stays held with nothing shown.
    if (emitterResource && emitterResource->emitter()) {
        auto scene = std::make_shared<Emitter>(mainWnd_, project, nullptr,
                                               EmitterAccessor::create(handler, emitterResource->emitter()->id()));
        content_ = std::make_unique<EditingEmitter>(std::move(scene));
    } else if (resource && resource->asSystemResource()) {
        auto system = std::make_unique<System>(this, project, std::make_shared<SystemAccessor>(handler));
        // Connected after construction, so a selection made inside the constructor is not relayed.
        // showCurrentEmitter below brings that one to the scheme.
        connect(system.get(), &System::emitterSelected, this, &ResourceWnd::onEmitterSelected);
        content_ = std::make_unique<EditingSystem>(std::move(system));
    }

    IPreviewWnd* preview = mainWnd_ ? mainWnd_->previewWnd() : nullptr;
    if (content_) {
        // Announced with content_ already in place, so a listener that asks for openedSystem or
        // openedEmitter gets the new scenes.
        Q_EMIT resourceOpened(project, path);
        if (preview) {
            preview->setCurrentResource(project, path);
        }
        // The scheme gets its emitter before the view data is read, because readViewData first
        // records the present view, scheme included, as the state to fall back to.
        showCurrentEmitter();
        // Unreadable view data counts as none: the resource takes the fresh state.
        if (resource->viewData() && !readViewData(resource->viewData(), resource->viewDataSize())) {
            saveViewData(*resource);
        }
        // Comes after the view data is settled, so a first revision is not committed with a view
        // state that could not be read.
        ensureHistoryStarted();
    } else {
        // resourceOpened is not emitted here, but project_ and path_ stay set. The Close action
        // therefore remains enabled and can still release the hold.
        if (preview) {
            preview->clearCurrentResource();
        }
        showCurrentEmitter();
    }
    if (mainWnd_) {
        mainWnd_->raisePropertiesWindow();
    }
    updateActions();
}

// Gives up the project's hold and then empties the window. The order matters: resetResource clears
// the project and the path that the release needs. With nothing open it still clears the preview
// and updates the actions.
void ResourceWnd::closeResource()
{
    if (project_ && path_) {
        // The release ends with an update pass, which still finds the content.
        project_->releaseResource(*path_);
    }
    resetResource();
}

// Empties the window without releasing the resource in the project; closeResource does that first.
// The project and the path are cleared before the content, so listeners of resourceClosed find no
// resource open.
void ResourceWnd::resetResource()
{
    project_ = nullptr;
    path_.reset();
    dropContent();
    if (IPreviewWnd* preview = mainWnd_ ? mainWnd_->previewWnd() : nullptr) {
        preview->clearCurrentResource();
    }
    updateActions();
}

// Destroys the scenes and then emits resourceClosed, which is not sent when there was no content.
// It leaves project_ and path_ to the caller: editResource sets them anew and resetResource has
// cleared them already.
void ResourceWnd::dropContent()
{
    if (!content_) {
        return;
    }
    // The scheme lets go of its emitter while the scene still exists.
    if (EmitterWnd* view = schemeView()) {
        view->setEmitter(nullptr);
    }
    // A control of the content that is its window's focus lets it go first: deleted while the
    // window is not the active one (the project follows another editor's rename from a timer), it
    // would stay the window's focus, deleted.
    if (QWidget* focused = window()->focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    // The content leaves the member first: whatever its destruction reaches finds nothing open.
    std::unique_ptr<EditingContent> dropped = std::move(content_);
    // Reset here and not left to the end of the scope, so that resourceClosed goes out after this
    // window has let its content go.
    dropped.reset();
    Q_EMIT resourceClosed();
}

// ---------------------------------------------------------------------------------------------
// The content

System* ResourceWnd::openedSystem() const
{
    EditingSystem* editing = content_ ? content_->editingSystem() : nullptr;
    return editing ? &editing->system() : nullptr;
}

Emitter* ResourceWnd::openedEmitter() const
{
    EditingEmitter* editing = content_ ? content_->editingEmitter() : nullptr;
    return editing ? editing->scene().get() : nullptr;
}

IProject* ResourceWnd::currentProject() const
{
    return project_.data();
}

Project* ResourceWnd::project() const
{
    return project_.data();
}

QMenu* ResourceWnd::menu() const
{
    return menu_.data();
}

// Walks from the shown scene to the model and on to the handler, without using path_. It therefore
// still finds the resource after its file was renamed and path_ holds the old name. The result
// shares ownership, so the handler outlives the scenes for as long as a caller keeps it; it is
// null when a link of the chain is missing.
std::shared_ptr<Plm::ProjectResourceHandler> ResourceWnd::currentResource() const
{
    Plm::ProjectResource* resource = nullptr;
    if (Emitter* scene = openedEmitter()) {
        const Plm::Emitter* emitter = scene->plmEmitter();
        resource = emitter ? emitter->resource() : nullptr;
    } else if (System* system = openedSystem()) {
        const Plm::System* effect = system->system();
        resource = effect ? effect->resource() : nullptr;
    }
    Plm::ProjectResourceHandler* handler = resource ? resource->handler() : nullptr;
    return handler ? handler->weak_from_this().lock() : nullptr;
}

// Gives the folder that holds the open file, so fx/fire/a.b gives fx/fire. The root folder stands
// in when nothing is shown or the folder is not found. The result is null without a project model,
// or when content is shown but its handler cannot be reached.
Plm::ProjectFolder* ResourceWnd::currentFolder() const
{
    Plm::Project* model = project_ ? project_->projectModel() : nullptr;
    if (!model) {
        return nullptr;
    }
    if (!content_) {
        return &model->rootFolder();
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = currentResource();
    if (!handler) {
        return nullptr;
    }
    Plm::ProjectFolder* folder = model->rootFolder().findFolder(handler->path().parent_path());
    return folder ? folder : &model->rootFolder();
}

// Sets the emitter without comparing it with the one shown. For an effect that is the selected
// emitter; with no content it is null, which empties the scheme.
void ResourceWnd::showCurrentEmitter()
{
    EmitterWnd* view = schemeView();
    if (!view) {
        return;
    }
    if (System* system = openedSystem()) {
        view->setEmitter(system->selectedEmitter());
    } else {
        view->setEmitter(openedEmitter());
    }
}

// For a stand-alone emitter the two null arguments stand for every signal and every slot, so all
// connections from the scene to the receiver go at once.
void ResourceWnd::disconnectEmitters(QObject* receiver)
{
    if (System* system = openedSystem()) {
        system->disconnectEmitters(receiver);
    } else if (Emitter* scene = openedEmitter()) {
        QObject::disconnect(scene, nullptr, receiver, nullptr);
    }
}

// The layout makes the widget a child of this window. dropContent relies on that when it looks for
// a focused control of the content.
void ResourceWnd::addContentWidget(QWidget* widget)
{
    layout_->addWidget(widget, 0);
}

// Takes the widget out of the layout but neither deletes it nor changes its parent.
void ResourceWnd::removeContentWidget(QWidget* widget)
{
    layout_->removeWidget(widget);
}

// Null without a main window or a scheme window, or when that window's widget is of another type.
// Callers have to check the result.
EmitterWnd* ResourceWnd::schemeView() const
{
    IEmitterSchemeWnd* scheme = mainWnd_ ? mainWnd_->emitterSchemeWnd() : nullptr;
    return scheme ? qobject_cast<EmitterWnd*>(scheme->widget()) : nullptr;
}

// Passes the model's present state to whichever kind of content is open, and does nothing when
// there is none.
void ResourceWnd::syncContent()
{
    if (System* system = openedSystem()) {
        system->syncWithModel();
    } else if (Emitter* scene = openedEmitter()) {
        scene->syncWithModel();
    }
}

// ---------------------------------------------------------------------------------------------
// Edits, history and the update pass

void ResourceWnd::commitCurrentResource()
{
    if (!project_ || !content_) {
        return;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = currentResource();
    if (!handler) {
        return;
    }
    // The edit reaches the reflections first; the resource may be another object afterwards.
    project_->syncReflections(handler->path());
    // Fetched from the handler after the sync and not before, since a pointer taken earlier could
    // belong to the replaced object.
    Plm::ProjectResource* resource = handler->resource();
    if (!resource) {
        return;
    }
    // The view state is stored before the commit, so the resource already carries the present view
    // when its revision is made.
    saveViewData(*resource);
    resource->commit();
    updateActions();
}

// Gives a resource its first view data and its first revision, in that order, so that the state
// before the first edit is in the history. What already exists is left as it is, so opening and
// each update pass can both call it.
void ResourceWnd::ensureHistoryStarted()
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = currentResource();
    Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    if (!resource) {
        return;
    }
    if (!resource->viewData()) {
        saveViewData(*resource);
    }
    if (!resource->hasRevisions()) {
        resource->commit();
    }
}

// The window's part of an update pass. The actions come last, because their state depends on the
// history and the resource that the earlier steps may change.
void ResourceWnd::refresh()
{
    if (!project_ || !path_) {
        return;
    }
    Plm::Project* model = project_->projectModel();
    // A resource that the project no longer finds under path_ empties the window. This is tested
    // first, since the steps below work on the content.
    if (!model || !model->findHandler(*path_)) {
        resetResource();
        return;
    }
    ensureHistoryStarted();
    syncContent();
    updateActions();
    update();
}

// Ignores paths other than the open one. For the open one it updates the validation of an effect;
// a stand-alone emitter has nothing to do here.
void ResourceWnd::isEditing(const boost::filesystem::path& path)
{
    if (path_ && *path_ == path) {
        if (System* system = openedSystem()) {
            system->updateValidation();
        }
    }
}

void ResourceWnd::updateActions()
{
    if (!project_ || !path_) {
        // The application-wide keys must not reach a closed window either.
        for (QAction* action : {undo_, redo_, save_, discard_, export_, duplicate_, rename_, reveal_, close_}) {
            action->setEnabled(false);
        }
        menu_->setEnabled(false);
        return;
    }
    close_->setEnabled(true);
    menu_->setEnabled(true);
    // The history is asked by path_, so these two can be enabled even when no content is shown.
    undo_->setEnabled(project_->canUndo(*path_));
    redo_->setEnabled(project_->canRedo(*path_));
    // Comes from the shown scenes, so it is null for a resource that opened with no content. Save,
    // discard, export, duplicate, rename and reveal are then disabled, while Close stays enabled.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = currentResource();
    const bool loaded = handler && handler->isLoaded();
    const bool modified = loaded && handler->isModified();
    save_->setEnabled(modified);
    discard_->setEnabled(modified);
    // With nothing to export the key is still heard: it says why.
    export_->setEnabled(loaded);
    duplicate_->setEnabled(loaded);
    rename_->setEnabled(loaded);
    // Needs no loaded resource, because a file can be shown from its path alone.
    reveal_->setEnabled(handler != nullptr);
}

// ---------------------------------------------------------------------------------------------
// View data

std::vector<uint8_t> ResourceWnd::viewDataBytes() const
{
    // The record holds the state of the content first and that of the scheme view second.
    // readViewRecord reads the parts in this order, so a change here needs the same change there.
    // The inner scope ends the group before the bytes are taken.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    {
        const Sl::SaverGroup group("resource_wnd", saver, 0);
        if (Emitter* scene = openedEmitter()) {
            scene->saveUiState(saver);
        } else if (System* system = openedSystem()) {
            system->saveUiState(saver);
        }
        if (EmitterWnd* view = schemeView()) {
            view->saveUiState(saver);
        }
    }
    return saver.bytes();
}

void ResourceWnd::saveViewData(Plm::ProjectResource& resource)
{
    const std::vector<uint8_t> bytes = viewDataBytes();
    resource.setViewData(bytes.data(), bytes.size());
}

void ResourceWnd::saveViewData(std::vector<uint8_t>& out)
{
    out = viewDataBytes();
}

// Takes over a view state handed in from outside, and does nothing without content. A record that
// cannot be read leaves the view as it was; the failure is logged in readViewData and not
// returned.
void ResourceWnd::loadViewData(const uint8_t* data, size_t size)
{
    if (!content_) {
        return;
    }
    // Undo and discard replace the model before they hand the view state over: the scenes of
    // the emitters it names must exist.
    syncContent();
    readViewData(data, size);
}

// Reads what viewDataBytes wrote, content first and scheme second. It can throw halfway with part
// of the state already applied, so it is called through readViewData, which catches that and
// restores the view.
void ResourceWnd::readViewRecord(Sl::Loader& loader)
{
    const Sl::LoaderGroup group(loader, 0);
    if (Emitter* scene = openedEmitter()) {
        scene->loadUiState(loader);
    } else if (System* system = openedSystem()) {
        system->loadUiState(loader);
    }
    // The effect's selection may have changed.
    showCurrentEmitter();
    // Read after showCurrentEmitter, so the scheme's state is applied to the emitter that the
    // record selected and not to the one shown before.
    if (EmitterWnd* view = schemeView()) {
        view->loadUiState(loader);
    }
}

// Applies a view record as a whole or puts the old view back, and returns whether the record was
// read. Null data, no content, or a size above 4294967295, which the loader's 32-bit count cannot
// hold, return false with nothing touched.
bool ResourceWnd::readViewData(const uint8_t* data, size_t size)
{
    if (!content_ || !data || size > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    // The way back. If a record sets the effect's selection and then throws in the scheme's part,
    // the selection has already changed; reading these bytes again undoes it.
    const std::vector<uint8_t> before = viewDataBytes();
    // Turns both kinds of exception into false, so a broken record does not stop the opening of a
    // resource or an undo.
    const auto read = [this](const uint8_t* bytes, size_t count) {
        try {
            Sl::LoaderBinArray loader(bytes, static_cast<uint32_t>(count));
            readViewRecord(loader);
            return true;
        } catch (const Sl::Exception&) {
        } catch (const std::exception&) {
        }
        return false;
    };
    if (read(data, size)) {
        return true;
    }
    LOG(WARNING) << "The view state of " << (path_ ? path_->string() : std::string()) << " cannot be read.";
    // What was read so far goes: the view is as it was.
    read(before.data(), before.size());
    return false;
}

// ---------------------------------------------------------------------------------------------
// The menu

void ResourceWnd::actionUndo()
{
    // The handler's own path is used and not path_, which can still be the old name after a
    // rename. The local pointer also keeps the handler alive while the project replaces its
    // content.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = content_ ? currentResource() : nullptr;
    if (project_ && handler) {
        project_->undo(handler->path());
    }
    updateActions();
}

void ResourceWnd::actionRedo()
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = content_ ? currentResource() : nullptr;
    if (project_ && handler) {
        project_->redo(handler->path());
    }
    updateActions();
}

void ResourceWnd::actionSave()
{
    if (!project_ || !path_) {
        return;
    }
    // A copy: the save may follow the file to another name, which opens the resource there.
    const boost::filesystem::path path = *path_;
    project_->saveResource(path);
    updateActions();
}

void ResourceWnd::actionDiscard()
{
    if (!project_ || !path_) {
        return;
    }
    project_->discardResources({*path_});
    updateActions();
    // A discard replaces the model that other windows may show too, so they are all updated.
    if (mainWnd_) {
        mainWnd_->updateAllWindows();
    }
}

void ResourceWnd::actionExport()
{
    if (!project_ || !path_) {
        return;
    }
    // The reason is worked out before the project is asked, so pressing the key with nothing to
    // export gives an answer and starts no export.
    if (const QString reason = nothingToExport(); !reason.isEmpty()) {
        if (INotifier* notifier = mainWnd_ ? mainWnd_->notifier() : nullptr) {
            // The reason can quote a resource name, so its special characters are escaped: a&b
            // becomes a&amp;b. The announcement below takes the plain text.
            notifier->notify(INotifier::Info, INotifier::Normal, reason.toHtmlEscaped());
        } else {
            QtExt::announce(this, reason);
        }
        return;
    }
    project_->exportResource(*path_);
    updateActions();
}

// An empty string means that there is something to export; otherwise the text tells the user why
// not. The tests go from the general to the particular, and the loaded state is tested before the
// resource is dereferenced.
QString ResourceWnd::nothingToExport() const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = currentResource();
    Plm::Project* model = project_ ? project_->projectModel() : nullptr;
    if (!handler || !model || !handler->isLoaded()) {
        return tr("Nothing to export: the resource is not loaded.");
    }
    const QString name = QString::fromStdString(handler->path().stem().string());
    if (!handler->resource()->asSystemResource()) {
        return tr("Nothing to export: \"%1\" is a stand-alone emitter; effects are exported.").arg(name);
    }
    // No list and an empty list are treated alike: neither names an exporter that has work to do.
    const boost::optional<std::vector<std::string>> outdated = model->outdatedExporters(*handler);
    if (outdated && !outdated->empty()) {
        return {};
    }
    const Plm::Project::ExportHandlers& targets = model->exportHandlers();
    // Chooses between two reasons. With two targets, one of them on, and nothing outdated, the
    // exports are up to date; with both off, the text points to the project's settings.
    const bool anyOn = std::any_of(targets.begin(), targets.end(), [](const auto& target) { return target.second->isEnabled(); });
    return anyOn ? tr("Nothing to export: every export of \"%1\" is up to date.").arg(name)
                 : tr("Nothing to export: no export target is on in the project's settings.");
}

void ResourceWnd::actionDuplicate()
{
    if (!project_ || !path_) {
        return;
    }
    // The callback holds a weak pointer to the project and does not capture this window. If the
    // project is gone when the copy is ready, it does nothing.
    QPointer<Project> project = project_;
    project_->duplicateResource(*path_, [project](const boost::filesystem::path& copy) {
        IProjectWnd* wnd = project ? project->projectWindow() : nullptr;
        if (wnd) {
            wnd->activateResource(copy);
            wnd->selectResource(copy);
        }
    });
}

void ResourceWnd::actionRename()
{
    if (!project_ || !path_) {
        return;
    }
    if (IProjectWnd* wnd = project_->projectWindow()) {
        wnd->selectResource(*path_);
    }
}

void ResourceWnd::actionReveal()
{
    if (!project_ || !path_) {
        return;
    }
    // The path's bytes are taken as UTF-8, and the separators become those of the platform.
    const QString path = QDir::toNativeSeparators(QString::fromUtf8(path_->string().c_str()));
    if (QtExt::isFilePath(path)) {
        QtExt::showInExplorer(this, path);
    } else {
        QtExt::openInFileManager(this, path);
    }
}

void ResourceWnd::actionClose()
{
    if (!project_ || !path_) {
        return;
    }
    // Both are copied because closeAllResources can clear or replace the members while it runs.
    // The comparison afterwards tells whether this same resource is still open, so another one
    // opened in the meantime is not closed.
    const QPointer<Project> project = project_;
    const boost::filesystem::path path = *path_;
    // The project window lets go of its active resource, and the main window closes this one.
    project->closeAllResources();
    // A resource that was not the project window's active one closes all the same.
    if (project_ == project && path_ == path) {
        closeResource();
    }
    updateActions();
    if (mainWnd_) {
        mainWnd_->updateAllWindows();
    }
}

// ---------------------------------------------------------------------------------------------
// Relays

void ResourceWnd::onEmitterVisibilityChanged()
{
    // This slot and the ones below pass the news of the scenes on as the window's own signals, so
    // listeners can stay connected to the window while its content changes.
    Q_EMIT emittersVisibilityChanged();
}

void ResourceWnd::onEmitterWireframeVisibilityChanged()
{
    Q_EMIT emittersWireframeVisibilityChanged();
}

void ResourceWnd::onMouseGotInEmitter(bid::uuid id)
{
    Q_EMIT mouseGotInEmitter(id);
}

void ResourceWnd::onMouseGotOutEmitter(bid::uuid id)
{
    Q_EMIT mouseGotOutEmitter(id);
}

// Connected to the effect's scene in editResource. The signal also reaches the handler set up in
// the constructor, which shows the emitter in the scheme.
void ResourceWnd::onEmitterSelected(Ple::Emitter* emitter)
{
    Q_EMIT emitterSelected(emitter);
}

} // namespace Ple

#include "moc_resource_wnd.cpp"
