/*
 * Lets the user pick a quad origin by mouse or keyboard over one frame of a texture, with undo.
 * The widget holds the origin in frame units, with (0, 0) at the bottom left, and reports it in
 * two stages: originUpdated for each movement and originChanged when a drag or key press settles
 * it. The dialog shows the first at once and starts a timer, and commits on the second or when the
 * timer runs out. A commit records the former origin for undo and announces the new one, so
 * listeners hear settled values and not each mouse move.
 */
#include "common/block_editors/construct/origin_picker_dialog.h"

#include "common/documents/project.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/io/image_file.h"

#include <boost/filesystem/path.hpp>

#include <glm/common.hpp>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace Ple {

namespace {

constexpr int MinimumSide = 100;
constexpr float KeyStep = 0.05f;
constexpr float KeyFineStep = 0.01f;
constexpr int InitialSide = 600;
constexpr int Margin = 10;
constexpr int FrameButtonWidth = 40;
constexpr float WheelFactor = 1.15f;
// The room kept around the frame at the start, in frame widths on each side.
constexpr float InitialRoom = 0.2f;
constexpr int CheckerSide = 64;
constexpr int CheckerCellShift = 4;
constexpr int SnapMarkRadius = 6;
constexpr int MarkerHalfLength = 15;
constexpr int MarkerRadius = 8;

// The corners, edge middles and centre of the frame in origin units, y up. Picking and painting
// share the table, so the marks drawn are the points that snap.
constexpr std::array<glm::vec2, 9> SnapPoints{{
    {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f},
    {0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f},
    {0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f},
}};

// Equal in both components; a NaN component never is.
bool sameOrigin(const glm::vec2& a, const glm::vec2& b)
{
    return a.x == b.x && a.y == b.y;
}

// Starting zoom, smaller the further the origin lies outside the frame. For (0.5, 0.5) both
// extents are 1 - 0 + 0.2 = 1.2 and the zoom is 1 / 1.2, about 0.83; for (2, 0.5) the larger
// extent is 2.2 and the zoom about 0.45, unless MinZoom is higher.
float initialZoom(const glm::vec2& origin)
{
    const auto extent = [](float o) { return std::max(o, 1.0f) - std::min(o, 0.0f) + InitialRoom; };
    return std::max(OriginTextureWidget::MinZoom,
                    std::min(1.0f, 1.0f / std::max(extent(origin.x), extent(origin.y))));
}

} // namespace

// Texture widget

OriginTextureWidget::OriginTextureWidget(const QPixmap& texture, const glm::vec2& origin, int columns,
                                                 int rows, QWidget* parent)
    : QWidget(parent)
    , texture_(texture)
    , origin_(origin)
    , columns_(columns)
    , rows_(rows)
{
    setMouseTracking(true);
    // Reached by Tab: the arrow keys move the origin.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Quad origin"));
    // The frame and the zoom come before updateImageRect, which needs both. When the layout later
    // sizes the widget, resizeEvent computes the rectangle again.
    updateFramePixmap();
    zoom_ = initialZoom(origin);
    updateImageRect();
}

OriginTextureWidget::~OriginTextureWidget() = default;

// Moves the marker without emitting a signal, so the dialog can use it during undo and redo
// without starting another commit.
void OriginTextureWidget::setOrigin(const glm::vec2& origin)
{
    origin_ = origin;
    update();
}

void OriginTextureWidget::setFrame(int frame)
{
    if (frame == frame_) {
        return;
    }
    frame_ = frame;
    updateFramePixmap();
    updateImageRect();
    update();
}

void OriginTextureWidget::setSnapping(bool snapping)
{
    if (snapping != snapping_) {
        snapping_ = snapping;
        update();
    }
}

void OriginTextureWidget::updateFramePixmap()
{
    framePixmap_ = texture_;
    if (texture_.isNull() || columns_ <= 0 || rows_ <= 0) {
        return;
    }
    const int w = texture_.width();
    const int h = texture_.height();
    // Frames count along the rows from the top left: with 4 columns, frame 5 is column 1, row 1.
    const int c = frame_ % columns_;
    const int r = frame_ / columns_;
    // Each edge is multiplied before it is divided, so neighbouring cells share an edge and the
    // remainder is spread: a width of 100 in 3 columns gives edges 0, 33, 66 and 100, hence widths
    // 33, 33 and 34.
    const int x0 = w * c / columns_;
    const int width = w * (c + 1) / columns_ - x0;
    const int y0 = h * r / rows_;
    const int height = h * (r + 1) / rows_ - y0;
    // Cells narrower than a pixel show the whole texture.
    if (width > 0 && height > 0) {
        framePixmap_ = texture_.copy(x0, y0, width, height);
    }
}

// Centres the frame in the widget at the largest scale that fits, times the zoom. A 200 by 100
// frame in a 600 by 400 widget at zoom 1 gets min(4, 3) = 3, so 600 by 300 at (0, 50). When a size
// is empty the previous rectangle is kept.
void OriginTextureWidget::updateImageRect()
{
    if (framePixmap_.isNull() || framePixmap_.width() < 1 || framePixmap_.height() < 1 || width() < 1 ||
        height() < 1) {
        return;
    }
    const float s = std::min(static_cast<float>(height()) / static_cast<float>(framePixmap_.height()),
                             static_cast<float>(width()) / static_cast<float>(framePixmap_.width())) *
                    zoom_;
    const int sw = static_cast<int>(static_cast<float>(framePixmap_.width()) * s);
    const int sh = static_cast<int>(static_cast<float>(framePixmap_.height()) * s);
    if (sw <= 0 || sh <= 0) {
        return;
    }
    imageRect_ = QRect((width() - sw) / 2, (height() - sh) / 2, sw, sh);
    update();
}

void OriginTextureWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateImageRect();
}

void OriginTextureWidget::wheelEvent(QWheelEvent* event)
{
    // One event is one zoom step whatever the size of its delta, and a purely horizontal scroll
    // leaves the zoom alone.
    const int d = event->angleDelta().y();
    if (d > 0) {
        zoom_ = std::min(MaxZoom, zoom_ * WheelFactor);
    } else if (d < 0) {
        zoom_ = std::max(MinZoom, zoom_ / WheelFactor);
    }
    updateImageRect();
    event->accept();
}

void OriginTextureWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        pickAt(event->position().toPoint());
    }
}

void OriginTextureWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        pickAt(event->position().toPoint());
    }
}

void OriginTextureWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        Q_EMIT originChanged(origin_);
    }
}

void OriginTextureWidget::keyPressEvent(QKeyEvent* event)
{
    // Arrows move the origin by a twentieth of the frame, with Ctrl by a hundredth; up is +y.
    const float step = event->modifiers().testFlag(Qt::ControlModifier) ? KeyFineStep : KeyStep;
    glm::vec2 delta(0.0f);
    switch (event->key()) {
    case Qt::Key_Left:
        delta.x = -step;
        break;
    case Qt::Key_Right:
        delta.x = step;
        break;
    case Qt::Key_Up:
        delta.y = step;
        break;
    case Qt::Key_Down:
        delta.y = -step;
        break;
    default:
        // Other keys, Shift and Ctrl+Z among them, are passed on here and so reach the dialog's
        // own keyPressEvent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Whole steps from where the origin is, so that keys reach the corners and the centre.
    glm::vec2 next = origin_ + delta;
    // With a step of 0.05, Right from 0.52 gives 0.57 / 0.05 = 11.4, rounded to 11, so 0.55 and
    // not 0.57. Both components are rounded, so a key along x also aligns y to the step.
    next = glm::round(next / step) * step;
    // A NaN or infinite origin cannot be stepped, so a key press brings it back to the centre.
    if (!std::isfinite(next.x) || !std::isfinite(next.y)) {
        next = glm::vec2(0.5f);
    }
    origin_ = next;
    update();
    // The first signal lets the dialog show the value and the second makes it commit at once, so
    // each key press that moves the origin is an undo step of its own.
    Q_EMIT originUpdated(origin_);
    Q_EMIT originChanged(origin_);
}

// Turns a widget position into an origin in frame units, flipping y because widget coordinates run
// downwards. With the image 400 wide from x = 100, a point at x = 300 gives u = 0.5. Nothing is
// clamped: a point left of the image gives a negative u, so origins may lie outside the frame.
void OriginTextureWidget::pickAt(const QPoint& point)
{
    if (imageRect_.width() <= 0 || imageRect_.height() <= 0) {
        return;
    }
    const float w = static_cast<float>(imageRect_.width());
    const float h = static_cast<float>(imageRect_.height());
    float u = static_cast<float>(point.x() - imageRect_.left()) / w;
    float v = 1.0f - static_cast<float>(point.y() - imageRect_.top()) / h;
    if (snapping_) {
        const float threshold = SnapPixels / w;
        // Starting from the threshold leaves found null unless some point is nearer than that;
        // among several the nearest wins.
        float best = threshold;
        const glm::vec2* found = nullptr;
        for (const glm::vec2& p : SnapPoints) {
            const float distance = std::hypot(u - p.x, v - p.y);
            if (distance < best) {
                best = distance;
                found = &p;
            }
        }
        if (found) {
            u = found->x;
            v = found->y;
        } else {
            // With no snap point near enough, each coordinate may still snap to an edge by itself.
            // For a threshold of 0.05, (0.03, 0.3) becomes (0, 0.3).
            const auto snapEdge = [threshold](float c) {
                if (std::abs(c) < threshold) {
                    return 0.0f;
                }
                return std::abs(c - 1.0f) < threshold ? 1.0f : c;
            };
            u = snapEdge(u);
            v = snapEdge(v);
        }
    }
    origin_ = glm::vec2(u, v);
    update();
    Q_EMIT originUpdated(origin_);
}

// The inverse of pickAt apart from the cut to whole pixels, so the marker lands where the pointer
// picked. Both must keep the same flip of y.
QPoint OriginTextureWidget::widgetPoint(const glm::vec2& point) const
{
    return QPoint(imageRect_.left() + static_cast<int>(static_cast<float>(imageRect_.width()) * point.x),
                  imageRect_.top() + static_cast<int>((1.0f - point.y) * static_cast<float>(imageRect_.height())));
}

void OriginTextureWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    if (hasFocus()) {
        // The arrows move the origin.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (framePixmap_.isNull() || imageRect_.isEmpty()) {
        return;
    }
    // Scaled while drawn: a deep zoom rasterises only the visible part.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(imageRect_, framePixmap_);
    painter.setPen(QPen(QColor(80, 80, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(imageRect_.adjusted(0, 0, -1, -1));
    if (snapping_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 200));
        for (const glm::vec2& p : SnapPoints) {
            painter.drawEllipse(widgetPoint(p), SnapMarkRadius, SnapMarkRadius);
        }
    }
    const QPoint marker = widgetPoint(origin_);
    painter.setPen(QPen(QColor(255, 220, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(marker.x() - MarkerHalfLength, marker.y(), marker.x() + MarkerHalfLength, marker.y());
    painter.drawLine(marker.x(), marker.y() - MarkerHalfLength, marker.x(), marker.y() + MarkerHalfLength);
    painter.drawEllipse(marker, MarkerRadius, MarkerRadius);
}

// The dialog

OriginPickerDialog::OriginPickerDialog(QWidget* parent, Project* project, const std::string& texturePath,
                                       const glm::vec2& origin, int columns, int rows)
    : QDialog(parent)
    , project_(project)
    , texturePath_(texturePath)
    , currentOrigin_(origin)
    , committedOrigin_(origin)
    // A grid of no cells (damaged counts) is one cell.
    , columns_(std::max(columns, 1))
    , rows_(std::max(rows, 1))
{
    setWindowTitle(tr("Select Quad Origin"));
    setMinimumSize(MinimumSide, MinimumSide);
    resize(InitialSide, InitialSide);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    hintLabel_ = new QLabel(tr("Hold Shift to snap to corners and edges"), this);
    hintLabel_->setAlignment(Qt::AlignCenter);
    hintLabel_->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
    layout->addWidget(hintLabel_);

    textureWidget_ = new TextureWidget(loadTexture(), origin, columns_, rows_, this);
    layout->addWidget(textureWidget_, 1);

    // A single cell has no other frame to show, so the bar is left out; updateFrameLabel tests for
    // the missing label.
    if (columns_ > 1 || rows_ > 1) {
        frameBar_ = new QWidget(this);
        auto* bar = new QHBoxLayout(frameBar_);
        bar->setContentsMargins(0, 0, 0, 0);
        prevButton_ = new QPushButton(QStringLiteral("<"), frameBar_);
        prevButton_->setAccessibleName(tr("Previous frame"));
        prevButton_->setFixedWidth(FrameButtonWidth);
        frameLabel_ = new QLabel(frameBar_);
        frameLabel_->setAlignment(Qt::AlignCenter);
        nextButton_ = new QPushButton(QStringLiteral(">"), frameBar_);
        nextButton_->setAccessibleName(tr("Next frame"));
        nextButton_->setFixedWidth(FrameButtonWidth);
        bar->addStretch();
        bar->addWidget(prevButton_);
        bar->addWidget(frameLabel_);
        bar->addWidget(nextButton_);
        bar->addStretch();
        connect(prevButton_, &QPushButton::clicked, this, &OriginPickerDialog::onPrevFrame);
        connect(nextButton_, &QPushButton::clicked, this, &OriginPickerDialog::onNextFrame);
        updateFrameLabel();
        layout->addWidget(frameBar_);
    }

    coordsLabel_ = new QLabel(this);
    coordsLabel_->setAlignment(Qt::AlignCenter);
    coordsLabel_->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: bold;"));
    // Called after the texture widget exists, because it also sets that widget's accessible
    // description.
    updateCoordsLabel(origin);
    layout->addWidget(coordsLabel_);

    // Closing keeps the origins picked, as closing the window does; one not yet settled is
    // settled first.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        if (debounceTimer_.isActive()) {
            debounceTimer_.stop();
            commit();
        }
        accept();
    });
    layout->addWidget(buttons);
    textureWidget_->setFocus(Qt::OtherFocusReason);

    connect(textureWidget_, &TextureWidget::originUpdated, this, &OriginPickerDialog::onTextureOriginUpdated);
    connect(textureWidget_, &TextureWidget::originChanged, this, &OriginPickerDialog::onTextureOriginCommitted);
    debounceTimer_.setSingleShot(true);
    connect(&debounceTimer_, &QTimer::timeout, this, &OriginPickerDialog::onDebounceTimeout);
}

OriginPickerDialog::~OriginPickerDialog()
{
    debounceTimer_.stop();
}

QImage OriginPickerDialog::checkerImage()
{
    QImage image(CheckerSide, CheckerSide, QImage::Format_ARGB32);
    const QRgb colours[2] = {qRgba(255, 0, 0, 255), qRgba(255, 255, 255, 128)};
    for (int y = 0; y < CheckerSide; ++y) {
        for (int x = 0; x < CheckerSide; ++x) {
            // The shift by 4 makes cells of 16 pixels, and the exclusive or alternates the
            // colours: pixel (20, 5) is in cell (1, 0), so 1 ^ 0 picks the second.
            image.setPixel(x, y, colours[((x >> CheckerCellShift) & 1) ^ ((y >> CheckerCellShift) & 1)]);
        }
    }
    return image;
}

// Falls back to the checker pattern when there is no project model, no file is found for the path
// or the image cannot be read, so an origin can still be picked without a texture.
QPixmap OriginPickerDialog::loadTexture() const
{
    const Plm::Project* model = project_ ? project_->projectModel() : nullptr;
    const boost::optional<boost::filesystem::path> file =
        model ? Plm::textureFile(model->settings().texturesDir(), boost::filesystem::path(texturePath_)) : boost::none;
    if (file) {
        // Read as the preview reads textures: a regular file within the image limit, never a FIFO.
        const QImage texture = QtExt::readImageFile(*file).image;
        if (!texture.isNull()) {
            return QPixmap::fromImage(texture);
        }
    }
    return QPixmap::fromImage(checkerImage());
}

void OriginPickerDialog::updateCoordsLabel(glm::vec2 origin)
{
    coordsLabel_->setText(QStringLiteral("Origin: (%1, %2)").arg(origin.x, 0, 'f', 2).arg(origin.y, 0, 'f', 2));
    if (textureWidget_) {
        textureWidget_->setAccessibleDescription(coordsLabel_->text());
    }
}

void OriginPickerDialog::updateFrameLabel()
{
    if (frameLabel_) {
        frameLabel_->setText(QStringLiteral("Frame %1 / %2").arg(currentFrame_ + 1).arg(columns_ * rows_));
    }
}

void OriginPickerDialog::onTextureOriginUpdated(glm::vec2 origin)
{
    currentOrigin_ = origin;
    updateCoordsLabel(origin);
    // Restarts the wait at each movement, so the timer commits only after DebounceMs without one.
    // A long enough pause in the middle of a drag therefore makes its own undo step.
    debounceTimer_.start(DebounceMs);
}

void OriginPickerDialog::onTextureOriginCommitted(glm::vec2 origin)
{
    currentOrigin_ = origin;
    debounceTimer_.stop();
    commit();
}

void OriginPickerDialog::onDebounceTimeout()
{
    commit();
}

// Turns the current origin into the committed one. An unchanged origin is ignored, so a click on
// the same place adds no undo step and keeps the redo steps; a new one clears them, since they
// followed from a state that has been left.
void OriginPickerDialog::commit()
{
    if (sameOrigin(currentOrigin_, committedOrigin_)) {
        return;
    }
    undoStack_.push_back(committedOrigin_);
    redoStack_.clear();
    committedOrigin_ = currentOrigin_;
    Q_EMIT originChanged(committedOrigin_);
}

void OriginPickerDialog::onNextFrame()
{
    // Frames count from 0 and do not wrap: a 4 by 2 grid stops at 7.
    if (!textureWidget_ || currentFrame_ >= columns_ * rows_ - 1) {
        return;
    }
    ++currentFrame_;
    textureWidget_->setFrame(currentFrame_);
    updateFrameLabel();
}

void OriginPickerDialog::onPrevFrame()
{
    if (!textureWidget_ || currentFrame_ <= 0) {
        return;
    }
    --currentFrame_;
    textureWidget_->setFrame(currentFrame_);
    updateFrameLabel();
}

// Moves one origin between the stacks; undo and redo differ only in which is the source. With
// origins O, A and B settled in turn, the undo stack holds O and A: undo pushes B for redo, takes
// A and leaves O.
void OriginPickerDialog::step(std::vector<glm::vec2>& from, std::vector<glm::vec2>& to)
{
    if (from.empty()) {
        return;
    }
    to.push_back(currentOrigin_);
    const glm::vec2 origin = from.back();
    from.pop_back();
    // Both origins are set, so a timer that is still running finds them equal and commits nothing;
    // a commit there would clear the redo steps.
    currentOrigin_ = origin;
    committedOrigin_ = origin;
    textureWidget_->setOrigin(origin);
    updateCoordsLabel(origin);
    Q_EMIT originChanged(origin);
}

void OriginPickerDialog::undo()
{
    step(undoStack_, redoStack_);
}

void OriginPickerDialog::redo()
{
    step(redoStack_, undoStack_);
}

void OriginPickerDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift && textureWidget_) {
        textureWidget_->setSnapping(true);
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_Z) {
        undo();
        event->accept();
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_Y) {
        redo();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OriginPickerDialog::keyReleaseEvent(QKeyEvent* event)
{
    // Snapping ends with the key, but an origin already snapped stays where it is until the next
    // pick.
    if (event->key() == Qt::Key_Shift && textureWidget_ && textureWidget_->isSnapping()) {
        textureWidget_->setSnapping(false);
    }
    QDialog::keyReleaseEvent(event);
}

} // namespace Ple

#include "moc_origin_picker_dialog.cpp"
