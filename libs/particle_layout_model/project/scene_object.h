#pragma once

#include "particle_layout_model/graph/external_dependency_holder.h"

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
class RevisionLoader;
class RevisionSaver;
class Saver;
} // namespace Sl

namespace Plm::Preview2 {

class Scene;
class SceneCurrentParticles;
class SceneParticles;
class ScenePicture;
class SceneSequence;
class SceneVideo;

// Stored type codes of the scene objects.
enum class SceneObjectType : int32_t {
    Picture = 0,
    Particles = 1,
    CurrentParticles = 2,
    Video = 3,
    Sequence = 4,
};

// One thing placed in a preview scene. Every change renews the object's revision and then touches
// the scene.
class SceneObject : private boost::noncopyable {
public:
    using Uuid = boost::uuids::uuid;

    virtual ~SceneObject();

    virtual ScenePicture* asPicture() { return nullptr; }
    virtual SceneParticles* asParticles() { return nullptr; }
    virtual SceneCurrentParticles* asCurrentParticles() { return nullptr; }
    virtual SceneVideo* asVideo() { return nullptr; }
    virtual SceneSequence* asSequence() { return nullptr; }
    // The body: the "scene_object" group, then the subclass group.
    virtual void save(Sl::Saver& saver) const = 0;

    const Uuid& id() const { return id_; }
    const Uuid& revision() const { return revision_; }
    SceneObjectType type() const { return type_; }
    const glm::vec3& position() const { return position_; }
    // Degrees in [0, 360).
    float rotation() const { return rotation_; }
    bool isVisible() const { return visible_; }
    bool isLocked() const { return locked_; }
    Scene* scene() const { return scene_; }

    // Stores and touches, also when unchanged.
    void setPosition(const glm::vec3& position);
    // Reduces the angle into [0, 360); touches only when that differs from the stored angle.
    // A non-finite angle is ignored.
    void setRotation(float degrees);
    // Touch only when the value changes.
    void setVisible(bool visible);
    void setLocked(bool locked);
    void setScene(Scene* scene) { scene_ = scene; }

    // The record: type, id and revision, then the body when the saver does not hold it yet.
    void saveWithFactory(Sl::RevisionSaver& saver) const;

protected:
    explicit SceneObject(SceneObjectType type);

    // New revision, then the scene is touched.
    void touch();
    void saveBase(Sl::Saver& saver) const;
    // Reads the body that save wrote.
    virtual void loadBody(Sl::Loader& loader) = 0;
    void loadBase(Sl::Loader& loader);

private:
    friend std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader);

    Scene* scene_ = nullptr;
    SceneObjectType type_;
    Uuid id_{};
    Uuid revision_{};
    glm::vec3 position_{0.0f, 0.0f, 0.0f};
    bool visible_ = true;
    float rotation_ = 0.0f;
    bool locked_ = false;
};

// Another effect of the project, named by its resource file.
class SceneParticles : public SceneObject {
public:
    explicit SceneParticles(boost::filesystem::path path);

    SceneParticles* asParticles() override { return this; }
    void save(Sl::Saver& saver) const override;

    const boost::filesystem::path& path() const { return path_; }
    void setPath(boost::filesystem::path path);

protected:
    void loadBody(Sl::Loader& loader) override;

private:
    friend std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader);
    SceneParticles();

    boost::filesystem::path path_;
};

// An image of a size, or a plain rectangle of that size.
class ScenePicture : public SceneObject, public ExternalDependencyHolder {
public:
    ScenePicture(boost::filesystem::path path, const glm::vec2& size);

    ScenePicture* asPicture() override { return this; }
    void save(Sl::Saver& saver) const override;

    const glm::vec2& size() const { return size_; }
    void setSize(const glm::vec2& size);
    const boost::filesystem::path& path() const { return path_; }
    void setPath(boost::filesystem::path path);
    bool isRectOnly() const { return rectOnly_; }
    void setRectOnly(bool rectOnly);

    // The image file, unless the picture is a plain rectangle.
    unsigned numSceneFiles() const override { return rectOnly_ ? 0 : 1; }
    std::string sceneFile(unsigned index) const override;
    void setSceneFile(unsigned index, const std::string& path) override;

protected:
    void loadBody(Sl::Loader& loader) override;

private:
    friend std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader);
    ScenePicture();

    glm::vec2 size_{0.0f, 0.0f};
    boost::filesystem::path path_;
    bool rectOnly_ = false;
};

// A numbered image sequence: one of its images or their folder.
class SceneSequence : public SceneObject, public ExternalDependencyHolder {
public:
    SceneSequence(boost::filesystem::path dirPath, const glm::vec2& size, float fps);

    SceneSequence* asSequence() override { return this; }
    void save(Sl::Saver& saver) const override;

    const glm::vec2& size() const { return size_; }
    void setSize(const glm::vec2& size);
    const boost::filesystem::path& dirPath() const { return dirPath_; }
    void setDirPath(boost::filesystem::path path);
    float fps() const { return fps_; }
    void setFps(float fps);
    // Plays in a loop.
    bool flag() const { return flag_; }
    void setFlag(bool flag);

    unsigned numSceneFiles() const override { return 1; }
    std::string sceneFile(unsigned index) const override;
    void setSceneFile(unsigned index, const std::string& path) override;

protected:
    void loadBody(Sl::Loader& loader) override;

private:
    friend std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader);
    SceneSequence();

    glm::vec2 size_{0.0f, 0.0f};
    boost::filesystem::path dirPath_;
    float fps_ = 0.0f;
    bool flag_ = true;
};

// A video file.
class SceneVideo : public SceneObject, public ExternalDependencyHolder {
public:
    SceneVideo(boost::filesystem::path path, const glm::vec2& size);

    SceneVideo* asVideo() override { return this; }
    void save(Sl::Saver& saver) const override;

    const glm::vec2& size() const { return size_; }
    void setSize(const glm::vec2& size);
    const boost::filesystem::path& path() const { return path_; }
    void setPath(boost::filesystem::path path);
    // Plays in a loop.
    bool flag() const { return flag_; }
    void setFlag(bool flag);

    unsigned numSceneFiles() const override { return 1; }
    std::string sceneFile(unsigned index) const override;
    void setSceneFile(unsigned index, const std::string& path) override;

protected:
    void loadBody(Sl::Loader& loader) override;

private:
    friend std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader);
    SceneVideo();

    glm::vec2 size_{0.0f, 0.0f};
    boost::filesystem::path path_;
    bool flag_ = true;
};

// The effect being edited.
class SceneCurrentParticles : public SceneObject {
public:
    SceneCurrentParticles();

    SceneCurrentParticles* asCurrentParticles() override { return this; }
    void save(Sl::Saver& saver) const override;

protected:
    void loadBody(Sl::Loader& loader) override;
};

// Reads one object record; the caller owns the object. Unknown type codes read a particles object.
std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader);

} // namespace Plm::Preview2
