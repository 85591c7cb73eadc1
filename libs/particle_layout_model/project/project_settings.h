#pragma once

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <string>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm {

class ExportSettings;

// A project's configuration, stored in the project file: where resources and textures live, how
// the preview draws, whether the project follows changes on disk, and one settings object per
// registered export target, kept by exporter id.
class ProjectSettings {
public:
    using ExportSettingsMap = std::map<std::string, std::unique_ptr<ExportSettings>>;

    // Defaults, with the default settings of every registered exporter.
    explicit ProjectSettings(boost::filesystem::path projectDir);
    // Settings read from a project file; serializer exceptions pass on.
    ProjectSettings(boost::filesystem::path projectDir, Sl::Loader& loader);
    virtual ~ProjectSettings();

    ProjectSettings(const ProjectSettings&) = delete;
    ProjectSettings& operator=(const ProjectSettings&) = delete;

    const boost::filesystem::path& projectDir() const { return projectDir_; }
    bool reservedFlag() const { return reservedFlag_; }
    // 0 orthographic, 1 perspective.
    int projection() const { return projection_; }
    float perspAngle() const { return perspAngle_; }
    // 0 horizontal, 1 vertical angle.
    int perspType() const { return perspType_; }
    bool flippedY() const { return flippedY_; }
    bool flippedZ() const { return flippedZ_; }
    const boost::filesystem::path& resourcesPath() const { return resourcesPath_; }
    const boost::filesystem::path& texturesPath() const { return texturesPath_; }
    // Absolute forms of the two paths against the project folder.
    const boost::filesystem::path& resourcesDir() const { return resourcesDir_; }
    const boost::filesystem::path& texturesDir() const { return texturesDir_; }
    // 0 the CPU runtime, 1 the GPU33 renderer.
    int rendererType() const { return rendererType_; }
    bool autoRefresh() const { return autoRefresh_; }

    void setProjectDir(boost::filesystem::path dir);
    void setResourcesPath(boost::filesystem::path path);
    void setTexturesPath(boost::filesystem::path path);
    void setReservedFlag(bool flag) { reservedFlag_ = flag; }
    void setProjection(int projection) { projection_ = projection; }
    void setPerspAngle(float degrees) { perspAngle_ = degrees; }
    void setPerspType(int type) { perspType_ = type; }
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    void setFlippedZ(bool flipped) { flippedZ_ = flipped; }
    void setRendererType(int type) { rendererType_ = type; }
    void setAutoRefresh(bool enabled) { autoRefresh_ = enabled; }

    // The settings kept under the exporter id, or null.
    ExportSettings* findExportSettings(const std::string& id) const;
    // The first settings, in id order, of class T or a class derived from it; null when none.
    template <typename T>
    T* findExportSettingsOfType() const
    {
        for (const auto& [id, settings] : exportSettings_) {
            if (auto* typed = dynamic_cast<T*>(settings.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    const ExportSettingsMap& exportSettings() const { return exportSettings_; }

    // An independent copy for the same project folder. Only exporters registered now are kept.
    std::unique_ptr<ProjectSettings> clone() const;
    // Copies the other's values, keeping this object's project folder; export settings are copied
    // by value for the ids both hold.
    void assign(const ProjectSettings& other);

    // Group "project_settings", revision 7.
    void save(Sl::Saver& saver) const;
    // Reads "project_settings" of revision 0 to 7.
    void load(Sl::Loader& loader);

private:
    struct LoadingTag {};
    ProjectSettings(boost::filesystem::path projectDir, LoadingTag);

    void createDefaultExportSettings();
    void updateDirs();
    // Reads one stored body into the settings of the id, or skips it when there are none.
    void loadExportSettingsBody(Sl::Loader& loader, const std::string& storedId, bool warnUnknown);

    boost::filesystem::path projectDir_;
    bool reservedFlag_ = true;
    int projection_ = 0;
    float perspAngle_ = 45.0f;
    int perspType_ = 0;
    bool flippedY_ = true;
    bool flippedZ_ = false;
    boost::filesystem::path resourcesPath_{"particles"};
    boost::filesystem::path texturesPath_{"textures"};
    boost::filesystem::path resourcesDir_;
    boost::filesystem::path texturesDir_;
    int rendererType_ = 0;
    bool autoRefresh_ = true;
    ExportSettingsMap exportSettings_;
};

// The exporter id of an id stored by older project files ("Js", "CsGeneric", "CsUnity"); any
// other id unchanged.
std::string mapLegacyExportId(const std::string& id);

} // namespace Plm
