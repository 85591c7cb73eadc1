#pragma once

namespace Plm {

// Registers the export targets the editor ships with in the exporter registry: id, handler and
// settings factories, family and version of each. Called once at start-up, before any project
// exists; a second call changes nothing.
void registerStandardExportFactories();

} // namespace Plm
