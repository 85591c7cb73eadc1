/*
 * Adapts the model's settings and effect texts to the interfaces the main window works with. A
 * ModelSettings without a copy of its own asks its source on every access, and ModelEffectTexts
 * finds its effect by path on every access, so neither holds a model pointer that could go stale
 * between calls.
 */
#include "common/documents/model_settings.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

namespace Ple {

namespace {

// Null without a model, without a handler for the path, or while the handler has no resource.
// Callers use the pointer at once and do not store it, since the handler reference taken here ends
// on return.
Plm::ProjectResourceSystem* effectAt(Plm::Project* model, const boost::filesystem::path& path)
{
    if (!model) {
        return nullptr;
    }
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(path);
    if (!handler || !handler->resource()) {
        return nullptr;
    }
    return handler->resource()->asSystemResource();
}

const std::string& emptyText()
{
    // Static, because the getters return references that must outlive the call.
    static const std::string empty;
    return empty;
}

} // namespace

ModelSettings::ModelSettings(std::function<Plm::ProjectSettings*()> source)
    : source_(std::move(source))
{
}

// owned must not be null, or model() would turn to the source, which is empty here.
ModelSettings::ModelSettings(std::unique_ptr<Plm::ProjectSettings> owned)
    : owned_(std::move(owned))
{
}

ModelSettings::~ModelSettings() = default;

std::unique_ptr<IProjectSettings> ModelSettings::clone() const
{
    // The result owns its settings, so changes made through it leave this object's settings alone.
    return std::make_unique<ModelSettings>(model().clone());
}

int ModelSettings::rendererType() const
{
    return model().rendererType();
}

void ModelSettings::setRendererType(int type)
{
    model().setRendererType(type);
}

Plm::ProjectSettings& ModelSettings::model() const
{
    // The source must give a non-null pointer whenever the view is used, as it is dereferenced
    // unchecked.
    return owned_ ? *owned_ : *source_();
}

std::unique_ptr<Plm::ProjectSettings> ModelSettings::toModel(const IProjectSettings* settings,
                                                             const boost::filesystem::path& projectDir)
{
    // The cast also gives null for null settings, which then end as plain defaults. In this branch
    // projectDir plays no part: the clone is returned as it is.
    if (const auto* own = dynamic_cast<const ModelSettings*>(settings)) {
        return own->model().clone();
    }
    auto result = std::make_unique<Plm::ProjectSettings>(projectDir);
    if (settings) {
        result->setRendererType(settings->rendererType());
    }
    return result;
}

ModelEffectTexts::ModelEffectTexts(std::function<Plm::Project*()> model, boost::filesystem::path path)
    : model_(std::move(model))
    , path_(std::move(path))
{
}

const std::string& ModelEffectTexts::comments() const
{
    const Plm::ProjectResourceSystem* effect = effectAt(model_(), path_);
    return effect ? effect->comments() : emptyText();
}

const std::string& ModelEffectTexts::videoUrl() const
{
    const Plm::ProjectResourceSystem* effect = effectAt(model_(), path_);
    return effect ? effect->videoUrl() : emptyText();
}

bool ModelEffectTexts::setComments(const std::string& text)
{
    Plm::ProjectResourceSystem* effect = effectAt(model_(), path_);
    // False both when the effect is gone and when the model's setter returns false.
    return effect && effect->setComments(text);
}

bool ModelEffectTexts::setVideoUrl(const std::string& text)
{
    Plm::ProjectResourceSystem* effect = effectAt(model_(), path_);
    return effect && effect->setVideoUrl(text);
}

} // namespace Ple
