/*
 * Owns one shader program and forwards building, releasing and uniform lookup to it, so that the
 * passes derived from it share the handling of hashed names.
 */
#include "gpu33/v1.0/runtime/renderer/material_basic.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace GPU33 {

MaterialBasic::MaterialBasic()
    : program_(std::make_unique<gl::helpers::Material>())
{
}

// Defaulted here because the unique_ptr's deleter needs the complete Material type, which the
// header only declares.
MaterialBasic::~MaterialBasic() = default;

void MaterialBasic::releaseGL()
{
    program_->release();
}

gl::helpers::ErrorResult MaterialBasic::build(std::string vertexSource, std::string geometrySource,
                                              std::string fragmentSource, const std::vector<std::string>& varyings)
{
    return program_->build(std::move(vertexSource), std::move(geometrySource), std::move(fragmentSource), varyings);
}

int32_t MaterialBasic::attribLocation(const char* name) const
{
    // The name goes to GL as given, without hashing.
    return glGetAttribLocation(program_->program(), name);
}

int32_t MaterialBasic::hashedUniformLocation(const std::string& name) const
{
    return program_->uniformLocation(hashedName(name).c_str());
}

} // namespace GPU33
