#include "common/guide/testing/guide_testing.h"

#include "common/guide/values/multi_value.h"

#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/quads_value_section.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/reflection/resource_map.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace GuideTesting {

void RecordingHost::commitCurrentResource()
{
    log.push_back("commit");
}

void RecordingHost::updateAllWindows()
{
    log.push_back("update");
    if (onUpdate) {
        onUpdate();
    }
}

bool RecordingHost::hasEditableBlock(const boost::uuids::uuid& id) const
{
    return emitterShown && editable.count(id) > 0;
}

void RecordingHost::clearSelection()
{
    log.push_back("clear");
    selection.clear();
}

void RecordingHost::addToSelection(const boost::uuids::uuid& id)
{
    log.push_back("add");
    selection.push_back(id);
}

void RecordingHost::applySelection()
{
    log.push_back("apply");
}

int RecordingHost::count(const std::string& call) const
{
    return static_cast<int>(std::count(log.begin(), log.end(), call));
}

ValueListSection::ValueListSection(Ple::EmitterGuide& panel, QWidget* content)
    : editor_(std::make_unique<Ple::Eg::MultiValue>(&panel, content, Ple::Eg::ValueLimits()))
{
}

ValueListSection::~ValueListSection() = default;

void ValueListSection::setModel(Plm::Eg::QuadsValueSection* section)
{
    editor_->setModel(section ? section->value() : nullptr);
}

void ValueListSection::updateFromModel()
{
    editor_->updateFromModel();
}

std::vector<MenuEntry> entriesOf(const QMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (const QAction* action : menu.actions()) {
        entries.push_back(
            {action->text(), action->toolTip(), action->isSeparator(), action->isCheckable(), action->isChecked()});
    }
    return entries;
}

std::vector<QString> textsOf(const QMenu& menu)
{
    std::vector<QString> texts;
    for (const MenuEntry& entry : entriesOf(menu)) {
        texts.push_back(entry.separator ? QStringLiteral("-") : entry.text);
    }
    return texts;
}

QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

ScriptedModal::ScriptedModal()
{
    Ple::Eg::setModalRunner(this);
}

ScriptedModal::~ScriptedModal()
{
    Ple::Eg::setModalRunner(nullptr);
}

QAction* ScriptedModal::execMenu(QMenu& shown, const QPoint& /*pos*/)
{
    menus.push_back(entriesOf(shown));
    lastMenuParent = shown.parentWidget();
    return menu ? menu(shown) : nullptr;
}

int ScriptedModal::execDialog(QDialog& shown)
{
    ++dialogs;
    return dialog ? dialog(shown) : 0;
}

void ScriptedModal::choose(const QString& text)
{
    menu = [text](QMenu& shown) { return actionNamed(shown, text); };
}

GuidedEffect::GuidedEffect()
    : emitter(builder.addEmitter(true))
    , guide(std::make_shared<Plm::EmitterGuide>(emitter))
{
    emitter.setGuide(guide);
    auto* positioner = dynamic_cast<Plm::BlockPositioner*>(emitter.findBlock(guide->positionerBlockId()));
    positioner->positionProp().setExternal(false);
    positioner->setPosition(glm::vec3(0.0f));
    auto fixed = [](const Plm::Eg::MultiValue& value) -> Plm::Eg::Value::FixedBase& {
        return dynamic_cast<Plm::Eg::Value::FixedBase&>(*value.valueAt(0).kindObject());
    };
    fixed(guide->generation()->current()->value()).setValue(0, 20.0f);
    fixed(dynamic_cast<Plm::Eg::TerminationMaxLife&>(guide->termination()->at(0)).maxLife()).setValue(0, 0.5f);
}

uint32_t GuidedEffect::aliveAfter(float seconds)
{
    const auto writer = Plm::PSBin::SystemExportWriter::create(builder.effect());
    EXPECT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    constexpr float Step = 0.05f;
    for (float t = 0.0f; t + Step / 2 < seconds; t += Step) {
        running.step(Step, glm::vec3(0.0f));
    }
    return running.root(0).aliveCount();
}

ReflectingEmitter::ReflectingEmitter()
{
    auto owned = Plm::Emitter::createReflection(source.emitter, Plm::ReflSource{boost::none, source.emitter.id()});
    reflection = owned.get();
    source.builder.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    sync();
}

Plm::EmitterGuide& ReflectingEmitter::guide() const
{
    return *reflection->guide();
}

void ReflectingEmitter::sync()
{
    reflection->syncReflection(&source.builder.effect(), &source.emitter, Plm::ResourceMap{});
}

} // namespace GuideTesting
