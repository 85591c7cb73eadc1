/*
 * Builds small particle effects for the preview's tests, turns them into systems the CPU runtime
 * can run, and supplies the pictures and the exporter that go with them. A QuadEmitter is built
 * into a model emitter, setEmitters() puts it into an effect in place of what was there, and
 * loadEffect() writes that effect to bytes in memory and loads them with the given registry. The
 * exporter registered here has a handler whose compilers have already compiled when they are
 * handed out.
 */
#include "preview/testing/test_effects.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"

#include "serializer/saver_bin_flex.h"

#include <boost/filesystem/operations.hpp>

#include <QImage>

namespace PreviewTesting {

std::unique_ptr<Plm::Emitter> QuadEmitter::build(const std::string& name) const
{
    auto emitter = std::make_unique<Plm::Emitter>(name);
    emitter->setMaxNumParticles(maxParticles);
    emitter->setMaterial(material);
    if (approxRate) {
        auto generator = Plm::BlockGenApproxRate::create();
        generator->setFixedRate(rate);
        emitter->addBlock(std::move(generator));
    } else {
        auto generator = Plm::BlockGenPeriodic::create();
        generator->setFixedRate(rate);
        emitter->addBlock(std::move(generator));
    }
    // The place of birth, kept by a particle parameter whose start is relative to the effect.
    auto birth = Plm::BlockParamPosition::create();
    // With the start not external, the block uses the position set here and needs no link for it.
    birth->setInitExternal(false);
    birth->setInit(position);
    auto positioner = Plm::BlockPositioner::create();
    // The references are taken while birth and positioner still own the blocks. addBlock() empties
    // both pointers, and connectBlocks() needs the two blocks after that.
    const Plm::Block& from = *birth;
    const Plm::Block& to = *positioner;
    emitter->addBlock(std::move(birth));
    emitter->addBlock(std::move(positioner));
    emitter->connectBlocks(from, Plm::BlockParamUser::OutputKey, to, Plm::BlockPositioner::PositionKey);
    auto quads = Plm::BlockConstructQuads::create();
    quads->setSize(size);
    // A zero rectangle leaves a square with sides of size. Any other value switches to the
    // rectangle, even one with a single side set, such as (10, 0).
    if (rectangle != glm::vec2(0.0f)) {
        quads->setSizeType(Plm::BlockConstructQuads::EnumSizeType::Rect);
        quads->setRectSize(rectangle);
    }
    quads->setColor(colour);
    quads->setAlpha(alpha);
    quads->setTexture(texture);
    emitter->addBlock(std::move(quads));
    return emitter;
}

void setEmitters(Plm::System& effect, std::vector<std::unique_ptr<Plm::Emitter>> emitters)
{
    // The ids are copied first, because removing a resource can change the very list that is being
    // walked by index.
    std::vector<boost::uuids::uuid> old;
    for (uint32_t i = 0; i < effect.emitters().size(); ++i) {
        old.push_back(effect.emitters().at(i));
    }
    for (const boost::uuids::uuid& id : old) {
        effect.removeResource(id);
    }
    for (auto& emitter : emitters) {
        effect.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    }
}

std::shared_ptr<Ps::MemManagedSystemShell> loadEffect(Plm::System& effect, const Ps::MemManagedRegistryShell& registry)
{
    const auto writer = Plm::PSBin::SystemExportWriter::create(effect);
    if (!writer->canExport()) {
        return nullptr;
    }
    // Host byte order will do, as the bytes are read back in the same process and never stored.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const std::vector<uint8_t> bytes = saver.bytes();
    return std::make_shared<Ps::MemManagedSystemShell>(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                       registry.registry());
}

void writeImage(const boost::filesystem::path& path, const QColor& colour, int width, int height)
{
    // The folder is made first, so the path may lie in one that does not exist yet.
    TestFiles::makeFolders(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QtTestFiles::savePicture(image, QString::fromStdString(path.string()), "PNG");
}

std::shared_ptr<Plm::SystemExportCompiler> CompilingExportHandler::createSystemCompiler(Plm::System& system)
{
    auto compiler = std::make_shared<PlmTest::TestSystemCompiler>(system);
    compiler->compile();
    return compiler;
}

void registerCompilingExporter()
{
    Plm::ExporterRegistry::instance().registerExporter(
        PlmTest::TestTextExportHandler::Id,
        [](Plm::Project& project) { return std::unique_ptr<Plm::ExportHandler>(new CompilingExportHandler(project)); },
        [] { return std::unique_ptr<Plm::ExportSettings>(new Plm::Js::V1_0::ExportSettings("export_test")); }, "Test",
        "v1.1");
}

} // namespace PreviewTesting
