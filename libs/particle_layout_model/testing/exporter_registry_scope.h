#pragma once

#include "particle_layout_model/export/exporter_registry.h"

#include <utility>

namespace Plm {

// Empties the process's exporter registry for the life of a test and puts its entries back
// afterwards, so that a test sees only what it registers, whatever ran before it in the process.
class ExporterRegistryScope {
public:
    ExporterRegistryScope()
        : saved_(std::exchange(ExporterRegistry::instance().entries_, {}))
    {
    }
    ~ExporterRegistryScope() { ExporterRegistry::instance().entries_ = std::move(saved_); }

    ExporterRegistryScope(const ExporterRegistryScope&) = delete;
    ExporterRegistryScope& operator=(const ExporterRegistryScope&) = delete;

private:
    ExporterRegistry::Entries saved_;
};

} // namespace Plm
