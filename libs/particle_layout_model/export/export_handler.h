#pragma once

namespace Plm {

// The base of the export targets' handlers: one per target and project, made by the target's
// factory in the exporter registry.
class ExportHandler {
public:
    virtual ~ExportHandler() = default;

protected:
    ExportHandler() = default;
    ExportHandler(const ExportHandler&) = default;
    ExportHandler& operator=(const ExportHandler&) = default;
};

} // namespace Plm
