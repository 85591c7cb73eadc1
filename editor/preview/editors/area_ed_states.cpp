// The area editor's states: hovering with a tool, and the strokes and moves of the left button.
#include "preview/editors/area_ed.h"

#include "utils/fsm/editor_fsm.h"

#include <QCursor>

#include <cmath>

namespace Ple::Preview {

namespace {

QPointF snapped(const BaseEd& editor, const QPointF& p)
{
    const glm::vec2 s = editor.snapPoint(glm::vec2(static_cast<float>(p.x()), static_cast<float>(p.y())));
    return {s.x, s.y};
}

} // namespace

namespace AreaEdStates {

// The state between actions. Its lifetime is the editor's idle time: building it clears the busy
// flag and destroying it sets the flag, so Draw and Move make no such calls of their own and both
// count as busy.
class Idle final : public EditorFsm::State<BaseState> {
public:
    // Without a position the cursor is left as it was, which suits the end of a brush stroke.
    explicit Idle(std::optional<QPointF> pos = std::nullopt)
    {
        if (pos) {
            updateCursor(*pos);
        }
        context->editor->setBusy(false);
    }
    ~Idle() override { context->editor->setBusy(true); }

    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventWheel(const EditorFsm::EventWheel& event) override
    {
        AreaEd* ed = context->editor;
        if (!event.shift || !AreaEd::isBrushTool(ed->toolSettings().tool)) {
            return false;
        }
        // The step is a factor, so large and small brushes change in the same proportion.
        const float factor = event.delta > 0 ? AreaEd::RadiusStepUp : AreaEd::RadiusStepDown;
        ed->setBrushRadius(ed->toolSettings().brushRadius * factor);
        ed->setDirty(true);
        return true;
    }

private:
    void updateCursor(const QPointF& pos)
    {
        AreaEd* ed = context->editor;
        const bool overArea =
            ed->toolSettings().tool == AreaEdSettings::ToolMove && ed->areaRect().contains(AreaEd::rounded(pos));
        ed->setCursor(overArea ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
};

// The left button held with the paint or erase tool.
class Draw final : public EditorFsm::State<BaseState> {
public:
    // The press stamps once, so a click without movement still leaves a mark. The spacing is taken
    // from the kernel size here and holds for the whole stroke.
    Draw(QPointF pos, bool erase)
        : stepDistance_(AreaEd::StepFraction * static_cast<float>(context->editor->brushKernelSize()))
        , erase_(erase)
    {
        stampAt(snapped(*context->editor, pos));
    }

    bool eventMouse(const EditorFsm::EventMouse& event) override
    {
        AreaEd* ed = context->editor;
        if (event.type == EditorFsm::MouseMove) {
            const QPointF c = snapped(*ed, *event.pos);
            const QPointF d = *event.pos - lastDab_;
            if (std::hypot(d.x(), d.y()) > stepDistance_) {
                stampAt(c);
            }
            ed->setBrushPos(c);
            ed->setDirty(true);
            return true;
        }
        if (event.type == EditorFsm::MouseLeftRelease) {
            // Emitted once per stroke, after its stamps and while the editor still counts as busy,
            // since that flag is cleared by the next Idle.
            Q_EMIT ed->contentChanged();
            return transitTo<Idle>(std::nullopt);
        }
        return false;
    }

private:
    void stampAt(const QPointF& c)
    {
        context->editor->stamp(c, erase_);
        lastDab_ = c;
    }

    float stepDistance_;
    QPointF lastDab_;
    bool erase_;
};

// The left button held with the move tool: the mask follows the pointer.
class Move final : public EditorFsm::State<BaseState> {
public:
    // Remembers where the mask and the pointer were at the press; later positions are worked out
    // from these, and a cancel returns to them.
    explicit Move(QPointF pos)
        : startAreaX_(context->editor->area().x)
        , startAreaY_(context->editor->area().y)
        , startPos_(pos)
    {
        context->editor->setCursor(Qt::ClosedHandCursor);
    }

    bool eventMouse(const EditorFsm::EventMouse& event) override
    {
        AreaEd* ed = context->editor;
        Plm::Area& area = ed->area();
        switch (event.type) {
        case EditorFsm::MouseMove: {
            // The shift is measured from the press, not from the last event, so rounding and
            // snapping errors do not add up. With the mask at (100, 50), a press at (10, 10) and
            // the pointer now at (13, 8), the rectangle to snap starts at (103, 48).
            const QPoint moved = AreaEd::rounded(*event.pos - startPos_);
            const QRectF rect(double(moved.x()) + startAreaX_, double(moved.y()) + startAreaY_, area.width, area.height);
            const QRectF snappedRect = ed->snapRect(rect);
            area.x = static_cast<int32_t>(snappedRect.left());
            area.y = static_cast<int32_t>(snappedRect.top());
            ed->setDirty(true);
            return true;
        }
        case EditorFsm::MouseLeftRelease:
            Q_EMIT ed->contentChanged();
            return transitTo<Idle>(*event.pos);
        // The right button cancels: the mask goes back and no contentChanged is sent, so listeners
        // hear of no edit.
        case EditorFsm::MouseRightPress:
            area.x = startAreaX_;
            area.y = startAreaY_;
            ed->setDirty(true);
            return transitTo<Idle>(*event.pos);
        default:
            return false;
        }
    }

private:
    int32_t startAreaX_;
    int32_t startAreaY_;
    QPointF startPos_;
};

// Defined after Draw and Move because transitTo needs their full types.
bool Idle::eventMouse(const EditorFsm::EventMouse& event)
{
    AreaEd* ed = context->editor;
    const int tool = ed->toolSettings().tool;
    if (event.type == EditorFsm::MouseMove) {
        if (AreaEd::isBrushTool(tool)) {
            ed->setBrushPos(snapped(*ed, *event.pos));
            ed->setDirty(true);
            return true;
        }
        updateCursor(*event.pos);
        // Only the cursor can have changed, so no redraw is asked for and the move stays
        // unhandled.
        return false;
    }
    if (event.type == EditorFsm::MouseLeftPress) {
        if (tool != AreaEdSettings::ToolMove) {
            return transitTo<Draw>(*event.pos, tool == AreaEdSettings::ToolErase);
        }
        if (ed->areaRect().contains(AreaEd::rounded(*event.pos))) {
            return transitTo<Move>(*event.pos);
        }
    }
    return false;
}

} // namespace AreaEdStates

namespace {

using AreaMachine = EditorFsm::Fsm<AreaEdStates::BaseState, AreaEdStates::Idle, AreaEdStates::Draw, AreaEdStates::Move>;

} // namespace

// The states are defined only in this source, so the caller gets the machine through its base
// type.
std::unique_ptr<EditorFsm::BaseFsm> AreaEdStates::makeMachine(const BaseState& context)
{
    return std::make_unique<AreaMachine>(context);
}

} // namespace Ple::Preview
