#pragma once

#include <glm/vec2.hpp>

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Ple {

class Project;

// The origin picker's view: one frame of the texture with the origin, where the left button picks
// a new origin.
class OriginTextureWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr float MinZoom = 0.1f;
    static constexpr float MaxZoom = 10.0f;
    // The snap distance in widget pixels, measured by the frame's width.
    static constexpr float SnapPixels = 15.0f;

    OriginTextureWidget(const QPixmap& texture, const glm::vec2& origin, int columns, int rows, QWidget* parent);
    ~OriginTextureWidget() override;

    void setOrigin(const glm::vec2& origin);
    // Shows frame f of the grid (row by row from the top-left cell).
    void setFrame(int frame);
    void setSnapping(bool snapping);

    const glm::vec2& origin() const { return origin_; }
    float zoom() const { return zoom_; }
    bool isSnapping() const { return snapping_; }
    int frame() const { return frame_; }
    // Where the frame is drawn; empty until it is first drawn.
    const QRect& imageRect() const { return imageRect_; }
    const QPixmap& framePixmap() const { return framePixmap_; }
    // The widget point of a frame-normalised point.
    QPoint widgetPoint(const glm::vec2& point) const;

Q_SIGNALS:
    // At a release of the left button.
    void originChanged(glm::vec2 origin);
    // At every pick: a press and each move while the left button is held.
    void originUpdated(glm::vec2 origin);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateFramePixmap();
    void updateImageRect();
    void pickAt(const QPoint& point);

    QPixmap texture_;
    QPixmap framePixmap_;
    glm::vec2 origin_;
    bool dragging_ = false;
    bool snapping_ = false;
    QRect imageRect_;
    float zoom_ = 1.0f;
    int columns_;
    int rows_;
    int frame_ = 0;
};

// Places the origin of a particle quad by clicking on the quad's texture: one frame of it (the
// whole texture or one cell of a grid), a cross-hair at the origin and the origin's coordinates.
// Origins are frame-normalised: (0, 0) the bottom-left corner, (1, 1) the top-right one; values
// outside 0 to 1 lie beside the frame. The left button picks (Shift snaps to the corners, the edge
// midpoints and the centre), the wheel zooms, "<" and ">" step through the frames, Ctrl+Z and
// Ctrl+Y undo and redo. Each settled origin (a release, or 300 ms of rest during a drag) is
// announced through originChanged; the dialog never writes the model itself.
class OriginPickerDialog : public QDialog {
    Q_OBJECT

public:
    using TextureWidget = OriginTextureWidget;

    // The rest after which a drag's origin is announced.
    static constexpr int DebounceMs = 300;

    // The texture is the file at texturePath (UTF-8) inside the project's textures folder; a
    // missing or unreadable one shows a checkered square. A grid exists when columns or rows
    // exceed 1.
    OriginPickerDialog(QWidget* parent, Project* project, const std::string& texturePath, const glm::vec2& origin,
                       int columns, int rows);
    // Stops the debounce: an origin not yet announced stays unannounced.
    ~OriginPickerDialog() override;

    // The 64 × 64 checkerboard shown for a texture that cannot be loaded.
    static QImage checkerImage();

    const glm::vec2& currentOrigin() const { return currentOrigin_; }
    const glm::vec2& committedOrigin() const { return committedOrigin_; }
    const std::vector<glm::vec2>& undoStack() const { return undoStack_; }
    const std::vector<glm::vec2>& redoStack() const { return redoStack_; }
    int currentFrame() const { return currentFrame_; }
    TextureWidget* textureWidget() const { return textureWidget_; }
    QLabel* coordsLabel() const { return coordsLabel_; }
    QLabel* hintLabel() const { return hintLabel_; }
    // Null without a grid.
    QLabel* frameLabel() const { return frameLabel_; }
    QPushButton* prevButton() const { return prevButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    const QTimer& debounceTimer() const { return debounceTimer_; }

Q_SIGNALS:
    // After every commit, undo and redo.
    void originChanged(glm::vec2 origin);

public Q_SLOTS:
    void onTextureOriginUpdated(glm::vec2 origin);
    void onTextureOriginCommitted(glm::vec2 origin);
    void onDebounceTimeout();
    void updateCoordsLabel(glm::vec2 origin);
    void onPrevFrame();
    void onNextFrame();
    void updateFrameLabel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void commit();
    void undo();
    void redo();
    // Moves the current origin from one stack to the other and announces the one taken back.
    void step(std::vector<glm::vec2>& from, std::vector<glm::vec2>& to);
    QPixmap loadTexture() const;

    Project* project_;
    std::string texturePath_;
    glm::vec2 currentOrigin_;
    glm::vec2 committedOrigin_;
    TextureWidget* textureWidget_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* coordsLabel_ = nullptr;
    QTimer debounceTimer_;
    std::vector<glm::vec2> undoStack_;
    std::vector<glm::vec2> redoStack_;
    int columns_;
    int rows_;
    int currentFrame_ = 0;
    QWidget* frameBar_ = nullptr;
    QPushButton* prevButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QLabel* frameLabel_ = nullptr;
};

} // namespace Ple
