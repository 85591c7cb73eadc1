#pragma once

#include "preview/window/layout2_wnd.h"

#include "preview/particles/particle_renderer.h"

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ple::Preview {

class ImageSequenceLoader;
class Particles;
class Texture;
class TextureRect;
class VideoFrameProvider;
class VideoRingBuffer;

// What the layout keeps for one scene object: the renderable that draws it and what feeds it.
class Layout2Wnd::RenderObject {
public:
    explicit RenderObject(const boost::uuids::uuid& id)
        : id(id)
    {
    }
    virtual ~RenderObject();

    RenderObject(const RenderObject&) = delete;
    RenderObject& operator=(const RenderObject&) = delete;

    virtual Picture* asPicture() { return nullptr; }
    virtual Particles* asParticles() { return nullptr; }
    virtual Video* asVideo() { return nullptr; }
    virtual Sequence* asSequence() { return nullptr; }
    // The number of renderables now, 0 or 1.
    virtual unsigned hasRenderable() const = 0;
    virtual Renderable* renderable(unsigned index) const = 0;

    boost::uuids::uuid id;
    boost::optional<boost::uuids::uuid> lastRevision;
    boost::optional<glm::vec3> positionOverride;
    boost::optional<float> rotationOverride;
    bool visible = true;
};

// An effect: the edited one or another of the project.
class Layout2Wnd::Particles final : public RenderObject {
public:
    using RenderObject::RenderObject;
    ~Particles() override;

    Particles* asParticles() override { return this; }
    unsigned hasRenderable() const override { return particles ? 1 : 0; }
    Renderable* renderable(unsigned index) const override;

    std::shared_ptr<const ExportedResource> exported;
    std::unique_ptr<Ple::Preview::Particles> particles;
    boost::optional<std::vector<EmitterRenderConfig>> renderConfig;
    // The compiled system or effect source whose renderable failed to build or draw: it is not
    // tried again (nor reported again) before the next rebuild of the effect.
    std::weak_ptr<void> failedContent;
};

// The rectangle of a picture, a sequence or a video, and the size an editor shows meanwhile.
class Layout2Wnd::RectObject : public RenderObject {
public:
    explicit RectObject(const boost::uuids::uuid& id);
    ~RectObject() override;

    unsigned hasRenderable() const override { return rect ? 1 : 0; }
    Renderable* renderable(unsigned index) const override;

    std::unique_ptr<TextureRect> rect;
    boost::optional<glm::vec2> sizeOverride;
};

class Layout2Wnd::Picture final : public RectObject {
public:
    using RectObject::RectObject;
    Picture* asPicture() override { return this; }
};

class Layout2Wnd::Sequence final : public RectObject {
public:
    using RectObject::RectObject;
    ~Sequence() override;
    Sequence* asSequence() override { return this; }

    std::unique_ptr<ImageSequenceLoader> loader;
    std::shared_ptr<Texture> frameTexture;
    // What the loader was made with.
    boost::optional<std::string> dirPath;
    float fps = 0.0f;
    // The loader's lack of frames was told.
    bool toldNoFrame = false;
};

class Layout2Wnd::Video final : public RectObject {
public:
    using RectObject::RectObject;
    ~Video() override;
    Video* asVideo() override { return this; }

    std::unique_ptr<VideoFrameProvider> provider;
    std::unique_ptr<VideoRingBuffer> ringBuffer;
    // The path the provider was made with.
    boost::optional<std::string> path;
    int64_t playbackStartUs = 0;
    bool loopRestartPending = false;
};

} // namespace Ple::Preview
