#pragma once

#include "curve_editor/plot_ed_types.h"
#include "utils/qt_ext/keyed_items.h"

#include <QFont>
#include <QPoint>
#include <QWidget>

#include <boost/optional.hpp>
#include <glm/vec2.hpp>

#include <memory>
#include <utility>
#include <vector>

class QAction;
class QCursor;
class QPainter;
class QToolBar;
class PlotEdStateMachine;
class PlotEdStyle;

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

// The curve editor: shows one or more shared curves over a grid and edits the active one key by
// key. Edits act on the shared Plot objects at once; plotEdited and its siblings tell the
// embedder to commit them.
class PlotEdWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlotEdWidget(QToolBar* externalToolBar = nullptr);
    ~PlotEdWidget() override;

    // Curves.
    void addPlot(std::shared_ptr<Plot> plot, const QString& name, const QColor& color);
    // Replaces the given parts of entry index. A new curve ends any gesture in progress.
    void setPlot(size_t index, const boost::optional<std::shared_ptr<Plot>>& plot, const boost::optional<QString>& name,
                 const boost::optional<QColor>& color, bool resetSelection);
    std::shared_ptr<Plot> plot(size_t index) const;
    size_t plotCount() const { return plots_.size(); }
    const PlotEdEntry& plotEntry(size_t index) const { return plots_.at(index); }
    void clearPlots();
    void removePlot(size_t index);
    Plot* activePlot() const;
    boost::optional<size_t> activePlotIndex() const;
    void setActivePlot(boost::optional<size_t> index);
    bool isColorGradientAvailable() const { return plots_.size() == 3; }
    bool showColorGradient() const { return showColorGradient_; }
    void setShowColorGradient(bool show);
    bool showGrid() const { return showGrid_; }
    bool isSnapToGridOn() const { return snapToGrid_; }

    // View: viewPos is the centre of the visible area, viewSize its extent, both in curve units.
    glm::vec2 viewPos() const { return viewPos_; }
    glm::vec2 viewSize() const { return viewSize_; }
    void setViewPos(const glm::vec2& pos) { viewPos_ = pos; }
    void setViewSize(const glm::vec2& size) { viewSize_ = size; }
    glm::vec2 pixelsToUnits(const glm::vec2& pixels) const;
    glm::vec2 unitsToPixels(const glm::vec2& units) const;
    QPoint unitsToPixelsInt(const glm::vec2& units) const;
    float unitsToPixelsX(float x) const;
    float unitsToPixelsY(float y) const;
    QRectF unitsToPixelsRect(const QRectF& rect) const;
    glm::vec2 unitsToPixelsScale(const glm::vec2& d) const;
    // Pixels per curve unit on each axis, from the last canvas paint.
    glm::vec2 pixelScale() const;
    const boost::optional<glm::vec2>& canvasSize() const { return canvasSize_; }
    bool isInView(const glm::vec2& a, const glm::vec2& b) const;
    // Frames the given plot, or all plots; no repaint, no signal.
    void fitView(boost::optional<size_t> plotIndex = boost::none);
    glm::vec2 gridStep() const;
    glm::vec2 snapToGrid(const glm::vec2& p) const;

    // Selection of the active plot (none of these repaints or emits).
    const boost::optional<PlotEdSelection>& selection() const { return selection_; }
    void selectKey(PlotKeyRef ref);
    void deselectKey(PlotKeyRef ref);
    bool isKeySelected(PlotKeyRef ref) const;
    PlotKeyRef selectedKey(size_t i) const;
    size_t selectedKeyCount() const;
    // The key of the active plot that the keys act on: the first selected one, else the chosen
    // handle's key.
    QtExt::FocusedItem focusedKey() const;
    // What a click picks of the plot's keys, in the order they lie on the curve: each key whole, a
    // broken key as its in side and then its out side, and the tangent handles of Bezier segments,
    // a key's in handle before it and its out handle after it. Ctrl+Left, Ctrl+Right, Home and End
    // choose among them.
    std::vector<PlotKeyRef> keyParts(size_t plotIndex) const;
    // The part of the active plot's keyParts that the keys act on: the chosen handle, else the first
    // selected key's (a whole broken key counts as its in side).
    QtExt::FocusedItem focusedKeyPart() const;
    // Where the part is drawn and picked, in canvas pixels: a broken key's sides lie a few pixels
    // left and right of its time, a handle at its control point.
    glm::vec2 keyPartPixels(size_t plotIndex, PlotKeyRef part) const;
    // Makes the handle of the active plot (a handle reference) the chosen one, alone: no key stays
    // selected.
    void chooseHandle(PlotKeyRef handle);
    // The chosen handle while it is a handle of a Bezier segment of the active plot.
    boost::optional<PlotKeyRef> chosenHandle() const;
    void selectSegment(size_t segment);
    void deselectSegment(size_t segment);
    bool isSegmentSelected(size_t segment) const;
    size_t selectedSegment(size_t i) const;
    size_t selectedSegmentCount() const;
    void pruneSegmentSelection();
    void clearKeySelection();
    void setSelectionRect(const boost::optional<QRectF>& rect);

    // Hit tests; points in curve units, distances in pixels.
    boost::optional<size_t> pickSegment(size_t plotIndex, const glm::vec2& point) const;
    glm::vec2 closestPointOnSegment(size_t plotIndex, size_t segment, const glm::vec2& point) const;
    boost::optional<PlotKeyRef> pickKey(size_t plotIndex, const glm::vec2& point) const;
    // (segment, side): side 0 is the control point at the segment's start, 1 at its end.
    boost::optional<std::pair<size_t, int>> pickBezierHandle(size_t plotIndex, const glm::vec2& point) const;
    boost::optional<glm::vec2> pickLineBeforeFirstKey(size_t plotIndex, const glm::vec2& point) const;
    boost::optional<glm::vec2> pickLineAfterLastKey(size_t plotIndex, const glm::vec2& point) const;
    QRectF plotNameRect(size_t plotIndex) const;
    boost::optional<size_t> pickPlot(const glm::vec2& point) const;

    // Edits of the active plot's selection.
    void setSelectedKeysType(int type);
    void setSelectedSegmentsType(int type);
    void deleteKey(size_t plotIndex, PlotKeyRef ref);
    // Deletes every selected key once, from the highest key down; a whole-key entry wins over
    // side entries of the same key.
    void deleteSelectedKeys();

    // Markers.
    const boost::optional<glm::vec2>& hoverPoint() const { return hoverPoint_; }
    void setHoverPoint(const boost::optional<glm::vec2>& point);
    const boost::optional<float>& colorKeyCursor() const { return colorKeyCursor_; }
    void setColorKeyCursor(const boost::optional<float>& time);
    void setCanvasToolTip(const QString& text);
    void setCanvasCursor(const QCursor& cursor);

    // Notifications.
    void repaintViews();
    void notifyActivePlotEdited();
    void notifyAllPlotsEdited();
    void notifyAllPlotsEditedBatched();
    void notifyAllPlotsPreviewChanged();
    void notifyViewChanged();
    void updateToolbar();

    // Runs the key dialog for one key side of a plot; returns when it is closed. Its time and value
    // fields edit the key as they change; OK (Return) keeps the edit, Cancel (Escape) puts the key
    // back.
    void execKeyEditDialog(size_t plotIndex, PlotKeyRef ref);
    const boost::optional<PlotEdKeyEditing>& keyEditing() const { return keyEditing_; }

    void saveViewState(Sl::Saver& saver) const;
    void loadViewState(Sl::Loader& loader);

    // Painting passes of the canvas and the colour strip.
    void paintCanvas(QPainter& painter);
    void paintColorStrip(QPainter& painter);

    QWidget* canvas() const { return canvas_; }
    QWidget* colorStrip() const { return colorStrip_; }
    QToolBar* toolBar() const { return toolBar_; }
    PlotEdStyle* plotEdStyle() const { return style_; }
    PlotEdStateMachine& stateMachine() const { return *machine_; }
    // The opaque blend of color towards the style's fade colour, for inactive plots.
    QColor fadeColor(const QColor& color) const;

    QAction* actionShowGrid() const { return actGrid_; }
    QAction* actionSnap() const { return actSnap_; }
    QAction* actionAdjustView() const { return actAdjustView_; }
    QAction* actionLoopLeft() const { return actLoopLeft_; }
    QAction* actionLoopRight() const { return actLoopRight_; }
    QAction* actionColorGradient() const { return actColorGradient_; }
    QAction* actionKeySmooth() const { return actKeySmooth_; }
    QAction* actionKeyCorner() const { return actKeyCorner_; }
    QAction* actionKeyBroken() const { return actKeyBroken_; }
    QAction* actionSegLinear() const { return actSegLinear_; }
    QAction* actionSegBezier() const { return actSegBezier_; }
    QAction* actionHelp() const { return actHelp_; }
    QAction* actionSelectAll() const { return actSelectAll_; }
    QAction* separator(int i) const { return separators_[i]; }
    static QString helpText();

public Q_SLOTS:
    void onToolbarGrid();
    void onToolbarSnap();
    void onToolbarAdjustView();
    void onToolbarPlotLoopLeft();
    void onToolbarPlotLoopRight();
    void onToolbarPlotColorGradient();
    void onToolbarKeySmooth();
    void onToolbarKeyCorner();
    void onToolbarKeyBroken();
    void onToolbarSegLinear();
    void onToolbarSegBezier();
    void onActionSelectAll();
    void editingKeyXChanged(double value);
    void editingKeyYChanged(double value);

Q_SIGNALS:
    void plotEdited(size_t plotIndex);
    void allPlotsEditedBatched();
    void allPlotsPreviewChanged();
    void viewChanged();
    void showColorGradientChanged(bool show);
    void error(int errorType, QString message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    // After the curves were replaced from outside: back to idle, selection within the curve.
    void afterPlotsReplaced();
    void pruneSelectionToPlot();
    bool forwardMouse(QObject* watched, QEvent* event);
    // Whether the key dialog's key still exists in the curve it was opened on.
    PlotKey* editedKey() const;

    void drawGrid(QPainter& painter);
    void drawPlots(QPainter& painter);
    void drawPlot(QPainter& painter, size_t i);
    void drawPlotOutside(QPainter& painter, size_t i);
    void drawSegment(QPainter& painter, size_t i, size_t s, bool ghost);
    void drawBezierSegment(QPainter& painter, size_t i, size_t s, float width, const QColor& color);
    void drawBezierHandles(QPainter& painter, size_t i, size_t s);
    void drawKeys(QPainter& painter, size_t i);
    void drawKey(QPainter& painter, size_t i, size_t k);
    void drawSelectionRect(QPainter& painter);
    void drawPasteOverlay(QPainter& painter);
    void drawPlotNames(QPainter& painter);

    QToolBar* toolBar_ = nullptr;
    QWidget* canvas_ = nullptr;
    QWidget* colorStrip_ = nullptr;
    glm::vec2 viewPos_{0.0f, 0.0f};
    glm::vec2 viewSize_{2.1f, 2.1f};
    bool showGrid_ = true;
    bool snapToGrid_ = true;
    bool showColorGradient_ = false;
    boost::optional<glm::vec2> canvasSize_;
    std::vector<PlotEdEntry> plots_;
    boost::optional<PlotEdSelection> selection_;
    boost::optional<glm::vec2> hoverPoint_;
    boost::optional<float> colorKeyCursor_;
    QAction* actGrid_ = nullptr;
    QAction* actSnap_ = nullptr;
    QAction* actAdjustView_ = nullptr;
    QAction* actLoopLeft_ = nullptr;
    QAction* actLoopRight_ = nullptr;
    QAction* actColorGradient_ = nullptr;
    QAction* actKeySmooth_ = nullptr;
    QAction* actKeyCorner_ = nullptr;
    QAction* actKeyBroken_ = nullptr;
    QAction* actSegLinear_ = nullptr;
    QAction* actSegBezier_ = nullptr;
    QAction* actHelp_ = nullptr;
    QAction* actSelectAll_ = nullptr;
    QAction* separators_[3] = {nullptr, nullptr, nullptr};
    QFont gridFont_;
    QFont nameFont_;
    QFont activeNameFont_;
    boost::optional<PlotEdKeyEditing> keyEditing_;
    PlotEdStyle* style_ = nullptr;
    std::unique_ptr<PlotEdStateMachine> machine_;
};
