#pragma once

#include "common/scheme/edit/emitter_fsm.h"
#include "common/scheme/edit/scheme_edits.h"

#include "particle_layout_model/graph/connector_ref.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/vec2.hpp>

#include <QPointF>
#include <QRectF>

#include <vector>

namespace Plm {
class Emitter;
}

namespace Ple {

class Connector;

namespace Es::Fsm {

// The states of the scheme's machine. Drag states keep ids and connector references, never
// items or model objects, and find them again at each event; when they are gone the drag ends in
// Idle.

// Passes on to Idle at once.
class Init : public EmitterState {
public:
    Init();
    const char* name() const override { return "Init"; }
};

// Waits for a press: on a connector a link drag starts, on a block a move or a click, on an
// anchor an anchor move, elsewhere a rubber band; the right button pans or opens the menu.
class Idle : public EmitterState {
public:
    // With a point, the hover cursor for it; without, the arrow. The selected blocks are no
    // longer held.
    explicit Idle(boost::optional<QPointF> point = boost::none);
    const char* name() const override { return "Idle"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

    // The connector under the point that a link drag can start at: an output, or an input that
    // has a link (own or reflected).
    static Connector* grabbableConnectorAt(const Emitter& scene, const Plm::Emitter& model, const QPointF& point);

private:
    void setHoverCursor(const Emitter& scene, const Plm::Emitter& model, const QPointF& point) const;
    bool pressInput(const Emitter& scene, Plm::Emitter& model, const Connector& input, const QPointF& point);
    bool pressAnchor(const Emitter& scene, const QPointF& point);
};

// A press on a block, until the cursor moves past the threshold (a move or a drag out) or the
// button goes up (a click). The block under the press is held still meanwhile.
class BeforeMove : public EmitterState {
public:
    explicit BeforeMove(const QPointF& press);
    ~BeforeMove() override;
    const char* name() const override { return "BeforeMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventMouseDoubleClick(const EditorFsm::EventMouse& event) override;

private:
    bool move(const QPointF& point);
    bool release(const QPointF& point);
    // The selection when a drag starts on a block outside it.
    void takeBlockUnderPress(const Emitter& scene);
    bool dragIdsOut(const QPointF& point);

    QPointF pressPos_;
    bool stuck_ = false;
    boost::optional<boost::uuids::uuid> held_;
};

// A link dragged from an output; detached is the input whose link the drag took off.
class ConnMove : public EmitterState {
public:
    ConnMove(const Plm::ConnectorRef& source, const QPointF& point, const boost::optional<Plm::ConnectorRef>& detached);
    ~ConnMove() override;
    const char* name() const override { return "ConnMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

    // An input of the source's value type under the point, other than the source, that the
    // emitter lets the link end at.
    Connector* targetConnectorAt(const Emitter& scene, const Connector& source, const QPointF& point) const;

private:
    // Ends the drag: the rubber-band link goes, the edit is committed when changed, every window
    // is updated.
    bool finish(bool changed, const QPointF& point);

    Plm::ConnectorRef source_;
    boost::optional<Plm::ConnectorRef> detached_;
};

// One of the three layout anchors dragged: the emitter's displacement of that row follows
// (moveAnchor, as the keys move it).
class AnchorMove : public EmitterState {
public:
    AnchorMove(SchemeAnchor anchor, const QPointF& press);
    // Refreshes every window.
    ~AnchorMove() override;
    const char* name() const override { return "AnchorMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    SchemeAnchor anchor_;
    QPointF pressPos_;
    glm::vec2 startValue_{0.0f, 0.0f};
};

// A right press, until the cursor moves past the threshold (a pan) or the button goes up (the
// context menu).
class BeforeViewMove : public EmitterState {
public:
    explicit BeforeViewMove(const QPointF& press);
    const char* name() const override { return "BeforeViewMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF pressPos_;
};

// The view panned with the right button: the content follows the cursor.
class ViewMove : public EmitterState {
public:
    explicit ViewMove(const QPointF& press);
    const char* name() const override { return "ViewMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF pressPos_;
};

// The rubber band: blocks wholly inside it are selected at the release.
class SelectionRect : public EmitterState {
public:
    explicit SelectionRect(const QPointF& start);
    // Hides the rubber band.
    ~SelectionRect() override;
    const char* name() const override { return "SelectionRect"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

    // The rectangle spanned by two corners.
    static QRectF spanned(const QPointF& a, const QPointF& b);

private:
    QPointF startPos_;
};

// The selected function blocks moved with the cursor (moveFunctionBlocks, as the keys move them).
class BlockMove : public EmitterState {
public:
    BlockMove(const QPointF& press, const boost::optional<boost::uuids::uuid>& held);
    ~BlockMove() override;
    const char* name() const override { return "BlockMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF pressPos_;
    boost::optional<boost::uuids::uuid> held_;
    std::vector<PlacedBlock> entries_;
};

// The selected parameter blocks dragged through their column: the others take their new places
// (Emitter::moveParam, as the keys reorder them).
class BlockParamMove : public EmitterState {
public:
    BlockParamMove(const QPointF& press, const boost::optional<boost::uuids::uuid>& held);
    // Lays the column out.
    ~BlockParamMove() override;
    const char* name() const override { return "BlockParamMove"; }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    struct Entry {
        boost::uuids::uuid id;
        QPointF start;
        QPointF current;
    };

    bool move(Emitter& scene, const QPointF& point);

    QPointF pressPos_;
    boost::optional<boost::uuids::uuid> held_;
    std::vector<Entry> entries_;
};

} // namespace Es::Fsm
} // namespace Ple
