#pragma once

#include "preview/window/editors/base_ed.h"

#include <QFont>

#include <memory>

class QAction;
class QColorDialog;

namespace Ple::Preview {

class ViewEd;

namespace ViewEdStates {

// What the view editor's states reach.
struct BaseState {
    ViewEd* editor;
    Layout2Wnd* layout;
};

} // namespace ViewEdStates

// The editor of the view itself: pan with the right button or the arrows, zoom about the mouse
// with the wheel or about the view's middle with + and -, back to the whole view with Ctrl+0, the
// grid with its labels and axes, snapping, the background colour and the 100 % scale. Its keys
// reach it when the active editor leaves them (the path editor takes the arrows while it has a
// key selected). Every layout has one, attached for the layout's life.
class ViewEd : public BaseEd {
    Q_OBJECT

public:
    // Each wheel step scales the view by one of these.
    static constexpr float ZoomOut = 1.2f;
    static constexpr float ZoomIn = 0.8333333f;
    // An arrow pans by this share of the view, with Shift by the larger one.
    static constexpr float ArrowPanShare = 0.1f;
    static constexpr float ShiftArrowPanShare = 0.5f;
    // The background colour follows the dialog after this long without a change.
    static constexpr int ColorDebounceMs = 300;
    // No paint draws more grid lines than this per axis, however far the view is panned.
    static constexpr int MaxGridLines = 1000;

    ViewEd(QObject* parent, Layout2Wnd* layout);
    ~ViewEd() override;

    void paint(QPainter* painter) override;
    void onAttach() override;
    void onDetach() override;
    EditorFsm::BaseFsm* fsm() override;

    // Brings the grid, snap, colour and 100 % actions in line with the layout.
    void updateActions();

    QAction* gridAction() const { return gridAction_; }
    QAction* snapAction() const { return snapAction_; }
    QAction* backColorAction() const { return backColorAction_; }
    QAction* view100Action() const { return view100Action_; }
    QAction* helpAction() const { return helpAction_; }

    // The zoom label's text at a view scale: "%d%%" of 100 / scale.
    static QString zoomLabel(float scale);
    // A grid label: x in printf's "%g".
    static QString gridLabel(double x);

    // Zooms one wheel step about the scene point (the wheel's sign gives the direction).
    void zoomAt(const QPointF& scenePoint, int delta);
    // Moves the view's middle by the offset in scene units.
    void panBy(const glm::vec2& offset);
    // The whole view: the scene's origin in the middle at 100 %, as a new scene shows it.
    void showWholeView();
    // What the view editor's keys do: + (or =) and - zoom about the view's middle, the arrows pan
    // as they point on the screen, Ctrl+0 shows the whole view; false for other keys.
    bool viewKey(int key, Qt::KeyboardModifiers modifiers);
    // The view's zoom and middle: "Zoom 120%, centred at x 10, y -20".
    QString describe() const override;
    // Sets the background colour and tells the layout, the actions and the listeners.
    void applyBackgroundColor(QRgb color);

Q_SIGNALS:
    void contentChanged();

public Q_SLOTS:
    void onToolbarGrid();
    void onToolbarSnap();
    void onToolbarBackColor();
    void onToolbarView100();

private:
    void paintGrid(QPainter* painter);
    void paintAxes(QPainter* painter);

    QFont gridFont_;
    QFont scaleFont_;
    QAction* gridAction_;
    QAction* snapAction_;
    QAction* backColorAction_;
    QAction* view100Action_;
    QAction* helpAction_;
    std::unique_ptr<EditorFsm::BaseFsm> stateMachine_;
};

} // namespace Ple::Preview
