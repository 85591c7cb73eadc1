#include "preview/editors/area_ed.h"

#include "preview/window/layout2_wnd.h"

#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/pixmap_cache.h"
#include "utils/area/area_brush.h"
#include "utils/fsm/editor_fsm.h"

#include <QAction>
#include <QColor>
#include <QCursor>
#include <QFileDialog>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QPen>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace Ple::Preview {

namespace {

const char* const HelpText = "\t\t\t\t<h2>Painted Area Editor</h2>\t\t\t\t<h3>Paint Tool & Erase Tool</h3>\t\t\t\t"
                             "<p><b>Left Mouse</b>: Apply the tool (Paint/Erase).\t\t\t\t"
                             "<p><b>Shift + Mouse Wheel</b>: Change size of the tool.\t\t\t\t";

// Hard brushes are full strength up to this fraction of the radius, soft ones fade from theirs.
constexpr float HardInnerFraction = 0.9f;
constexpr float SoftInnerFraction = 0.3f;
constexpr float HardIntensity = 1.0f;
constexpr float SoftIntensity = 0.1f;

QPointF snapped(const BaseEd& editor, const QPointF& p)
{
    const glm::vec2 s = editor.snapPoint(glm::vec2(static_cast<float>(p.x()), static_cast<float>(p.y())));
    return {s.x, s.y};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// States

namespace AreaEdStates {

class Idle final : public EditorFsm::State<BaseState> {
public:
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
            emit ed->contentChanged();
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
            const QPoint moved = AreaEd::rounded(*event.pos - startPos_);
            const QRectF rect(double(moved.x()) + startAreaX_, double(moved.y()) + startAreaY_, area.width, area.height);
            const QRectF snappedRect = ed->snapRect(rect);
            area.x = static_cast<int32_t>(snappedRect.left());
            area.y = static_cast<int32_t>(snappedRect.top());
            ed->setDirty(true);
            return true;
        }
        case EditorFsm::MouseLeftRelease:
            emit ed->contentChanged();
            return transitTo<Idle>(*event.pos);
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

using Machine = EditorFsm::Fsm<AreaEdStates::BaseState, AreaEdStates::Idle, AreaEdStates::Draw, AreaEdStates::Move>;

} // namespace

std::unique_ptr<EditorFsm::BaseFsm> AreaEdStates::makeMachine(const BaseState& context)
{
    return std::make_unique<Machine>(context);
}

// ---------------------------------------------------------------------------------------------
// Style

AreaEdStyle* AreaEdStyle::instance()
{
    static QPointer<AreaEdStyle> style;
    if (!style) {
        style = createPolished<AreaEdStyle>();
    }
    return style;
}

// ---------------------------------------------------------------------------------------------
// Editor

AreaEd::AreaEd(QObject* parent, Layout2Wnd* layout, int optPixSize)
    : BaseEd(parent, layout)
    , optPixSize_(std::max(1, optPixSize))
{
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
    stateMachine_.reset();
}

void AreaEd::init()
{
    PixmapCache& pixmaps = PixmapCache::instance();
    auto makeAction = [this, &pixmaps](const char* icon, const QString& text, bool checkable, void (AreaEd::*slot)()) {
        auto* action = new QAction(QIcon(pixmaps.get(icon)), text, this);
        action->setCheckable(checkable);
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
    connect(helpAction_, &QAction::triggered, this, [] { QToolTip::showText(QCursor::pos(), helpText()); });

    updateBrush();
    connect(AreaEdStyle::instance(), &StaticStyle::stylePropertyChanged, this, [this] {
        rebuildImage();
        setDirty(true);
    });
}

QString AreaEd::helpText()
{
    return tr(HelpText);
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

void AreaEd::onAttach()
{
    if (!toolBars()) {
        return;
    }
    QToolBar* left = toolBars()->leftToolBar();
    separator0_ = left->addSeparator();
    separator0_->setParent(this);
    left->addAction(paintAction_);
    left->addAction(eraseAction_);
    left->addAction(moveAction_);
    left->addAction(loadPictureAction_);
    separator1_ = left->addSeparator();
    separator1_->setParent(this);
    left->addAction(softBrushAction_);
    left->addAction(hardBrushAction_);
    QToolBar* right = toolBars()->rightToolBar();
    right->addAction(helpAction_);
    if (auto* button = qobject_cast<QToolButton*>(right->widgetForAction(helpAction_))) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    updateActions();
}

void AreaEd::onDetach()
{
    if (!toolBars()) {
        return;
    }
    for (QAction* separator : {separator0_, separator1_}) {
        if (separator) {
            separator->deleteLater();
        }
    }
    separator0_ = nullptr;
    separator1_ = nullptr;
    QToolBar* left = toolBars()->leftToolBar();
    for (QAction* action : {paintAction_, eraseAction_, moveAction_, loadPictureAction_, softBrushAction_, hardBrushAction_}) {
        left->removeAction(action);
    }
    toolBars()->rightToolBar()->removeAction(helpAction_);
}

void AreaEd::setArea(const Plm::Area& area)
{
    area_ = area;
    rebuildImage();
    setDirty(true);
}

void AreaEd::setOptPixSize(int size)
{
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
    brushKernel_ = Plm::makeBrushKernel(radius * (hard ? HardInnerFraction : SoftInnerFraction), radius,
                                        hard ? HardIntensity : SoftIntensity, brushKernelSize_);
    updateActions();
}

void AreaEd::updateActions()
{
    if (!toolBars()) {
        return;
    }
    const int tool = toolSettings_.tool;
    paintAction_->setChecked(tool == AreaEdSettings::ToolPaint);
    eraseAction_->setChecked(tool == AreaEdSettings::ToolErase);
    moveAction_->setChecked(tool == AreaEdSettings::ToolMove);
    softBrushAction_->setVisible(isBrushTool(tool));
    hardBrushAction_->setVisible(isBrushTool(tool));
    softBrushAction_->setChecked(toolSettings_.brush == AreaEdSettings::BrushSoft);
    hardBrushAction_->setChecked(toolSettings_.brush == AreaEdSettings::BrushHard);
}

void AreaEd::rebuildImage()
{
    if (!area_.valid) {
        image_ = QImage();
        return;
    }
    const AreaEdStyle* style = AreaEdStyle::instance();
    const QRgb c0 = style->checkersColor0().rgb() & 0xFFFFFFu;
    const QRgb c1 = style->checkersColor1().rgb() & 0xFFFFFFu;
    const int w = static_cast<int>(area_.width);
    const int h = static_cast<int>(area_.height);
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
            line[c] = (QRgb(row[c]) << 24) | (((c / cell + rowCell) & 1) ? c1 : c0);
        }
    }
}

void AreaEd::stamp(const QPointF& point, bool erase)
{
    const int s = static_cast<int>(brushKernelSize_);
    const QPoint centre = rounded(point);
    const QRect brush(centre.x() - s / 2, centre.y() - s / 2, s, s);
    const QRect current = areaRect();
    bool canApply = true;
    if (current.isNull()) {
        if (erase) {
            canApply = false;
        } else {
            const int gx = static_cast<int>(GrowFraction * brush.width());
            const int gy = static_cast<int>(GrowFraction * brush.height());
            const QRect grown = brush.adjusted(-gx, -gy, gx, gy);
            area_.resize(grown.x(), grown.y(), uint32_t(grown.width()), uint32_t(grown.height()));
        }
    } else if (!erase && !current.contains(brush)) {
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
        area_.applyBrush(brushKernel_, s, brush.left() - used.left(), brush.top() - used.top(), erase);
        if (erase) {
            area_.trim(TrimThreshold, GrowFraction);
        }
    }
    rebuildImage();
    setDirty(true);
}

bool AreaEd::loadPicture(QImage picture)
{
    if (picture.isNull()) {
        return false;
    }
    if (!flippedY()) {
        picture = picture.mirrored(false, true);
    }
    const bool alpha = picture.hasAlphaChannel();
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    area_.resize(area_.x, area_.y, uint32_t(picture.width()), uint32_t(picture.height()));
    // A picture larger than the mask can be fills it from its centre.
    const int offsetX = (picture.width() - static_cast<int>(area_.width)) / 2;
    const int offsetY = (picture.height() - static_cast<int>(area_.height)) / 2;
    for (uint32_t r = 0; r < area_.height; ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(static_cast<int>(r) + offsetY)) + offsetX;
        uint8_t* row = area_.pixels.data() + size_t(r) * area_.width;
        for (uint32_t c = 0; c < area_.width; ++c) {
            row[c] = static_cast<uint8_t>(alpha ? qAlpha(line[c]) : QColor(line[c]).lightness());
        }
    }
    rebuildImage();
    setDirty(true);
    emit contentChanged();
    return true;
}

void AreaEd::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const float scale = viewScale();
    if (area_.valid) {
        painter->save();
        painter->translate(mapFromScene(float(area_.x), float(area_.y)));
        painter->scale(1.0 / scale, (flippedY() ? 1.0 : -1.0) / scale);
        painter->drawImage(0, 0, image_);
        painter->restore();

        painter->setPen(QPen(AreaEdStyle::instance()->borderRectColor(), 1.0));
        painter->setBrush(Qt::NoBrush);
        const QPointF p = mapFromScene(float(area_.x), float(area_.y));
        const QPointF q = mapFromScene(float(area_.x) + float(area_.width) - 1.0f,
                                       float(area_.y) + float(area_.height) - 1.0f);
        painter->drawRect(static_cast<int>(p.x()), static_cast<int>(p.y()), static_cast<int>(q.x() - p.x() + 0.5),
                          static_cast<int>(q.y() - p.y() + 0.5));
    }
    if (brushPos_ && isBrushTool(toolSettings_.tool)) {
        const QPointF centre = mapFromScene(*brushPos_);
        const double r = lengthFromScene(toolSettings_.brushRadius);
        const AreaEdStyle* style = AreaEdStyle::instance();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(style->brushLineColor0(), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawEllipse(centre, r, r);
        painter->setPen(QPen(style->brushLineColor1(), 2.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawEllipse(centre, r, r);
    }
}

// ---------------------------------------------------------------------------------------------
// Tool bar

void AreaEd::setTool(int tool)
{
    if (toolSettings_.tool != tool) {
        toolSettings_.tool = tool;
        emit areaEdViewChanged();
        if (tool == AreaEdSettings::ToolMove) {
            setDirty(true);
        }
    }
    updateActions();
}

void AreaEd::setBrush(int brush)
{
    toolSettings_.brush = brush;
    updateBrush();
    emit areaEdViewChanged();
}

void AreaEd::onToolbarToolPaint()
{
    setTool(AreaEdSettings::ToolPaint);
}

void AreaEd::onToolbarToolErase()
{
    setTool(AreaEdSettings::ToolErase);
}

void AreaEd::onToolbarToolMove()
{
    setTool(AreaEdSettings::ToolMove);
}

void AreaEd::onToolbarBrushSoft()
{
    setBrush(AreaEdSettings::BrushSoft);
}

void AreaEd::onToolbarBrushHard()
{
    setBrush(AreaEdSettings::BrushHard);
}

void AreaEd::onToolbarToolLoadPicture()
{
    QWidget* parent = layout() ? layout()->mainWnd() : nullptr;
    const QString file = QFileDialog::getOpenFileName(parent, tr("Open image file"), QString(),
                                                      tr("Image files (*.png *.jpg *.tga *.bmp)"));
    if (file.isEmpty()) {
        return;
    }
    loadPicture(QImage(file));
}

} // namespace Ple::Preview
