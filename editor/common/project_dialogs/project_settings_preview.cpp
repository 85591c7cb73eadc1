#include "common/project_dialogs/project_settings_preview.h"

#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include "ui_project_settings_preview.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <cmath>

namespace Ple {

namespace {

constexpr int PictureSize = 128;
// The axes are drawn inside this margin of the picture.
constexpr int PictureMargin = 10;
constexpr double ArrowLength = 13.0;
constexpr double ArrowHalfWidth = 5.0;

// One axis from the origin to the tip with its arrow head and its label at tip + labelOffset.
void drawAxis(QPainter& painter, const QPointF& origin, const QPointF& tip, const QColor& color, const QString& label,
              const QPointF& labelOffset)
{
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(origin, tip);
    const QPointF d = tip - origin;
    const double length = std::hypot(d.x(), d.y());
    if (length > 0.0) {
        const QPointF u = d / length;
        const QPointF n(-u.y(), u.x());
        painter.drawLine(tip, tip - ArrowLength * u + ArrowHalfWidth * n);
        painter.drawLine(tip, tip - ArrowLength * u - ArrowHalfWidth * n);
    }
    painter.drawText(tip + labelOffset, label);
}

} // namespace

ProjectSettingsPreview::ProjectSettingsPreview(QWidget* parent, Plm::ProjectSettings* settings)
    : QWidget(parent)
    , settings_(settings)
    , ui_(std::make_unique<Ui::ProjectSettingsPreview>())
{
    ui_->setupUi(this);
    loading_ = false;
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
        emit stylePropertyChanged();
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

        drawAxis(painter, corner + origin, corner + QPointF(w, origin.y()), axisXColor_, QStringLiteral("X"),
                 QPointF(0, 20));
        drawAxis(painter, corner + origin, corner + QPointF(w / 3, flippedY ? h : 0.0), axisYColor_, QStringLiteral("Y"),
                 QPointF(10, 10));
        if (settings_->flippedZ()) {
            drawAxis(painter, corner + origin, corner + QPointF(2 * w / 3, origin.y() - h / 3), axisZColor_,
                     tr("Z (from you)"), QPointF(10, 10));
        } else {
            drawAxis(painter, corner + origin, corner + QPointF(0.0, origin.y() + h / 3), axisZColor_, tr("Z (to you)"),
                     QPointF(20, 0));
        }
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
