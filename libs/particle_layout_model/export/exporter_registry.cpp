/*
 * Keeps the process's export targets in one map sorted by id. Registration fills it and the two
 * family queries scan it from start to end, so both answers come out in id order without a sort.
 */
#include "particle_layout_model/export/exporter_registry.h"

#include <algorithm>

namespace Plm {

ExporterRegistry& ExporterRegistry::instance()
{
    static ExporterRegistry registry;
    return registry;
}

void ExporterRegistry::registerExporter(std::string id, ExporterInfo::HandlerFactory handlerFactory,
                                        ExporterInfo::SettingsFactory settingsFactory, std::string family,
                                        std::string version)
{
    if (entries_.count(id) != 0) {
        return;
    }
    // The id is moved only here, after the lookup that still needs it.
    entries_.emplace(std::move(id), ExporterInfo{std::move(handlerFactory), std::move(settingsFactory),
                                                 std::move(family), std::move(version)});
}

std::vector<std::string> ExporterRegistry::families() const
{
    std::vector<std::string> result;
    for (const auto& [id, info] : entries_) {
        // The linear search keeps first-seen order: ids a, b, c of families X, Y, X give X, Y.
        if (std::find(result.begin(), result.end(), info.family) == result.end()) {
            result.push_back(info.family);
        }
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> ExporterRegistry::exportersOfFamily(const std::string& family) const
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& [id, info] : entries_) {
        if (info.family == family) {
            result.emplace_back(id, info.version);
        }
    }
    return result;
}

} // namespace Plm
