#pragma once

#include "common/documents/project_windows.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

class QString;

namespace Plm {
class ProjectResourceHandler;
class System;
} // namespace Plm

namespace Ps {
class MemManagedRegistryShell;
}

namespace Ple {

class INotifier;
struct ExportedContent;
struct ExportedResource;

// The preview's cache of the effects of one project compiled into runnable form, by the
// project's renderer type: the CPU runtime (any type but 1) or the GPU33 renderer (1). An entry
// lives only while somebody holds its compiled effect; while it exists the project keeps the
// effect loaded through its preview hold. Every refresh rebuilds the entries whose export
// revision changed, all of them after a renderer type change, and drops the expired ones.
class PreviewCompileCache : public QObject, public CompileCache {
    Q_OBJECT

public:
    // Bytes a running instance of an effect may need; an effect that needs more is refused.
    static constexpr uint64_t MemoryLimit = uint64_t{256} << 20;

    // The notifier may be null.
    PreviewCompileCache(Project& owner, ProjectServices::ResourceRebuilt rebuilt, INotifier* notifier);
    ~PreviewCompileCache() override;

    // The live compiled effect of the resource, compiled on the first request; empty when the
    // project has no such resource.
    std::shared_ptr<const ExportedResource> exportedResource(const boost::filesystem::path& resourcePath) override;
    // The same entry as the effect windows hold it: it reads the export results of its compilers.
    std::shared_ptr<const ICompiledEffect> compiledEffect(const boost::filesystem::path& resourcePath) override;
    // Rebuilds what changed, reporting each rebuilt resource, and drops the vanished and the
    // expired entries; after an expiry the main window's update pass runs once more.
    void refresh() override;

    // The notification of an effect whose running instance needs instanceBytes; none within the
    // limit.
    static boost::optional<QString> memoryLimitMessage(uint64_t instanceBytes);

private:
    enum class ExportResult { Rebuilt, Expired, Unchanged };

    struct Entry {
        // The export revision the content was built from; none until then, and after a renderer
        // type change.
        boost::optional<boost::uuids::uuid> revision;
        std::weak_ptr<ExportedResource> resource;
    };

    ExportResult exportResource(Entry& entry, Plm::ProjectResourceHandler& handler);
    // The CPU runtime's compile into the content; false when the effect needs more memory than
    // the limit.
    // The GPU33 compiler, and the effect source when the effect has something to run.
    void compileForGpu33(ExportedContent& content, Plm::System& system);
    bool compileForRuntime(ExportedContent& content, Plm::System& system, const boost::filesystem::path& path);
    void addExporterCompilers(ExportedContent& content, Plm::System& system, const boost::filesystem::path& path);
    void reportFailure(const boost::filesystem::path& path, const QString& what, const std::string& reason);
    int rendererType() const;

    Project& owner_;
    ProjectServices::ResourceRebuilt rebuilt_;
    INotifier* notifier_;
    // Shared with every loaded system's shell: a system never outlives the registry it was loaded with.
    std::shared_ptr<Ps::MemManagedRegistryShell> operationRegistry_;
    std::map<boost::filesystem::path, Entry> cache_;
    boost::optional<int> rendererTypeSeen_;
};

} // namespace Ple
