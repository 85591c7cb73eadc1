#pragma once

#include "common/resource_window/tree_widget_resource.h"

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Plm {
class Emitter;
}

namespace Ple {

namespace bid = boost::uuids;

class EditableLabel;
class GraphicsButtonWidget;

namespace Es {
class Editor;
}

namespace Sw {

// The row of one emitter: its enable box, an error sign with a red band while export targets
// report it, the source of its reflection, its name (renamed with F2, not on a double click), one
// line per effect attached by its emitter-parameter blocks, and buttons that switch the preview's
// drawing of its geometry and wireframe (also the tree's keys G and W). A screen reader hears the
// row by its name with the state of its switches, each button by its switch and state. It owns
// the emitter's properties editor. The text parts follow the model only when the emitter's deep
// revision changed.
class TreeWidgetEmitter : public TreeWidgetResource {
    Q_OBJECT

public:
    // One attached effect's line.
    struct AttachedLine {
        QHBoxLayout* layout = nullptr;
        QLabel* icon = nullptr;
        QLabel* name = nullptr;
    };

    // The tree is the row's parent until the view adopts it.
    TreeWidgetEmitter(Tree* tree, const Plm::Emitter& emitter);
    ~TreeWidgetEmitter() override;

    ObjectPropsEditor* propsEditor() const override;
    bool refresh() override;
    void startRename() override;
    void setExportCompilers(const ExportCompilers& compilers) override;
    // The emitter's name with its state: "Smoke (geometry shown, wireframe hidden)", "Smoke
    // (disabled)"; the description is what the export targets report about it.
    QString rowName() const override;
    QString rowDescription() const override;

    const boost::uuids::uuid& emitterId() const;
    QCheckBox* checkBox() const { return checkBox_; }
    GraphicsButtonWidget* errorSign() const { return errorSign_; }
    QLabel* reflectionSourceLabel() const { return sourceLabel_; }
    EditableLabel* nameLabel() const { return nameLabel_; }
    const std::vector<AttachedLine>& attachedLines() const { return attached_; }
    GraphicsButtonWidget* geometryVisibleButton() const { return geometryVisible_; }
    GraphicsButtonWidget* geometryInvisibleButton() const { return geometryInvisible_; }
    GraphicsButtonWidget* wireframeVisibleButton() const { return wireframeVisible_; }
    GraphicsButtonWidget* wireframeInvisibleButton() const { return wireframeInvisible_; }
    bool hasEmitterError() const { return hasError_; }

    // Whether the row shows the switch (an enabled emitter; geometry only when it is drawn), and
    // its state.
    bool offersGeometrySwitch() const { return geometryShown_.has_value(); }
    bool offersWireframeSwitch() const { return wireframeShown_.has_value(); }
    bool isGeometryShown() const { return geometryShown_.value_or(false); }
    bool isWireframeShown() const { return wireframeShown_.value_or(false); }
    // What a click on the switch's button does, when the row shows it.
    void switchGeometry();
    void switchWireframe();

Q_SIGNALS:
    void visibilityChanged();
    void wireframeVisibilityChanged();
    void mouseGotIn(bid::uuid id);
    void mouseGotOut(bid::uuid id);

public Q_SLOTS:
    void geometryVisibleClicked();
    void geometryInvisibleClicked();
    void wireframeVisibleClicked();
    void wireframeInvisibleClicked();
    void enabledToggled();
    void errorSignClicked();

protected:
    void paintOverlay(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Plm::Emitter* emitter() const;
    void rename(const QString& name);
    // The name's editor pastes no copy of emitters: those are pasted as emitters, after the name
    // as typed is kept.
    void guardNamePaste();
    // The attached-effect lines show the names in order; true when lines came or went.
    bool showAttached(const std::vector<QString>& names);
    void updateButtons(const Plm::Emitter* emitter);
    GraphicsButtonWidget* addVisibilityButton(const char* image, const QString& toolTip, const QString& name,
                                              const char* slot);

    boost::optional<boost::uuids::uuid> deepRevision_;
    QHBoxLayout* layout_;
    QCheckBox* checkBox_;
    GraphicsButtonWidget* errorSign_;
    QLabel* sourceLabel_;
    EditableLabel* nameLabel_;
    QVBoxLayout* lines_;
    std::vector<AttachedLine> attached_;
    Es::Editor* editor_;
    GraphicsButtonWidget* geometryVisible_;
    GraphicsButtonWidget* geometryInvisible_;
    GraphicsButtonWidget* wireframeVisible_;
    GraphicsButtonWidget* wireframeInvisible_;
    bool refreshing_ = false;
    bool hasError_ = false;
    bool enabled_ = false;
    // The switches' states; none while the row does not show the switch.
    boost::optional<bool> geometryShown_;
    boost::optional<bool> wireframeShown_;
};

} // namespace Sw
} // namespace Ple
