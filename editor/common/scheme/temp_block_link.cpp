/*
 * Builds the curve of a dragged link as one cubic Bézier from the start connector to the free end.
 * Neither the constructor nor setEndPoint draws, so updatePath has to be called after them; a
 * style change calls it too.
 */
#include "common/scheme/temp_block_link.h"

#include "common/scheme/connector.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scheme_geometry.h"
#include "common/scheme/scheme_styles.h"

#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace Ple {

namespace {

// Below this length the direction toward the free end counts as none.
constexpr float FreeEndEpsilon = 1e-5f;

} // namespace

TempBlockLink::TempBlockLink(Emitter* scene, const Plm::ConnectorRef& start, const QPointF& endPoint)
    : scene_(scene)
    , start_(start)
    , end_(endPoint)
{
    connect(TempBlockLinkStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] { updatePath(); });
}

TempBlockLink::~TempBlockLink() = default;

void TempBlockLink::updatePath()
{
    setPen(QPen(QBrush(TempBlockLinkStyle::instance()->color(), Qt::SolidPattern), 1.0, Qt::DashLine, Qt::SquareCap,
                Qt::BevelJoin));
    setZValue(-1.0);
    const Connector* connector = scene_->findConnectorItem(start_);
    if (!connector) {
        setPath(QPainterPath());
        return;
    }
    const QPointF s = connector->scenePos();
    const double pull = Scheme::linkPull(s, end_);
    const QPointF c1 = s + pull * connector->outwardDirection();
    float vx = static_cast<float>(c1.x() - end_.x());
    float vy = static_cast<float>(c1.y() - end_.y());
    const float length = std::hypot(vx, vy);
    // When c1 meets the free end there is no direction to take, so c2 falls on the end and the
    // division is skipped.
    if (length <= FreeEndEpsilon) {
        vx = 0.0f;
        vy = 0.0f;
    } else if (std::fabs(length - 1.0f) > FreeEndEpsilon) {
        vx /= length;
        vy /= length;
    }
    // c2 lies pull away from the end toward c1. From (0, 0) to (90, 0) with outward direction (1,
    // 0), pull is 30, c1 is (30, 0) and c2 is (60, 0).
    const QPointF c2 = end_ + pull * QPointF(vx, vy);
    QPainterPath curve(s);
    curve.cubicTo(c1, c2, end_);
    setPath(curve);
}

} // namespace Ple

#include "moc_temp_block_link.cpp"
