#pragma once

#include "common/properties/object_props_editor.h"

#include <boost/uuid/uuid.hpp>
#include <glm/fwd.hpp>

#include <memory>
#include <vector>

class QtAbstractPropertyManager;
class QtProperty;

namespace Plm::Preview2 {
class SceneObject;
class ScenePicture;
class SceneSequence;
class SceneVideo;
} // namespace Plm::Preview2

namespace Ple {
class Preview2SceneAccessor;
}

namespace Ple::Preview {

class BaseEd;
class Layout2Wnd;

// The property editor of one object of the preview scene: plain rows of the panel's managers that
// the editor fills from the object and writes back to it on every change of a row, each change one
// commit. While it edits, a view editor in the preview moves the object with the mouse and brings
// the rows in step through its contentChanged signal. The object is looked up by id at every use.
class SceneObjectEditor : public ObjectPropsEditor {
    Q_OBJECT

public:
    SceneObjectEditor(QObject* parent, MainWnd* mainWnd, Project* project,
                      std::shared_ptr<Preview2SceneAccessor> sceneAccessor, const boost::uuids::uuid& objectId);
    ~SceneObjectEditor() override;

    Project* project() const override { return ownerProject_; }
    bool isReflection() const override { return false; }
    // The object's revision; none while the object is missing.
    boost::optional<boost::uuids::uuid> objectRevision() const override;
    void updateProperties() override { updatePropsFromModel(); }
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;
    // Commits the resource, then refreshes every window.
    void propsEdited() override;

    // Opens the editor of the object's file row in the panel; nothing for objects without one.
    virtual void focusProperty() {}

    const boost::uuids::uuid& objectId() const { return objectId_; }
    // The view editor while editing in a preview that has one, else null.
    BaseEd* sceneEditor() const { return sceneEditor_; }
    bool isInitialised() const { return initialised_; }
    // The rows exist and the panel shows them.
    bool isShown() const;
    // The edited object, or null while the scene does not hold it.
    Plm::Preview2::SceneObject* sceneObject() const;
    // The object in the form of its kind; null when missing or of another kind.
    template <typename Kind>
    Kind* sceneObjectAs(Kind* (Plm::Preview2::SceneObject::*as)()) const
    {
        Plm::Preview2::SceneObject* object = sceneObject();
        return object ? (object->*as)() : nullptr;
    }

public slots:
    // Writes the object's values into the rows; nothing while the rows or the object are missing.
    virtual void updatePropsFromModel() = 0;
    void onPropertyChanged(QtProperty* prop);

protected:
    bool startEditImpl() override;
    void finishEditImpl() override;

    virtual BaseEd* makeSceneEditor(Layout2Wnd* layout) = 0;
    // Builds the rows, in panel order.
    virtual void createRows() = 0;
    // Connects the managers whose rows the user changes (connectManager).
    virtual void connectManagers() = 0;
    virtual void dropRows() = 0;
    // Writes every row into the object; nothing while the rows or the object are missing.
    virtual void updateModelFromProps(QtProperty* prop) = 0;
    // Runs first for every change of a row, also while the reaction is off.
    virtual void traceChange(QtProperty*) {}
    // Runs after the rows were written into the object for a change of prop.
    virtual void afterModelUpdate(QtProperty*) {}
    // Connects a manager's changes to onPropertyChanged; whether it connected.
    bool connectManager(QtAbstractPropertyManager* manager);

    // A top-level row: its tool tip first (when given), then its place in the panel.
    void addTopRow(QtProperty* row, const QString& toolTip = {});
    // A group row with number rows "x" and "y".
    struct PairRows {
        QtProperty* group = nullptr;
        QtProperty* x = nullptr;
        QtProperty* y = nullptr;
    };
    PairRows addPairRows(const QString& label, const QString& toolTip);
    QtProperty* addDoubleRow(QtProperty* parent, const QString& label);
    double doubleValue(QtProperty* row) const;
    void setDoubleValue(QtProperty* row, double value);
    // Makes the only browser item of the row current and opens its editor.
    void focusRow(QtProperty* row);
    // Writes into the rows with the change reaction off.
    template <typename F>
    void withoutReaction(F&& write)
    {
        const bool before = disableChangeReaction_;
        disableChangeReaction_ = true;
        write();
        disableChangeReaction_ = before;
    }

    Project* ownerProject_;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    boost::uuids::uuid objectId_;
    bool initialised_ = false;
    bool disableChangeReaction_ = false;
    BaseEd* sceneEditor_ = nullptr;

private:
    std::vector<QtAbstractPropertyManager*> connected_;
};

// Another effect (or the edited one) placed in the scene: its position (z read-only), its
// rotation and its effect file (read-only).
class ParticlesEditor : public SceneObjectEditor {
    Q_OBJECT

public:
    using SceneObjectEditor::SceneObjectEditor;

    void updatePropsFromModel() override;

    QtProperty* positionRow() const { return position_.group; }
    QtProperty* xRow() const { return position_.x; }
    QtProperty* yRow() const { return position_.y; }
    QtProperty* zRow() const { return z_; }
    QtProperty* rotationRow() const { return rotation_; }
    QtProperty* pathRow() const { return path_; }

protected:
    BaseEd* makeSceneEditor(Layout2Wnd* layout) override;
    void createRows() override;
    void connectManagers() override;
    void dropRows() override;
    void updateModelFromProps(QtProperty* prop) override;

private:
    PairRows position_;
    QtProperty* z_ = nullptr;
    QtProperty* rotation_ = nullptr;
    QtProperty* path_ = nullptr;
};

// The rows that pictures, sequences and videos share: centre, size and rotation.
class RectObjectEditor : public SceneObjectEditor {
    Q_OBJECT

public:
    using SceneObjectEditor::SceneObjectEditor;

    QtProperty* centerRow() const { return center_.group; }
    QtProperty* centerXRow() const { return center_.x; }
    QtProperty* centerYRow() const { return center_.y; }
    QtProperty* sizeRow() const { return size_.group; }
    QtProperty* widthRow() const { return size_.x; }
    QtProperty* heightRow() const { return size_.y; }
    QtProperty* rotationRow() const { return rotation_; }

protected:
    BaseEd* makeSceneEditor(Layout2Wnd* layout) override;
    void createRectRows(const QString& centerTip, const QString& sizeTip);
    void dropRectRows();
    void readRect(const Plm::Preview2::SceneObject& object, const glm::vec2& size);
    // Position (keeping the stored z), size and rotation from the rows.
    template <typename Object>
    void writeRect(Object& object);

    PairRows center_;
    PairRows size_;
    QtProperty* rotation_ = nullptr;
};

class PictureEditor : public RectObjectEditor {
    Q_OBJECT

public:
    using RectObjectEditor::RectObjectEditor;

    void updatePropsFromModel() override;
    void focusProperty() override;
    // Makes the "Image path" row, or drops it for a rect-only picture.
    void rebuildImagePathRow();

    QtProperty* frameTypeRow() const { return frameType_; }
    // Null for a rect-only picture.
    QtProperty* imagePathRow() const { return imagePath_; }

protected:
    void createRows() override;
    void connectManagers() override;
    void dropRows() override;
    void updateModelFromProps(QtProperty* prop) override;
    void afterModelUpdate(QtProperty* prop) override;

private:
    Plm::Preview2::ScenePicture* picture() const;
    // Sizes the picture as its image file, when that can be read.
    void measureImage(Plm::Preview2::ScenePicture& picture);

    QtProperty* frameType_ = nullptr;
    QtProperty* imagePath_ = nullptr;
};

class SequenceEditor : public RectObjectEditor {
    Q_OBJECT

public:
    using RectObjectEditor::RectObjectEditor;

    void updatePropsFromModel() override;
    void focusProperty() override;

    QtProperty* fpsRow() const { return fps_; }
    QtProperty* loopRow() const { return loop_; }
    QtProperty* pathRow() const { return path_; }

protected:
    void createRows() override;
    void connectManagers() override;
    void dropRows() override;
    void updateModelFromProps(QtProperty* prop) override;

private:
    Plm::Preview2::SceneSequence* sequence() const;

    QtProperty* fps_ = nullptr;
    QtProperty* loop_ = nullptr;
    QtProperty* path_ = nullptr;
};

// Writes "[VideoEditor]" debug lines on the way of its rows.
class VideoEditor : public RectObjectEditor {
    Q_OBJECT

public:
    using RectObjectEditor::RectObjectEditor;

    void updatePropsFromModel() override;
    void focusProperty() override;
    void deinitPropertiesImpl() override;

    QtProperty* loopRow() const { return loop_; }
    QtProperty* pathRow() const { return path_; }

protected:
    void createRows() override;
    void connectManagers() override;
    void dropRows() override;
    void updateModelFromProps(QtProperty* prop) override;
    void traceChange(QtProperty* prop) override;

private:
    Plm::Preview2::SceneVideo* video() const;

    QtProperty* loop_ = nullptr;
    QtProperty* path_ = nullptr;
};

} // namespace Ple::Preview
