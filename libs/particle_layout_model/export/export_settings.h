#pragma once

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm {

// The settings of one export target in a project. Each class stores itself as exactly one group
// without a key; load reads back every field that save wrote.
class ExportSettings {
public:
    virtual ~ExportSettings() = default;

    virtual void save(Sl::Saver& saver) const = 0;
    virtual void load(Sl::Loader& loader) = 0;

protected:
    ExportSettings() = default;
    ExportSettings(const ExportSettings&) = default;
    ExportSettings& operator=(const ExportSettings&) = default;
};

} // namespace Plm
