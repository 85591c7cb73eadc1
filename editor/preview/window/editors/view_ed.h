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

// The editor of the view itself: pan with the right button, zoom about the mouse with the wheel,
// the grid with its labels and axes, snapping, the background colour and the 100 % scale. Every
// layout has one, attached for the layout's life.
class ViewEd : public BaseEd {
    Q_OBJECT

public:
    // Each wheel step scales the view by one of these.
    static constexpr float ZoomOut = 1.2f;
    static constexpr float ZoomIn = 0.8333333f;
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
