#pragma once

#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <boost/uuid/uuid.hpp>

#include <memory>
#include <string>
#include <type_traits>

namespace Plm {

// A named custom property of an emitter that its instances receive from outside. Its stable
// "glob_param_id" lets the parameter-emitter block of another emitter find it.
class BlockGlobParam : public BlockGlob {
public:
    static constexpr int32_t OutputKey = 0;

    BlockGlobParam* asGlobParam() override { return this; }

    virtual EnumConnectorType valueType() const = 0;
    virtual const std::string& name() const = 0;
    // Sets the "name" override, or clears it for none; touches (not deep) and marks the owning
    // emitter's global parameters changed.
    virtual void setName(const boost::optional<std::string>& name) = 0;

    const boost::uuids::uuid& globParamId() const { return globParamId_.value(); }
    // The first four bytes of the id, little-endian: the key of the input that a
    // parameter-emitter block gives this parameter.
    uint32_t idWord() const;

protected:
    // A fresh id.
    BlockGlobParam();
    explicit BlockGlobParam(LoadTag tag);

    void saveIdSection(Sl::Saver& saver) const;
    void loadIdSection(Sl::Loader& loader);
    // Tells the owning emitter, when there is one, that its global parameters changed.
    void markEmitterModified() const;

private:
    SharedProp<boost::uuids::uuid> globParamId_{*this};
};

// A global parameter of value type T ("glob_param_float", "_vec2", "_vec3", "_quat").
template <typename T>
class BlockGlobParamTyped final : public BlockKind<BlockGlobParamTyped<T>, BlockGlobParam> {
    using Kind = BlockKind<BlockGlobParamTyped<T>, BlockGlobParam>;

public:
    // "name" empty, "value" zero (identity for quat); the output built.
    BlockGlobParamTyped() { this->initialiseKind(); }
    using Kind::Kind;
    // A different global parameter: a fresh id, name and value copied.
    explicit BlockGlobParamTyped(const BlockGlobParamTyped& other)
        : Kind()
    {
        this->copyKind(other);
    }

    EnumConnectorType valueType() const override;
    const std::string& name() const override { return name_.value(); }
    void setName(const boost::optional<std::string>& name) override;
    const T& defaultValue() const { return value_.value(); }
    void setDefaultValue(const boost::optional<T>& value) { value_.edit(value); }
    PropBaseTyped<std::string>& nameProp() { return name_; }
    PropBaseTyped<T>& valueProp() { return value_; }

    void updateConnectors() override;
    // Merges "name" and "value", then marks the owning emitter's global parameters changed.
    void syncReflection(const ReflectionSources& sources) override;
    // The id section, then the kind's group.
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    friend Kind;
    static constexpr const char* KindName = std::is_same_v<T, float>       ? "glob_param_float"
                                            : std::is_same_v<T, glm::vec2> ? "glob_param_vec2"
                                            : std::is_same_v<T, glm::vec3> ? "glob_param_vec3"
                                                                           : "glob_param_quat";

    static const auto& propList();

    Prop<std::string> name_{*this};
    Prop<T> value_{*this};
};

extern template class BlockGlobParamTyped<float>;
extern template class BlockGlobParamTyped<glm::vec2>;
extern template class BlockGlobParamTyped<glm::vec3>;
extern template class BlockGlobParamTyped<glm::quat>;

} // namespace Plm
