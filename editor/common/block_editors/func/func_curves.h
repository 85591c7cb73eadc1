#pragma once

#include "common/block_editors/block_props_editor.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <vector>

class PlotEdWidget;
class QtProperty;

namespace Plm {
class BlockFuncCurves;
}

namespace Ple::Be {

// The property editor of the curves block: "Output type" chooses one, two or three tracks, and
// the "Curves" group has one row per track, whose curve is edited in the curve editor that this
// editor puts into the "Graph Editor" dock while it edits. Finished curve edits are committed (one
// undo step each, a batch of curves as one); an edit in progress reaches the block and the preview
// without a commit; the curve editor's view is kept in the block without a commit.
class FuncCurves : public BlockPropsEditor {
    Q_OBJECT

public:
    // The name and the colour of track i's row and curve.
    struct TrackLook {
        QString name;
        QColor color;
    };
    static TrackLook trackLook(size_t track);

    FuncCurves(QObject* parent, MainWnd* mainWnd);
    // Frees the rows' list; the curve editor goes with the editor's destroyed signal.
    ~FuncCurves() override;

    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;
    // Re-reads the rows; a track count changed elsewhere (the guide, a reflection) rebuilds the
    // curve rows.
    void updateProperties() override;

    // Null unless editing.
    PlotEdWidget* curveEditor() const { return curveEditor_; }
    QtProperty* curvesGroupRow() const { return curvesGroupRow_; }
    const std::vector<QtProperty*>& curveRows() const { return curveRows_; }

public Q_SLOTS:
    // The curve editor finished an edit of one curve.
    void onCurveChanged(size_t curveIndex);
    // It finished an edit of several curves at once.
    void onAllCurvesChanged();
    // Curves changed during an edit in progress.
    void onAllCurvesPreview();
    // Its view (position, size, switches) changed.
    void onCurveEdViewChanged();

protected:
    bool startEditImpl() override;
    void finishEditImpl() override;

private:
    Plm::BlockFuncCurves* fetchCurves();
    // The block while the editor is valid, without recording it.
    Plm::BlockFuncCurves* validCurves() const;
    // Also the "Output type" change handler.
    void rebuildCurveRows();
    void applyCurve(size_t track);
    void updateCurve(size_t track);
    // Whether the curve editor is in the middle of an edit, which a new curve would end.
    bool isEditInProgress() const;
    // The curve editor's view from the block's stored bytes; damaged or missing bytes fit the view
    // to the curves and store it.
    void restoreView();
    // Copies the curve editor's curves into the block's tracks.
    void writeTracks();

    PlotEdWidget* curveEditor_ = nullptr;
    QtProperty* curvesGroupRow_ = nullptr;
    std::vector<QtProperty*> curveRows_;
};

} // namespace Ple::Be
