/*
 * Compiles effects for the preview and hands each one out as a shared object that stays the same
 * across rebuilds. A first request compiles at once; after that, refresh() recompiles the entries
 * whose export revision has changed and tells of each rebuild through the callback. The cache
 * holds its results weakly, so an entry lives as long as somebody else holds the resource, and is
 * dropped at a later refresh. Both roads go through exportResource(), which compiles for the CPU
 * runtime or GPU33 by the project's renderer type, turns exceptions into messages and then adds
 * the enabled exporters' compilers.
 */
#include "preview/compile/preview_compile_cache.h"

#include "preview/compile/exported_resource.h"

#include "common/documents/project.h"
#include "common/logging/log.h"
#include "common/notifications/i_notifier.h"

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include "particle_system/load_limits.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"

#include <QString>
#include <QTimer>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace Ple {

namespace {

QString displayName(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.filename().string());
}

// Sizes are shifted by 20 bits into whole MiB, rounded down: 1,610,612,736 bytes read as 1536 MiB.
// Step counts and rates are given as they are.
std::string limitText(const Ps::LimitExceededException& e)
{
    switch (e.limit) {
    case Ps::LimitExceededException::Limit::InstanceBytes:
        return "it needs " + std::to_string(e.needed >> 20) + " MiB per running instance, more than "
               + std::to_string(e.allowed >> 20) + " MiB";
    case Ps::LimitExceededException::Limit::PresimSteps:
        return "its presimulation takes " + std::to_string(e.needed) + " steps, more than "
               + std::to_string(e.allowed);
    case Ps::LimitExceededException::Limit::FixedStepRate:
        return "its fixed rate of " + std::to_string(e.needed) + " steps per second is above "
               + std::to_string(e.allowed);
    }
    // Reached for a limit that has no case above, so that the message still has a reason.
    return "it exceeds a limit of the runtime";
}

} // namespace

PreviewCompileCache::PreviewCompileCache(Project& owner, ProjectServices::ResourceRebuilt rebuilt, INotifier* notifier)
    : owner_(owner)
    , rebuilt_(std::move(rebuilt))
    , notifier_(notifier)
    , operationRegistry_(std::make_shared<Ps::MemManagedRegistryShell>())
{
}

PreviewCompileCache::~PreviewCompileCache() = default;

// None means that the size fits; a size equal to the limit still does.
boost::optional<QString> PreviewCompileCache::memoryLimitMessage(uint64_t instanceBytes)
{
    if (instanceBytes <= MemoryLimit) {
        return boost::none;
    }
    return tr("Effect requires <b>%1</b>Mb in memory. Limit of <b>%2</b>Mb exceeded.")
        .arg(instanceBytes >> 20)
        .arg(MemoryLimit >> 20);
}

int PreviewCompileCache::rendererType() const
{
    const Plm::Project* model = owner_.projectModel();
    return model ? model->settings().rendererType() : Plm::RendererType::Cpu;
}

// Null only when the project has no handler for the path. A live entry is returned as it was last
// compiled: a changed revision is picked up by refresh(), not here. The resource may come back
// without content, so callers have to check it.
std::shared_ptr<const ExportedResource> PreviewCompileCache::exportedResource(
    const boost::filesystem::path& resourcePath)
{
    Plm::Project* model = owner_.projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model ? model->findHandler(resourcePath) : nullptr;
    if (!handler) {
        return nullptr;
    }
    if (const auto found = cache_.find(resourcePath); found != cache_.end()) {
        if (std::shared_ptr<ExportedResource> live = found->second.resource.lock()) {
            return live;
        }
        // The emplace below leaves an existing key alone: with the dead entry still there, the new
        // one would be lost and never refreshed.
        cache_.erase(found);
    }
    auto resource = std::make_shared<ExportedResource>();
    Entry entry;
    entry.resource = resource;
    // refresh() releases this hold when it finds that nobody keeps the resource any more.
    owner_.holdPreviewResource(resourcePath);
    // The local shared pointer keeps the entry's weak one alive here; without it the call would
    // return Expired and compile nothing. The result is not needed, as a first compile is not
    // announced as a rebuild.
    exportResource(entry, *handler);
    cache_.emplace(resourcePath, std::move(entry));
    return resource;
}

namespace {

// The handle of an entry that the effect windows keep: it keeps the compiled effect alive.
class CompiledEffect final : public ICompiledEffect {
public:
    explicit CompiledEffect(std::shared_ptr<const ExportedResource> resource)
        : resource_(std::move(resource))
    {
    }

    // Reads the content at each call, so a handle kept over a rebuild gives the new compilers.
    // None says that there is no content, which differs from a compile whose list is merely short.
    boost::optional<IProjectWnd::ExportCompilers> exportCompilers() const override
    {
        if (!resource_->content) {
            return boost::none;
        }
        return resource_->content->compilers;
    }

private:
    std::shared_ptr<const ExportedResource> resource_;
};

} // namespace

std::shared_ptr<const ICompiledEffect> PreviewCompileCache::compiledEffect(const boost::filesystem::path& resourcePath)
{
    std::shared_ptr<const ExportedResource> resource = exportedResource(resourcePath);
    return resource ? std::make_shared<CompiledEffect>(std::move(resource)) : nullptr;
}

void PreviewCompileCache::refresh()
{
    Plm::Project* model = owner_.projectModel();
    if (!model) {
        return;
    }
    const int type = rendererType();
    // exportResource() compares revisions only, so forgetting them makes each live entry compile
    // again for the new renderer. The first refresh has no earlier type to compare with.
    if (rendererTypeSeen_ && *rendererTypeSeen_ != type) {
        for (auto& [path, entry] : cache_) {
            entry.revision.reset();
        }
    }
    rendererTypeSeen_ = type;

    // Reports may reach code that asks for compiled effects: walk a copy of the paths.
    std::vector<boost::filesystem::path> paths;
    paths.reserve(cache_.size());
    for (const auto& [path, entry] : cache_) {
        paths.push_back(path);
    }
    bool expired = false;
    for (const boost::filesystem::path& path : paths) {
        // Looked up anew for each path, since a report made for an earlier one may have removed
        // this entry.
        const auto found = cache_.find(path);
        if (found == cache_.end()) {
            continue;
        }
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model->findHandler(path);
        // The resource has left the project: holders keep the content they have, and no rebuild is
        // announced.
        if (!handler) {
            cache_.erase(found);
            continue;
        }
        switch (exportResource(found->second, *handler)) {
        case ExportResult::Rebuilt:
            // The entry is not touched after this call, which may itself change the cache.
            if (rebuilt_) {
                rebuilt_(path);
            }
            break;
        case ExportResult::Expired:
            cache_.erase(found);
            // The path comes from the copied list, so it outlives the erased entry.
            owner_.releasePreviewResource(path);
            expired = true;
            break;
        case ExportResult::Unchanged:
            break;
        }
    }
    if (expired) {
        // Put off until control is back in the event loop, and done once however many entries
        // expired. With this object as the context, the call is dropped if the cache is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { owner_.updateAllWindowsThen({}); });
    }
}

// Rebuilt means that the content was replaced or dropped, even when the compile failed, so holders
// must look again. Expired means that no holder is left, and the caller removes the entry.
PreviewCompileCache::ExportResult PreviewCompileCache::exportResource(Entry& entry,
                                                                      Plm::ProjectResourceHandler& handler)
{
    const std::shared_ptr<ExportedResource> resource = entry.resource.lock();
    if (!resource) {
        return ExportResult::Expired;
    }
    const boost::uuids::uuid& revision = handler.exportRevision();
    if (entry.revision && *entry.revision == revision) {
        return ExportResult::Unchanged;
    }
    Plm::ProjectResource* loaded = handler.isLoaded() ? handler.resource() : nullptr;
    Plm::ProjectResourceSystem* effect = loaded ? loaded->asSystemResource() : nullptr;
    if (!effect) {
        // No revision kept: the resource is built again once it is loaded, even when it comes
        // back with the revision it had.
        entry.revision.reset();
        // Only the call that drops the content counts as a rebuild; further refreshes of an
        // unloaded effect are Unchanged.
        if (resource->content) {
            resource->content.reset();
            return ExportResult::Rebuilt;
        }
        return ExportResult::Unchanged;
    }

    // Kept before the compile, so an effect that fails is reported once and not tried again at
    // every refresh, only after its revision changes.
    entry.revision = revision;
    resource->content = ExportedContent();
    ExportedContent& content = *resource->content;
    Plm::System& system = effect->system();
    const boost::filesystem::path& path = handler.path();
    if (rendererType() == Plm::RendererType::Gpu33) {
        try {
            compileForGpu33(content, system);
        } catch (const std::exception& e) {
            // Only the source is dropped: a compiler already in the list stays, so its validation
            // results can still be shown.
            content.effectSource.reset();
            reportFailure(path, tr("can't be compiled"), e.what());
        }
    } else {
        try {
            // False means too much memory: the whole content goes, compilers included, and the
            // exporters are not asked.
            if (!compileForRuntime(content, system, path)) {
                resource->content.reset();
                return ExportResult::Rebuilt;
            }
        } catch (const Ps::LimitExceededException& e) {
            content.systemShell.reset();
            reportFailure(path, tr("can't be loaded"), limitText(e));
        } catch (const Sl::EndOfBufferException&) {
            content.systemShell.reset();
            reportFailure(path, tr("can't be loaded"), "its description ends too early");
        } catch (const Sl::Exception&) {
            content.systemShell.reset();
            reportFailure(path, tr("can't be loaded"), "its description is damaged");
        } catch (const std::exception& e) {
            content.systemShell.reset();
            reportFailure(path, tr("can't be compiled"), e.what());
        }
    }
    // Reached after a failed compile too, so the exporters' results are there even when the
    // preview has nothing to draw.
    addExporterCompilers(content, system, path);
    return ExportResult::Rebuilt;
}

bool PreviewCompileCache::compileForRuntime(ExportedContent& content, Plm::System& system,
                                            const boost::filesystem::path& path)
{
    std::shared_ptr<Plm::PSBin::SystemExportWriter> writer = Plm::PSBin::SystemExportWriter::create(system);
    // Listed before the check below, so an effect that can't be exported still has its validation
    // results. That case returns true with no system shell.
    content.compilers.push_back(writer);
    content.psbinWriter = writer;
    if (!writer->canExport()) {
        return true;
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const std::vector<uint8_t> bytes = saver.bytes();
    // The loader takes a 32-bit size: without this check, 4,294,967,300 bytes would be passed on
    // as 4.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        throw Sl::CorruptedDataException();
    }
    // The instance size is judged below, against the preview's own limit and with its message.
    Ps::LoadLimits limits;
    limits.maxInstanceBytes = std::numeric_limits<uint64_t>::max();
    // The deleter holds a copy of the registry, so the registry outlives each shell loaded with
    // it, even one kept after the cache is gone.
    std::shared_ptr<Ps::MemManagedRegistryShell> registry = operationRegistry_;
    content.systemShell = std::shared_ptr<Ps::MemManagedSystemShell>(
        new Ps::MemManagedSystemShell(bytes.data(), static_cast<uint32_t>(bytes.size()), registry->registry(), limits),
        [registry](Ps::MemManagedSystemShell* shell) { delete shell; });

    // The size is known only from the loaded system, so the load comes first and is thrown away if
    // too large.
    if (const boost::optional<QString> message = memoryLimitMessage(content.systemShell->system()->instanceBlockSize())) {
        LOG(WARNING) << "Effect " << path.string() << " needs more memory than the preview allows";
        if (notifier_) {
            notifier_->notify(INotifier::Error, INotifier::Long, *message);
        }
        return false;
    }
    return true;
}

void PreviewCompileCache::compileForGpu33(ExportedContent& content, Plm::System& system)
{
    std::shared_ptr<Plm::GPU33::SystemExportCompiler> compiler = Plm::GPU33::SystemExportCompiler::create(system);
    content.compilers.push_back(compiler);
    content.gpu33Compiler = compiler;
    if (!compiler->canExport()) {
        return;
    }
    // Minified, and not cleaned: the preview builds the text after every edit.
    std::ostringstream text;
    Plm::GPU33::writeEffectSource(text, *compiler, false, true);
    content.effectSource = ::GPU33::EffectSource::fromText(text.str());
    // Text that doesn't read back leaves the source null and is only logged; exceptions go on to
    // exportResource(), which notifies the user.
    if (!content.effectSource) {
        LOG(WARNING) << "The GPU33 source of an effect does not read back:\n" << text.str();
    }
}

void PreviewCompileCache::addExporterCompilers(ExportedContent& content, Plm::System& system,
                                               const boost::filesystem::path& path)
{
    const Plm::Project* model = owner_.projectModel();
    for (const auto& [id, exporter] : model->exportHandlers()) {
        if (!exporter || !exporter->isEnabled()) {
            continue;
        }
        // Caught for each exporter, so one that fails doesn't keep the others out of the list. An
        // exporter may also give no compiler, and is then passed over.
        try {
            if (std::shared_ptr<Plm::SystemExportCompiler> compiler = exporter->createSystemCompiler(system)) {
                content.compilers.push_back(std::move(compiler));
            }
        } catch (const std::exception& e) {
            reportFailure(path, tr("can't be checked by exporter %1").arg(QString::fromStdString(id)), e.what());
        }
    }
}

// The log gets the full path, the user the file name alone. Name and reason are escaped because
// the message is rich text. All three go into a single arg() call, so a file named "a%2" keeps its
// "%2" instead of having the next text put there.
void PreviewCompileCache::reportFailure(const boost::filesystem::path& path, const QString& what,
                                        const std::string& reason)
{
    LOG(WARNING) << "Effect " << path.string() << " " << what.toStdString() << " for the preview: " << reason;
    if (notifier_) {
        notifier_->notify(INotifier::Error, INotifier::Long,
                          tr("Effect <b>%1</b> %2 for the preview: %3")
                              .arg(displayName(path).toHtmlEscaped(), what,
                                   QString::fromStdString(reason).toHtmlEscaped()));
    }
}

} // namespace Ple

#include "moc_preview_compile_cache.cpp"
