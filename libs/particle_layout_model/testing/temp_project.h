#pragma once

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>

#include <functional>
#include <memory>
#include <string>

namespace PlmTest {

// A new project "p.cvproj" in a temporary folder, made with the export targets that
// `registerTargets` puts into the exporter registry, which holds only those while this lives.
struct TempProject {
    explicit TempProject(const std::function<void()>& registerTargets)
    {
        registerTargets();
        project = Plm::Project::create(dir / "p.cvproj");
    }

    // A new effect in the project's "particles" folder or a folder below it.
    std::shared_ptr<Plm::ProjectResourceHandler> effect(const std::string& name,
                                                        const boost::filesystem::path& folder = {})
    {
        const boost::filesystem::path where = dir / "particles" / folder;
        TestFiles::makeFolders(where);
        project->rescan();
        return project->createSystemResource(name, where);
    }

    const Plm::ExporterRegistryScope scope;
    const TempDir dir;
    std::unique_ptr<Plm::Project> project;
};

} // namespace PlmTest
