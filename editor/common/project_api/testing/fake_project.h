#pragma once

#include "common/project_api/i_project.h"
#include "common/project_api/project_backend.h"

#include <QPointer>

#include <map>
#include <set>
#include <string>
#include <vector>

class QLabel;

namespace ProjectTesting {

class FakeSettings : public Ple::IProjectSettings {
public:
    std::unique_ptr<Ple::IProjectSettings> clone() const override;
    int rendererType() const override { return rendererType_; }
    void setRendererType(int type) override { rendererType_ = type; }

    int rendererType_ = 0;
};

class FakeEffect : public Ple::IEffectTexts {
public:
    const std::string& comments() const override { return comments_; }
    const std::string& videoUrl() const override { return videoUrl_; }
    bool setComments(const std::string& text) override;
    bool setVideoUrl(const std::string& text) override;

    std::string comments_;
    std::string videoUrl_;
    int modifications = 0;
};

// Records every call in log (one text per call, e.g. "updateViews").
class FakeProject : public Ple::IProject {
    Q_OBJECT

public:
    FakeProject(QObject* parent, const boost::filesystem::path& path, QMenu* menu);
    ~FakeProject() override;

    boost::filesystem::path path() const override { return path_; }
    QWidget* projectWnd() override;
    void closeAllResources() override;
    void focusTree() override { log.push_back("focusTree"); }
    void updateViews() override { log.push_back("updateViews"); }
    bool saveAllResources() override
    {
        log.push_back("saveAllResources");
        return true;
    }
    void saveWithConfirmation(Continuation succeeded, Continuation failed) override;
    bool hasUnsavedSettings() const override { return unsavedSettings; }
    bool saveSettings() override;
    bool askToSaveResources(QWidget*) override
    {
        log.push_back("askToSaveResources");
        return saveSucceeds;
    }
    const Ple::IProjectSettings& settings() const override { return settings_; }
    void applyProjectSettings(const Ple::IProjectSettings& settings) override;
    Ple::ResourceLookup findResource(const boost::filesystem::path& resourcePath) override;

    // Registers an effect resource (loaded) or another state under a path.
    FakeEffect& addEffect(const boost::filesystem::path& resourcePath);
    // Follows the project file to its new name, as after another editor renamed it: pathChanged.
    void followRenamedFile(const boost::filesystem::path& path)
    {
        path_ = path;
        Q_EMIT pathChanged();
    }
    void setResourceState(const boost::filesystem::path& resourcePath, Ple::ResourceLookup::State state);

    std::vector<std::string> log;
    // What the save questions answer: true lets the project close.
    bool saveSucceeds = true;
    bool unsavedSettings = false;
    // What saveSettings reports.
    bool settingsSaveSucceeds = true;

private:
    boost::filesystem::path path_;
    QPointer<QLabel> wnd_;
    FakeSettings settings_;
    std::map<boost::filesystem::path, FakeEffect> effects_;
    std::map<boost::filesystem::path, Ple::ResourceLookup::State> states_;
};

// Opens every path except the failing ones; a failure is recorded in errors instead of a box.
class FakeBackend : public Ple::ProjectBackend {
public:
    Ple::IProject* open(const Context& context, const boost::filesystem::path& path) override;
    Ple::IProject* create(const Context& context, const boost::filesystem::path& path,
                          std::unique_ptr<Ple::IProjectSettings> settings) override;
    Ple::ICreateProjectDialog* newCreateProjectDialog(QWidget* parent) override;

    // The open projects made by this backend, in creation order (closed ones removed).
    std::vector<FakeProject*> projects() const;

    std::set<boost::filesystem::path> failing;
    std::vector<std::string> log;
    std::vector<boost::filesystem::path> errors;
    // The path the next create dialog proposes.
    boost::filesystem::path nextCreatePath;

private:
    FakeProject* make(const Context& context, const boost::filesystem::path& path);

    std::vector<QPointer<FakeProject>> projects_;
};

} // namespace ProjectTesting
