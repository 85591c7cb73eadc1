#pragma once

#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/path_helpers.h"

namespace Plm {

// A text-file target whose settings are one class with an enabled flag and an export path: the
// target is enabled with its settings and writes under their export path. Reads the project's
// settings anew at every call.
template <class Settings>
class SettingsFileExportHandler : public TextFileExportHandler {
public:
    bool isEnabled() const override
    {
        const Settings* found = settings();
        return found && found->isEnabled();
    }
    // The export path when it is absolute, else the project folder joined with it; a stored '\'
    // separates folders.
    boost::filesystem::path outputPath() const override
    {
        const Settings* found = settings();
        return utils::makeAbsolutePath(found ? found->exportPath() : boost::filesystem::path(), project().dir());
    }

protected:
    using TextFileExportHandler::TextFileExportHandler;

    // The project's settings of the class: the first of that class in id order, or null.
    Settings* settings() const { return project().settings().template findExportSettingsOfType<Settings>(); }
};

} // namespace Plm
