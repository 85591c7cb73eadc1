#pragma once

#include "common/block_editors/testing/editor_window.h"
#include "common/shell/i_guide_wnd.h"

#include <boost/uuid/uuid.hpp>

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMimeData;

namespace Plm {
class Block;
class Emitter;
} // namespace Plm

namespace Ple {
class EditableBlock;
class EditableEmitter;
class Emitter;
class EmitterWnd;
class PaletteWnd;
} // namespace Ple

namespace SchemeTest {

// The emitter guide panel's place in the main window: it keeps the guide it was handed and counts
// the hand-overs and the re-reads.
class RecordingGuide : public QWidget, public Ple::IGuideWnd {
public:
    explicit RecordingGuide(QWidget* parent)
        : QWidget(parent)
    {
    }
    QWidget* widget() override { return this; }
    void setGuide(Plm::EmitterGuide* guide) override
    {
        shown = guide;
        ++handOvers;
    }
    void refreshFromModel() override { ++refreshes; }
    void onBlockIsBeingEdited(boost::optional<boost::uuids::uuid>) override {}

    Plm::EmitterGuide* shown = nullptr;
    int handOvers = 0;
    int refreshes = 0;
};

// The main window with the emitter scheme and the properties panel over a real project
// (BeTest::EditorWindow), shown, with the scheme's dock raised. The scene of the project's emitter
// is made as the resource window makes it (over the open project) and kept in line with the model
// before every update pass reaches the scheme, as the resource window keeps its scenes. The
// scheme's menus and drags run through recording seams. With the palette, the main window has the
// block palette too, its render timer stopped (renderPalette renders the pictures).
class SchemeWindow : public BeTest::EditorWindow {
public:
    explicit SchemeWindow(bool withPalette = false);
    ~SchemeWindow();

    // The palette; the test fails when the window has none.
    Ple::PaletteWnd& palette() const;
    // Renders every pending palette picture.
    void renderPalette() const;

    Ple::EmitterWnd& view() const { return *view_; }
    RecordingGuide& guidePanel() const;
    QWidget& viewport() const;
    // The view's editing layer; the test fails when there is none.
    Ple::EditableEmitter& editable() const;
    const std::shared_ptr<Ple::Emitter>& scene() const { return scene_; }
    // Drops the scene as its owner would; the view is not told.
    void dropScene() { scene_.reset(); }
    // From now on every block gets a property editor that shows itself in the panel and records its
    // block there, as the kinds' editors do; it takes effect for the pop-ups made afterwards.
    void useTestEditors() const;
    // Brings the scene in line with the model and shows it in the view; with an emitter, the
    // scene of that emitter of the effect takes the place of the first one's.
    void showScheme();
    void showScheme(const Plm::Emitter& emitter);
    // The update pass of the main window.
    void updateAll() const;
    // One tick of the editable emitter's timer.
    void tick() const;
    // The name of the scheme's current state.
    std::string state() const;

    // Viewport points: of a scene point, and of the centre of a block's body.
    QPoint toView(const QPointF& scenePoint) const;
    QPointF toScene(const QPoint& viewPoint) const;
    QRectF bodyOf(const Plm::Block& block) const;
    QPoint centreOf(const Plm::Block& block) const;
    Ple::EditableBlock& popupOf(const Plm::Block& block) const;

    // Mouse events on the viewport, as the window system sends them (the keyboard modifiers follow
    // them).
    void move(const QPoint& point, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers modifiers = {}) const;
    void press(const QPoint& point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const;
    void release(const QPoint& point, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {}) const;
    void click(const QPoint& point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const;
    // Press, release, then the double click with its press and the closing release.
    void doubleClick(const QPoint& point) const;
    // The data dropped at the viewport point as the window system delivers a drop (enter, move,
    // drop); whether the drop was accepted.
    bool dropAt(const QMimeData& data, const QPoint& at, Qt::DropActions actions = Qt::CopyAction) const;
    // Press at from, moves in steps to to, release there.
    void drag(const QPoint& from, const QPoint& to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {}, int steps = 4) const;

    // What the menu seam saw of the last menu: its entries ("-" for a separator), and the entry
    // it chose, in the menu or one of its submenus; without a choice the menu closes unchosen.
    std::vector<std::string> menuEntries;
    int menus = 0;
    QString menuChoice;
    std::function<void()> duringMenu;
    // What the drag seam saw: the number of drags and the last one's id-list payload; what it does
    // while the drag runs.
    int drags = 0;
    QByteArray dragPayload;
    std::function<void()> duringDrag;

private:
    std::shared_ptr<Ple::Emitter> scene_;
    Ple::EmitterWnd* view_ = nullptr;
};

// The entries of a menu, "-" for a separator; a submenu by its title.
std::vector<std::string> entriesOf(const QMenu& menu);
// The entry of the menu or of one of its submenus with that text; null without one.
QAction* entryOf(const QMenu& menu, const QString& text);

} // namespace SchemeTest
