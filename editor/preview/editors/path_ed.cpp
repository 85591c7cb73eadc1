#include "preview/editors/path_ed.h"

#include "preview/editors/path_generate.h"

#include "common/widgets/double_tool_bar.h"
#include "common/widgets/pixmap_cache.h"
#include "utils/curves/path_editing.h"
#include "utils/qt_ext/arrow_head.h"
#include "utils/qt_ext/point_conversions.h"

#include <QAction>
#include <QCursor>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPen>
#include <QPolygonF>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ple::Preview {

namespace {

using glm::vec2;
using PathEditing::unitDirection;
using QtExt::toQPointF;
using QtExt::toVec2;

// Marker sizes, view pixels.
constexpr double InsertMarkerRadius = 5.0;
constexpr double PivotCrossHalf = 20.0;
constexpr double HandleDiscRadius = 3.0;
constexpr double PasteAcross = 25.0;
constexpr double PasteArrow = 15.0;
constexpr double PasteDiscRadius = 4.0;
const QColor PasteColor(80, 200, 255);

const char* const HelpText =
    "\t\t\t\t<h1>Path Editor</h1> \t\t\t\t<p><b>Left Mouse</b>: Select key/segment. Click and drag to start "
    "transform. \t\t\t\t<p><b>Ctrl + Left Mouse click</b>: Append key/segment to selection (or remove). "
    "\t\t\t\t<p><b>Delete key</b>: Delete selection. \t\t\t\t<p><b>Shift + Left Mouse</b>: \t\t\t\t<br>If path is "
    "empty - create first key. \t\t\t\t<br>When only first/last key selected - append a key. \t\t\t\t<br>Otherwise, "
    "if clicked on a segment - insert a key in the segment. \t\t\t\t<h2>Transformations</h2> \t\t\t\t<p>Applies to "
    "selected keys/segments only.</p> \t\t\t\t<p><b>Right Mouse click while transforming</b>: Undo transform. "
    "\t\t\t\t<h3>Move mode</h3> \t\t\t\t<p>Press 1 to enable</p> \t\t\t\t<p><b>Hold Ctrl while moving</b>: Lock "
    "movement by X or Y axis. \t\t\t\t<h3>Rotate mode</h3> \t\t\t\t<p>Press 2 to enable</p> \t\t\t\t<h3>Scale "
    "mode</h3> \t\t\t\t<p>Press 3 to enable</p> \t\t\t\t<p><b>Hold Shift while scaling</b>: Enables uniform scale. "
    "\t\t\t\t";

float squared(const vec2& v)
{
    return glm::dot(v, v);
}

QPen overlayPen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(color, width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The shape an arrow head covers when filled and outlined with a solid pen of the width: the
// triangle grown by half the pen, bevelled at its corners; empty for a degenerate triangle.
QPolygonF arrowOutline(const QPointF& tip, const QPointF& direction, double penWidth)
{
    const QPolygonF triangle = QtExt::arrowHeadPolygon(tip, direction, PathEd::ArrowLength, PathEd::ArrowWidth);
    const double half = penWidth * 0.5;
    // The triangle's winding decides which side of each edge is outside.
    const double area = (triangle[1].x() - triangle[0].x()) * (triangle[2].y() - triangle[0].y()) -
                        (triangle[2].x() - triangle[0].x()) * (triangle[1].y() - triangle[0].y());
    const double outward = area > 0.0 ? -1.0 : 1.0;
    QPointF normals[3];
    for (int i = 0; i < 3; ++i) {
        const QPointF edge = triangle[(i + 1) % 3] - triangle[i];
        const double length = std::hypot(edge.x(), edge.y());
        if (!(length > 0.0)) {
            return {};
        }
        normals[i] = QPointF(edge.y(), -edge.x()) * (outward * half / length);
    }
    QPolygonF grown;
    for (int i = 0; i < 3; ++i) {
        grown << triangle[i] + normals[(i + 2) % 3] << triangle[i] + normals[i];
    }
    return grown;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// States

namespace PathEdStates {

namespace {

// A double click: the second press within this time and distance of the first.
constexpr qint64 DoubleClickMs = 400;
constexpr float DoubleClickPixels = 5.0f;
// A press turns into a drag after this many view pixels.
constexpr float DragPixels = 8.0f;
// The rotation pivot is kept this far (scene units) from the press.
constexpr float RotatePivotDistance = 20.0f;
constexpr float RotatePivotMinimum = 3.0f;
// Scaling doubles every this many scene units of mouse travel; the exponent is bounded so that
// no scale reaches infinity or zero.
constexpr float ScaleTravel = 100.0f;
constexpr float ScaleExponentLimit = 30.0f;

void selectAndShow(PathEd* ed, uint32_t index, bool isSegment)
{
    if (isSegment) {
        ed->selectSegment(index);
    } else {
        ed->selectKey(index);
    }
    ed->setDirty(true);
    ed->updateActions();
}

void updateCursor(PathEd* ed, const QPointF& pos)
{
    const bool over = ed->keyAt(pos) || ed->segmentAt(pos) || ed->handleAt(pos);
    ed->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace

class Idle final : public State {
public:
    explicit Idle(std::optional<QPointF> pos = std::nullopt);
    ~Idle() override;
    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventKey(const EditorFsm::EventKey& event) override;

private:
    bool startPaste(const QString& text, const QPointF& pos) override;

private:
    bool shiftPress(const QPointF& pos);
    bool doubleClick(const QPointF& pos);
};

class BeforeKeyMove final : public State {
public:
    BeforeKeyMove(uint32_t index, bool isSegment, const QPointF& pressPos, bool additive);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    bool selected() const;

    uint32_t index_;
    bool isSegment_;
    QPointF pressPos_;
    bool additive_;
    bool selectedByPress_ = false;
};

// The states that change the path live from a copy taken on entry: a left release commits, a
// right press restores the copy.
class PathDrag : public State {
public:
    PathDrag();

protected:
    // Handles the release and the cancel; false for other events.
    bool finish(const EditorFsm::EventMouse& event, bool resetSelectionOnCancel);

    PathEd::Path2 startPath_;
};

class KeyMove final : public PathDrag {
public:
    explicit KeyMove(const QPointF& startPos)
        : startPos_(startPos)
    {
    }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF startPos_;
};

class BezierMove final : public PathDrag {
public:
    BezierMove(uint32_t segment, int handle, const QPointF& pressPos);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    uint32_t segment_;
    int handle_;
    QPointF offset_;
};

// Rotation and scaling of a multi-key selection about a pivot shown in the overlay.
class PivotDrag : public PathDrag {
public:
    PivotDrag();
    ~PivotDrag() override;

protected:
    void showPivot();
    // Places the selected keys and their handles by the linear map m about the pivot.
    void applyAboutPivot(const std::function<glm::vec2(const glm::vec2&)>& m);

    glm::vec2 pivot_;
};

class KeyRotate final : public PivotDrag {
public:
    explicit KeyRotate(const QPointF& pressPos);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    glm::vec2 startPos_;
};

class KeyScale final : public PivotDrag {
public:
    KeyScale() { showPivot(); }
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    std::optional<glm::vec2> reference_;
};

class RectSelect final : public State {
public:
    explicit RectSelect(const QPointF& startPos);
    bool eventMouse(const EditorFsm::EventMouse& event) override;

private:
    QPointF startPos_;
};

// Choosing where the clipboard's keys go; the path changes only when they are placed.
class KeyPaste final : public State {
public:
    KeyPaste(std::vector<PastedKey> keys, const QPointF& pos);
    ~KeyPaste() override;
    bool eventMouse(const EditorFsm::EventMouse& event) override;
    bool eventKey(const EditorFsm::EventKey& event) override;
    std::optional<PasteTarget> pasteTarget() const override;

private:
    PathEd::Path2 basePath_;
    std::vector<PastedKey> keys_;
    std::optional<PastePlacement> placement_;
};

Idle::Idle(std::optional<QPointF> pos)
{
    if (pos) {
        updateCursor(context->editor, *pos);
    }
    context->editor->setBusy(false);
}

Idle::~Idle()
{
    context->editor->updateInsertMarker(std::nullopt);
    context->editor->setBusy(true);
}

BeforeKeyMove::BeforeKeyMove(uint32_t index, bool isSegment, const QPointF& pressPos, bool additive)
    : index_(index)
    , isSegment_(isSegment)
    , pressPos_(pressPos)
    , additive_(additive)
{
    PathEd* ed = context->editor;
    ed->setCursor(Qt::PointingHandCursor);
    if (!selected()) {
        if (!additive_) {
            ed->clearSelection();
        }
        selectedByPress_ = additive_;
        selectAndShow(ed, index_, isSegment_);
    } else {
        ed->setDirty(true);
        ed->updateActions();
    }
}

bool BeforeKeyMove::selected() const
{
    return isSegment_ ? context->editor->isSegmentSelected(index_) : context->editor->isKeySelected(index_);
}

PathDrag::PathDrag()
    : startPath_(context->editor->path())
{
    context->editor->setCursor(Qt::ClosedHandCursor);
}

BezierMove::BezierMove(uint32_t segment, int handle, const QPointF& pressPos)
    : segment_(segment)
    , handle_(handle)
{
    const PathEd::Segment& s = startPath_.segment(segment_);
    const vec2 c = handle_ == 0 ? s.inCtrl : s.outCtrl;
    offset_ = QPointF(c.x, c.y) - pressPos;
}

PivotDrag::PivotDrag()
    : pivot_(context->editor->selectionCentroid())
{
}

PivotDrag::~PivotDrag()
{
    context->editor->setPivotMarker(std::nullopt);
    context->editor->setDirty(true);
}

void PivotDrag::showPivot()
{
    context->editor->setPivotMarker(pivot_);
    context->editor->setDirty(true);
}

void PivotDrag::applyAboutPivot(const std::function<vec2(const vec2&)>& m)
{
    const vec2 pivot = pivot_;
    context->editor->applyKeyTransform(
        startPath_, false, [&](const vec2& p) { return pivot + m(p - pivot); },
        [&](const vec2&, const vec2&, const vec2& c) { return pivot + m(c - pivot); });
    context->editor->setDirty(true);
}

KeyRotate::KeyRotate(const QPointF& pressPos)
    : startPos_(toVec2(pressPos))
{
    const float d = glm::length(startPos_ - pivot_);
    if (d < RotatePivotMinimum) {
        pivot_.y -= RotatePivotDistance;
    } else if (d < RotatePivotDistance) {
        pivot_ = startPos_ - RotatePivotDistance * ((startPos_ - pivot_) / d);
    }
    showPivot();
}

RectSelect::RectSelect(const QPointF& startPos)
    : startPos_(startPos)
{
    context->editor->setCursor(Qt::CrossCursor);
}

KeyPaste::KeyPaste(std::vector<PastedKey> keys, const QPointF& pos)
    : basePath_(context->editor->path())
    , keys_(std::move(keys))
{
    PathEd* ed = context->editor;
    ed->setCursor(Qt::CrossCursor);
    ed->clearSelection();
    placement_ = ed->pastePlacement(pos);
    ed->setDirty(true);
}

KeyPaste::~KeyPaste()
{
    context->editor->setCursor(Qt::ArrowCursor);
}

bool Idle::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    if (event.type == EditorFsm::MouseMove) {
        updateCursor(ed, pos);
        ed->updateInsertMarker(event.shift && ed->segmentAt(pos) ? std::optional<QPointF>(pos) : std::nullopt);
        return false;
    }
    if (event.type != EditorFsm::MouseLeftPress) {
        return false;
    }
    if (event.shift && shiftPress(pos)) {
        return true;
    }
    if (doubleClick(pos)) {
        return true;
    }

    PathEd::ClickMemory& memory = ed->clickMemory();
    memory.valid = true;
    memory.timer.restart();
    memory.pressPos = pos;
    memory.segment.reset();
    memory.endKey.reset();
    const uint32_t keys = static_cast<uint32_t>(ed->path().numKeys());
    const std::optional<uint32_t> key = ed->keyAt(pos);
    // A key wins over the segments through it.
    bool onSegment = false;
    uint32_t segment = 0;
    if (!key) {
        if (const std::optional<uint32_t> hit = ed->segmentAt(pos)) {
            onSegment = true;
            segment = *hit;
        }
    }
    if (keys == 0) {
        memory.endKey = 0;
    } else if (key) {
        if (*key == 0 || *key + 1 == keys) {
            memory.endKey = *key;
        }
    } else if (onSegment) {
        memory.segment = static_cast<int32_t>(segment);
    } else if (ed->selectedKeyCount() == 1 && (ed->selectedKeyAt(0) == 0 || ed->selectedKeyAt(0) + 1 == keys)) {
        memory.endKey = ed->selectedKeyAt(0);
    }

    if (const std::optional<PathEd::HandleRef> handle = ed->handleAt(pos)) {
        memory.valid = false;
        memory.segment.reset();
        memory.endKey.reset();
        return transitTo<BezierMove>(handle->first, handle->second, pos);
    }
    if (key || onSegment) {
        return transitTo<BeforeKeyMove>(key ? *key : segment, onSegment, pos, event.ctrl);
    }
    return transitTo<RectSelect>(pos);
}

bool Idle::shiftPress(const QPointF& pos)
{
    PathEd* ed = context->editor;
    const size_t keys = ed->path().numKeys();
    const vec2 snapped = ed->snapPoint(toVec2(pos));
    uint32_t newKey = 0;
    if (keys == 0 || (ed->selectedKeyCount() == 1 && ed->selectedKeyAt(0) + 1 == keys)) {
        PathEditing::appendKey(ed->path(), true, snapped);
        newKey = static_cast<uint32_t>(ed->path().numKeys() - 1);
    } else if (ed->selectedKeyCount() == 1 && ed->selectedKeyAt(0) == 0) {
        PathEditing::appendKey(ed->path(), false, snapped);
    } else if (const std::optional<uint32_t> segment = ed->segmentAt(pos)) {
        const std::optional<float> t = ed->closestSegmentParam(*segment, pos);
        if (!t) {
            return false;
        }
        newKey = PathEditing::insertKeyInSegment(ed->path(), *segment, *t);
    } else {
        return false;
    }
    ed->clearSelection();
    selectAndShow(ed, newKey, false);
    return transitTo<KeyMove>(pos);
}

bool Idle::doubleClick(const QPointF& pos)
{
    PathEd* ed = context->editor;
    PathEd::ClickMemory& memory = ed->clickMemory();
    const bool second = memory.valid && memory.timer.isValid() && memory.timer.elapsed() <= DoubleClickMs &&
                        QLineF(memory.pressPos, pos).length() <= ed->lengthToScene(DoubleClickPixels);
    if (!second) {
        return false;
    }
    std::optional<uint32_t> newKey;
    if (memory.segment && static_cast<size_t>(*memory.segment) < ed->path().numSegments()) {
        const uint32_t segment = static_cast<uint32_t>(*memory.segment);
        if (const std::optional<float> t = ed->closestSegmentParam(segment, pos)) {
            newKey = PathEditing::insertKeyInSegment(ed->path(), segment, *t);
        }
    } else if (memory.endKey && !ed->keyAt(pos)) {
        const size_t keys = ed->path().numKeys();
        const bool atEnd = keys == 0 || *memory.endKey + 1 == keys;
        PathEditing::appendKey(ed->path(), atEnd, ed->snapPoint(toVec2(pos)));
        newKey = atEnd ? static_cast<uint32_t>(ed->path().numKeys() - 1) : 0;
    }
    memory.segment.reset();
    memory.endKey.reset();
    if (!newKey) {
        return false;
    }
    memory.valid = false;
    ed->clearSelection();
    selectAndShow(ed, *newKey, false);
    return transitTo<BeforeKeyMove>(*newKey, false, pos, false);
}

bool Idle::eventKey(const EditorFsm::EventKey& event)
{
    if (event.action != EditorFsm::KeyPress) {
        return false;
    }
    PathEd* ed = context->editor;
    if (event.key == Qt::Key_Delete) {
        // The selection is kept in ascending order: removing from the back keeps the other indexes.
        const std::vector<uint32_t> keys = ed->selectedKeys();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            if (*it < ed->path().numKeys()) {
                PathEditing::removeKey(ed->path(), *it);
            }
        }
        ed->setDirty(true);
        ed->clearSelection();
        ed->updateActions();
        ed->notifyContentChanged();
        return true;
    }
    const bool ctrl = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    if (event.key == Qt::Key_C && ctrl) {
        ed->copySelectedKeys();
        return true;
    }
    if (event.key == Qt::Key_V && ctrl) {
        if (!ed->view() || !QGuiApplication::clipboard()) {
            return false;
        }
        const QPointF pos = ed->mapToScene(ed->view()->mapFromGlobal(QCursor::pos()));
        return startPaste(QGuiApplication::clipboard()->text(), pos);
    }
    return false;
}

bool Idle::startPaste(const QString& text, const QPointF& pos)
{
    std::optional<std::vector<PastedKey>> keys = PathClipboard::readText(text);
    if (!keys) {
        return false;
    }
    return transitTo<KeyPaste>(std::move(*keys), pos);
}

bool KeyPaste::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove:
        placement_ = ed->pastePlacement(pos);
        ed->setDirty(true);
        return true;
    case EditorFsm::MouseLeftPress:
        if (placement_) {
            PathEd::Path2 path = basePath_;
            const uint32_t first = PathClipboard::apply(path, keys_, *placement_);
            ed->setPath(path, true);
            for (uint32_t k = first; k < first + keys_.size() && k < path.numKeys(); ++k) {
                ed->selectKey(k);
            }
            ed->setDirty(true);
            ed->notifyContentChanged();
            return transitTo<BeforeKeyMove>(first, false, pos, false);
        }
        [[fallthrough]];
    case EditorFsm::MouseRightPress:
        ed->setPath(basePath_, true);
        return transitTo<Idle>(pos);
    default:
        return false;
    }
}

bool KeyPaste::eventKey(const EditorFsm::EventKey& event)
{
    if (event.action != EditorFsm::KeyPress || event.key != Qt::Key_Escape) {
        return false;
    }
    context->editor->setPath(basePath_, true);
    return transitTo<Idle>();
}

std::optional<PasteTarget> KeyPaste::pasteTarget() const
{
    if (!placement_) {
        return std::nullopt;
    }
    const PathEd::Path2& path = context->editor->path();
    PasteTarget target{placement_->anchor, vec2(1.0f, 0.0f), PasteTarget::OnSegment};
    std::optional<vec2> along;
    const size_t keys = path.numKeys();
    switch (placement_->kind) {
    case PastePlacement::AtFront:
        target.place = PasteTarget::AtStart;
        if (keys >= 2) {
            along = unitDirection(path.key(0).value - path.key(1).value);
        }
        break;
    case PastePlacement::AtEnd:
        target.place = PasteTarget::AtEnd;
        if (keys >= 2) {
            along = unitDirection(path.key(keys - 1).value - path.key(keys - 2).value);
        }
        break;
    case PastePlacement::IntoSegment:
        if (placement_->segment < path.numSegments()) {
            const float t = placement_->t;
            along = unitDirection(path.segmentPoint(placement_->segment, std::min(t + 0.01f, 1.0f)) -
                              path.segmentPoint(placement_->segment, std::max(t - 0.01f, 0.0f)));
        }
        break;
    }
    target.direction = along.value_or(vec2(1.0f, 0.0f));
    return target;
}

bool BeforeKeyMove::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    switch (event.type) {
    case EditorFsm::MouseMove: {
        const float dx = ed->lengthFromScene(static_cast<float>(pos.x() - pressPos_.x()));
        const float dy = ed->lengthFromScene(static_cast<float>(pos.y() - pressPos_.y()));
        if (std::hypot(dx, dy) < DragPixels) {
            return true;
        }
        const QPointF press = pressPos_;
        if (ed->selectedKeyCount() > 1) {
            if (ed->transformMode() == PathEd::ModeRotate) {
                return transitTo<KeyRotate>(press);
            }
            if (ed->transformMode() == PathEd::ModeScale) {
                return transitTo<KeyScale>();
            }
        }
        return transitTo<KeyMove>(press);
    }
    case EditorFsm::MouseLeftRelease:
        if (!additive_) {
            ed->clearSelection();
            if (isSegment_) {
                ed->selectSegment(index_);
            } else {
                ed->selectKey(index_);
            }
        } else if (!selectedByPress_ && selected()) {
            if (isSegment_) {
                ed->deselectSegment(index_);
            } else {
                ed->deselectKey(index_);
            }
        }
        ed->setDirty(true);
        ed->updateActions();
        return transitTo<Idle>(pos);
    default:
        return false;
    }
}

bool PathDrag::finish(const EditorFsm::EventMouse& event, bool resetSelectionOnCancel)
{
    PathEd* ed = context->editor;
    if (event.type == EditorFsm::MouseLeftRelease) {
        ed->notifyContentChanged();
        return transitTo<Idle>(*event.pos);
    }
    if (event.type == EditorFsm::MouseRightPress) {
        ed->setPath(startPath_, resetSelectionOnCancel);
        return transitTo<Idle>(*event.pos);
    }
    return false;
}

bool KeyMove::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, false);
    }
    QPointF p = *event.pos;
    if (event.ctrl) {
        if (std::abs(p.x() - startPos_.x()) >= std::abs(p.y() - startPos_.y())) {
            p.setY(startPos_.y());
        } else {
            p.setX(startPos_.x());
        }
    }
    const vec2 delta = toVec2(p - startPos_);
    context->editor->applyKeyTransform(
        startPath_, event.ctrl, [delta](const vec2& k) { return k + delta; },
        [](const vec2& startKey, const vec2& newKey, const vec2& c) { return newKey - startKey + c; });
    context->editor->setDirty(true);
    return true;
}

bool BezierMove::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, true);
    }
    PathEd* ed = context->editor;
    PathEd::Path2& path = ed->path();
    if (segment_ >= path.numSegments() || path.segment(segment_).type != PathSegmentType::Bezier) {
        return true;
    }
    PathEditing::moveHandle(path, segment_, handle_, toVec2(*event.pos + offset_));
    ed->setDirty(true);
    return true;
}

bool KeyRotate::eventMouse(const EditorFsm::EventMouse& event)
{
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, false);
    }
    const vec2 u = startPos_ - pivot_;
    const vec2 w = toVec2(*event.pos) - pivot_;
    float angle = 0.0f;
    const float lu = glm::length(u);
    const float lw = glm::length(w);
    if (lu > 0.0f && lw > 0.0f) {
        const vec2 a = u / lu;
        const vec2 b = w / lw;
        angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
        if (a.x * b.y - a.y * b.x < 0.0f) {
            angle = -angle;
        }
    }
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    applyAboutPivot([cs, sn](const vec2& v) { return vec2(v.x * cs - v.y * sn, v.x * sn + v.y * cs); });
    return true;
}

bool KeyScale::eventMouse(const EditorFsm::EventMouse& event)
{
    const vec2 c = toVec2(*event.pos);
    if (!reference_) {
        reference_ = c;
    }
    if (event.type != EditorFsm::MouseMove) {
        return finish(event, false);
    }
    auto factor = [](float travel) {
        return std::exp2(std::clamp(travel / ScaleTravel, -ScaleExponentLimit, ScaleExponentLimit));
    };
    const float sy = factor(reference_->y - c.y);
    const float sx = event.shift ? sy : factor(c.x - reference_->x);
    // A position far outside float range gives a NaN exponent: the keys stay as they were.
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        return true;
    }
    const vec2 s(sx, sy);
    applyAboutPivot([s](const vec2& v) { return v * s; });
    return true;
}

bool RectSelect::eventMouse(const EditorFsm::EventMouse& event)
{
    PathEd* ed = context->editor;
    const QPointF& pos = *event.pos;
    const QRectF rect(QPointF(std::min(startPos_.x(), pos.x()), std::min(startPos_.y(), pos.y())),
                      QSizeF(std::abs(pos.x() - startPos_.x()), std::abs(pos.y() - startPos_.y())));
    switch (event.type) {
    case EditorFsm::MouseMove:
        ed->setSelectionRect(rect);
        ed->setDirty(true);
        return true;
    case EditorFsm::MouseLeftRelease: {
        if (!event.ctrl) {
            ed->clearSelection();
        }
        const PathEd::Path2& path = ed->path();
        for (uint32_t k = 0; k < path.numKeys(); ++k) {
            const vec2 p = path.key(k).value;
            if (!ed->isKeySelected(k) && rect.contains(QPointF(p.x, p.y))) {
                ed->selectKey(k);
            }
        }
        ed->setDirty(true);
        ed->setSelectionRect(std::nullopt);
        ed->updateActions();
        return transitTo<Idle>(pos);
    }
    default:
        return false;
    }
}

} // namespace PathEdStates

namespace {

using Machine = EditorFsm::Fsm<PathEdStates::BaseState, PathEdStates::Idle, PathEdStates::BeforeKeyMove,
                               PathEdStates::BezierMove, PathEdStates::KeyMove, PathEdStates::KeyPaste,
                               PathEdStates::KeyRotate,
                               PathEdStates::KeyScale, PathEdStates::RectSelect>;

} // namespace

// ---------------------------------------------------------------------------------------------
// Style

PathEdStyle* PathEdStyle::instance()
{
    static QPointer<PathEdStyle> style;
    if (!style) {
        style = createPolished<PathEdStyle>();
    }
    return style;
}

// ---------------------------------------------------------------------------------------------
// Construction and tool bar

PathEd::PathEd(QObject* parent, Layout2Wnd* layout)
    : BaseEd(parent, layout)
{
    init();
}

PathEd::PathEd(QObject* parent, ViewProvider* viewProvider)
    : BaseEd(parent, viewProvider)
{
    init();
}

PathEd::~PathEd()
{
    // The current state's exit runs while the editor is whole; a gesture cut short tells nobody.
    blockSignals(true);
    stateMachine_.reset();
}

void PathEd::init()
{
    createActions();
    stateMachine_ = std::make_unique<Machine>(PathEdStates::BaseState{this});
}

void PathEd::createActions()
{
    PixmapCache& pixmaps = PixmapCache::instance();
    auto makeAction = [this, &pixmaps](const char* icon, const QString& text, bool checkable, void (PathEd::*slot)()) {
        auto* action = new QAction(QIcon(pixmaps.get(icon)), text, this);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    keyNormalAction_ = makeAction(":/editor/images/path_ed_key_normal.png", tr("Smooth keypoint"), true,
                                  &PathEd::onToolbarKeyNormal);
    keyCornerAction_ = makeAction(":/editor/images/path_ed_key_corner.png", tr("Corner keypoint"), true,
                                  &PathEd::onToolbarKeyCorner);
    segBrokenAction_ = makeAction(":/editor/images/path_ed_seg_broken.png", tr("Disrupt segment"), true,
                                  &PathEd::onToolbarSegBroken);
    segLinearAction_ = makeAction(":/editor/images/path_ed_seg_linear.png", tr("Linear segment"), true,
                                  &PathEd::onToolbarSegLinear);
    segBezierAction_ = makeAction(":/editor/images/path_ed_seg_bezier.png", tr("Bezier segment"), true,
                                  &PathEd::onToolbarSegBezier);
    generateAction_ = makeAction(":/editor/images/path_ed_generate.png", tr("Generate"), false, &PathEd::onToolbarGenerate);
    modeMoveAction_ = makeAction(":/editor/images/path_ed_mode_move.png", tr("Move (1)"), true, &PathEd::onToolbarModeMove);
    modeMoveAction_->setShortcut(Qt::Key_1);
    modeMoveAction_->setShortcutContext(Qt::WidgetShortcut);
    modeRotateAction_ = makeAction(":/editor/images/path_ed_mode_rotate.png", tr("Rotate (2)"), true,
                                   &PathEd::onToolbarModeRotate);
    modeRotateAction_->setShortcut(Qt::Key_2);
    modeRotateAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    modeScaleAction_ = makeAction(":/editor/images/path_ed_mode_scale.png", tr("Scale (3)"), true,
                                  &PathEd::onToolbarModeScale);
    modeScaleAction_->setShortcut(Qt::Key_3);
    modeScaleAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    selectAllAction_ = new QAction(this);
    selectAllAction_->setShortcut(QKeySequence::SelectAll);
    selectAllAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAllAction_, &QAction::triggered, this, &PathEd::onActionSelectAll);
    helpAction_ = new QAction(QIcon(QStringLiteral(":/editor/images/toolbar_help.png")), tr("Path Editor help"), this);
    helpAction_->setIconText(tr("Path Editor"));
    connect(helpAction_, &QAction::triggered, this, [] { QToolTip::showText(QCursor::pos(), helpText()); });
}

QString PathEd::helpText()
{
    return tr(HelpText);
}

QString PathEd::pasteCaption(PathEdStates::PasteTarget::EnumPlace place)
{
    switch (place) {
    case PathEdStates::PasteTarget::AtStart:
        return tr("Paste at start");
    case PathEdStates::PasteTarget::AtEnd:
        return tr("Paste at end");
    case PathEdStates::PasteTarget::OnSegment:
        break;
    }
    return tr("Paste here (click to insert)");
}

EditorFsm::BaseFsm* PathEd::fsm()
{
    return stateMachine_.get();
}

void PathEd::onAttach()
{
    if (toolBars()) {
        QToolBar* left = toolBars()->leftToolBar();
        auto separator = [this, left] {
            QAction* action = left->addSeparator();
            action->setParent(this);
            return action;
        };
        separatorD_ = separator();
        left->addAction(generateAction_);
        separatorC_ = separator();
        left->addActions({modeMoveAction_, modeRotateAction_, modeScaleAction_});
        separatorA_ = separator();
        left->addActions({keyNormalAction_, keyCornerAction_});
        separatorB_ = separator();
        left->addActions({segBrokenAction_, segLinearAction_, segBezierAction_});
        QToolBar* right = toolBars()->rightToolBar();
        right->addAction(helpAction_);
        if (auto* button = qobject_cast<QToolButton*>(right->widgetForAction(helpAction_))) {
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }
    if (QWidget* v = view()) {
        v->addActions({selectAllAction_, modeMoveAction_, modeRotateAction_, modeScaleAction_});
    }
    updateActions();
}

void PathEd::onDetach()
{
    if (toolBars()) {
        for (QAction** separator : {&separatorA_, &separatorB_, &separatorC_, &separatorD_}) {
            if (*separator) {
                (*separator)->deleteLater();
                *separator = nullptr;
            }
        }
        QToolBar* left = toolBars()->leftToolBar();
        for (QAction* action : {generateAction_, modeMoveAction_, modeRotateAction_, modeScaleAction_, keyNormalAction_,
                                keyCornerAction_, segBrokenAction_, segLinearAction_, segBezierAction_}) {
            left->removeAction(action);
        }
        toolBars()->rightToolBar()->removeAction(helpAction_);
    }
    if (QWidget* v = view()) {
        for (QAction* action : {selectAllAction_, modeMoveAction_, modeRotateAction_, modeScaleAction_}) {
            v->removeAction(action);
        }
    }
}

void PathEd::updateActions()
{
    if (!toolBars()) {
        return;
    }
    modeMoveAction_->setChecked(transformMode_ == ModeMove);
    modeRotateAction_->setChecked(transformMode_ == ModeRotate);
    modeScaleAction_->setChecked(transformMode_ == ModeScale);

    const bool anyKey = !selectedKeys_.empty();
    for (QAction* action : {separatorA_, keyNormalAction_, keyCornerAction_}) {
        if (action) {
            action->setVisible(anyKey);
        }
    }
    if (anyKey) {
        const bool corner = path_.key(selectedKeys_.front()).corner;
        const bool same = std::all_of(selectedKeys_.begin(), selectedKeys_.end(),
                                      [&](uint32_t k) { return path_.key(k).corner == corner; });
        if (same) {
            keyNormalAction_->setChecked(!corner);
            keyCornerAction_->setChecked(corner);
        }
    }

    const bool anySegment = !selectedSegments_.empty();
    for (QAction* action : {separatorB_, segBrokenAction_, segLinearAction_, segBezierAction_}) {
        if (action) {
            action->setVisible(anySegment);
        }
    }
    if (anySegment) {
        segBrokenAction_->setChecked(false);
        segLinearAction_->setChecked(false);
        segBezierAction_->setChecked(false);
        const PathSegmentType type = path_.segment(selectedSegments_.front()).type;
        const bool same = std::all_of(selectedSegments_.begin(), selectedSegments_.end(),
                                      [&](uint32_t s) { return path_.segment(s).type == type; });
        if (same) {
            QAction* action = type == PathSegmentType::Linear ? segLinearAction_
                              : type == PathSegmentType::Bezier ? segBezierAction_
                                                                : segBrokenAction_;
            action->setChecked(true);
        }
    }
}

void PathEd::copySelectedKeys()
{
    if (selectedKeys_.empty() || selectedKeys_.back() >= path_.numKeys()) {
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(PathClipboard::copyText(path_, selectedKeys_.front(), selectedKeys_.back()));
    }
}

bool PathEd::startPaste(const QString& text, const QPointF& scenePos)
{
    auto* state = dynamic_cast<PathEdStates::State*>(static_cast<Machine*>(stateMachine_.get())->currentState());
    return state && state->startPaste(text, scenePos);
}

std::optional<PathEdStates::PasteTarget> PathEd::pasteTarget() const
{
    auto* state = dynamic_cast<const PathEdStates::State*>(static_cast<Machine*>(stateMachine_.get())->currentState());
    return state ? state->pasteTarget() : std::nullopt;
}

bool PathEd::isPasting() const
{
    return dynamic_cast<const PathEdStates::KeyPaste*>(static_cast<Machine*>(stateMachine_.get())->currentState());
}

std::optional<PastePlacement> PathEd::pastePlacement(const QPointF& point) const
{
    const vec2 p = toVec2(point);
    if (path_.isEmpty()) {
        return PastePlacement{PastePlacement::AtFront, 0, 0.0f, p};
    }
    const float endRadius = lengthToScene(PasteEndPixels);
    const float segmentRadius = lengthToScene(PasteSegmentPixels);
    const vec2 first = path_.key(0).value;
    const vec2 last = path_.key(path_.numKeys() - 1).value;
    const float dFirst = glm::length(p - first);
    const float dLast = glm::length(p - last);
    float dSegment = FLT_MAX;
    uint32_t segment = 0;
    float param = 0.0f;
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        if (const std::optional<float> t = closestSegmentParam(s, point)) {
            const float d = glm::length(p - path_.segmentPoint(s, *t));
            if (d < dSegment) {
                dSegment = d;
                segment = s;
                param = *t;
            }
        }
    }
    if (dFirst < endRadius && dFirst <= dLast && dFirst <= dSegment) {
        return PastePlacement{PastePlacement::AtFront, 0, 0.0f, first};
    }
    if (dLast < endRadius && dLast < dFirst) {
        return PastePlacement{PastePlacement::AtEnd, 0, 0.0f, last};
    }
    if (dSegment <= segmentRadius) {
        return PastePlacement{PastePlacement::IntoSegment, segment, param, path_.segmentPoint(segment, param)};
    }
    return std::nullopt;
}

void PathEd::notifyContentChanged()
{
    emit contentChanged();
    setDirty(true);
}

void PathEd::onToolbarKeyNormal()
{
    setSelectedKeysCorner(false);
}

void PathEd::onToolbarKeyCorner()
{
    setSelectedKeysCorner(true);
}

void PathEd::onToolbarSegBroken()
{
    setSelectedSegmentsType(PathSegmentType::Broken);
}

void PathEd::onToolbarSegLinear()
{
    setSelectedSegmentsType(PathSegmentType::Linear);
}

void PathEd::onToolbarSegBezier()
{
    setSelectedSegmentsType(PathSegmentType::Bezier);
}

void PathEd::setMode(int mode)
{
    transformMode_ = mode;
    updateActions();
}

void PathEd::onToolbarModeMove()
{
    setMode(ModeMove);
}

void PathEd::onToolbarModeRotate()
{
    setMode(ModeRotate);
}

void PathEd::onToolbarModeScale()
{
    setMode(ModeScale);
}

void PathEd::onToolbarGenerate()
{
    QMenu menu(view());
    for (int shape = 0; shape < PathEdGenerateSession::ShapeCount; ++shape) {
        menu.addAction(PathEdGenerateSession::menuText(shape))->setData(shape);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen) {
        return;
    }
    PathEdGenerateSession session(this, chosen->data().toInt(), view());
    session.exec();
}

void PathEd::onActionSelectAll()
{
    clearSelection();
    for (uint32_t k = 0; k < path_.numKeys(); ++k) {
        selectKey(k);
    }
    setDirty(true);
    updateActions();
}

// ---------------------------------------------------------------------------------------------
// Path and selection

void PathEd::setPath(const Path2& path, bool resetSelection)
{
    path_ = path;
    if (resetSelection) {
        clearSelection();
    } else {
        dropInvalidSelection();
    }
    setDirty(true);
}

bool PathEd::isKeySelected(uint32_t k) const
{
    return std::find(selectedKeys_.begin(), selectedKeys_.end(), k) != selectedKeys_.end();
}

bool PathEd::isSegmentSelected(uint32_t s) const
{
    return std::find(selectedSegments_.begin(), selectedSegments_.end(), s) != selectedSegments_.end();
}

void PathEd::selectKey(uint32_t k)
{
    selectedKeys_.push_back(k);
    std::sort(selectedKeys_.begin(), selectedKeys_.end());
    if (k < path_.numSegments() && !isSegmentSelected(k) && isKeySelected(k + 1)) {
        selectedSegments_.push_back(k);
    }
    if (k > 0 && !isSegmentSelected(k - 1) && isKeySelected(k - 1)) {
        selectedSegments_.push_back(k - 1);
    }
}

void PathEd::selectSegment(uint32_t s)
{
    selectedSegments_.push_back(s);
    for (uint32_t k : {s, s + 1}) {
        if (!isKeySelected(k)) {
            selectedKeys_.push_back(k);
        }
    }
    std::sort(selectedKeys_.begin(), selectedKeys_.end());
}

void PathEd::clearSelection()
{
    selectedKeys_.clear();
    selectedSegments_.clear();
}

void PathEd::deselectKey(uint32_t k)
{
    std::erase(selectedKeys_, k);
    std::erase_if(selectedSegments_, [this](uint32_t s) { return !isKeySelected(s) || !isKeySelected(s + 1); });
}

void PathEd::deselectSegment(uint32_t s)
{
    std::erase(selectedSegments_, s);
    if (isKeySelected(s) && (s == 0 || !isSegmentSelected(s - 1))) {
        deselectKey(s);
    }
    if (isKeySelected(s + 1) && (s + 1 == path_.numSegments() || !isSegmentSelected(s + 1))) {
        deselectKey(s + 1);
    }
}

void PathEd::dropInvalidSelection()
{
    const size_t keys = path_.numKeys();
    const size_t segments = path_.numSegments();
    std::erase_if(selectedKeys_, [keys](uint32_t k) { return k >= keys; });
    std::erase_if(selectedSegments_, [segments](uint32_t s) { return s >= segments; });
}

glm::vec2 PathEd::selectionCentroid() const
{
    if (selectedKeys_.empty()) {
        return vec2(0.0f);
    }
    vec2 sum(0.0f);
    for (uint32_t k : selectedKeys_) {
        sum += path_.key(k).value;
    }
    return sum / static_cast<float>(selectedKeys_.size());
}

// ---------------------------------------------------------------------------------------------
// Structure edits

void PathEd::setSelectedKeysCorner(bool corner)
{
    PathEditing::setKeysCorner(path_, selectedKeys_, corner);
    emit contentChanged();
    setDirty(true);
    updateActions();
}

void PathEd::setSelectedSegmentsType(PathSegmentType type)
{
    for (uint32_t s : selectedSegments_) {
        PathEditing::setSegmentType(path_, s, type);
    }
    emit contentChanged();
    setDirty(true);
    updateActions();
}

int PathEd::chordCount(uint32_t s) const
{
    const float chords = lengthFromScene(PathEditing::segmentLength(path_, s)) / ChordPixels;
    if (!(chords >= 2.0f)) {
        return 1;
    }
    return chords >= float(MaxChords) ? MaxChords : static_cast<int>(chords);
}

std::optional<float> PathEd::closestSegmentParam(uint32_t s, const QPointF& point) const
{
    return PathEditing::closestSegmentParam(path_, s, toVec2(point), chordCount(s));
}

void PathEd::applyKeyTransform(const Path2& source, bool exact, KeyFunction keyFunction, HandleFunction handleFunction)
{
    const auto place = [&](const vec2& p) {
        const vec2 placed = keyFunction(p);
        return exact ? placed : snapPoint(placed);
    };
    PathEditing::transformKeys(path_, source, selectedKeys_, place, handleFunction);
}

// ---------------------------------------------------------------------------------------------
// Hit tests

float PathEd::pixelDistance(const vec2& a, const vec2& b) const
{
    return lengthFromScene(glm::length(a - b));
}

std::optional<uint32_t> PathEd::keyAt(const QPointF& point) const
{
    const vec2 q = toVec2(point);
    for (uint32_t k = 0; k < path_.numKeys(); ++k) {
        if (pixelDistance(path_.key(k).value, q) <= KeyHitPixels) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> PathEd::segmentAt(const QPointF& point) const
{
    const vec2 q = toVec2(point);
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        const std::optional<float> t = closestSegmentParam(s, point);
        if (t && pixelDistance(path_.segmentPoint(s, *t), q) <= SegmentHitPixels) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<PathEd::HandleRef> PathEd::handleAt(const QPointF& point) const
{
    const vec2 q = toVec2(point);
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        const Segment& segment = path_.segment(s);
        if (segment.type != PathSegmentType::Bezier || !isSegmentSelected(s)) {
            continue;
        }
        if (pixelDistance(segment.inCtrl, q) < HandleHitPixels) {
            return HandleRef{s, 0};
        }
        if (pixelDistance(segment.outCtrl, q) < HandleHitPixels) {
            return HandleRef{s, 1};
        }
    }
    return std::nullopt;
}

void PathEd::updateInsertMarker(std::optional<QPointF> point)
{
    if (!point) {
        if (insertMarker_) {
            insertMarker_.reset();
            setDirty(true);
        }
        return;
    }
    const vec2 q = toVec2(*point);
    for (uint32_t s = 0; s < path_.numSegments(); ++s) {
        const std::optional<float> t = closestSegmentParam(s, *point);
        if (!t) {
            continue;
        }
        const vec2 c = path_.segmentPoint(s, *t);
        if (!insertMarker_ || squared(*insertMarker_ - q) > squared(c - q)) {
            insertMarker_ = c;
        }
    }
    point.reset();
    setDirty(true);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void PathEd::paint(QPainter* painter)
{
    const PathEdStyle* style = PathEdStyle::instance();
    painter->setRenderHint(QPainter::Antialiasing, true);

    painter->save();
    drawSegments(painter);
    painter->restore();

    painter->save();
    drawKeys(painter);
    painter->restore();

    if (selectionRect_) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        const QRectF band(mapFromScene(selectionRect_->topLeft()), mapFromScene(selectionRect_->bottomRight()));
        painter->setPen(overlayPen(style->selectionRectBackColor(), 1.0));
        painter->drawRect(band.normalized());
        painter->setPen(overlayPen(style->selectionRectFrontColor(), 1.0, Qt::DashLine));
        painter->drawRect(band.normalized());
        painter->restore();
    }

    drawPasteOverlay(painter);

    painter->setBrush(Qt::NoBrush);
    if (insertMarker_) {
        const QPointF c = mapFromScene(insertMarker_->x, insertMarker_->y);
        painter->setPen(overlayPen(style->nearestPointOutlineColor(), 3.0));
        painter->drawEllipse(c, InsertMarkerRadius, InsertMarkerRadius);
        painter->setPen(overlayPen(style->nearestPointColor(), 1.0));
        painter->drawEllipse(c, InsertMarkerRadius, InsertMarkerRadius);
    }
    if (pivotMarker_) {
        const QPointF c = mapFromScene(pivotMarker_->x, pivotMarker_->y);
        for (const auto& [color, width] : {std::pair(style->centerCrossOutlineColor(), 3.0),
                                           std::pair(style->centerCrossColor(), 1.0)}) {
            painter->setPen(overlayPen(color, width));
            painter->drawLine(c - QPointF(PivotCrossHalf, 0), c + QPointF(PivotCrossHalf, 0));
            painter->drawLine(c - QPointF(0, PivotCrossHalf), c + QPointF(0, PivotCrossHalf));
        }
    }
}

PathEd::SegmentShape PathEd::segmentShape(uint32_t i) const
{
    SegmentShape shape;
    const Segment& segment = path_.segment(i);
    const QPointF end = mapFromScene(toQPointF(path_.key(i + 1).value));
    if (segment.type != PathSegmentType::Bezier) {
        const QPointF start = mapFromScene(toQPointF(path_.key(i).value));
        shape.runs.push_back(QPolygonF({start, end}));
        shape.arrowDirection = unitDirection(toVec2(end - start));
    } else {
        // Chords of about ChordPixels; only those with both ends in the view, joined into runs.
        const int n = chordCount(i);
        const float step = 1.0f / static_cast<float>(n);
        QPolygonF run;
        QPointF previous = toQPointF(path_.segmentPoint(i, 0.0f));
        float t = 0.0f;
        for (int c = 0; c < n; ++c) {
            t += step;
            const QPointF current = toQPointF(path_.segmentPoint(i, t));
            if (isInsideView(previous, current)) {
                if (run.isEmpty()) {
                    run.append(mapFromScene(previous));
                }
                run.append(mapFromScene(current));
            } else if (!run.isEmpty()) {
                shape.runs.push_back(run);
                run.clear();
            }
            previous = current;
        }
        if (!run.isEmpty()) {
            shape.runs.push_back(run);
        }
        shape.arrowDirection = unitDirection(toVec2(end - mapFromScene(toQPointF(segment.outCtrl))));
    }
    shape.arrowTip = end;
    return shape;
}

void PathEd::drawSegments(QPainter* painter)
{
    const PathEdStyle* style = PathEdStyle::instance();
    const size_t count = path_.numSegments();
    std::vector<SegmentShape> shapes(count);
    std::vector<char> selected(count, 0);
    for (uint32_t s : selectedSegments_) {
        if (s < count) {
            selected[s] = 1;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        shapes[i] = segmentShape(i);
    }
    struct Pass {
        bool selected;
        QColor color;
        float width;
    };
    const float width = style->segmentWidth();
    const float outlineWidth = width * style->outlineScale();
    const Pass passes[] = {{false, style->segmentOutlineColor(), outlineWidth},
                           {false, style->segmentColor(), width},
                           {true, style->selectionOutlineColor(), outlineWidth},
                           {true, style->selectionColor(), width}};
    // With the same colour for outline and line (the default for unselected segments) the
    // outline pass already covers the line: it is drawn once, the outline's width wide.
    for (size_t p = 0; p < 4; ++p) {
        const Pass& pass = passes[p];
        const bool covered = p % 2 == 1 && passes[p - 1].color == pass.color;
        if (covered) {
            continue;
        }
        // The pass's lines first, then its arrow heads: one pen change each, not one per segment.
        const QPen solid = overlayPen(pass.color, pass.width);
        const QPen dashed = overlayPen(pass.color, pass.width, Qt::DashLine);
        painter->setBrush(pass.color);
        for (uint32_t i = 0; i < count; ++i) {
            if (bool(selected[i]) != pass.selected) {
                continue;
            }
            const bool broken = path_.segment(i).type == PathSegmentType::Broken;
            painter->setPen(broken ? dashed : solid);
            for (const QPolygonF& run : shapes[i].runs) {
                painter->drawPolyline(run);
            }
            if (broken && shapes[i].arrowDirection) {
                QtExt::drawArrowHead(painter, shapes[i].arrowTip, toQPointF(*shapes[i].arrowDirection), ArrowLength,
                                     ArrowWidth);
            }
        }
        // A solid outline around a filled head covers the head grown by half the pen: one polygon.
        painter->setPen(Qt::NoPen);
        for (uint32_t i = 0; i < count; ++i) {
            if (bool(selected[i]) == pass.selected && path_.segment(i).type != PathSegmentType::Broken &&
                shapes[i].arrowDirection) {
                painter->drawPolygon(arrowOutline(shapes[i].arrowTip, toQPointF(*shapes[i].arrowDirection), pass.width));
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (selected[i] && path_.segment(i).type == PathSegmentType::Bezier) {
            drawBezierHandles(painter, i);
        }
    }
}

void PathEd::drawBezierHandles(QPainter* painter, uint32_t i)
{
    const QColor color = PathEdStyle::instance()->bezierHandleColor();
    const Segment& segment = path_.segment(i);
    const QPointF c1 = mapFromScene(toQPointF(segment.inCtrl));
    const QPointF c2 = mapFromScene(toQPointF(segment.outCtrl));
    painter->setPen(overlayPen(color, 1.0, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(mapFromScene(toQPointF(path_.key(i).value)), c1);
    painter->drawLine(mapFromScene(toQPointF(path_.key(i + 1).value)), c2);
    painter->setPen(overlayPen(color, 1.0));
    painter->setBrush(color);
    painter->drawEllipse(c1, HandleDiscRadius, HandleDiscRadius);
    painter->drawEllipse(c2, HandleDiscRadius, HandleDiscRadius);
}

void PathEd::drawKeys(QPainter* painter)
{
    const PathEdStyle* style = PathEdStyle::instance();
    const double d = style->keySize() * style->outlineScale();
    const double half = (style->outlineScale() - 1.0) * style->keySize() * 0.25;
    std::vector<char> selected(path_.numKeys(), 0);
    for (uint32_t k : selectedKeys_) {
        if (k < selected.size()) {
            selected[k] = 1;
        }
    }
    painter->setPen(Qt::NoPen);
    for (uint32_t k = 0; k < path_.numKeys(); ++k) {
        const Key& key = path_.key(k);
        const QPointF c = mapFromScene(toQPointF(key.value));
        const QColor& outline = selected[k] ? style->selectedKeyOutlineColor() : style->keyOutlineColor();
        const QColor& inside = selected[k] ? style->selectedKeyColor() : style->keyColor();
        // The outline pen's band is drawn as a filled shape under the filled inside: the pixels of
        // a stroked shape without stroking a curve per key; one shape when both colours agree.
        const std::pair<const QColor*, double> layers[] = {{&outline, d + half}, {&inside, d - half}};
        for (const auto& [color, r] : layers) {
            if (!(r > 0.0) || (color == &inside && inside == outline)) {
                continue;
            }
            painter->setBrush(*color);
            if (key.corner) {
                painter->drawRect(QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r));
            } else {
                painter->drawEllipse(c, r, r);
            }
        }
    }
}

void PathEd::drawPasteOverlay(QPainter* painter)
{
    const std::optional<PathEdStates::PasteTarget> target = pasteTarget();
    if (!target) {
        return;
    }
    const vec2 p = target->point;
    const vec2 d = target->direction;
    const vec2 across(-d.y, d.x);
    const float reach = lengthToScene(static_cast<float>(PasteAcross));
    painter->save();
    painter->setPen(overlayPen(PasteColor, 2.0));
    painter->drawLine(mapFromScene(toQPointF(p + reach * across)), mapFromScene(toQPointF(p - reach * across)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(PasteColor);
    painter->drawEllipse(mapFromScene(toQPointF(p)), PasteDiscRadius, PasteDiscRadius);
    if (target->place != PathEdStates::PasteTarget::OnSegment) {
        const float e = lengthToScene(static_cast<float>(PasteArrow));
        const vec2 tip = p + e * d;
        const vec2 base = p + 0.5f * e * d;
        painter->setPen(overlayPen(PasteColor, 2.0));
        painter->drawLine(mapFromScene(toQPointF(p)), mapFromScene(toQPointF(tip)));
        painter->drawLine(mapFromScene(toQPointF(tip)), mapFromScene(toQPointF(base + 0.3f * e * across)));
        painter->drawLine(mapFromScene(toQPointF(tip)), mapFromScene(toQPointF(base - 0.3f * e * across)));
    }
    QFont font = painter->font();
    font.setPointSize(10);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QRectF(0, 10, viewWidth(), 20), Qt::AlignCenter, pasteCaption(target->place));
    painter->restore();
}

} // namespace Ple::Preview
