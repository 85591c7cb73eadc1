/*
 * Draws one link as a curve between its two connector items, with an arrow head at the input end.
 * updatePath sets the pens on every run that reaches a model emitter, then rebuilds the curve only
 * when an end has moved since the cached positions. The error highlight is a child item with a
 * copy of the curve, brought up to date while visible or just before it is shown. Style changes,
 * choosing the link and moved connectors all lead through updatePath.
 */
#include "common/scheme/block_link.h"

#include "common/scheme/connector.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scheme_geometry.h"
#include "common/scheme/scheme_styles.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"

#include "qt_ext/arrow_head.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace Ple {

namespace {

// The arrow head on the input connector's rim.
constexpr float ArrowLength = 7.0f;
constexpr float ArrowWidth = 3.0f;
// Wider than the 1 to 2 pixels of an ordinary link, so the highlight shows on both sides of the
// curve although it lies lower.
constexpr double ErrorPenWidth = 3.0;
// The chosen link is this much wider than its kind.
constexpr double ChosenExtraWidth = 2.0;

double penWidthOf(Plm::EnumConnectorType type)
{
    switch (type) {
    case Plm::EnumConnectorType::Vec3:
        return 2.0;
    case Plm::EnumConnectorType::Vec2:
        return 1.5;
    default:
        return 1.0;
    }
}

} // namespace

BlockLink::BlockLink(Emitter* scene, const Plm::Link& link)
    : link_(link)
    , scene_(scene)
{
    setZValue(-1.0);
    errorItem_ = new StrokePathItem(this);
    errorItem_->setOpacity(1.0);
    errorItem_->setVisible(false);
    errorItem_->setZValue(-3.0);
    connect(BlockLinkStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] { updatePath(); });
    connect(Es::BlockStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] {
        // The block style supplies only the colour of a chosen link, so other links need no
        // update.
        if (chosen_) {
            updatePath();
        }
    });
}

BlockLink::~BlockLink() = default;

void BlockLink::updatePath()
{
    const Plm::Emitter* emitter = scene_->plmEmitter();
    if (!emitter) {
        return;
    }
    const auto index = emitter->findLink(link_);
    // A link the emitter does not find counts as not reflected; the index is read only when there
    // is one.
    updatePath(index && emitter->isReflectedLinkIndex(*index));
}

void BlockLink::updatePath(bool reflected)
{
    if (!scene_->plmEmitter()) {
        return;
    }
    const BlockLinkStyle* style = BlockLinkStyle::instance();
    const QColor color = chosen_     ? Es::BlockStyle::instance()->selectedBlockOutline()
                         : reflected ? style->reflectedColor()
                                     : style->color();
    const double width = penWidthOf(link_.output.connector.type) + (chosen_ ? ChosenExtraWidth : 0.0);
    setPen(QPen(QBrush(color, Qt::SolidPattern), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    errorItem_->setBrush(QBrush(style->errorColor(), Qt::NoBrush));
    errorItem_->setPen(QPen(QBrush(style->errorColor(), Qt::SolidPattern), ErrorPenWidth, Qt::SolidLine, Qt::SquareCap,
                            Qt::BevelJoin));

    const Connector* output = scene_->findConnectorItem(link_.output);
    const Connector* input = scene_->findConnectorItem(link_.input);
    if (!output || !input) {
        // An end the scene does not show: nothing to draw.
        if (!path().isEmpty()) {
            // The highlight is emptied along with the link, so no old curve stays behind.
            setPath(QPainterPath());
            errorItem_->setPath(path());
        }
        // Without this, an end that comes back at its old position would match the cache and the
        // link would stay empty.
        cachedStart_.reset();
        cachedEnd_.reset();
        return;
    }
    const QPointF dI = input->outwardDirection();
    const QPointF dO = output->outwardDirection();
    const double wI = input->boundingRect().width();
    const double wO = output->boundingRect().width();
    // The tip lies one pixel inside the rim. For an input 12 pixels wide it is 5 from the centre,
    // and the curve starts 7 further out, at 12, behind the arrow head.
    const QPointF tip = input->scenePos() + (wI / 2 - 1) * dI;
    const QPointF start = tip + static_cast<double>(ArrowLength) * dI;
    const QPointF end = output->scenePos() + (wO / 2 - 1) * dO;
    // The pens are already set above, so a new colour or width shows even when the ends have not
    // moved.
    if (cachedStart_ && cachedEnd_ && *cachedStart_ == start && *cachedEnd_ == end) {
        return;
    }
    cachedStart_ = start;
    cachedEnd_ = end;
    const double pull = Scheme::linkPull(start, end);
    QPainterPath curve(start);
    // Both control points lie along the outward directions, which makes the curve leave each
    // connector straight.
    curve.cubicTo(start + pull * dI, end + pull * dO, end);
    curve.addPolygon(QtExt::arrowHeadPolygon(tip, -dI, ArrowLength, ArrowWidth, true));
    setPath(curve);
    // The highlight takes the path when it is shown.
    if (errorItem_->isVisible()) {
        errorItem_->setPath(curve);
    }
}

void BlockLink::setChosen(bool chosen)
{
    if (chosen_ != chosen) {
        chosen_ = chosen;
        updatePath();
    }
}

void BlockLink::setExportIssues(const std::vector<std::shared_ptr<Plm::EmitterExportCompilerBase>>& compilers)
{
    const bool circular = std::any_of(compilers.begin(), compilers.end(), [this](const auto& compiler) {
        return compiler && compiler->isCircularLink(link_);
    });
    // A hidden highlight is not updated by updatePath and may hold an old curve, so it takes the
    // current one before it is shown.
    if (circular && errorItem_->path() != path()) {
        errorItem_->setPath(path());
    }
    errorItem_->setVisible(circular);
}

} // namespace Ple

#include "moc_block_link.cpp"
