/*
 * Supplies what guide tests run on: a host that logs the calls it gets, a runner that answers
 * modal menus and dialogs from functions, and sample effects built around a guide. To check what
 * an edit leads to, GuidedEffect exports its effect, loads the bytes into the runtime, steps it
 * and reads the quads back from the mesh. Each such query exports and runs afresh, so edits made
 * in between count and no particles carry over. ReflectingEmitter adds a second emitter to the
 * same effect, which takes over the first one's state at sync().
 */
#include "common/guide/testing/guide_testing.h"

#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/reflection/resource_map.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/enums.h"
#include "particle_system/mesh.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <glm/common.hpp>

#include <algorithm>
#include <cstring>

namespace GuideTesting {

void RecordingHost::commitCurrentResource()
{
    log.push_back("commit");
}

void RecordingHost::updateAllWindows()
{
    // Logged before the callback, so that calls made by onUpdate follow "update" in the log.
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
    // The ids are in `selection` from addToSelection() on; applying only leaves its mark in the
    // log.
    log.push_back("apply");
}

int RecordingHost::count(const std::string& call) const
{
    return static_cast<int>(std::count(log.begin(), log.end(), call));
}

std::vector<MenuEntry> entriesOf(const QMenu& menu)
{
    // Copies, so the entries can still be checked after the menu and its actions are gone.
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
        // Separators are skipped because they can carry a text too. When two entries share the
        // text, the first one is returned.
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
    // Sets null, not the runner that was there before, so the lifetimes of two of these must not
    // overlap.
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
    // 0 is QDialog::Rejected, so without a `dialog` function the answer is Cancel.
    return dialog ? dialog(shown) : 0;
}

void ScriptedModal::choose(const QString& text)
{
    // The text is captured by value because the function runs later, when the caller's string may
    // be gone.
    menu = [text](QMenu& shown) { return actionNamed(shown, text); };
}

// The order of the members matters: emitter refers to what builder holds, and guide is made from
// emitter.
GuidedEffect::GuidedEffect()
    : emitter(builder.addEmitter(true))
    , guide(std::make_shared<Plm::EmitterGuide>(emitter))
{
    emitter.setGuide(guide);
    // The same particles every run: checks that average over a few particles can't fail by chance.
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    auto* positioner = dynamic_cast<Plm::BlockPositioner*>(emitter.findBlock(guide->positionerBlockId()));
    positioner->positionProp().setExternal(false);
    positioner->setPosition(glm::vec3(0.0f));
    // A cast to a reference throws std::bad_cast for a value of another kind, so a different
    // default kind stops the test here and not later through odd particle numbers.
    auto fixed = [](const Plm::Eg::MultiValue& value) -> Plm::Eg::Value::FixedBase& {
        return dynamic_cast<Plm::Eg::Value::FixedBase&>(*value.valueAt(0).kindObject());
    };
    fixed(guide->generation()->current()->value()).setValue(0, 20.0f);
    // Living 0.5 s at 20 particles a second leaves about 10 alive once the effect runs steadily.
    fixed(dynamic_cast<Plm::Eg::TerminationMaxLife&>(guide->termination()->at(0)).maxLife()).setValue(0, 0.5f);
}

namespace {

// The effect as the runtime loads it, run for the seconds in steps of 0.05 s.
std::unique_ptr<PsTest::Running> runEffect(Plm::System& effect, float seconds)
{
    const auto writer = Plm::PSBin::SystemExportWriter::create(effect);
    // EXPECT is used since the fatal ASSERT macros work only in functions that return void; a
    // failure is recorded and the run goes on.
    EXPECT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    auto running = std::make_unique<PsTest::Running>(PsTest::load(saver.bytes()));
    constexpr float Step = 0.05f;
    // Half a step of slack absorbs the rounding of the summed time. For 0.5 s the last step starts
    // near 0.45, where 0.475 < 0.5, and 0.525 ends the loop: 10 steps.
    for (float t = 0.0f; t + Step / 2 < seconds; t += Step) {
        running->step(Step, glm::vec3(0.0f));
    }
    return running;
}

// The quad vertex of the runtime's quads constructor: position, normal, colour, texture.
constexpr size_t PositionOffset = 0;
// Position and normal take three floats each, 12 + 12 = 24 bytes; the colour's 4 bytes put the
// texture at 28.
constexpr size_t ColourOffset = 24;
constexpr size_t TextureOffset = 28;

template <typename T>
T readAt(const uint8_t* vertex, size_t offset)
{
    T value;
    // The vertex is raw bytes: reading through a cast pointer would break the aliasing rules and
    // might be misaligned.
    std::memcpy(&value, vertex + offset, sizeof(T));
    return value;
}

// The size of the box around the four points in x and y; a third coordinate is dropped. Points
// from -1 to 1 in x and from -1 to 2 in y give (2, 3).
template <typename V>
glm::vec2 extentOf(const std::array<V, 4>& points)
{
    glm::vec2 low(points[0]);
    glm::vec2 high(points[0]);
    for (const V& p : points) {
        low = glm::min(low, glm::vec2(p));
        high = glm::max(high, glm::vec2(p));
    }
    return high - low;
}

} // namespace

glm::vec2 GuidedEffect::Quad::extent() const
{
    return extentOf(corners);
}

glm::vec2 GuidedEffect::Quad::textureExtent() const
{
    return extentOf(texture);
}

uint32_t GuidedEffect::aliveAfter(float seconds)
{
    return runEffect(builder.effect(), seconds)->root(0).aliveCount();
}

glm::vec3 GuidedEffect::Quad::centre() const
{
    return (corners[0] + corners[1] + corners[2] + corners[3]) / 4.0f;
}

std::optional<GuidedEffect::Quad> GuidedEffect::firstQuadAfter(float seconds)
{
    std::vector<Quad> quads = quadsAfter(seconds);
    return quads.empty() ? std::nullopt : std::optional<Quad>(quads.front());
}

std::vector<GuidedEffect::Quad> GuidedEffect::quadsAfter(float seconds)
{
    const auto running = runEffect(builder.effect(), seconds);
    running->inst().buildGeometry({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    std::vector<Quad> quads;
    // Without a mesh the result is empty, which firstQuadAfter() turns into nullopt.
    if (running->inst().meshCount() == 0) {
        return quads;
    }
    // Four vertices a quad.
    const Ps::Mesh& mesh = *running->inst().mesh(0);
    // A tail of fewer than four vertices is left out: 10 vertices give the quads starting at 0 and
    // 4.
    for (uint32_t first = 0; first + 4 <= mesh.vertexCount(); first += 4) {
        Quad& quad = quads.emplace_back();
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t* vertex = mesh.vertex(first + i);
            quad.corners[i] = readAt<glm::vec3>(vertex, PositionOffset);
            quad.texture[i] = readAt<glm::vec2>(vertex, TextureOffset);
        }
        // The first vertex's colour is taken for the whole quad.
        quad.colour = readAt<uint32_t>(mesh.vertex(first), ColourOffset);
    }
    return quads;
}

ReflectingEmitter::ReflectingEmitter()
{
    auto owned = Plm::Emitter::createReflection(source.emitter, Plm::ReflSource{boost::none, source.emitter.id()});
    // Taken before the move below hands the emitter over to the effect; the pointer is good for as
    // long as the effect keeps that resource.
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
