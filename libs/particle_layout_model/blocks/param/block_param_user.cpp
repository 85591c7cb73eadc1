/*
 * Compiles and stores named user parameters: the untyped base handles the name, the burst flag and
 * the export chains, and the typed template adds "init" and the connectors. For the init chains a
 * parameter first compiles its input and then adds its own operation, so that the initial value is
 * ready when the parameter is reached. Readers in an init chain must come later, while in the
 * other chains a link adds the parameter itself. Storage is split into a user section and a kind
 * section, which derived kinds reuse and extend.
 */
#include "particle_layout_model/blocks/param/block_param_user.h"

#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {

constexpr uint32_t UserSectionRevision = 1;
// Goes out with the section that holds "init" and comes back through storedRevision(), where a
// derived kind can use it to tell which layout it is reading.
constexpr uint32_t KindSectionRevision = 1;

// Starting value for "init". glm::quat takes w first, so (1, 0, 0, 0) is the identity rotation,
// whereas four zeros would not be a rotation at all.
template <typename T>
T zeroOf()
{
    if constexpr (std::is_same_v<T, glm::quat>) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    } else {
        return T(0.0f);
    }
}

} // namespace

const auto& BlockParamUser::userPropList()
{
    // Saving and loading both walk this one list, so changing its order changes the stored layout.
    // The return type is deduced, which is why this definition has to stay above the functions
    // that use it.
    static const PropList list(propField("name", &BlockParamUser::name_, std::string("<my param>")),
                               propField("shared_burst", &BlockParamUser::sharedBurst_, false));
    return list;
}

BlockParamUser::BlockParamUser()
{
    userPropList().initialise(*this);
}

BlockParamUser::BlockParamUser(LoadTag tag)
    : BlockParam(tag)
{
}

// The base is default-constructed, so nothing of the other block's base state is passed on; only
// the listed properties are copied.
BlockParamUser::BlockParamUser(const BlockParamUser& other)
    : BlockParam()
{
    userPropList().copy(*this, other);
}

void BlockParamUser::setName(const boost::optional<std::string>& name)
{
    name_.setOverride(name);
    touch(false);
}

void BlockParamUser::compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const
{
    // Both stacks start empty and then hold this parameter while its inputs are compiled. If an
    // input leads back to this parameter's output, compileForInit is entered with the parameter
    // still on the stack and the loop can be reported.
    init.clearVisiting();
    initBurst.clearVisiting();
    init.pushVisiting(*this, 0);
    initBurst.pushVisiting(*this, 0);
    compileInputs(init, &Block::compileForInit);
    // With a shared burst the burst chain receives the parameter's operation without the
    // operations of its input.
    if (!sharedBurst()) {
        compileInputs(initBurst, &Block::compileForInit);
    }
    init.popVisiting(*this, 0);
    initBurst.popVisiting(*this, 0);
    // Added after the inputs, so the operations they need come first. From here on compileForInit
    // finds operation 0 and accepts links to this parameter.
    init.addOperation(*this, 0);
    initBurst.addOperation(*this, 0);
}

void BlockParamUser::compileUpdate(ExportChainBuilder& update) const
{
    update.addRootOperation(*this, 0);
}

void BlockParamUser::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    // The two checks cover different cases. The first catches a loop through a parameter still
    // being compiled. The second also catches plain order: if B reads A but B is compiled first, A
    // has no operation in the chain yet and the link is reported.
    reportIfVisiting(builder, link, 0);
    if (!builder.hasOperation(*this, 0)) {
        builder.reportCircularLink(link);
    }
}

void BlockParamUser::compileForUpdate(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.addRootOperation(*this, 0);
}

void BlockParamUser::compileForTerminator(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.addRootOperation(*this, 0);
}

void BlockParamUser::compileForConstructor(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.addRootOperation(*this, 0);
}

void BlockParamUser::saveUserSection(Sl::Saver& saver) const
{
    Sl::SaverGroup group(nullptr, saver, UserSectionRevision);
    userPropList().save(*this, saver);
}

void BlockParamUser::loadUserSection(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, UserSectionRevision);
    userPropList().load(*this, loader);
    // The old setting sits after the listed properties, so it can be skipped only once they have
    // been read, and while this group is still open.
    if (group.version == 0) {
        loader.skipGroup(); // revision 0 kept a setting here that is no longer used
    }
}

void BlockParamUser::syncUserSection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, userPropList());
}

template <typename T>
BlockParamUserTyped<T>::BlockParamUserTyped()
{
    // The mode must be set before the connectors are built, because updateConnectors() creates the
    // input only for an external "init".
    init_.initialise(zeroOf<T>(), ExternalMode::External);
    updateConnectors();
}

template <typename T>
BlockParamUserTyped<T>::BlockParamUserTyped(LoadTag tag)
    : Kind(tag)
{
}

template <typename T>
BlockParamUserTyped<T>::BlockParamUserTyped(const BlockParamUserTyped& other)
    : Kind(other)
{
    // Only "init" is taken over at this level: storedRevision_ stays empty in the copy and the
    // connectors are not rebuilt here.
    init_.copyFrom(other.init_);
}

template <typename T>
std::unique_ptr<BlockParamUserTyped<T>> BlockParamUserTyped<T>::create()
{
    return std::make_unique<BlockParamUserTyped>();
}

template <typename T>
const utils::HashedString& BlockParamUserTyped<T>::staticFactoryName()
{
    // The lambda runs once for each value type, as every instantiation has its own static. Quat
    // leaves the switch for the last return, so there is a result on every path.
    static const utils::HashedString name([] {
        switch (connectorTypeOf<T>()) {
        case EnumConnectorType::Float:
            return "param_user_float";
        case EnumConnectorType::Vec2:
            return "param_user_vec2";
        case EnumConnectorType::Vec3:
            return "param_user_vec3";
        case EnumConnectorType::Quat:
            break;
        }
        return "param_user_quat";
    }());
    return name;
}

template <typename T>
EnumConnectorType BlockParamUserTyped<T>::valueType() const
{
    return connectorTypeOf<T>();
}

template <typename T>
void BlockParamUserTyped<T>::setInitExternal(bool external)
{
    init_.setExternal(external);
    this->touch(true);
}

template <typename T>
void BlockParamUserTyped<T>::updateConnectors()
{
    std::vector<Connector> connectors;
    // An external "init" gives input 0 and output 1; an internal one gives output 1 alone. The
    // output's key does not move when the input goes away.
    if (init_.isExternal()) {
        connectors.push_back(inputConnector(valueType(), this->InitKey));
    }
    connectors.push_back(outputConnector(valueType(), this->OutputKey));
    this->setConnectors(std::move(connectors));
}

template <typename T>
void BlockParamUserTyped<T>::syncReflection(const ReflectionSources& sources)
{
    this->syncUserSection(sources);
    mergeReflectedProp(*this, sources, &BlockParamUserTyped::init_);
}

template <typename T>
std::unique_ptr<Block> BlockParamUserTyped<T>::clone() const
{
    return std::make_unique<BlockParamUserTyped>(*this);
}

template <typename T>
void BlockParamUserTyped<T>::saveBody(Sl::Saver& saver) const
{
    this->saveUserSection(saver);
    saveInitSection(saver);
}

template <typename T>
void BlockParamUserTyped<T>::loadBody(Sl::Loader& loader)
{
    this->loadUserSection(loader);
    loadInitSection(loader);
}

template <typename T>
void BlockParamUserTyped<T>::saveInitSection(Sl::Saver& saver) const
{
    // factoryName() is virtual, so for a derived kind the section bears that kind's name: a
    // position block writes "param_position" here and then opens a second group of the same name
    // for its option.
    Sl::SaverGroup group(factoryName().text().c_str(), saver, KindSectionRevision);
    init_.save("init", saver);
}

template <typename T>
void BlockParamUserTyped<T>::loadInitSection(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, KindSectionRevision);
    init_.load(loader);
    storedRevision_ = static_cast<int32_t>(group.version);
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here. A new value type needs a line here, its extern counterpart in the header and
// a connector type.
template class BlockParamUserTyped<float>;
template class BlockParamUserTyped<glm::vec2>;
template class BlockParamUserTyped<glm::vec3>;
template class BlockParamUserTyped<glm::quat>;

} // namespace Plm
