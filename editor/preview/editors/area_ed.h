#pragma once

#include "preview/window/editors/base_ed.h"

#include "utils/area/area.h"
#include "utils/area/area_ed_settings.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace Ple::Preview {

class AreaEd;

namespace AreaEdStates {

// What the area editor's states reach.
struct BaseState {
    AreaEd* editor;
    Layout2Wnd* layout;
};

// The machine of the area editor's states, resting in Idle.
std::unique_ptr<EditorFsm::BaseFsm> makeMachine(const BaseState& context);

} // namespace AreaEdStates

// The editor of a painted mask over the preview: paint and erase with a soft or hard round brush,
// move the mask, fill it from a picture. One mask pixel is one scene unit. Each finished stroke,
// move or loaded picture emits contentChanged once.
class AreaEd : public BaseEd {
    Q_OBJECT

public:
    // The brush radius stays within these, also when it comes from stored settings.
    static constexpr float MinBrushRadius = 0.5f;
    static constexpr float MaxBrushRadius = 2048.0f;
    // Shift + wheel scales the radius by one of these per step.
    static constexpr float RadiusStepUp = 1.1f;
    static constexpr float RadiusStepDown = 0.9090909f;
    // A stroke stamps again once the pointer is this many kernel sides from the last stamp.
    static constexpr float StepFraction = 0.15f;
    // Growing or trimming the mask leaves this fraction of its size as a margin.
    static constexpr float GrowFraction = 0.125f;
    // Erasing trims the mask to the pixels at or above this.
    static constexpr uint8_t TrimThreshold = 10;

    AreaEd(QObject* parent, Layout2Wnd* layout, int optPixSize);
    // Over a view provider, without a layout (tests, tools).
    AreaEd(QObject* parent, ViewProvider* viewProvider, int optPixSize);
    ~AreaEd() override;

    void paint(QPainter* painter) override;
    void onAttach() override;
    void onDetach() override;
    EditorFsm::BaseFsm* fsm() override;

    Plm::Area& area() { return area_; }
    const Plm::Area& area() const { return area_; }
    // Copies the area and shows it; emits nothing.
    void setArea(const Plm::Area& area);
    int optPixSize() const { return optPixSize_; }
    // The checkerboard cell size (at least 1) in mask pixels.
    void setOptPixSize(int size);
    const AreaEdSettings& toolSettings() const { return toolSettings_; }
    // Unknown tool or brush codes become the defaults; the radius is brought within its bounds.
    void setToolSettings(const AreaEdSettings& settings);
    void setBrushRadius(float radius);
    // Where the brush ring is drawn (scene units); none hides it.
    void setBrushPos(const std::optional<QPointF>& pos);
    const std::optional<QPointF>& brushPos() const { return brushPos_; }

    const std::vector<uint8_t>& brushKernel() const { return brushKernel_; }
    uint32_t brushKernelSize() const { return brushKernelSize_; }
    // The rectangle of a valid area, else a null rectangle.
    QRect areaRect() const;
    const QImage& image() const { return image_; }
    // The mask as the image's alpha over a checkerboard of optPixSize cells.
    void rebuildImage();

    // Stamps the kernel at the scene point (already snapped), growing the mask when painting
    // outside it and trimming it after erasing.
    void stamp(const QPointF& point, bool erase);
    // Fills the mask from the picture as loading a picture file does; false for a null image.
    bool loadPicture(QImage picture);
    // Fills the mask from the picture file, read as the preview reads pictures (a regular file
    // within the image readers' limit); false when it cannot be read, which pictureNotLoaded
    // tells and the main window's notifier shows.
    bool loadPictureFile(const QString& file);

    // The help action's tool tip.
    static QString helpText();
    // Whether the tool paints or erases with the brush.
    static bool isBrushTool(int tool);
    // The point's coordinates rounded to the nearest integers, halves away from zero.
    static QPoint rounded(const QPointF& point);

    QAction* paintAction() const { return paintAction_; }
    QAction* eraseAction() const { return eraseAction_; }
    QAction* moveAction() const { return moveAction_; }
    QAction* loadPictureAction() const { return loadPictureAction_; }
    QAction* softBrushAction() const { return softBrushAction_; }
    QAction* hardBrushAction() const { return hardBrushAction_; }
    QAction* helpAction() const { return helpAction_; }

Q_SIGNALS:
    void areaEdViewChanged();
    void contentChanged();
    // A picture file that could not be loaded: the message shown, naming the file and why.
    void pictureNotLoaded(const QString& message);

public Q_SLOTS:
    void onToolbarToolPaint();
    void onToolbarToolErase();
    void onToolbarToolMove();
    void onToolbarToolLoadPicture();
    void onToolbarBrushSoft();
    void onToolbarBrushHard();

private:
    void init();
    void setTool(int tool);
    void setBrush(int brush);
    void updateBrush();
    void updateActions();

    std::unique_ptr<EditorFsm::BaseFsm> stateMachine_;
    Plm::Area area_;
    AreaEdSettings toolSettings_;
    QAction* separator0_ = nullptr;
    QAction* paintAction_ = nullptr;
    QAction* eraseAction_ = nullptr;
    QAction* moveAction_ = nullptr;
    QAction* loadPictureAction_ = nullptr;
    QAction* separator1_ = nullptr;
    QAction* softBrushAction_ = nullptr;
    QAction* hardBrushAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    std::vector<uint8_t> brushKernel_;
    uint32_t brushKernelSize_ = 0;
    std::optional<QPointF> brushPos_;
    QImage image_;
    int optPixSize_ = 1;
};

} // namespace Ple::Preview
