#pragma once

#include "common/guide/panel/guide_host.h"
#include "common/guide/panel/modal_runner.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/testing/effect_builder.h"

#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace Plm {
class Emitter;
class EmitterGuide;
} // namespace Plm

namespace GuideTesting {

// What the host records of a guide's edit: the resource committed, then the windows updated.
inline const std::vector<std::string> Committed{"commit", "update"};

// A main window that records what the guide asks of it: "commit", "update", "clear", "add" and
// "apply", in order. The scheme shows an emitter holding the blocks of `editable` when
// `emitterShown`; onUpdate runs at every update pass (a test lets the panel refresh there, as the
// scheme's refresh does).
class RecordingHost : public Ple::Eg::GuideHost {
public:
    void commitCurrentResource() override;
    void updateAllWindows() override;
    bool hasEditableBlock(const boost::uuids::uuid& id) const override;
    void clearSelection() override;
    void addToSelection(const boost::uuids::uuid& id) override;
    void applySelection() override;

    int count(const std::string& call) const;
    void clearLog() { log.clear(); }

    std::vector<std::string> log;
    bool emitterShown = true;
    std::set<boost::uuids::uuid> editable;
    std::vector<boost::uuids::uuid> selection;
    std::function<void()> onUpdate;
};

// One entry of a menu as the user sees it.
struct MenuEntry {
    QString text;
    QString toolTip;
    bool separator = false;
    bool checkable = false;
    bool checked = false;
};
std::vector<MenuEntry> entriesOf(const QMenu& menu);
// The texts of the entries, a separator as "-".
std::vector<QString> textsOf(const QMenu& menu);
QAction* actionNamed(const QMenu& menu, const QString& text);

// Answers the guide's modal menus and dialogs while it lives: `menu` picks an action (null for
// none), `dialog` plays the user and returns the result. Each menu's entries are kept before the
// answer.
class ScriptedModal : public Ple::Eg::ModalRunner {
public:
    ScriptedModal();
    ~ScriptedModal() override;

    QAction* execMenu(QMenu& menu, const QPoint& pos) override;
    int execDialog(QDialog& dialog) override;

    // Picks the entry with the text; no pick when there is none.
    void choose(const QString& text);

    std::function<QAction*(QMenu& menu)> menu;
    std::function<int(QDialog& dialog)> dialog;
    std::vector<std::vector<MenuEntry>> menus;
    QWidget* lastMenuParent = nullptr;
    int dialogs = 0;
};

// An effect with one emitter shaped by a new guide, positioned at the origin, emitting 20
// particles a second that live half a second.
struct GuidedEffect {
    GuidedEffect();

    // One particle's quad as the runtime builds it, seen along z (x right, y up).
    struct Quad {
        std::array<glm::vec3, 4> corners{};
        uint32_t colour = 0;
        std::array<glm::vec2, 4> texture{};

        glm::vec2 extent() const;
        glm::vec2 textureExtent() const;
        glm::vec3 centre() const;
        // The directions in which the particle's own x and y axes point (texture u and v).
        glm::vec3 xAxis() const { return corners[3] - corners[0]; }
        glm::vec3 yAxis() const { return corners[1] - corners[0]; }
    };

    // Whether the effect exports (false also fails the test), then the particles alive after
    // running it for the seconds in steps of 0.05 s.
    uint32_t aliveAfter(float seconds);
    // The first quad built after running the effect so; none without particles.
    std::optional<Quad> firstQuadAfter(float seconds);
    // Every quad built after running the effect so.
    std::vector<Quad> quadsAfter(float seconds);

    PlmTest::EffectBuilder builder;
    Plm::Emitter& emitter;
    std::shared_ptr<Plm::EmitterGuide> guide;
};

// A GuidedEffect with a second emitter that reflects the first, guide included.
struct ReflectingEmitter {
    ReflectingEmitter();

    Plm::Emitter& emitter() const { return *reflection; }
    Plm::EmitterGuide& guide() const;
    // Takes over the source's changes.
    void sync();

    GuidedEffect source;
    Plm::Emitter* reflection = nullptr;
};

} // namespace GuideTesting
