#pragma once

#include "common/widgets/tree_item_widget.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

class QLabel;

namespace Plm::Preview2 {
class SceneObject;
class SceneParticles;
class ScenePicture;
class SceneSequence;
class SceneVideo;
} // namespace Plm::Preview2

namespace Ple {
class GraphicsButtonWidget;
class ObjectPropsEditor;
class Preview2SceneAccessor;
} // namespace Ple

namespace Ple::Preview {

class Layout2Wnd;
class SceneObjectEditor;
class Tree2Wnd;

// One scene object's row: its visibility and delete buttons; the kinds add an icon, a text and
// the object's property editor.
class TreeWidgetBase : public TreeItemWidget {
    Q_OBJECT

public:
    TreeWidgetBase(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor, const boost::uuids::uuid& objectId);
    ~TreeWidgetBase() override;

    const boost::uuids::uuid& objectId() const { return objectId_; }
    // The object while it exists (the tree drops rows of vanished objects before refreshing).
    Plm::Preview2::SceneObject* sceneObject() const;
    // Follows the object's state; true would ask the tree to lay its rows out again.
    virtual bool refresh();
    virtual ObjectPropsEditor* propsEditor() const = 0;

    GraphicsButtonWidget* visibleButton() const { return visibleButton_; }
    GraphicsButtonWidget* invisibleButton() const { return invisibleButton_; }
    GraphicsButtonWidget* deleteButton() const { return deleteButton_; }

public Q_SLOTS:
    void visibleClicked();
    void invisibleClicked();
    void deleteClicked();

protected:
    void paintDecoration(QPainter& painter) override;

    Tree2Wnd* tree_;
    std::shared_ptr<Preview2SceneAccessor> accessor_;
    boost::uuids::uuid objectId_;

private:
    GraphicsButtonWidget* visibleButton_;
    GraphicsButtonWidget* invisibleButton_;
    GraphicsButtonWidget* deleteButton_;
};

// A row with the kind's icon and a text.
class TreeWidgetObject : public TreeWidgetBase {
    Q_OBJECT

public:
    TreeWidgetObject(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor, const boost::uuids::uuid& objectId,
                     const char* icon);
    ~TreeWidgetObject() override;

    QLabel* iconLabel() const { return iconLabel_; }
    QLabel* textLabel() const { return textLabel_; }
    ObjectPropsEditor* propsEditor() const override;
    // The row's property editor: made with the row, destroyed with it.
    SceneObjectEditor* objectEditor() const { return editor_; }
    // The base's refresh; the text is re-read when the object's revision changed.
    bool refresh() override;
    QString rowName() const override;

protected:
    // The text shown for the object; none keeps the text it has.
    virtual boost::optional<QString> objectText(Plm::Preview2::SceneObject& object) const = 0;
    // Makes the row's property editor of that kind.
    template <typename Editor>
    void makeEditor();

    boost::optional<boost::uuids::uuid> lastRevision_;
    QLabel* iconLabel_;
    QLabel* textLabel_;
    SceneObjectEditor* editor_ = nullptr;
};

// The row of an object shown by the file or folder it reads (Object, the scene's class of it: a
// picture, a video, an image sequence, a saved effect), with its kind's icon and property editor.
template <typename Object>
class TreeWidgetFile final : public TreeWidgetObject {
public:
    TreeWidgetFile(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor, const boost::uuids::uuid& objectId);

protected:
    boost::optional<QString> objectText(Plm::Preview2::SceneObject& object) const override;
};

using TreeWidgetPicture = TreeWidgetFile<Plm::Preview2::ScenePicture>;
using TreeWidgetVideo = TreeWidgetFile<Plm::Preview2::SceneVideo>;
using TreeWidgetSequence = TreeWidgetFile<Plm::Preview2::SceneSequence>;
using TreeWidgetParticles = TreeWidgetFile<Plm::Preview2::SceneParticles>;
extern template class TreeWidgetFile<Plm::Preview2::ScenePicture>;
extern template class TreeWidgetFile<Plm::Preview2::SceneVideo>;
extern template class TreeWidgetFile<Plm::Preview2::SceneSequence>;
extern template class TreeWidgetFile<Plm::Preview2::SceneParticles>;

// The object that shows the effect being edited: its text stays "CURRENT EFFECT".
class TreeWidgetCurrentParticles : public TreeWidgetObject {
    Q_OBJECT

public:
    TreeWidgetCurrentParticles(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor,
                               const boost::uuids::uuid& objectId);

protected:
    boost::optional<QString> objectText(Plm::Preview2::SceneObject& object) const override;
};

// The tree's only top-level row: the title and the five add buttons shown under the mouse.
class TreeWidgetHeader : public TreeItemWidget {
    Q_OBJECT

public:
    explicit TreeWidgetHeader(Tree2Wnd* tree);
    ~TreeWidgetHeader() override;

    GraphicsButtonWidget* pictureButton() const { return pictureButton_; }
    GraphicsButtonWidget* videoButton() const { return videoButton_; }
    GraphicsButtonWidget* sequenceButton() const { return sequenceButton_; }
    GraphicsButtonWidget* particlesButton() const { return particlesButton_; }
    GraphicsButtonWidget* currentParticlesButton() const { return currentParticlesButton_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QString rowName() const override;

public Q_SLOTS:
    void addPictureClicked();
    void addVideoClicked();
    void addSequenceClicked();
    void addParticlesClicked();
    void addParticlesFromEditorClicked();

protected:
    void paintDecoration(QPainter& painter) override;

private:
    Tree2Wnd* tree_;
    GraphicsButtonWidget* pictureButton_ = nullptr;
    GraphicsButtonWidget* videoButton_ = nullptr;
    GraphicsButtonWidget* sequenceButton_ = nullptr;
    GraphicsButtonWidget* particlesButton_ = nullptr;
    GraphicsButtonWidget* currentParticlesButton_ = nullptr;
    QLabel* titleLabel_;
};

} // namespace Ple::Preview
