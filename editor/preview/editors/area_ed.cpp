/*
 * Edits a byte mask laid over the preview: brush stamps and loaded pictures change the mask, and a
 * checkerboard image with the mask as its alpha is what gets drawn. The image and the brush kernel
 * are derived state, so a change to the mask, the cell size or the style colours is followed by
 * rebuildImage() and setDirty(true), and a change of brush or radius by updateBrush(). A state
 * machine is given the editor and stays alive until the destructor begins. The mask grows to take
 * a paint stamp that reaches outside it and is trimmed after an erase stamp.
 */
#include "preview/editors/area_ed.h"

#include "preview/editors/area_ed_style.h"
#include "preview/window/layout2_wnd.h"

#include "common/notifications/i_notifier.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/pixmap_cache.h"
#include "utils/area/area_brush.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/qt_ext/io/image_file.h"
#include "utils/qt_ext/notice.h"

#include <QAction>
#include <QColor>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace Ple::Preview {

namespace {

// Hard brushes are full strength up to this fraction of the radius, soft ones fade from theirs.
constexpr float HardInnerFraction = 0.9f;
constexpr float SoftInnerFraction = 0.3f;
constexpr float HardIntensity = 1.0f;
constexpr float SoftIntensity = 0.1f;

} // namespace

AreaEd::AreaEd(QObject* parent, Layout2Wnd* layout, int optPixSize)
    : BaseEd(parent, layout)
    , optPixSize_(std::max(1, optPixSize))
{
    // The actions and the kernel exist before the state machine, which receives a pointer to this
    // editor.
    init();
    stateMachine_ = AreaEdStates::makeMachine(AreaEdStates::BaseState{this, layout});
}

AreaEd::AreaEd(QObject* parent, ViewProvider* viewProvider, int optPixSize)
    : BaseEd(parent, viewProvider)
    , optPixSize_(std::max(1, optPixSize))
{
    init();
    stateMachine_ = AreaEdStates::makeMachine(AreaEdStates::BaseState{this, nullptr});
}

AreaEd::~AreaEd()
{
    // The current state's exit runs while the editor is whole; a stroke cut short tells nobody.
    blockSignals(true);
    // Reset by hand because stateMachine_ is declared before the mask, kernel and image: left to
    // implicit destruction it would go after them, and its exit code would run on a dead editor.
    stateMachine_.reset();
}

void AreaEd::init()
{
    PixmapCache& pixmaps = PixmapCache::instance();
    auto makeAction = [this, &pixmaps](const char* icon, const QString& text, bool checkable, void (AreaEd::*slot)()) {
        auto* action = new QAction(QIcon(pixmaps.get(icon)), text, this);
        action->setCheckable(checkable);
        // Connected to triggered rather than toggled: setChecked() does not emit triggered, so
        // checking an action from code does not run its slot.
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    paintAction_ = makeAction(":/editor/images/area_ed_tool_brush.png", tr("Paint tool"), true, &AreaEd::onToolbarToolPaint);
    eraseAction_ = makeAction(":/editor/images/area_ed_tool_eraser.png", tr("Erase tool"), true, &AreaEd::onToolbarToolErase);
    moveAction_ = makeAction(":/editor/images/area_ed_tool_move.png", tr("Move tool"), true, &AreaEd::onToolbarToolMove);
    loadPictureAction_ = makeAction(":/editor/images/area_ed_tool_load_picture.png", tr("Load picture"), false,
                                    &AreaEd::onToolbarToolLoadPicture);
    softBrushAction_ = makeAction(":/editor/images/area_ed_brush_soft.png", tr("Soft brush"), true, &AreaEd::onToolbarBrushSoft);
    hardBrushAction_ = makeAction(":/editor/images/area_ed_brush_hard.png", tr("Hard brush"), true, &AreaEd::onToolbarBrushHard);
    helpAction_ = new QAction(QIcon(QStringLiteral(":/editor/images/toolbar_help.png")), tr("Painted Area Editor help"), this);
    helpAction_->setIconText(tr("Painted Area Editor"));
    // F1 in the view, as the button does.
    helpAction_->setShortcut(Qt::Key_F1);
    // The shortcut works only while a widget that holds the action, or a child of it, has the
    // focus, so the action must be added to the view's widget for F1 to respond.
    helpAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(helpAction_, &QAction::triggered, this,
            [this] { QtExt::tell(view(), QtExt::Gravity::Information, helpAction_->text(), helpText()); });

    // Comes after the actions are made, since updateBrush() ends in updateActions().
    updateBrush();
    connect(AreaEdStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] {
        // The checker colours are baked into the image, so a repaint alone would still show the
        // old ones. The border and ring colours are read at paint time.
        rebuildImage();
        setDirty(true);
    });
}

bool AreaEd::isBrushTool(int tool)
{
    return tool == AreaEdSettings::ToolPaint || tool == AreaEdSettings::ToolErase;
}

QPoint AreaEd::rounded(const QPointF& point)
{
    return {static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))};
}

EditorFsm::BaseFsm* AreaEd::fsm()
{
    return stateMachine_.get();
}

void AreaEd::setArea(const Plm::Area& area)
{
    area_ = area;
    rebuildImage();
    setDirty(true);
}

void AreaEd::setOptPixSize(int size)
{
    // At least 1, because rebuildImage() divides by it.
    optPixSize_ = std::max(1, size);
    rebuildImage();
    setDirty(true);
}

void AreaEd::setToolSettings(const AreaEdSettings& settings)
{
    const AreaEdSettings defaults;
    toolSettings_.tool = settings.tool >= AreaEdSettings::ToolPaint && settings.tool <= AreaEdSettings::ToolMove
                             ? settings.tool
                             : defaults.tool;
    toolSettings_.brush = settings.brush == AreaEdSettings::BrushSoft || settings.brush == AreaEdSettings::BrushHard
                              ? settings.brush
                              : defaults.brush;
    // Tested before the clamp, since std::clamp passes NaN through. NaN and infinity give the
    // default radius, while a finite 5000 becomes 2048.
    toolSettings_.brushRadius = std::isfinite(settings.brushRadius) ? settings.brushRadius : defaults.brushRadius;
    toolSettings_.brushRadius = std::clamp(toolSettings_.brushRadius, MinBrushRadius, MaxBrushRadius);
    updateBrush();
}

void AreaEd::setBrushRadius(float radius)
{
    toolSettings_.brushRadius = std::isfinite(radius) ? std::clamp(radius, MinBrushRadius, MaxBrushRadius)
                                                      : AreaEdSettings().brushRadius;
    updateBrush();
}

void AreaEd::setBrushPos(const std::optional<QPointF>& pos)
{
    // Only stores the position: the ring moves at the next paint, which the caller has to request.
    brushPos_ = pos;
}

QRect AreaEd::areaRect() const
{
    if (!area_.valid) {
        return {};
    }
    return {area_.x, area_.y, static_cast<int>(area_.width), static_cast<int>(area_.height)};
}

void AreaEd::updateBrush()
{
    const bool hard = toolSettings_.brush == AreaEdSettings::BrushHard;
    const float radius = toolSettings_.brushRadius;
    // The full-strength core is a fraction of the radius: for radius 10 it reaches 9 with the hard
    // brush and 3 with the soft one. The kernel and its side change together, as stamp() relies on
    // both.
    brushKernel_ = Plm::makeBrushKernel(radius * (hard ? HardInnerFraction : SoftInnerFraction), radius,
                                        hard ? HardIntensity : SoftIntensity, brushKernelSize_);
    updateActions();
}

void AreaEd::rebuildImage()
{
    if (!area_.valid) {
        image_ = QImage();
        return;
    }
    const AreaEdStyle* style = AreaEdStyle::instance();
    // The colours' own alpha is cleared so that the mask value can be OR-ed into the top byte.
    const QRgb c0 = style->checkersColor0().rgb() & 0xFFFFFFu;
    const QRgb c1 = style->checkersColor1().rgb() & 0xFFFFFFu;
    const int w = static_cast<int>(area_.width);
    const int h = static_cast<int>(area_.height);
    // An image of the right size is reused without clearing, as the loop below writes every pixel.
    if (image_.isNull() || image_.width() != w || image_.height() != h) {
        image_ = QImage(w, h, QImage::Format_ARGB32);
    }
    const int cell = optPixSize_;
    const uint8_t* mask = area_.pixels.data();
    for (int r = 0; r < h; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(r));
        const uint8_t* row = mask + size_t(r) * size_t(w);
        const int rowCell = r / cell;
        for (int c = 0; c < w; ++c) {
            // Odd sums of cell column and row take c1. With cells of 8, column 9 in row 3 gives 1
            // + 0, so c1; column 9 in row 8 gives 1 + 1, so c0.
            line[c] = (QRgb(row[c]) << 24) | (((c / cell + rowCell) & 1) ? c1 : c0);
        }
    }
}

// Emits no contentChanged, because one stroke consists of many stamps. The mask's origin and size
// may differ afterwards, so a rectangle taken before the call must not be reused.
void AreaEd::stamp(const QPointF& point, bool erase)
{
    const int s = static_cast<int>(brushKernelSize_);
    const QPoint centre = rounded(point);
    const QRect brush(centre.x() - s / 2, centre.y() - s / 2, s, s);
    const QRect current = areaRect();
    bool canApply = true;
    if (current.isNull()) {
        // With no mask there is nothing to erase, and none is created.
        if (erase) {
            canApply = false;
        } else {
            // The first stamp creates the mask with a margin around the brush: a kernel of side 40
            // gets 5 pixels on each side, making 50 by 50.
            const int gx = static_cast<int>(GrowFraction * brush.width());
            const int gy = static_cast<int>(GrowFraction * brush.height());
            const QRect grown = brush.adjusted(-gx, -gy, gx, gy);
            area_.resize(grown.x(), grown.y(), uint32_t(grown.width()), uint32_t(grown.height()));
        }
    } else if (!erase && !current.contains(brush)) {
        // Only the sides the brush crosses get a margin, so that nearby stamps need no further
        // resize. A mask covering columns 0 to 99 and a brush covering 90 to 129 unite to 130
        // columns; 16 more go on the right, none on the left.
        const QRect united = current.united(brush);
        const int gx = static_cast<int>(GrowFraction * united.width());
        const int gy = static_cast<int>(GrowFraction * united.height());
        const QRect grown = united.adjusted(brush.left() < current.left() ? -gx : 0, brush.top() < current.top() ? -gy : 0,
                                            brush.right() > current.right() ? gx : 0,
                                            brush.bottom() > current.bottom() ? gy : 0);
        area_.resize(grown.x(), grown.y(), uint32_t(grown.width()), uint32_t(grown.height()));
    }
    if (canApply) {
        // From the rectangle after the resize: near the size limit it is not the one asked for.
        const QRect used = areaRect();
        // The offsets are the brush corner in mask coordinates. Erasing never grows the mask, so
        // there they can be negative or lie beyond its far edge.
        area_.applyBrush(brushKernel_, s, brush.left() - used.left(), brush.top() - used.top(), erase);
        if (erase) {
            area_.trim(TrimThreshold, GrowFraction);
        }
    }
    rebuildImage();
    setDirty(true);
}

bool AreaEd::loadPictureFile(const QString& file)
{
    const QtExt::ImageFileRead read = QtExt::readImageFile(QtExt::filePath(file));
    // A null image is refused before the mask is touched, so a failed load leaves the old mask in
    // place.
    if (loadPicture(read.image)) {
        return true;
    }
    const QString reason = read.error.isEmpty() ? tr("it holds no picture") : read.error;
    // The message is rich text, so the name and the reason are escaped. Passing both to a single
    // arg() call keeps a "%2" inside a file name from being replaced.
    const QString message = tr("Picture <b>%1</b> cannot be loaded: %2.")
                                .arg(QFileInfo(file).fileName().toHtmlEscaped(), reason.toHtmlEscaped());
    Q_EMIT pictureNotLoaded(message);
    // There is no layout when the editor was made over a view provider; then the signal alone
    // reports the failure.
    MainWnd* main = layout() ? layout()->mainWnd() : nullptr;
    if (INotifier* notifier = main ? main->notifier() : nullptr) {
        notifier->notify(INotifier::Error, INotifier::Long, message);
    }
    return false;
}

bool AreaEd::loadPicture(QImage picture)
{
    if (picture.isNull()) {
        return false;
    }
    // In an unflipped view paint() draws the rows upwards from row 0, so the picture is turned
    // over to appear upright.
    if (!flippedY()) {
        picture = picture.mirrored(false, true);
    }
    // Asked before the conversion, because ARGB32 has an alpha channel whatever the source had.
    const bool alpha = picture.hasAlphaChannel();
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // The mask keeps its origin and takes the picture's size.
    area_.resize(area_.x, area_.y, uint32_t(picture.width()), uint32_t(picture.height()));
    // A picture larger than the mask can be fills it from its centre.
    const int offsetX = (picture.width() - static_cast<int>(area_.width)) / 2;
    // If a picture 5000 rows high met a mask held to 4000, copying would start at row 500.
    const int offsetY = (picture.height() - static_cast<int>(area_.height)) / 2;
    for (uint32_t r = 0; r < area_.height; ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(static_cast<int>(r) + offsetY)) + offsetX;
        uint8_t* row = area_.pixels.data() + size_t(r) * area_.width;
        for (uint32_t c = 0; c < area_.width; ++c) {
            // A picture with alpha gives its alpha and its colours are ignored; an opaque one
            // gives its lightness, white becoming 255 and black 0.
            row[c] = static_cast<uint8_t>(alpha ? qAlpha(line[c]) : QColor(line[c]).lightness());
        }
    }
    rebuildImage();
    setDirty(true);
    Q_EMIT contentChanged();
    return true;
}

void AreaEd::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const float scale = viewScale();
    if (area_.valid) {
        painter->save();
        painter->translate(mapFromScene(float(area_.x), float(area_.y)));
        // The scale is in scene units per view pixel, hence the division: at scale 2 a mask 100
        // wide covers 50 view pixels. The restore below lets the border and ring be drawn in plain
        // view pixels.
        painter->scale(1.0 / scale, (flippedY() ? 1.0 : -1.0) / scale);
        painter->drawImage(0, 0, image_);
        painter->restore();

        painter->setPen(QPen(AreaEdStyle::instance()->borderRectColor(), 1.0));
        painter->setBrush(Qt::NoBrush);
        const QPointF p = mapFromScene(float(area_.x), float(area_.y));
        // The far corner is the last mask pixel, not the one past it.
        const QPointF q = mapFromScene(float(area_.x) + float(area_.width) - 1.0f,
                                       float(area_.y) + float(area_.height) - 1.0f);
        painter->drawRect(static_cast<int>(p.x()), static_cast<int>(p.y()), static_cast<int>(q.x() - p.x() + 0.5),
                          static_cast<int>(q.y() - p.y() + 0.5));
    }
    if (brushPos_ && isBrushTool(toolSettings_.tool)) {
        const QPointF centre = mapFromScene(*brushPos_);
        // The radius follows the zoom, while the pen width stays at 2.
        const double r = lengthFromScene(toolSettings_.brushRadius);
        const AreaEdStyle* style = AreaEdStyle::instance();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(style->brushLineColor0(), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawEllipse(centre, r, r);
        // Dots over the solid ring alternate two colours, which keeps the ring visible where one
        // of them matches the background.
        painter->setPen(QPen(style->brushLineColor1(), 2.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawEllipse(centre, r, r);
    }
}

} // namespace Ple::Preview

#include "moc_area_ed.cpp"
