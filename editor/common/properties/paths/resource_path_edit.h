#pragma once

#include "common/properties/paths/path_edit.h"

#include <boost/filesystem/path.hpp>

namespace Ple {

// A path editor whose picker works relative to the folder of the effect being edited: it starts
// at the current value (a relative value taken from that folder) and opens by itself whenever the
// editor is shown. The answer to the "Path type" question decides whether the folder-relative or
// the absolute path is proposed.
class ResourcePathEdit : public PathEdit {
    Q_OBJECT

public:
    ~ResourcePathEdit() override;

    // The folder of the effect when the editor was made.
    const boost::filesystem::path& resourceParentPath() const { return resourceParentPath_; }

protected:
    // traceName, when given, prefixes the debug lines written by the picker.
    ResourcePathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath,
                     const QString& value, const char* traceName);

    // The picker's title and name filter.
    virtual QString caption() const = 0;
    virtual QString filter() const = 0;

    void showEvent(QShowEvent* event) override;
    void browse() override;

private:
    boost::filesystem::path resourceParentPath_;
    const char* traceName_;
};

// The factory of resource-relative path editors: editors take the folder given last.
class ResourcePathEditFactory : public PathEditFactoryBase {
    Q_OBJECT

public:
    ~ResourcePathEditFactory() override;

    // Editors made from now on work relative to the folder; open editors keep theirs.
    void setResourceParentPath(boost::filesystem::path resourceParentPath);
    const boost::filesystem::path& resourceParentPath() const { return resourceParentPath_; }

protected:
    ResourcePathEditFactory(QWidget* dialogParent, const char* traceName);

private:
    boost::filesystem::path resourceParentPath_;
};

} // namespace Ple
