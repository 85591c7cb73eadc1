#pragma once

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>

namespace Plm {

class Block;
class Emitter;
class ProjectResourceHandler;
class System;

// Reference path, as a resource stores it, to the handler of the resource file it names.
using ResourceMap = std::map<boost::filesystem::path, std::shared_ptr<ProjectResourceHandler>>;

// What the resource at the path holds, when it is loaded and of that kind; null otherwise.
System* findSystemAt(const ResourceMap& resources, const boost::filesystem::path& path);
Emitter* findEmitterAt(const ResourceMap& resources, const boost::filesystem::path& path);
Block* findBlockAt(const ResourceMap& resources, const boost::filesystem::path& path);

} // namespace Plm
