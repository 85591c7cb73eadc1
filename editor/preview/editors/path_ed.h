#pragma once

#include "preview/window/editors/base_ed.h"

#include "preview/editors/path_clipboard.h"

#include "utils/curves/path.h"
#include "utils/curves/path_editing.h"
#include "utils/fsm/editor_fsm.h"
#include "utils/qt_ext/keyed_items.h"

#include <QElapsedTimer>
#include <QPolygonF>
#include <QRectF>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;

namespace Ple::Preview {

namespace PathEdStates {

// Where a paste would put the copied keys: a point on a segment or at an end of the path, with the
// path's unit direction there.
struct PasteTarget {
    enum EnumPlace { OnSegment, AtStart, AtEnd };
    glm::vec2 point;
    glm::vec2 direction;
    EnumPlace place;
};

} // namespace PathEdStates

// The editor of a 2-D path over the preview: keys (smooth or corner) joined by linear, Bezier or
// broken segments, the selection of keys and segments, the tool bar of key, segment and transform
// commands, and the overlay that draws all of it. Every finished edit emits contentChanged once.
class PathEd : public BaseEd {
    Q_OBJECT

public:
    using Path2 = Path<glm::vec2>;
    using Key = Path2::Key;
    using Segment = Path2::Segment;
    enum EnumTransformMode { ModeMove = 0, ModeRotate = 1, ModeScale = 2 };
    // A Bezier handle: segment index and handle number (0 the first, 1 the second).
    using HandleRef = std::pair<uint32_t, int>;
    using KeyFunction = PathEditing::KeyFunction;
    using HandleFunction = PathEditing::HandleFunction;

    // Hit tolerances, view pixels.
    static constexpr float KeyHitPixels = 8.0f;
    static constexpr float SegmentHitPixels = 8.0f;
    static constexpr float HandleHitPixels = 6.0f;
    // Bezier segments are drawn and searched as chords of about this many view pixels.
    static constexpr float ChordPixels = 10.0f;
    // However deep the zoom, no segment is cut into more chords than this.
    static constexpr int MaxChords = 4096;
    static constexpr float ArrowLength = 10.0f;
    static constexpr float ArrowWidth = 6.0f;
    // Paste placement radii, view pixels.
    static constexpr float PasteEndPixels = 15.0f;
    static constexpr float PasteSegmentPixels = 8.0f;

    PathEd(QObject* parent, Layout2Wnd* layout);
    // Over a view provider, without a layout (tests, tools).
    PathEd(QObject* parent, ViewProvider* viewProvider);
    ~PathEd() override;

    void paint(QPainter* painter) override;
    void onAttach() override;
    void onDetach() override;
    EditorFsm::BaseFsm* fsm() override;

    Path2& path() { return path_; }
    const Path2& path() const { return path_; }
    // Copies the path; keeps the selected indexes that still exist unless resetSelection. Emits nothing.
    void setPath(const Path2& path, bool resetSelection);

    // The selection and the edits of the selected keys and segments.
    const std::vector<uint32_t>& selectedKeys() const { return selectedKeys_; }
    const std::vector<uint32_t>& selectedSegments() const { return selectedSegments_; }
    void selectKey(uint32_t k);
    void selectSegment(uint32_t s);
    void clearSelection();
    void setSelectedKeysCorner(bool corner);
    void setSelectedSegmentsType(PathSegmentType type);
    // The parameter of segment s nearest to the scene point, a Bezier segment searched over chords
    // of about ChordPixels; none for a broken segment.
    std::optional<float> closestSegmentParam(uint32_t s, const QPointF& point) const;

    // Hit tests at a scene point; tolerances in view pixels.
    std::optional<uint32_t> keyAt(const QPointF& point) const;
    std::optional<uint32_t> segmentAt(const QPointF& point) const;
    std::optional<HandleRef> handleAt(const QPointF& point) const;
    // The mean of the selected keys; the origin without one.
    glm::vec2 selectionCentroid() const;
    bool isKeySelected(uint32_t k) const;
    bool isSegmentSelected(uint32_t s) const;
    size_t selectedKeyCount() const { return selectedKeys_.size(); }
    // The key the keys act on: the lowest selected one.
    QtExt::FocusedItem focusedKey() const;
    uint32_t selectedKeyAt(size_t n) const { return selectedKeys_[n]; }
    void deselectKey(uint32_t k);
    void deselectSegment(uint32_t s);
    void dropInvalidSelection();
    // The selected keys placed by keyFunction from source (snapped unless exact), their Bezier
    // handles by handleFunction (never snapped).
    void applyKeyTransform(const Path2& source, bool exact, KeyFunction keyFunction, HandleFunction handleFunction);
    // Keeps the marker on the path point nearest to the scene point; none clears it.
    void updateInsertMarker(std::optional<QPointF> point);

    const std::optional<glm::vec2>& insertMarker() const { return insertMarker_; }
    const std::optional<QRectF>& selectionRect() const { return selectionRect_; }
    void setSelectionRect(const std::optional<QRectF>& rect) { selectionRect_ = rect; }
    const std::optional<glm::vec2>& pivotMarker() const { return pivotMarker_; }
    void setPivotMarker(const std::optional<glm::vec2>& pivot) { pivotMarker_ = pivot; }
    int transformMode() const { return transformMode_; }

    // Shape generators: each replaces the path by the shape (all keys smooth), empties the
    // selection and asks for a redraw. Angles in degrees; parameters are not checked here.
    void generateArrow(float centerX, float centerY, float length, float headWidth, float headLength, float shaftWidth,
                       float angle);
    void generateCross(float centerX, float centerY, float armLength, float armWidth);
    void generateDiamond(float centerX, float centerY, float width, float height);
    void generateEllipse(float centerX, float centerY, float radiusX, float radiusY);
    void generateGear(float centerX, float centerY, float outerRadius, float innerRadius, int numTeeth);
    void generatePolygon(float centerX, float centerY, float radius, float startAngle, float arcLength, int numEdges);
    void generateRectangle(float left, float right, float top, float bottom);
    void generateRing(float centerX, float centerY, float outerRadius, float innerRadius);
    void generateRoundedRectangle(float left, float right, float top, float bottom, float cornerRadius);
    void generateSpiral(float centerX, float centerY, float startRadius, float endRadius, float numTurns,
                        float startAngle);
    void generateStar(float centerX, float centerY, float outerRadius, float innerRadius, int numRays, float startAngle);
    void generateWave(float startX, float startY, float amplitude, float wavelength, int numWaves, float angle);

    // Puts keys from the lowest to the highest selected one on the clipboard; nothing without a
    // selection.
    void copySelectedKeys();
    // From the resting state, starts pasting the keys of the clipboard text at the scene point;
    // false when the text holds no valid keys or a gesture is under way.
    bool startPaste(const QString& text, const QPointF& scenePos);
    // Where a paste at the scene point would go: an end within 15 pixels, a segment within 8.
    std::optional<PastePlacement> pastePlacement(const QPointF& point) const;
    bool isPasting() const;
    // What the paste overlay shows; none outside a paste or without a placement.
    std::optional<PathEdStates::PasteTarget> pasteTarget() const;

    // Emits contentChanged and asks for a redraw: the end of every finished edit.
    void notifyContentChanged();

    // What last happened to the keys, as a screen reader hears it.
    enum class KeyNews { Selected, Moved, Added, Removed };
    // The focused key's number and place with the news ("Key 2 of 3 moved to x 10, y 0"), the
    // keys left after a removal, or where a paste waits and the keys that place it: the line the
    // preview's view holds in its description while the editor is active.
    QString describe() const override;
    // Makes the news what describe() says and tells the bus; removed counts the keys taken.
    void tellKeys(KeyNews news, size_t removed = 0);
    // Brings the tool bar in line with the mode and the selection.
    void updateActions();

    static QString helpText();
    // "Paste at start", "Paste at end" or "Paste here (click to insert)".
    static QString pasteCaption(PathEdStates::PasteTarget::EnumPlace place);

    QAction* keyNormalAction() const { return keyNormalAction_; }
    QAction* keyCornerAction() const { return keyCornerAction_; }
    QAction* segBrokenAction() const { return segBrokenAction_; }
    QAction* segLinearAction() const { return segLinearAction_; }
    QAction* segBezierAction() const { return segBezierAction_; }
    QAction* generateAction() const { return generateAction_; }
    QAction* modeMoveAction() const { return modeMoveAction_; }
    QAction* modeRotateAction() const { return modeRotateAction_; }
    QAction* modeScaleAction() const { return modeScaleAction_; }
    QAction* selectAllAction() const { return selectAllAction_; }
    QAction* helpAction() const { return helpAction_; }
    QAction* keySeparator() const { return separatorA_; }
    QAction* segmentSeparator() const { return separatorB_; }

Q_SIGNALS:
    void contentChanged();

public Q_SLOTS:
    void onToolbarKeyNormal();
    void onToolbarKeyCorner();
    void onToolbarSegBroken();
    void onToolbarSegLinear();
    void onToolbarSegBezier();
    void onToolbarModeMove();
    void onToolbarModeRotate();
    void onToolbarModeScale();
    void onToolbarGenerate();
    void onActionSelectAll();

private:
    void init();
    // The tool bar's and the view's actions, connected to their slots.
    void createActions();
    void setMode(int mode);
    // A segment as drawn: its runs of view points and where its arrow head points.
    struct SegmentShape {
        std::vector<QPolygonF> runs;
        QPointF arrowTip;
        std::optional<glm::vec2> arrowDirection;
    };
    SegmentShape segmentShape(uint32_t i) const;
    void drawSegments(QPainter* painter);
    void drawBezierHandles(QPainter* painter, uint32_t i);
    void drawKeys(QPainter* painter);
    void drawPasteOverlay(QPainter* painter);
    // Chords of a Bezier segment at the current zoom, at least 1.
    int chordCount(uint32_t s) const;
    float pixelDistance(const glm::vec2& a, const glm::vec2& b) const;

    // Starts a generated shape: no selection, an empty path.
    void startShape();
    // A closed circle of four Bezier quarters, arms of armFactor times the radii.
    void appendEllipse(const glm::vec2& c, float rx, float ry, float armFactor, bool first);

    std::unique_ptr<EditorFsm::BaseFsm> stateMachine_;
    Path2 path_;
    std::vector<uint32_t> selectedKeys_;
    std::vector<uint32_t> selectedSegments_;
    std::optional<QRectF> selectionRect_;
    std::optional<glm::vec2> insertMarker_;
    std::optional<glm::vec2> pivotMarker_;
    int transformMode_ = ModeMove;
    KeyNews news_ = KeyNews::Selected;
    size_t removed_ = 0;
    QAction* separatorA_ = nullptr;
    QAction* keyNormalAction_ = nullptr;
    QAction* keyCornerAction_ = nullptr;
    QAction* separatorB_ = nullptr;
    QAction* segBrokenAction_ = nullptr;
    QAction* segLinearAction_ = nullptr;
    QAction* segBezierAction_ = nullptr;
    QAction* separatorC_ = nullptr;
    QAction* modeMoveAction_ = nullptr;
    QAction* modeRotateAction_ = nullptr;
    QAction* modeScaleAction_ = nullptr;
    QAction* separatorD_ = nullptr;
    QAction* generateAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QAction* helpAction_ = nullptr;

public:
    // What the idle state remembers of the last left press, to treat a second one as a double click.
    struct ClickMemory {
        QElapsedTimer timer;
        bool valid = false;
        QPointF pressPos;
        std::optional<int32_t> segment;
        std::optional<uint32_t> endKey;
    };
    ClickMemory& clickMemory() { return clickMemory_; }

private:
    ClickMemory clickMemory_;
};

} // namespace Ple::Preview
