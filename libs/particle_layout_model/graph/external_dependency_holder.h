#pragma once

#include <string>

namespace Plm {

// Something that depends on files outside its resource: textures and scene files (pictures,
// sequences, videos). Paths are UTF-8. The base has none and ignores new paths.
class ExternalDependencyHolder {
public:
    virtual ~ExternalDependencyHolder() = default;

    virtual unsigned numTextures() const { return 0; }
    virtual std::string texture(unsigned /*index*/) const { return {}; }
    virtual void setTexture(unsigned /*index*/, const std::string& /*path*/) {}
    virtual unsigned numSceneFiles() const { return 0; }
    virtual std::string sceneFile(unsigned /*index*/) const { return {}; }
    virtual void setSceneFile(unsigned /*index*/, const std::string& /*path*/) {}

protected:
    ExternalDependencyHolder() = default;
    ExternalDependencyHolder(const ExternalDependencyHolder&) = default;
    ExternalDependencyHolder& operator=(const ExternalDependencyHolder&) = default;
};

} // namespace Plm
