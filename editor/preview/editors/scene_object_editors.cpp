/*
 * Shows the properties of a scene object in the property panel and opens the view editor that goes
 * with it. Rows read and write the model through changers given a resolver, which finds the object
 * by id on each call, so one that has left the scene comes back as null. Changes made in the view
 * arrive through contentChanged and refresh the rows; propsEdited goes the other way, marking the
 * view dirty and committing. The rows live between initPropertiesImpl and deinitPropertiesImpl,
 * and refreshes outside that span are ignored. Pictures, sequences and videos share their
 * rectangle rows and their kind of view editor.
 */
#include "preview/editors/scene_object_editors.h"

#include "common/properties/property_browser.h"
#include "common/properties/sheet/plain_changer.h"
#include "common/shell/main_wnd.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "preview/editors/view_part_ed.h"
#include "preview/editors/view_pic_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/layout_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/scene_accessor.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/io/image_file.h"

#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QDebug>

#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace Ple::Preview {

namespace {

using Plm::Preview2::SceneObject;
using Plm::Preview2::SceneParticles;
using Plm::Preview2::ScenePicture;
using Plm::Preview2::SceneSequence;
using Plm::Preview2::SceneVideo;

// The frame rates a sequence plays at.
constexpr float MinFps = 1.0f;
// Both limits go to the FPS row as its range, which leaves out a rate of zero.
constexpr float MaxFps = 120.0f;

QString pathText(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SceneObjectEditor

SceneObjectEditor::SceneObjectEditor(QObject* parent, MainWnd* mainWnd, Project* project,
                                     std::shared_ptr<Preview2SceneAccessor> sceneAccessor,
                                     const boost::uuids::uuid& objectId)
    : ObjectPropsEditor(parent, mainWnd)
    , ownerProject_(project)
    , sceneAccessor_(std::move(sceneAccessor))
    , objectId_(objectId)
{
}

SceneObjectEditor::~SceneObjectEditor() = default;

// Callers must expect null: there may be no accessor, no scene, or no object with this id any
// longer.
SceneObject* SceneObjectEditor::sceneObject() const
{
    Plm::Preview2::Scene* scene = sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
    return scene ? scene->order().findObject(objectId_) : nullptr;
}

std::function<SceneObject*()> SceneObjectEditor::objectResolver() const
{
    // The function captures this editor, so it must not be called after the editor is destroyed.
    // It returns a fresh lookup each time, and its result is not meant to be stored.
    return [this] { return sceneObject(); };
}

bool SceneObjectEditor::isShown() const
{
    const PropertyBrowser* panel = browser();
    // The flag alone does not tell enough, because the panel can be absent or be showing another
    // object.
    return initialised_ && panel && panel->object() == this;
}

boost::optional<boost::uuids::uuid> SceneObjectEditor::objectRevision() const
{
    const SceneObject* object = sceneObject();
    // An object missing from the scene gives no value, which keeps that case apart from any real
    // revision.
    return object ? boost::make_optional(object->revision()) : boost::none;
}

void SceneObjectEditor::initPropertiesImpl(PropertyBrowser*)
{
    // The flag is raised only after the rows exist, so a refresh that arrives while they are being
    // added is turned away by isShown.
    addRows();
    initialised_ = true;
}

void SceneObjectEditor::deinitPropertiesImpl()
{
    // Lowered before the row pointers are dropped, so no refresh works on rows that are going
    // away.
    initialised_ = false;
    forgetRows();
}

void SceneObjectEditor::updatePropsFromModel()
{
    // The view editor can report a change while the panel shows something else or after the object
    // has left the scene; there is nothing to refresh then.
    if (!isShown() || !sceneObject()) {
        return;
    }
    PropertyBrowserObject::updateProperties();
}

// Marks the view dirty before the commit, so the mark is already set when the commit updates the
// windows. The view editor may be null, when no layout was found or the edit has ended, and the
// commit goes ahead without it.
void SceneObjectEditor::propsEdited()
{
    if (sceneEditor_) {
        sceneEditor_->setDirty(true);
    }
    if (MainWnd* wnd = mainWnd()) {
        wnd->commitEdit();
    }
}

bool SceneObjectEditor::startEditImpl()
{
    if (PropertyBrowser* panel = propertyBrowser()) {
        panel->setObject(this);
    }
    auto* preview = dynamic_cast<PreviewWnd*>(previewWnd());
    // The new kind of layout is needed for a view editor. Without a preview window, or with a
    // layout of another kind, the pointer is null.
    Layout2Wnd* layout = preview && preview->layoutWnd() ? preview->layoutWnd()->asLayout2Wnd() : nullptr;
    // Still a success: the object can be edited through the property rows alone.
    if (!layout) {
        return true;
    }
    // Kept here as well as handed to the layout, since propsEdited marks it dirty and
    // finishEditImpl disposes of it.
    sceneEditor_ = makeSceneEditor(layout);
    layout->setEditor(sceneEditor_);
    return true;
}

void SceneObjectEditor::finishEditImpl()
{
    if (sceneEditor_) {
        // Deletion waits for the event loop, so a view editor that is still inside one of its own
        // calls can return first. The pointer is cleared at once, so propsEdited no longer reaches
        // it.
        sceneEditor_->deleteLater();
        sceneEditor_ = nullptr;
    }
}

// Gives the i-th part of a compound row, or null for a null row or an index past the end: index 2
// of a row with two parts is null. Only the upper end is checked, so i must not be negative.
QtProperty* SceneObjectEditor::component(QtProperty* row, int i)
{
    if (!row) {
        return nullptr;
    }
    const QList<QtProperty*> components = row->subProperties();
    return i < components.size() ? components[i] : nullptr;
}

void SceneObjectEditor::focusRow(QtProperty* row)
{
    PropertyBrowser* panel = browser();
    if (!row || !panel) {
        return;
    }
    const QList<QtBrowserItem*> items = panel->items(row);
    // A property shown nowhere, or in several places, has no single item to put into editing, so
    // nothing happens.
    if (items.size() == 1) {
        panel->editItem(items.front());
    }
}

// ---------------------------------------------------------------------------------------------
// ParticlesEditor

BaseEd* ParticlesEditor::makeSceneEditor(Layout2Wnd* layout)
{
    auto* editor = new ViewPartEd(this, layout, sceneAccessor_, objectId_);
    // A direct call, so the rows are up to date before the emit returns and whatever the view
    // editor does next, such as a commit, comes after the refresh.
    connect(editor, &ViewPartEd::contentChanged, this, &SceneObjectEditor::updatePropsFromModel, Qt::DirectConnection);
    return editor;
}

void ParticlesEditor::addRows()
{
    const std::function<SceneObject*()> object = objectResolver();
    rows_.position = addRow(nullptr, QStringLiteral("Position"),
                            makePlainChanger<glm::vec3>(object, &SceneObject::position, &SceneObject::setPosition),
                            LinkIcon::Without, {}, tr("Position of the effect."));
    setPropEnabled(zRow(), false);
    rows_.rotation = addRow(nullptr, QStringLiteral("Rotation angle"),
                            makePlainChanger<float>(object, &SceneObject::rotation, &SceneObject::setRotation),
                            LinkIcon::Without, {}, tr("Rotation angle around Z axis. In degrees."));
    // Display only: the changer has a getter but no setter, and the row is disabled below.
    rows_.path = addRow(
        nullptr, QStringLiteral("Path"),
        makePlainChanger<std::string>(kindResolver(&SceneObject::asParticles),
                                      [](const SceneParticles& particles) { return particles.path().string(); }),
        tr("Relative path to effect file."));
    setPropEnabled(rows_.path, false);
}

// ---------------------------------------------------------------------------------------------
// RectObjectEditor

BaseEd* RectObjectEditor::makeSceneEditor(Layout2Wnd* layout)
{
    auto* editor = new ViewPicEd(this, layout, sceneAccessor_, objectId_);
    connect(editor, &ViewPicEd::contentChanged, this, &SceneObjectEditor::updatePropsFromModel, Qt::DirectConnection);
    return editor;
}

// Adds the rows common to the flat kinds. Kind has to offer position, size and rotation with their
// setters, as the changers are built from its own members.
template <typename Kind>
void RectObjectEditor::addRectRows(const std::function<Kind*()>& kind, const QString& centerTip, const QString& sizeTip)
{
    // The row edits two numbers while the model keeps three, so the setter puts the current z
    // back: an object at (1, 2, 5) given the centre (7, 8) moves to (7, 8, 5).
    rect_.center = addRow(
        nullptr, QStringLiteral("Center"),
        makePlainChanger<glm::vec2>(
            kind, [](const Kind& object) { return glm::vec2(object.position()); },
            [](Kind& object, const glm::vec2& center) { object.setPosition(glm::vec3(center, object.position().z)); }),
        LinkIcon::Without, {}, centerTip);
    rect_.size = addRow(nullptr, QStringLiteral("Size"), makePlainChanger<glm::vec2>(kind, &Kind::size, &Kind::setSize),
                        LinkIcon::Without, {}, sizeTip);
    rect_.rotation = addRow(nullptr, QStringLiteral("Rotation"),
                            makePlainChanger<float>(kind, &Kind::rotation, &Kind::setRotation), LinkIcon::Without, {},
                            tr("Rotation angle in degrees."));
}

// ---------------------------------------------------------------------------------------------
// PictureEditor

ScenePicture* PictureEditor::picture() const
{
    return sceneObjectAs(&SceneObject::asPicture);
}

void PictureEditor::addRows()
{
    const std::function<ScenePicture*()> kind = kindResolver(&SceneObject::asPicture);
    addRectRows(kind, tr("Picture center position."), tr("Picture size."));
    // The one frame type: a rect-only picture (1) is no item of the row, which keeps showing
    // "Image"; only a choice made in the row changes the flag.
    static const std::vector<EnumItem> frameTypes{{0, "Image"}};
    rows_.frameType = addEnumRow(nullptr, QStringLiteral("Frame type"),
                                 makePlainChanger<int>(
                                     kind, [](const ScenePicture& object) { return object.isRectOnly() ? 1 : 0; },
                                     [](ScenePicture& object, const int& type) { object.setRectOnly(type == 1); }),
                                 frameTypes);
    // The flag decides whether a path row exists, so the row is rebuilt first and the refresh then
    // fills whatever rows are left.
    setPropChangedHandler(rows_.frameType, [this] {
        rebuildImagePathRow();
        updatePropsFromModel();
    });
    // Has to follow the frame type row, which is the parent of the path row; without it the
    // rebuild returns at once.
    rebuildImagePathRow();
}

void PictureEditor::forgetRows()
{
    RectObjectEditor::forgetRows();
    // Without this reset, rebuildImagePathRow would later take the old pointers for live rows and
    // delete or extend them.
    rows_ = {};
}

// Brings the path row in line with the picture's flag by removing the old row and adding a new one
// unless the picture is rect-only. It is called when the rows are first added, when the frame type
// changes, and from a refresh that finds the two out of step.
void PictureEditor::rebuildImagePathRow()
{
    const ScenePicture* object = picture();
    if (!object || !rows_.frameType) {
        return;
    }
    if (rows_.imagePath) {
        // The member is already null when deleteProp runs, so code reached during the deletion
        // finds no path row.
        deleteProp(std::exchange(rows_.imagePath, nullptr));
    }
    if (object->isRectOnly()) {
        return;
    }
    rows_.imagePath = addFileRow(rows_.frameType, QStringLiteral("Image path"), FileKind::Image,
                                 makePlainChanger<std::string>(
                                     kindResolver(&SceneObject::asPicture),
                                     [](const ScenePicture& object) { return object.path().string(); },
                                     &ScenePicture::setPath));
    // A new path also brings a new size. The picture is looked up again when the handler runs, as
    // the pointer used above may be stale by then.
    setPropChangedHandler(rows_.imagePath, [this] {
        if (ScenePicture* chosen = picture()) {
            measureImage(*chosen);
        }
    });
}

void PictureEditor::updatePropsFromModel()
{
    const ScenePicture* object = picture();
    if (!isShown() || !object) {
        return;
    }
    // True in two cases: the row is missing although the picture has an image, or it is still
    // there although the picture is rect-only.
    if ((rows_.imagePath == nullptr) != object->isRectOnly()) {
        // The flag changed under the rows (undo, redo): the path row follows it.
        rebuildImagePathRow();
    }
    // Runs after the rebuild, so a row that has just been added is filled in the same refresh.
    RectObjectEditor::updatePropsFromModel();
}

// Sets the picture's size from its image file, one unit per pixel: an image of 640 by 480 gives
// the size (640, 480).
void PictureEditor::measureImage(ScenePicture& object)
{
    // A relative picture path counts from the folder that holds the resource file.
    const fs::path folder = sceneAccessor_ ? sceneAccessor_->resourcePath().parent_path() : fs::path();
    const fs::path file = utils::normalizePath(utils::makeAbsolutePath(object.path(), folder));
    // Read as the preview reads pictures: a regular file (a FIFO would hold the editor), its size
    // from the header, or decoded within the image readers' limit when the header has none.
    QSize size = QtExt::imageFileSize(file);
    if (!size.isValid()) {
        size = QtExt::readImageFile(file).image.size();
    }
    // A file that yields no size, for instance a missing one, leaves the picture with the size it
    // had.
    if (size.isEmpty()) {
        return;
    }
    object.setSize(glm::vec2(size.width(), size.height()));
    // The size was changed in the model directly, so the rows have to be read again to show it.
    updatePropsFromModel();
}

void PictureEditor::focusProperty()
{
    // A rect-only picture has no path row; the pointer is null then and focusRow does nothing.
    focusRow(rows_.imagePath);
}

// ---------------------------------------------------------------------------------------------
// SequenceEditor

void SequenceEditor::addRows()
{
    const std::function<SceneSequence*()> sequence = kindResolver(&SceneObject::asSequence);
    addRectRows(sequence, tr("Sequence center position."), tr("Sequence size."));
    rows_.fps = addRow(nullptr, QStringLiteral("FPS"),
                       makePlainChanger<float>(sequence, &SceneSequence::fps, &SceneSequence::setFps),
                       LinkIcon::Without, Range{MinFps, MaxFps});
    rows_.loop = addRow(nullptr, QStringLiteral("Loop"),
                        makePlainChanger<bool>(sequence, &SceneSequence::flag, &SceneSequence::setFlag),
                        tr("Loop sequence playback."));
    // One row serves both ways of naming a source, an image of the sequence or a folder; the text
    // goes to setDirPath unchanged.
    rows_.path = addFileRow(
        nullptr, QStringLiteral("Path"), FileKind::Folder,
        makePlainChanger<std::string>(
            sequence, [](const SceneSequence& object) { return object.dirPath().string(); },
            &SceneSequence::setDirPath),
        tr("Path to sequence source. Select any image file from the sequence - other files with the same name "
           "pattern (differing only by trailing number) will be detected automatically. You can also type a folder "
           "path to use all images in that folder."));
}

void SequenceEditor::forgetRows()
{
    RectObjectEditor::forgetRows();
    // The base class drops the rectangle rows, and the rows added by this class are cleared here.
    rows_ = {};
}

void SequenceEditor::focusProperty()
{
    focusRow(rows_.path);
}

// ---------------------------------------------------------------------------------------------
// VideoEditor

void VideoEditor::addRows()
{
    const std::function<SceneVideo*()> video = kindResolver(&SceneObject::asVideo);
    addRectRows(video, tr("Video center position."), tr("Video size."));
    rows_.loop = addRow(nullptr, QStringLiteral("Loop"),
                        makePlainChanger<bool>(video, &SceneVideo::flag, &SceneVideo::setFlag),
                        tr("Loop video playback."));
    rows_.path = addFileRow(nullptr, QStringLiteral("Video path"), FileKind::Video,
                            makePlainChanger<std::string>(
                                video,
                                [](const SceneVideo& object) {
                                    // Turned into a QString for the log and back into a
                                    // std::string, which is the type the changer works with.
                                    const QString path = pathText(object.path());
                                    qDebug() << "[VideoEditor] updatePropsFromModel: path from model =" << path;
                                    return path.toStdString();
                                },
                                [](SceneVideo& object, const std::string& path) {
                                    qDebug() << "[VideoEditor] updateModelFromProps: path from props ="
                                             << QString::fromStdString(path);
                                    object.setPath(path);
                                }));
    qDebug() << "[VideoEditor] initPropertiesImpl: connect doubleMan=" << listensTo(browser()->doubleManager())
             << "videoPathMan=" << listensTo(browser()->videoPathManager())
             << "videoPathMan addr=" << static_cast<const void*>(browser()->videoPathManager())
             << "this=" << static_cast<const void*>(this);
}

void VideoEditor::forgetRows()
{
    RectObjectEditor::forgetRows();
    rows_ = {};
}

// Adds a log line only; the base call has to stay, as it lowers the initialised flag and drops the
// rows.
void VideoEditor::deinitPropertiesImpl()
{
    qDebug() << "[VideoEditor] deinitPropertiesImpl called, this=" << static_cast<const void*>(this);
    RectObjectEditor::deinitPropertiesImpl();
}

void VideoEditor::onPropertyChanged(QtProperty* prop)
{
    {
        // QDebug writes its line when it is destroyed, so the inner block makes the line appear
        // before the base class handles the change and logs anything of its own.
        QDebug line = qDebug() << "[VideoEditor] onPropertyChanged:";
        // The name is read only from a non-null property, while the base handler below is called
        // with whatever came in.
        if (prop) {
            line << prop->propertyName();
        } else {
            line << "null";
        }
        line << "disableChangeReaction_=" << isUpdating();
    }
    RectObjectEditor::onPropertyChanged(prop);
}

void VideoEditor::focusProperty()
{
    focusRow(rows_.path);
}

} // namespace Ple::Preview

#include "moc_scene_object_editors.cpp"
