#include "common/project_dialogs/project_settings_preview.h"

#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include "ui_project_settings_preview.h"

#include <boost/optional/optional.hpp>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ple {

namespace {

constexpr int PictureSize = 128;
// The axes are drawn inside this margin of the picture.
constexpr int PictureMargin = 10;
constexpr double ArrowLength = 13.0;
constexpr double ArrowHalfWidth = 5.0;
// The least room between a label and the picture's edge, and between a label and a line.
constexpr double LabelInset = 2.0;
constexpr double LabelClearance = 1.5;
// A label that finds no free place in the first size tries the smaller ones.
constexpr int LabelPointSizes[] = {10, 9, 8};

// One axis: the line from the origin to the tip, its arrow head, its label and where the label
// is meant to stand (tip + offset, the baseline's start).
struct Axis {
    QPointF origin;
    QPointF tip;
    QColor color;
    QString label;
    QPointF labelOffset;
};

struct Segment {
    QPointF a;
    QPointF b;
};

// The lines of an axis: shaft and the two strokes of the arrow head.
std::vector<Segment> segmentsOf(const Axis& axis)
{
    std::vector<Segment> segments{{axis.origin, axis.tip}};
    const QPointF d = axis.tip - axis.origin;
    const double length = std::hypot(d.x(), d.y());
    if (length > 0.0) {
        const QPointF u = d / length;
        const QPointF n(-u.y(), u.x());
        segments.push_back({axis.tip, axis.tip - ArrowLength * u + ArrowHalfWidth * n});
        segments.push_back({axis.tip, axis.tip - ArrowLength * u - ArrowHalfWidth * n});
    }
    return segments;
}

bool crosses(const QRectF& box, const Segment& segment)
{
    const QPointF d = segment.b - segment.a;
    const int steps = std::max(1, static_cast<int>(std::ceil(2.0 * std::hypot(d.x(), d.y()))));
    for (int i = 0; i <= steps; ++i) {
        if (box.contains(segment.a + d * (static_cast<double>(i) / steps))) {
            return true;
        }
    }
    return false;
}

// The box moved just as far as it takes to lie inside the picture.
QRectF insidePicture(const QRectF& box)
{
    const double low = LabelInset;
    const double high = PictureSize - LabelInset;
    const double dx = box.right() > high ? high - box.right() : (box.left() < low ? low - box.left() : 0.0);
    const double dy = box.bottom() > high ? high - box.bottom() : (box.top() < low ? low - box.top() : 0.0);
    return box.translated(dx, dy);
}

// A label's font and baseline point.
struct LabelPlace {
    QFont font;
    QPointF baseline;
    QRectF box;
};

// Where the axis's label goes: where it is meant to stand when the text fits there inside the
// picture clear of every line and of the labels placed before; else the free place around the tip
// nearest to that, in the largest size that has one; else where it is meant, moved inside.
LabelPlace placeLabel(const Axis& axis, const QFont& font, const std::vector<Segment>& lines,
                      const std::vector<QRectF>& taken)
{
    const QPointF wanted = axis.tip + axis.labelOffset;
    const auto isFree = [&](const QRectF& box) {
        const QRectF clear = box.adjusted(-LabelClearance, -LabelClearance, LabelClearance, LabelClearance);
        return std::none_of(lines.begin(), lines.end(), [&](const Segment& s) { return crosses(clear, s); })
               && std::none_of(taken.begin(), taken.end(), [&](const QRectF& t) { return t.intersects(clear); });
    };
    for (const int points : LabelPointSizes) {
        QFont sized = font;
        sized.setPointSize(points);
        const QRectF text = QFontMetricsF(sized).tightBoundingRect(axis.label);
        const double w = text.width();
        const double h = text.height();
        const QPointF t = axis.tip;
        const double gap = 4.0;
        const double lefts[] = {wanted.x() + text.left(),     t.x() + gap, t.x() - gap - w, t.x() - w / 2,
                                PictureSize - LabelInset - w, LabelInset};
        const double tops[] = {wanted.y() + text.top(),   t.y() + gap,
                               t.y() - gap - h,           t.y() - h / 2,
                               t.y() + ArrowLength + gap, t.y() - ArrowLength - gap - h};
        boost::optional<LabelPlace> best;
        double bestDistance = 0.0;
        for (const double left : lefts) {
            for (const double top : tops) {
                const QRectF box = insidePicture(QRectF(left, top, w, h));
                const QPointF baseline = box.topLeft() - text.topLeft();
                const double distance = std::hypot(baseline.x() - wanted.x(), baseline.y() - wanted.y());
                if (isFree(box) && (!best || distance < bestDistance)) {
                    best = LabelPlace{sized, baseline, box};
                    bestDistance = distance;
                }
            }
        }
        if (best) {
            return *best;
        }
    }
    const QRectF text = QFontMetricsF(font).tightBoundingRect(axis.label);
    const QRectF box = insidePicture(text.translated(wanted));
    return {font, box.topLeft() - text.topLeft(), box};
}

// The axes with their arrow heads, then their labels, each where it can be read whole.
void paintAxes(QPainter& painter, const std::vector<Axis>& axes)
{
    std::vector<Segment> lines;
    for (const Axis& axis : axes) {
        painter.setPen(QPen(axis.color, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        for (const Segment& segment : segmentsOf(axis)) {
            painter.drawLine(segment.a, segment.b);
            lines.push_back(segment);
        }
    }
    std::vector<QRectF> taken;
    for (const Axis& axis : axes) {
        const LabelPlace place = placeLabel(axis, painter.font(), lines, taken);
        taken.push_back(place.box);
        painter.setPen(axis.color);
        painter.setFont(place.font);
        painter.drawText(place.baseline, axis.label);
    }
}

} // namespace

ProjectSettingsPreview::ProjectSettingsPreview(QWidget* parent, Plm::ProjectSettings* settings)
    : QWidget(parent)
    , settings_(settings)
    , ui_(std::make_unique<Ui::ProjectSettingsPreview>())
{
    ui_->setupUi(this);
    loading_ = false;
    // Named by their labels, their buddies: a combo box is heard by its label (the program's
    // interface of combo boxes), the field by the name given here, not by its group.
    ui_->label_renderer->setBuddy(ui_->rendererType_);
    ui_->label->setBuddy(ui_->projPerspAngleType_);
    ui_->label_2->setBuddy(ui_->projPerspAngle_);
    ui_->projPerspAngle_->setAccessibleName(ui_->label_2->text());
    ui_->axesPixmap_->setAccessibleName(tr("Axes"));
    QT_CHECKED_CONNECT(ui_->rendererType_, SIGNAL(activated(int)), this, SLOT(rendererTypeActivated(int)));
    QT_CHECKED_CONNECT(ui_->projOrthoRadio_, SIGNAL(clicked(bool)), this, SLOT(projectionOrthoClicked(bool)));
    QT_CHECKED_CONNECT(ui_->projPerspRadio_, SIGNAL(clicked(bool)), this, SLOT(projectionPerspectiveClicked(bool)));
    QT_CHECKED_CONNECT(ui_->projPerspAngleType_, SIGNAL(activated(int)), this, SLOT(projAngleTypeActivated(int)));
    QT_CHECKED_CONNECT(ui_->flippedYCheck_, SIGNAL(clicked(bool)), this, SLOT(flippedYClicked(bool)));
    QT_CHECKED_CONNECT(ui_->flippedZCheck_, SIGNAL(clicked(bool)), this, SLOT(flippedZClicked(bool)));
    connect(ui_->projPerspAngle_, &QDoubleSpinBoxExt::delayedValueChanged, this,
            [this](double value) { projPerspAngleChanged(static_cast<int>(std::trunc(value))); });
    loadFromSettings();
    fitNote();
    connect(this, &ProjectSettingsPreview::stylePropertyChanged, this, &ProjectSettingsPreview::drawAxes);
}

ProjectSettingsPreview::~ProjectSettingsPreview() = default;

void ProjectSettingsPreview::setColor(QColor& member, const QColor& color)
{
    if (member != color) {
        member = color;
        Q_EMIT stylePropertyChanged();
    }
}

void ProjectSettingsPreview::setAxisXColor(const QColor& color)
{
    setColor(axisXColor_, color);
}

void ProjectSettingsPreview::setAxisYColor(const QColor& color)
{
    setColor(axisYColor_, color);
}

void ProjectSettingsPreview::setAxisZColor(const QColor& color)
{
    setColor(axisZColor_, color);
}

void ProjectSettingsPreview::setAxisBackground(const QColor& color)
{
    setColor(axisBackground_, color);
}

void ProjectSettingsPreview::loadFromSettings()
{
    ui_->rendererType_->setCurrentIndex(settings_->rendererType());
    ui_->projPerspAngleType_->setCurrentIndex(settings_->perspType());
    {
        const utils::ScopedValue<bool> loading(loading_, true);
        ui_->projPerspAngle_->setValue(std::trunc(settings_->perspAngle()));
    }
    if (settings_->projection() != 0) {
        ui_->projPerspRadio_->setChecked(true);
    } else {
        ui_->projOrthoRadio_->setChecked(true);
    }
    ui_->flippedYCheck_->setChecked(settings_->flippedY());
    ui_->flippedZCheck_->setChecked(settings_->flippedZ());
    drawAxes();
}

void ProjectSettingsPreview::drawAxes()
{
    QPixmap pixmap(PictureSize, PictureSize);
    pixmap.fill(axisBackground_);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(QFont(QStringLiteral("Arial"), 10));
        const QRectF area(PictureMargin, PictureMargin, PictureSize - 2 * PictureMargin, PictureSize - 2 * PictureMargin);
        const double w = area.width();
        const double h = area.height();
        const QPointF corner = area.topLeft();
        const bool flippedY = settings_->flippedY();
        const QPointF origin(w / 3, flippedY ? h / 3 : 2 * h / 3);

        const QPointF o = corner + origin;
        const bool flippedZ = settings_->flippedZ();
        paintAxes(painter,
                  {{o, corner + QPointF(w, origin.y()), axisXColor_, QStringLiteral("X"), QPointF(0, 20)},
                   {o, corner + QPointF(w / 3, flippedY ? h : 0.0), axisYColor_, QStringLiteral("Y"), QPointF(10, 10)},
                   flippedZ ? Axis{o, corner + QPointF(2 * w / 3, origin.y() - h / 3), axisZColor_, tr("Z (from you)"),
                                   QPointF(10, 10)}
                            : Axis{o, corner + QPointF(0.0, origin.y() + h / 3), axisZColor_, tr("Z (to you)"),
                                   QPointF(20, 0)}});
    }
    ui_->axesPixmap_->setPixmap(pixmap);
}

void ProjectSettingsPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitNote();
}

void ProjectSettingsPreview::fitNote()
{
    // A word-wrapped label asks for too little height on its own: the layouts around the tab
    // would squeeze the groups above it. It spans the tab's width inside the layout's margins.
    QLabel* note = ui_->label_3;
    const QMargins margins = layout()->contentsMargins();
    const int needed = note->heightForWidth(contentsRect().width() - margins.left() - margins.right());
    if (needed > 0 && needed != note->minimumHeight()) {
        note->setMinimumHeight(needed);
    }
}

void ProjectSettingsPreview::rendererTypeActivated(int index)
{
    settings_->setRendererType(index);
    loadFromSettings();
}

void ProjectSettingsPreview::projectionOrthoClicked(bool)
{
    settings_->setProjection(0);
    loadFromSettings();
}

void ProjectSettingsPreview::projectionPerspectiveClicked(bool)
{
    settings_->setProjection(1);
    loadFromSettings();
}

void ProjectSettingsPreview::projAngleTypeActivated(int index)
{
    settings_->setPerspType(index);
    loadFromSettings();
}

void ProjectSettingsPreview::projPerspAngleChanged(int degrees)
{
    if (loading_) {
        return;
    }
    settings_->setPerspAngle(static_cast<float>(degrees));
    loadFromSettings();
}

void ProjectSettingsPreview::flippedYClicked(bool checked)
{
    settings_->setFlippedY(checked);
    loadFromSettings();
}

void ProjectSettingsPreview::flippedZClicked(bool checked)
{
    settings_->setFlippedZ(checked);
    loadFromSettings();
}

} // namespace Ple

#include "moc_project_settings_preview.cpp"
