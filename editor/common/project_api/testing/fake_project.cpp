/*
 * Plays the project, its settings, its effects and the backend without touching any project file,
 * so that code written against those interfaces can be driven and then inspected. The backend
 * makes projects and remembers them through guarded pointers, while calls on either leave texts in
 * a log. Public fields such as failing, saveSucceeds and settingsSaveSucceeds must be set before
 * the call whose answer they decide. A successful saveWithConfirmation finishes in the event loop,
 * so the project closes and drops out of projects() after the loop has run.
 */
#include "common/project_api/testing/fake_project.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace ProjectTesting {

std::unique_ptr<Ple::IProjectSettings> FakeSettings::clone() const
{
    return std::make_unique<FakeSettings>(*this);
}

// Tells whether the text changed: setting "a" twice on a new effect returns true, then false, and
// leaves modifications at 1. setVideoUrl adds to the same counter.
bool FakeEffect::setComments(const std::string& text)
{
    if (text == comments_) {
        return false;
    }
    comments_ = text;
    ++modifications;
    return true;
}

bool FakeEffect::setVideoUrl(const std::string& text)
{
    if (text == videoUrl_) {
        return false;
    }
    videoUrl_ = text;
    ++modifications;
    return true;
}

// A null menu is accepted and leaves the project without entries. The entries belong to the menu,
// so they outlive the project unless the menu is cleared.
FakeProject::FakeProject(QObject* parent, const boost::filesystem::path& path, QMenu* menu)
    : IProject(parent)
    , path_(path)
{
    if (menu) {
        menu->addAction("Save all");
        menu->addSeparator();
        menu->addAction("Close");
    }
}

FakeProject::~FakeProject()
{
    // The guarded pointer is null when the window was never made, was already deleted elsewhere or
    // was given up on closing; deleting null does nothing.
    delete wnd_;
}

// Makes the window on first use, without a parent, and returns the same one until it is deleted or
// given up; a later call then builds a new one.
QWidget* FakeProject::projectWnd()
{
    if (!wnd_) {
        wnd_ = new QLabel(QString::fromStdString("Project tree of " + path_.filename().string()));
        wnd_->setObjectName("fake_project_wnd");
    }
    return wnd_;
}

void FakeProject::closeAllResources()
{
    log.push_back("closeAllResources");
    Q_EMIT allResourcesClosed();
}

// A refusal calls failed before this returns, while success arrives later from the event loop. The
// answer is taken from saveSucceeds at the time of the call, and either continuation may be empty.
void FakeProject::saveWithConfirmation(Continuation succeeded, Continuation failed)
{
    log.push_back("saveWithConfirmation");
    if (!saveSucceeds) {
        if (failed) {
            failed();
        }
        return;
    }
    // With this as the context object, the queued step is dropped if the project is destroyed
    // first.
    QTimer::singleShot(0, this, [this, succeeded] {
        // The dock that held the window deletes it.
        wnd_ = nullptr;
        Q_EMIT closed();
        // Deletion is only scheduled here, so the project still exists while succeeded runs.
        deleteLater();
        if (succeeded) {
            succeeded();
        }
    });
}

bool FakeProject::saveSettings()
{
    log.push_back("saveSettings");
    // A failed save leaves unsavedSettings as it was, so the project still reports unsaved
    // settings.
    if (settingsSaveSucceeds) {
        unsavedSettings = false;
    }
    return settingsSaveSucceeds;
}

void FakeProject::applyProjectSettings(const Ple::IProjectSettings& settings)
{
    log.push_back("applyProjectSettings " + std::to_string(settings.rendererType()));
    settings_.rendererType_ = settings.rendererType();
}

Ple::ResourceLookup FakeProject::findResource(const boost::filesystem::path& resourcePath)
{
    Ple::ResourceLookup result;
    // An effect wins over a state registered for the same path, and a path found in neither map
    // gives a default-made result. The effect pointer leads into the map, whose entries stay in
    // place when others are added.
    if (auto it = effects_.find(resourcePath); it != effects_.end()) {
        result.state = Ple::ResourceLookup::Effect;
        result.effect = &it->second;
    } else if (auto st = states_.find(resourcePath); st != states_.end()) {
        result.state = st->second;
    }
    return result;
}

FakeEffect& FakeProject::addEffect(const boost::filesystem::path& resourcePath)
{
    // Adding a path again returns the existing effect with its texts and counter intact.
    return effects_[resourcePath];
}

void FakeProject::setResourceState(const boost::filesystem::path& resourcePath, Ple::ResourceLookup::State state)
{
    states_[resourcePath] = state;
}

FakeProject* FakeBackend::make(const Context& context, const boost::filesystem::path& path)
{
    auto* project = new FakeProject(context.parent, path, context.projectMenu);
    // The list does not own the project: its entry turns null when the project is deleted.
    projects_.push_back(project);
    return project;
}

Ple::IProject* FakeBackend::open(const Context& context, const boost::filesystem::path& path)
{
    // Logged before the failure check, so refused attempts appear in the log too.
    log.push_back("open " + path.string());
    if (failing.count(path)) {
        errors.push_back(path);
        return nullptr;
    }
    return make(context, path);
}

Ple::IProject* FakeBackend::create(const Context& context, const boost::filesystem::path& path,
                                   std::unique_ptr<Ple::IProjectSettings> settings)
{
    // Settings with renderer type 1 end the entry in " renderer 1"; null settings add nothing. The
    // settings are not handed to the project, which starts with type 0.
    log.push_back("create " + path.string() + (settings ? " renderer " + std::to_string(settings->rendererType()) : ""));
    if (failing.count(path)) {
        errors.push_back(path);
        return nullptr;
    }
    return make(context, path);
}

namespace {

class FakeCreateDialog : public Ple::ICreateProjectDialog {
public:
    FakeCreateDialog(QWidget* parent, boost::filesystem::path path)
        : dialog_(new QDialog(parent))
        , path_(std::move(path))
    {
        dialog_->setObjectName("fake_create_project_dialog");
        // This object lives exactly as long as its dialog, so the user deletes the dialog and must
        // not delete this object directly.
        QObject::connect(dialog_, &QObject::destroyed, [this] { delete this; });
    }

    QDialog* dialog() override { return dialog_; }
    boost::filesystem::path projectFilePath() const override { return path_; }
    std::unique_ptr<Ple::IProjectSettings> projectSettings() const override
    {
        auto settings = std::make_unique<FakeSettings>();
        // Differs from the default 0, so a logged creation shows that the dialog's settings were
        // passed on.
        settings->rendererType_ = 1;
        return settings;
    }

private:
    QDialog* dialog_;
    boost::filesystem::path path_;
};

} // namespace

Ple::ICreateProjectDialog* FakeBackend::newCreateProjectDialog(QWidget* parent)
{
    log.push_back("newCreateProjectDialog");
    // The path is copied now; changing nextCreatePath later affects only dialogs made afterwards.
    return new FakeCreateDialog(parent, nextCreatePath);
}

std::vector<FakeProject*> FakeBackend::projects() const
{
    std::vector<FakeProject*> result;
    for (const auto& p : projects_) {
        if (p) {
            result.push_back(p);
        }
    }
    return result;
}

} // namespace ProjectTesting

#include "moc_fake_project.cpp"
