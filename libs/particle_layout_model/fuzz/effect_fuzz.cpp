// Feeds arbitrary bytes to the effect reader as a stored effect ("particle_system" with its
// emitters and blocks). Every input must load or end with a serializer exception; an effect that
// loads is repaired, compiled and written as the runtime's description, which the runtime must
// accept: nothing the model exports may be refused at load, except by the runtime's load limits (a
// stored effect may ask for more than the editor lets an artist set, and is refused by name).
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "particle_system/load_limits.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/saver_bin_flex.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const bool quietLog = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
}();

const Ps::OperationRegistry* registry()
{
    static Ps::MemManagedRegistryShell shell;
    return shell.registry();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<Plm::System> effect;
    try {
        const auto loader = Sl::makeRevisionLoader(data, size);
        effect = Plm::System::createFromLoader(*loader);
        effect->afterLoad();
    } catch (const Sl::Exception&) {
        return 0;
    }
    const auto writer = Plm::PSBin::SystemExportWriter::create(*effect);
    if (!writer->canExport()) {
        return 0;
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const std::vector<uint8_t> bytes = saver.bytes();
    try {
        Ps::MemManagedSystemShell shell(bytes.data(), static_cast<uint32_t>(bytes.size()), registry());
    } catch (const Ps::LimitExceededException&) {
        return 0;
    } catch (const Sl::Exception&) {
        // The runtime refused a description the model wrote.
        std::abort();
    }
    return 0;
}
