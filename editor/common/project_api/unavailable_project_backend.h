#pragma once

#include "common/project_api/project_backend.h"

#include <QString>

namespace Ple {

// The backend of a build without the project model: every open and create tells the user that
// projects cannot be opened yet and yields null; the create dialog is that same message.
class UnavailableProjectBackend : public ProjectBackend {
public:
    IProject* open(const Context& context, const boost::filesystem::path& path) override;
    IProject* create(const Context& context, const boost::filesystem::path& path,
                     std::unique_ptr<IProjectSettings> settings) override;
    ICreateProjectDialog* newCreateProjectDialog(QWidget* parent) override;

    static QString message();
};

} // namespace Ple
