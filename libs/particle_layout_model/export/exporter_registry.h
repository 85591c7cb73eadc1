#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Plm {

class ExportHandler;
class ExportSettings;
class Project;

// One export target: the makers of its handler for a project and of its default settings, the
// family the user sees and the version label within it.
struct ExporterInfo {
    using HandlerFactory = std::function<std::unique_ptr<ExportHandler>(Project&)>;
    using SettingsFactory = std::function<std::unique_ptr<ExportSettings>()>;

    HandlerFactory handlerFactory;
    SettingsFactory settingsFactory;
    std::string family;
    std::string version;
};

// The export targets of the process by exporter id, in byte order of the ids. Filled at start-up
// before any project exists; entries are never changed or removed.
class ExporterRegistry {
public:
    using Entries = std::map<std::string, ExporterInfo>;

    // The one registry, created empty on first use.
    static ExporterRegistry& instance();

    ExporterRegistry(const ExporterRegistry&) = delete;
    ExporterRegistry& operator=(const ExporterRegistry&) = delete;

    // Adds an entry; an id that is present keeps its first entry and the arguments are dropped.
    void registerExporter(std::string id, ExporterInfo::HandlerFactory handlerFactory,
                          ExporterInfo::SettingsFactory settingsFactory, std::string family, std::string version);

    // The distinct families in id order of their first entry.
    std::vector<std::string> families() const;
    // (id, version label) of every entry of exactly that family, in id order.
    std::vector<std::pair<std::string, std::string>> exportersOfFamily(const std::string& family) const;

    // The entries in id order; callers call the factories themselves.
    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    friend class ExporterRegistryScope;

    ExporterRegistry() = default;

    Entries entries_;
};

} // namespace Plm
