#pragma once

#include "common/project_api/i_project.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Plm {
class Project;
class ProjectSettings;
} // namespace Plm

namespace Ple {

// The project model's settings as the main window reads and changes them: either the settings
// of an open project (looked up on every use) or a separately owned copy.
class ModelSettings : public IProjectSettings {
public:
    explicit ModelSettings(std::function<Plm::ProjectSettings*()> source);
    explicit ModelSettings(std::unique_ptr<Plm::ProjectSettings> owned);
    ~ModelSettings() override;

    std::unique_ptr<IProjectSettings> clone() const override;
    int rendererType() const override;
    void setRendererType(int type) override;

    // The model settings behind this view.
    Plm::ProjectSettings& model() const;
    // A copy for a new project: the model's own when the settings are model settings, else
    // default settings for the folder that take over what the view tells.
    static std::unique_ptr<Plm::ProjectSettings> toModel(const IProjectSettings* settings,
                                                         const boost::filesystem::path& projectDir);

private:
    std::function<Plm::ProjectSettings*()> source_;
    std::unique_ptr<Plm::ProjectSettings> owned_;
};

// The texts of an effect resource, looked up in the model on every use: a resource that is gone
// reads as empty and takes no changes.
class ModelEffectTexts : public IEffectTexts {
public:
    ModelEffectTexts(std::function<Plm::Project*()> model, boost::filesystem::path path);

    const std::string& comments() const override;
    const std::string& videoUrl() const override;
    bool setComments(const std::string& text) override;
    bool setVideoUrl(const std::string& text) override;

private:
    std::function<Plm::Project*()> model_;
    boost::filesystem::path path_;
};

} // namespace Ple
