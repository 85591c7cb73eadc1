// The scheme's layout: the fixed rows and the params column, the function blocks' positions, the
// floating layout and the places of connector labels.
#include "common/scheme/emitter.h"

#include "common/scheme/block.h"
#include "common/scheme/link_index.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include "qt_ext/point_conversions.h"

#include <glm/geometric.hpp>

#include <QGraphicsPixmapItem>

#include <cfloat>
#include <cmath>

namespace Ple {

namespace {

// Blocks of a row or column keep this much room between them.
constexpr float RowSpacing = 15.0f;
// A global block advances the globals row by this much, whatever its width.
constexpr float GlobalAdvance = 65.0f;
// The anchors sit this many anchor sizes before their row or column.
constexpr double AnchorDistance = 1.5;

// The floating layout: a neighbour pushes with this strength while the circles around the two
// bodies overlap, less with more clearance, and not at all from this clearance on.
constexpr float PushStrength = 400.0f;
constexpr float PushRange = 120.0f;
// Every force counts twice.
constexpr float ForceScale = 2.0f;
// The drag against the motion is this times the squared speed.
constexpr float DragFactor = 0.04f;
// A block moves only when its new speed or the force on it exceeds these.
constexpr float MinSpeed = 5.0f;
constexpr float MinForce = 16.0f;
// Home-force setting 1 pulls toward a line this far left of the params column.
constexpr float ParamsHomeDistance = 100.0f;
// Below this length the direction between two centres counts as none.
constexpr float DirectionEpsilon = 1.1920929e-7f;

// A label keeps this far from the areas left and right of it, starts this far from its
// connector and is placed where it is once it is this far away.
constexpr double LabelSideMargin = 5.0;
constexpr float LabelStartDistance = 10.0f;
constexpr float LabelMaxDistance = 50.0f;

bool isFinite(const glm::vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// A layout offset read from a file that is not finite counts as none.
glm::vec2 finiteOrZero(const glm::vec2& v)
{
    return isFinite(v) ? v : glm::vec2(0.0f, 0.0f);
}

glm::vec2 centreOf(const QRectF& rect)
{
    return QtExt::toVec2(rect.center());
}

} // namespace

void Emitter::layoutAll(bool refreshLinksAfter)
{
    if (const Plm::Emitter* emitter = plmEmitter()) {
        layoutParamsOf(*emitter);
        layoutGlobalsOf(*emitter);
        layoutConstructsOf(*emitter);
        syncFuncPositionsOf(*emitter);
    }
    if (refreshLinksAfter) {
        refreshLinks();
    }
}

void Emitter::layoutWith(void (Emitter::*step)(const Plm::Emitter&), bool refreshLinksAfter)
{
    if (const Plm::Emitter* emitter = plmEmitter()) {
        (this->*step)(*emitter);
        if (refreshLinksAfter) {
            refreshLinks();
        }
    }
}

void Emitter::layoutParams(bool refreshLinksAfter)
{
    layoutWith(&Emitter::layoutParamsOf, refreshLinksAfter);
}

void Emitter::layoutGlobals(bool refreshLinksAfter)
{
    layoutWith(&Emitter::layoutGlobalsOf, refreshLinksAfter);
}

void Emitter::layoutConstructs(bool refreshLinksAfter)
{
    layoutWith(&Emitter::layoutConstructsOf, refreshLinksAfter);
}

void Emitter::syncFuncPositions(bool refreshLinksAfter)
{
    layoutWith(&Emitter::syncFuncPositionsOf, refreshLinksAfter);
}

void Emitter::layoutParamsOf(const Plm::Emitter& emitter)
{
    const glm::vec2 origin = finiteOrZero(emitter.paramsLayoutDisp());
    float h = 0.0f;
    for (const Uuid& id : paramOrder_) {
        if (Es::Block* item = tryFindBlock(id)) {
            item->setPos(origin.x, origin.y + h);
            h += static_cast<float>(item->bodyRect().height()) + RowSpacing;
        }
    }
    paramsAnchor_->setPos(origin.x, origin.y - AnchorDistance * paramsAnchor_->boundingRect().height());
}

void Emitter::layoutGlobalsOf(const Plm::Emitter& emitter)
{
    const glm::vec2 origin = finiteOrZero(emitter.globalsLayoutDisp());
    float w = 0.0f;
    for (const Uuid& id : emitter.generatorBlocks().ids()) {
        if (Es::Block* item = tryFindBlock(id)) {
            item->setPos(origin.x + w, origin.y);
            w += static_cast<float>(item->bodyRect().width()) + RowSpacing;
        }
    }
    for (const Uuid& id : emitter.globBlocks().ids()) {
        if (Es::Block* item = tryFindBlock(id)) {
            item->setPos(origin.x + w, origin.y);
            w += GlobalAdvance;
        }
    }
    globalsAnchor_->setPos(origin.x - AnchorDistance * globalsAnchor_->boundingRect().width(), origin.y);
}

void Emitter::layoutConstructsOf(const Plm::Emitter& emitter)
{
    const glm::vec2 origin = finiteOrZero(emitter.constructsLayoutDisp());
    float w = 0.0f;
    const auto place = [&](const Uuid& id) {
        if (Es::Block* item = tryFindBlock(id)) {
            item->setPos(origin.x + w, origin.y);
            w += static_cast<float>(item->bodyRect().width()) + RowSpacing;
        }
    };
    if (!emitter.positionerBlocks().empty()) {
        place(emitter.positionerBlocks().at(0));
    }
    for (const Uuid& id : emitter.terminatorBlocks().ids()) {
        place(id);
    }
    for (const Uuid& id : emitter.constructBlocks().ids()) {
        place(id);
    }
    const double anchorWidth = constructsAnchor_->boundingRect().width();
    constructsAnchor_->setPos(origin.x - AnchorDistance * anchorWidth, origin.y - anchorWidth);
}

void Emitter::syncFuncPositionsOf(const Plm::Emitter& emitter)
{
    const Plm::IdList<Plm::BlockFunc>& funcs = emitter.funcBlocks();
    for (uint32_t i = 0; i < funcs.size(); ++i) {
        Es::Block* item = tryFindBlock(funcs.at(i));
        const glm::vec2 position = funcs.get(i).position();
        // A position that is not finite (a damaged file) leaves the item where it is.
        if (item && isFinite(position) && item->pos() != QtExt::toQPointF(position)) {
            item->setPos(QtExt::toQPointF(position));
        }
    }
}

boost::optional<size_t> Emitter::paramSlotAt(const QPointF& point, float limit) const
{
    const Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return boost::none;
    }
    float dy = static_cast<float>(point.y()) - emitter->paramsLayoutDisp().y;
    if (dy < 0.0f) {
        return size_t{0};
    }
    for (size_t i = 0; i < paramOrder_.size(); ++i) {
        const Es::Block* item = tryFindBlock(paramOrder_[i]);
        const float step = (item ? static_cast<float>(item->bodyRect().height()) : 0.0f) + RowSpacing;
        if (dy < std::min(step, limit)) {
            return i;
        }
        dy -= step;
    }
    return boost::none;
}

boost::optional<glm::vec2> Emitter::proximityPush(const QRectF& a, const QRectF& b, float range)
{
    const glm::vec2 ca = centreOf(a);
    const glm::vec2 cb = centreOf(b);
    const float rA = glm::distance(ca, QtExt::toVec2(a.topLeft()));
    const float rB = glm::distance(cb, QtExt::toVec2(b.topLeft()));
    const float d = glm::distance(ca, cb);
    const float gap = d < rA + rB ? 0.0f : d - rA - rB;
    if (gap > range) {
        return boost::none;
    }
    const float f = (gap / range) * (gap / range);
    const glm::vec2 between = ca - cb;
    const float length = glm::length(between);
    const glm::vec2 dir = length < DirectionEpsilon ? glm::vec2(0.0f, 0.0f) : between / length;
    return (1.0f - f) * dir;
}

bool Emitter::floatBlocks(float dt, const QPointF& cursor)
{
    const Plm::Emitter* emitter = plmEmitter();
    if (!emitter) {
        return false;
    }
    const auto index = indexLinks(*emitter);
    // Every rectangle as it stands at the start of the step: items move only at its end.
    struct Body {
        Es::Block* item;
        QRectF rect;
        glm::vec2 centre;
        float radius;
    };
    std::vector<Body> bodies;
    bodies.reserve(blocks_.size());
    boost::optional<QRectF> fixedRows;
    for (const auto& [id, item] : blocks_) {
        const QRectF rect = item->bodyRect();
        const glm::vec2 centre = centreOf(rect);
        bodies.push_back({item, rect, centre, glm::distance(centre, QtExt::toVec2(rect.topLeft()))});
        if (item->isEmitterLevel() || item->isOutputStage()) {
            fixedRows = fixedRows ? fixedRows->united(bodies.back().rect) : bodies.back().rect;
        }
    }
    // Without blocks in the fixed rows there is no home to pull toward.
    const bool hasHome = fixedRows.has_value();
    const glm::vec2 home = hasHome ? centreOf(*fixedRows) : glm::vec2(0.0f, 0.0f);
    const float paramsX = emitter->paramsLayoutDisp().x;
    bool moved = false;

    for (const Body& body : bodies) {
        Plm::Block* block = body.item->plmBlock();
        Plm::BlockFunc* func = block ? block->asFunc() : nullptr;
        if (!func || func->pinned() || body.item->isHeld()) {
            continue;
        }
        if (body.item->childrenBoundingRect().contains(body.item->mapFromScene(cursor))) {
            continue;
        }
        const glm::vec2 c = body.centre;
        glm::vec2 force(0.0f, 0.0f);
        const auto add = [&force](const glm::vec2& f) { force += ForceScale * f; };
        for (const Body& other : bodies) {
            // Neighbours whose circles are farther apart than the range are passed over before
            // any square root is taken.
            const glm::vec2 between = body.centre - other.centre;
            const float reach = body.radius + other.radius + PushRange;
            if (glm::dot(between, between) > reach * reach) {
                continue;
            }
            if (const auto push = proximityPush(body.rect, other.rect, PushRange)) {
                add(PushStrength * *push);
            }
        }
        for (uint32_t i = 0; i < block->numConnectors(); ++i) {
            const Plm::ConnectorRef ref = block->connectorRefAt(i);
            const auto found = linkIndex_->firstAt(ref);
            if (!found) {
                continue;
            }
            const Plm::Link& link = emitter->linkAt(*found);
            const Uuid& otherId = link.input == ref ? link.output.blockId : link.input.blockId;
            if (const Es::Block* other = tryFindBlock(otherId)) {
                add(centreOf(other->bodyRect()) - c);
            }
        }
        if (func->homeForce() == 2 && hasHome) {
            add(home - c);
        } else if (func->homeForce() == 1 && std::isfinite(paramsX)) {
            add(glm::vec2(paramsX - ParamsHomeDistance - c.x, 0.0f));
        }

        glm::vec2 v = body.item->velocity();
        if (glm::dot(v, v) > FLT_MIN) {
            const float drag = DragFactor * glm::length(v);
            if (drag * dt < 1.0f) {
                force += -v * drag;
            } else {
                v = glm::vec2(0.0f, 0.0f);
            }
        }
        const glm::vec2 next = force * dt + v;
        if (glm::length(next) > MinSpeed || glm::length(force) > MinForce) {
            const glm::vec2 position = func->position() + next * dt;
            if (isFinite(next) && isFinite(position)) {
                body.item->setVelocity(next);
                func->setPosition(position);
                moved = true;
            } else {
                body.item->setVelocity(glm::vec2(0.0f, 0.0f));
            }
        }
    }
    syncFuncPositions(true);
    return moved;
}

void Emitter::reserveLabelArea(const QRectF& rect)
{
    labelAreas_.add(rect);
}

QRectF Emitter::placeLabel(const glm::vec2& p, const glm::vec2& q, const QSizeF& size)
{
    glm::vec2 step(0.2f, 0.4f);
    if (p != q) {
        const glm::vec2 u = glm::normalize(p - q);
        const float major = 2.0f / std::sqrt(5.0f);
        const float minor = 1.0f / std::sqrt(5.0f);
        const glm::vec2 weights = std::fabs(u.x) > std::fabs(u.y) ? glm::vec2(major, minor) : glm::vec2(minor, major);
        glm::vec2 sign;
        if (u.x >= 0.0f) {
            sign = glm::vec2(1.0f, u.y >= 0.0f ? 1.0f : -1.0f);
        } else {
            sign = glm::vec2(-1.0f, u.y <= 0.0f ? -1.0f : 1.0f);
        }
        step = sign * weights;
    }
    glm::vec2 pos = p + LabelStartDistance * step;
    QRectF candidate;
    for (;;) {
        const double left = step.x > 0.0f ? pos.x : pos.x - size.width();
        const double top = step.y > 0.0f ? pos.y : pos.y - size.height();
        candidate = QRectF(left, top, size.width(), size.height());
        const QRectF widened = candidate.adjusted(-LabelSideMargin, 0.0, LabelSideMargin, 0.0);
        if (!labelAreas_.intersectsAny(widened)) {
            break;
        }
        pos += step;
        if (!(glm::distance(pos, p) < LabelMaxDistance)) {
            break;
        }
    }
    labelAreas_.add(candidate);
    return candidate;
}

} // namespace Ple
