#pragma once

#include "common/properties/object_props_editor.h"

#include <boost/uuid/uuid.hpp>

#include <functional>
#include <memory>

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

// The property editor of one object of the preview scene: rows over the object's values, each
// declared once with its label, its getter and setter and its tool tip, and each written back
// alone when the user changes it, every change one commit. The values are plain: no overrides,
// links or revert marks, and numbers with two decimals. While it edits, a view editor in the
// preview moves the object with the mouse and brings the rows in step through its contentChanged
// signal. The object is looked up by id at every use.
class SceneObjectEditor : public ObjectPropsEditor {
    Q_OBJECT

public:
    SceneObjectEditor(QObject* parent, MainWnd* mainWnd, Project* project,
                      std::shared_ptr<Preview2SceneAccessor> sceneAccessor, const boost::uuids::uuid& objectId);
    ~SceneObjectEditor() override;

    Project* project() const override { return ownerProject_; }
    bool isReflection() const override { return false; }
    bool hasOverrides() const override { return false; }
    // The object's revision; none while the object is missing.
    boost::optional<boost::uuids::uuid> objectRevision() const override;
    void updateProperties() override { updatePropsFromModel(); }
    // Makes the rows, which read the object.
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;
    // Marks the view editor dirty, then the main window's commitEdit.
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

public Q_SLOTS:
    // Re-reads the rows from the object; nothing while the rows or the object are missing.
    virtual void updatePropsFromModel();

protected:
    bool startEditImpl() override;
    void finishEditImpl() override;
    // Two, the double manager's own default.
    int numberDecimals() const override { return 2; }

    virtual BaseEd* makeSceneEditor(Layout2Wnd* layout) = 0;
    // Makes the rows, in panel order.
    virtual void addRows() = 0;
    // Drops the editor's pointers to its rows; the rows are about to be deleted.
    virtual void forgetRows() = 0;

    // Finds the edited object at each call, in the form of its kind.
    std::function<Plm::Preview2::SceneObject*()> objectResolver() const;
    template <typename Kind>
    std::function<Kind*()> kindResolver(Kind* (Plm::Preview2::SceneObject::*as)()) const
    {
        return [this, as] { return sceneObjectAs(as); };
    }
    // Component i ("x", "y", "z") of a vector row; null without the row.
    static QtProperty* component(QtProperty* row, int i);
    // Makes the only browser item of the row current and opens its editor.
    void focusRow(QtProperty* row);

    Project* ownerProject_;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    boost::uuids::uuid objectId_;
    bool initialised_ = false;
    BaseEd* sceneEditor_ = nullptr;
};

// Another effect (or the edited one) placed in the scene: its position (z read-only), its
// rotation and its effect file (read-only).
class ParticlesEditor : public SceneObjectEditor {
    Q_OBJECT

public:
    using SceneObjectEditor::SceneObjectEditor;

    QtProperty* positionRow() const { return rows_.position; }
    QtProperty* xRow() const { return component(rows_.position, 0); }
    QtProperty* yRow() const { return component(rows_.position, 1); }
    QtProperty* zRow() const { return component(rows_.position, 2); }
    QtProperty* rotationRow() const { return rows_.rotation; }
    QtProperty* pathRow() const { return rows_.path; }

protected:
    BaseEd* makeSceneEditor(Layout2Wnd* layout) override;
    void addRows() override;
    void forgetRows() override { rows_ = {}; }

private:
    struct Rows {
        QtProperty* position = nullptr;
        QtProperty* rotation = nullptr;
        QtProperty* path = nullptr;
    };
    Rows rows_;
};

// The rows that pictures, sequences and videos share: centre, size and rotation.
class RectObjectEditor : public SceneObjectEditor {
    Q_OBJECT

public:
    using SceneObjectEditor::SceneObjectEditor;

    QtProperty* centerRow() const { return rect_.center; }
    QtProperty* centerXRow() const { return component(rect_.center, 0); }
    QtProperty* centerYRow() const { return component(rect_.center, 1); }
    QtProperty* sizeRow() const { return rect_.size; }
    QtProperty* widthRow() const { return component(rect_.size, 0); }
    QtProperty* heightRow() const { return component(rect_.size, 1); }
    QtProperty* rotationRow() const { return rect_.rotation; }

protected:
    BaseEd* makeSceneEditor(Layout2Wnd* layout) override;
    // "Center" (the rows show no depth: the object keeps the one it has), "Size" and "Rotation" of
    // the object that kind finds.
    template <typename Kind>
    void addRectRows(const std::function<Kind*()>& kind, const QString& centerTip, const QString& sizeTip);
    void forgetRows() override { rect_ = {}; }

private:
    struct Rows {
        QtProperty* center = nullptr;
        QtProperty* size = nullptr;
        QtProperty* rotation = nullptr;
    };
    Rows rect_;
};

class PictureEditor : public RectObjectEditor {
    Q_OBJECT

public:
    using RectObjectEditor::RectObjectEditor;

    // Rebuilds the "Image path" row when the rect-only flag changed under the rows (undo, redo),
    // then re-reads them.
    void updatePropsFromModel() override;
    void focusProperty() override;
    // Makes the "Image path" row, or drops it for a rect-only picture.
    void rebuildImagePathRow();

    QtProperty* frameTypeRow() const { return rows_.frameType; }
    // Null for a rect-only picture.
    QtProperty* imagePathRow() const { return rows_.imagePath; }

protected:
    void addRows() override;
    void forgetRows() override;

private:
    Plm::Preview2::ScenePicture* picture() const;
    // Sizes the picture as its image file, when that can be read.
    void measureImage(Plm::Preview2::ScenePicture& picture);

    struct Rows {
        QtProperty* frameType = nullptr;
        QtProperty* imagePath = nullptr;
    };
    Rows rows_;
};

class SequenceEditor : public RectObjectEditor {
    Q_OBJECT

public:
    using RectObjectEditor::RectObjectEditor;

    void focusProperty() override;

    QtProperty* fpsRow() const { return rows_.fps; }
    QtProperty* loopRow() const { return rows_.loop; }
    QtProperty* pathRow() const { return rows_.path; }

protected:
    void addRows() override;
    void forgetRows() override;

private:
    struct Rows {
        QtProperty* fps = nullptr;
        QtProperty* loop = nullptr;
        QtProperty* path = nullptr;
    };
    Rows rows_;
};

// Writes "[VideoEditor]" debug lines on the way of its rows.
class VideoEditor : public RectObjectEditor {
    Q_OBJECT

public:
    using RectObjectEditor::RectObjectEditor;

    void focusProperty() override;
    void deinitPropertiesImpl() override;
    // Writes the change's debug line, then handles it as every editor does.
    void onPropertyChanged(QtProperty* prop) override;

    QtProperty* loopRow() const { return rows_.loop; }
    QtProperty* pathRow() const { return rows_.path; }

protected:
    void addRows() override;
    void forgetRows() override;

private:
    struct Rows {
        QtProperty* loop = nullptr;
        QtProperty* path = nullptr;
    };
    Rows rows_;
};

} // namespace Ple::Preview
