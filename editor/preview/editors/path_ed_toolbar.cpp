// The path editor's tool bar: its actions, their checks and visibility, and their slots.
#include "preview/editors/path_ed.h"

#include "preview/editors/path_generate.h"

#include "common/widgets/double_tool_bar.h"
#include "common/widgets/pixmap_cache.h"
#include "utils/qt_ext/notice.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace Ple::Preview {

// Makes the actions with the editor as their parent, so they outlive any one tool bar or view;
// onAttach and onDetach only put them in and take them out. It must run before those two and
// before updateActions, which use the action pointers without a null test.
void PathEd::createActions()
{
    PixmapCache& pixmaps = PixmapCache::instance();
    // The slots take no argument, so the checked flag of triggered is dropped. Qt flips a
    // checkable action before it emits triggered, so the flag says nothing about the selection or
    // the mode; updateActions sets the checks from the editor's state.
    auto makeAction = [this, &pixmaps](const char* icon, const QString& text, bool checkable, void (PathEd::*slot)()) {
        auto* action = new QAction(QIcon(pixmaps.get(icon)), text, this);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    keyNormalAction_ = makeAction(":/editor/images/path_ed_key_normal.png", tr("Smooth keypoint"), true,
                                  &PathEd::onToolbarKeyNormal);
    keyCornerAction_ = makeAction(":/editor/images/path_ed_key_corner.png", tr("Corner keypoint"), true,
                                  &PathEd::onToolbarKeyCorner);
    segBrokenAction_ = makeAction(":/editor/images/path_ed_seg_broken.png", tr("Disrupt segment"), true,
                                  &PathEd::onToolbarSegBroken);
    segLinearAction_ = makeAction(":/editor/images/path_ed_seg_linear.png", tr("Linear segment"), true,
                                  &PathEd::onToolbarSegLinear);
    segBezierAction_ = makeAction(":/editor/images/path_ed_seg_bezier.png", tr("Bezier segment"), true,
                                  &PathEd::onToolbarSegBezier);
    generateAction_ = makeAction(":/editor/images/path_ed_generate.png", tr("Generate"), false, &PathEd::onToolbarGenerate);
    modeMoveAction_ = makeAction(":/editor/images/path_ed_mode_move.png", tr("Move (1)"), true, &PathEd::onToolbarModeMove);
    modeMoveAction_->setShortcut(Qt::Key_1);
    modeMoveAction_->setShortcutContext(Qt::WidgetShortcut);
    modeRotateAction_ = makeAction(":/editor/images/path_ed_mode_rotate.png", tr("Rotate (2)"), true,
                                   &PathEd::onToolbarModeRotate);
    modeRotateAction_->setShortcut(Qt::Key_2);
    // The shortcut is tied to the widgets that hold the action, not to the whole window. That is
    // why onAttach adds the action to the view as well: the key is heard while the view or a child
    // of it has the focus.
    modeRotateAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    modeScaleAction_ = makeAction(":/editor/images/path_ed_mode_scale.png", tr("Scale (3)"), true,
                                  &PathEd::onToolbarModeScale);
    modeScaleAction_->setShortcut(Qt::Key_3);
    modeScaleAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Has no icon or text because it goes into no tool bar; the view holds it for its shortcut
    // alone.
    selectAllAction_ = new QAction(this);
    // The platform's own select-all key, not a fixed combination.
    selectAllAction_->setShortcut(QKeySequence::SelectAll);
    selectAllAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAllAction_, &QAction::triggered, this, &PathEd::onActionSelectAll);
    helpAction_ = new QAction(QIcon(QStringLiteral(":/editor/images/toolbar_help.png")), tr("Path Editor help"), this);
    // The tool button shows this short form, while text() keeps the longer one for the accessible
    // name and the help notice.
    helpAction_->setIconText(tr("Path Editor"));
    // F1 in the view, as the button does.
    helpAction_->setShortcut(Qt::Key_F1);
    helpAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With the editor as context the connection ends when the editor does. The view is asked for
    // at each press, so the notice uses the one attached then.
    connect(helpAction_, &QAction::triggered, this,
            [this] { QtExt::tell(view(), QtExt::Gravity::Information, helpAction_->text(), helpText()); });
}

// The keys are spelled out by hand, so a changed shortcut in createActions needs a change in this
// text too.
QString PathEd::helpText()
{
    const char* const HelpText =
        "\t\t\t\t<h1>Path Editor</h1> \t\t\t\t<p><b>Left Mouse</b>: Select key/segment. Click and drag to start "
        "transform. \t\t\t\t<p><b>Ctrl + Left Mouse click</b>: Append key/segment to selection (or remove). "
        "\t\t\t\t<p><b>Delete key</b>: Delete selection. \t\t\t\t<p><b>Shift + Left Mouse</b>: \t\t\t\t<br>If path is "
        "empty - create first key. \t\t\t\t<br>When only first/last key selected - append a key. "
        "\t\t\t\t<br>Otherwise, "
        "if clicked on a segment - insert a key in the segment. \t\t\t\t<h2>Transformations</h2> \t\t\t\t<p>Applies to "
        "selected keys/segments only.</p> \t\t\t\t<p><b>Right Mouse click while transforming</b>: Undo transform. "
        "\t\t\t\t<h3>Move mode</h3> \t\t\t\t<p>Press 1 to enable</p> \t\t\t\t<p><b>Hold Ctrl while moving</b>: Lock "
        "movement by X or Y axis. \t\t\t\t<h3>Rotate mode</h3> \t\t\t\t<p>Press 2 to enable</p> \t\t\t\t<h3>Scale "
        "mode</h3> \t\t\t\t<p>Press 3 to enable</p> \t\t\t\t<p><b>Hold Shift while scaling</b>: Enables uniform scale. "
        "\t\t\t\t<h2>Keys</h2> \t\t\t\t<p><b>Ctrl + Left/Right, Home, End</b>: Select the previous, next, first or "
        "last key. \t\t\t\t<p><b>Arrows</b>: Move the selected keys (Shift: by a grid step); without one, pan the "
        "view. \t\t\t\t<p><b>Insert</b>: "
        "Add a key after the selected one. \t\t\t\t<p><b>Return</b>: Edit the selected key's position. \t\t\t\t"
        "<p><b>Ctrl + C, Ctrl + V</b>: Copy the selected keys, paste keys: at the selected key, Home and End take them "
        "to the start or the end, Return places them, Escape cancels. \t\t\t\t<p><b>F1</b>: This help. \t\t\t\t";
    // The lookup goes by the whole joined literal, so any edit, even to a tab, loses the
    // translation until the catalogue has the new text.
    return tr(HelpText);
}

// Fills the bars in display order, each separator just ahead of its group. Separators A and B come
// and go with the key and segment actions in updateActions; C and D stay visible.
void PathEd::onAttach()
{
    if (toolBars()) {
        QToolBar* left = toolBars()->leftToolBar();
        auto separator = [this, left] {
            QAction* action = left->addSeparator();
            // The bar makes the separator as its own child. Moved to the editor, it isn't deleted
            // along with the bar, so the member pointers stay valid until onDetach.
            action->setParent(this);
            return action;
        };
        separatorD_ = separator();
        left->addAction(generateAction_);
        separatorC_ = separator();
        left->addActions({modeMoveAction_, modeRotateAction_, modeScaleAction_});
        separatorA_ = separator();
        left->addActions({keyNormalAction_, keyCornerAction_});
        separatorB_ = separator();
        left->addActions({segBrokenAction_, segLinearAction_, segBezierAction_});
        QToolBar* right = toolBars()->rightToolBar();
        right->addAction(helpAction_);
        if (auto* button = qobject_cast<QToolButton*>(right->widgetForAction(helpAction_))) {
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Heard as what it does, not as the editor's short name it shows.
        button->setAccessibleName(helpAction_->text());
        }
    }
    if (QWidget* v = view()) {
        // The view gets the actions that have shortcuts; the generate, key and segment actions
        // have none and stay in the tool bar.
        v->addActions({selectAllAction_, modeMoveAction_, modeRotateAction_, modeScaleAction_, helpAction_});
    }
    // Selection and mode may have changed while no bars were there, as updateActions does nothing
    // then.
    updateActions();
}

// Undoes onAttach for the bars and the view separately, as either may be absent. The actions
// themselves live on for the next attach.
void PathEd::onDetach()
{
    if (toolBars()) {
        // Goes through the addresses of the members so that the members themselves become null.
        // Unlike the other actions, separators are made anew by each onAttach, so they are deleted
        // here; a deleted QAction leaves its bar by itself.
        for (QAction** separator : {&separatorA_, &separatorB_, &separatorC_, &separatorD_}) {
            if (*separator) {
                (*separator)->deleteLater();
                *separator = nullptr;
            }
        }
        QToolBar* left = toolBars()->leftToolBar();
        for (QAction* action : {generateAction_, modeMoveAction_, modeRotateAction_, modeScaleAction_, keyNormalAction_,
                                keyCornerAction_, segBrokenAction_, segLinearAction_, segBezierAction_}) {
            // Only takes the action out of the bar; the editor still owns it.
            left->removeAction(action);
        }
        toolBars()->rightToolBar()->removeAction(helpAction_);
    }
    if (QWidget* v = view()) {
        for (QAction* action : {selectAllAction_, modeMoveAction_, modeRotateAction_, modeScaleAction_, helpAction_}) {
            v->removeAction(action);
        }
    }
}

// Derives checks and visibility from the mode and the selection, so it has to be called after
// either changes. It cannot loop back into the slots: setChecked emits toggled, not triggered.
void PathEd::updateActions()
{
    if (!toolBars()) {
        return;
    }
    modeMoveAction_->setChecked(transformMode_ == ModeMove);
    modeRotateAction_->setChecked(transformMode_ == ModeRotate);
    modeScaleAction_->setChecked(transformMode_ == ModeScale);

    const bool anyKey = !selectedKeys_.empty();
    // The null test is for the separator, which onDetach clears.
    for (QAction* action : {separatorA_, keyNormalAction_, keyCornerAction_}) {
        if (action) {
            action->setVisible(anyKey);
        }
    }
    if (anyKey) {
        // The first key is the one the rest are compared with; front() is valid only because
        // anyKey holds.
        const bool corner = path_.key(selectedKeys_.front()).corner;
        const bool same = std::all_of(selectedKeys_.begin(), selectedKeys_.end(),
                                      [&](uint32_t k) { return path_.key(k).corner == corner; });
        if (same) {
            keyNormalAction_->setChecked(!corner);
            keyCornerAction_->setChecked(corner);
        }
    }

    const bool anySegment = !selectedSegments_.empty();
    for (QAction* action : {separatorB_, segBrokenAction_, segLinearAction_, segBezierAction_}) {
        if (action) {
            action->setVisible(anySegment);
        }
    }
    if (anySegment) {
        // Cleared first so that a mixed selection shows no type: with one linear and one Bezier
        // segment, all three stay unchecked.
        segBrokenAction_->setChecked(false);
        segLinearAction_->setChecked(false);
        segBezierAction_->setChecked(false);
        const PathSegmentType type = path_.segment(selectedSegments_.front()).type;
        const bool same = std::all_of(selectedSegments_.begin(), selectedSegments_.end(),
                                      [&](uint32_t s) { return path_.segment(s).type == type; });
        if (same) {
            // Any type other than linear or Bezier shows as broken.
            QAction* action = type == PathSegmentType::Linear ? segLinearAction_
                              : type == PathSegmentType::Bezier ? segBezierAction_
                                                                : segBrokenAction_;
            action->setChecked(true);
        }
    }
}

void PathEd::onToolbarKeyNormal()
{
    // Sets a fixed value instead of toggling, so pressing the button for keys that are already
    // smooth asks for smooth again.
    setSelectedKeysCorner(false);
}

void PathEd::onToolbarKeyCorner()
{
    setSelectedKeysCorner(true);
}

void PathEd::onToolbarSegBroken()
{
    setSelectedSegmentsType(PathSegmentType::Broken);
}

void PathEd::onToolbarSegLinear()
{
    setSelectedSegmentsType(PathSegmentType::Linear);
}

void PathEd::onToolbarSegBezier()
{
    setSelectedSegmentsType(PathSegmentType::Bezier);
}

// The mode buttons and the keys 1 to 3 all end here. There is no action group, so updateActions
// keeps exactly one mode checked: pressing 2 in rotate mode first unchecks the button, and this
// call checks it again.
void PathEd::setMode(int mode)
{
    transformMode_ = mode;
    updateActions();
}

void PathEd::onToolbarModeMove()
{
    setMode(ModeMove);
}

void PathEd::onToolbarModeRotate()
{
    setMode(ModeRotate);
}

void PathEd::onToolbarModeScale()
{
    setMode(ModeScale);
}

void PathEd::onToolbarGenerate()
{
    QMenu menu(view());
    for (int shape = 0; shape < PathEdGenerateSession::ShapeCount; ++shape) {
        // Each item carries its shape number, so the choice doesn't depend on the translated text;
        // the third item gives 2.
        menu.addAction(PathEdGenerateSession::menuText(shape))->setData(shape);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    // The menu was dismissed without a choice, so no session starts.
    if (!chosen) {
        return;
    }
    // The session is local, so it lasts no longer than this call.
    PathEdGenerateSession session(this, chosen->data().toInt(), view());
    session.exec();
}

void PathEd::onActionSelectAll()
{
    // Starts from nothing, so what was selected before doesn't mix with the full set. On an empty
    // path the loop adds no key and the selection stays empty.
    clearSelection();
    for (uint32_t k = 0; k < path_.numKeys(); ++k) {
        selectKey(k);
    }
    setDirty(true);
    updateActions();
    // Told once, after the loop and the button update, instead of once per key.
    tellKeys(KeyNews::Selected);
}

} // namespace Ple::Preview
