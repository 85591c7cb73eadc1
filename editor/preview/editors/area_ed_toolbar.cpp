// The area editor's tool bar: its tools, brushes and help, and the picture it loads.
#include "preview/editors/area_ed.h"

#include "preview/window/layout2_wnd.h"

#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"

#include "utils/qt_ext/path_prompts.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace Ple::Preview {

QString AreaEd::helpText()
{
    const char* const HelpText = "\t\t\t\t<h2>Painted Area Editor</h2>\t\t\t\t<h3>Paint Tool & Erase Tool</h3>\t\t\t\t"
                                 "<p><b>Left Mouse</b>: Apply the tool (Paint/Erase).\t\t\t\t"
                                 "<p><b>Shift + Mouse Wheel</b>: Change size of the tool.\t\t\t\t"
                                 "<p><b>F1</b>: This help.\t\t\t\t";
    return tr(HelpText);
}

void AreaEd::onAttach()
{
    if (!toolBars()) {
        return;
    }
    QToolBar* left = toolBars()->leftToolBar();
    separator0_ = left->addSeparator();
    // The bar made the separator and would own it; as a child of the editor it is deleted with the
    // editor even if onDetach never runs.
    separator0_->setParent(this);
    left->addAction(paintAction_);
    left->addAction(eraseAction_);
    left->addAction(moveAction_);
    left->addAction(loadPictureAction_);
    separator1_ = left->addSeparator();
    separator1_->setParent(this);
    left->addAction(softBrushAction_);
    left->addAction(hardBrushAction_);
    QToolBar* right = toolBars()->rightToolBar();
    right->addAction(helpAction_);
    if (auto* button = qobject_cast<QToolButton*>(right->widgetForAction(helpAction_))) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Heard as what it does, not as the editor's short name it shows.
        button->setAccessibleName(helpAction_->text());
    }
    // An action's shortcut works through the widgets it was added to, so the view gets the help
    // action as well.
    if (QWidget* v = view()) {
        v->addAction(helpAction_);
    }
    // While there were no bars updateActions returned early, so the buttons catch up with the
    // settings here.
    updateActions();
}

void AreaEd::onDetach()
{
    // Done before the tool bar check, so the view loses the action even when the bars are gone.
    if (QWidget* v = view()) {
        v->removeAction(helpAction_);
    }
    if (!toolBars()) {
        return;
    }
    // The separators are made anew by each attach and so are deleted; the other actions are only
    // taken off the bars and can be added again.
    for (QAction* separator : {separator0_, separator1_}) {
        if (separator) {
            separator->deleteLater();
        }
    }
    separator0_ = nullptr;
    separator1_ = nullptr;
    QToolBar* left = toolBars()->leftToolBar();
    for (QAction* action : {paintAction_, eraseAction_, moveAction_, loadPictureAction_, softBrushAction_, hardBrushAction_}) {
        left->removeAction(action);
    }
    toolBars()->rightToolBar()->removeAction(helpAction_);
}

void AreaEd::updateActions()
{
    if (!toolBars()) {
        return;
    }
    const int tool = toolSettings_.tool;
    paintAction_->setChecked(tool == AreaEdSettings::ToolPaint);
    eraseAction_->setChecked(tool == AreaEdSettings::ToolErase);
    moveAction_->setChecked(tool == AreaEdSettings::ToolMove);
    // The two brushes matter only to painting and erasing, so the move tool hides them; their
    // checks are still kept right for when they return.
    softBrushAction_->setVisible(isBrushTool(tool));
    hardBrushAction_->setVisible(isBrushTool(tool));
    softBrushAction_->setChecked(toolSettings_.brush == AreaEdSettings::BrushSoft);
    hardBrushAction_->setChecked(toolSettings_.brush == AreaEdSettings::BrushHard);
}

void AreaEd::setTool(int tool)
{
    if (toolSettings_.tool != tool) {
        toolSettings_.tool = tool;
        Q_EMIT areaEdViewChanged();
        // Hovering with the move tool asks for no redraw, so the switch asks for one itself; with
        // a brush tool the next mouse move does.
        if (tool == AreaEdSettings::ToolMove) {
            setDirty(true);
        }
    }
    // Runs even when the tool stays the same, because a click on its button may have unchecked it.
    updateActions();
}

void AreaEd::setBrush(int brush)
{
    toolSettings_.brush = brush;
    // The brush is updated before the signal, so listeners find it current.
    updateBrush();
    Q_EMIT areaEdViewChanged();
}

void AreaEd::onToolbarToolPaint()
{
    setTool(AreaEdSettings::ToolPaint);
}

void AreaEd::onToolbarToolErase()
{
    setTool(AreaEdSettings::ToolErase);
}

void AreaEd::onToolbarToolMove()
{
    setTool(AreaEdSettings::ToolMove);
}

void AreaEd::onToolbarBrushSoft()
{
    setBrush(AreaEdSettings::BrushSoft);
}

void AreaEd::onToolbarBrushHard()
{
    setBrush(AreaEdSettings::BrushHard);
}

void AreaEd::onToolbarToolLoadPicture()
{
    QWidget* parent = layout() ? layout()->mainWnd() : nullptr;
    const QString file =
        utils::askExistingFile(parent, tr("Open image file"), QString(), tr("Image files (*.png *.jpg *.tga *.bmp)"));
    // An empty name means the dialog was cancelled, and the mask stays as it is.
    if (file.isEmpty()) {
        return;
    }
    loadPictureFile(file);
}

} // namespace Ple::Preview
