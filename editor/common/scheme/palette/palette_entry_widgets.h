#pragma once

#include <QFrame>
#include <QPoint>
#include <QWidget>

#include <memory>

class QLabel;
class QPixmap;

namespace Plm {
class Block;
}

namespace Ple {

class PaletteWnd;

namespace Pal {

// A group header row of the palette; top-level headers carry "topHeader" true for the style sheet.
class HeaderWidget : public QFrame {
    Q_OBJECT

public:
    HeaderWidget(QWidget* parent, const QString& text, bool topHeader);
    ~HeaderWidget() override;

    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

// One palette entry: owns its block, shows a 50 × 30 placeholder until its picture arrives, and
// drags a copy of the block once the mouse moves the start-drag distance with the button held.
// Carries "blockEntryIndex", its index among the palette's entries. Reached by Tab when it is the
// palette's Tab stop, else by the arrows from another entry; a frame shows the focus.
class BlockWidget : public QWidget {
    Q_OBJECT

public:
    BlockWidget(PaletteWnd* palette, std::unique_ptr<Plm::Block> block, QWidget* parent);
    ~BlockWidget() override;

    const Plm::Block& block() const { return *block_; }
    QLabel* label() const { return label_; }
    // Shows the picture, lets the label shrink to it and emits sizeChanged.
    void setPixmap(const QPixmap& pixmap);

Q_SIGNALS:
    void sizeChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Enter or Space puts the block into the scheme; the arrows move between the entries.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    PaletteWnd* palette_;
    std::unique_ptr<Plm::Block> block_;
    QLabel* label_;
    bool pressed_ = false;
    QPoint pressPosition_;
};

} // namespace Pal
} // namespace Ple
