#include "preview/editors/scene_object_editors.h"

#include "common/properties/property_browser.h"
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

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QDebug>
#include <QImageReader>

namespace fs = boost::filesystem;

namespace Ple::Preview {

namespace {

QString pathText(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

fs::path pathOf(const QString& text)
{
    return fs::path(text.toStdString());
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

Plm::Preview2::SceneObject* SceneObjectEditor::sceneObject() const
{
    Plm::Preview2::Scene* scene = sceneAccessor_ ? sceneAccessor_->scene() : nullptr;
    return scene ? scene->order().findObject(objectId_) : nullptr;
}

bool SceneObjectEditor::isShown() const
{
    const PropertyBrowser* panel = browser();
    return initialised_ && panel && panel->object() == this;
}

boost::optional<boost::uuids::uuid> SceneObjectEditor::objectRevision() const
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    return object ? boost::make_optional(object->revision()) : boost::none;
}

void SceneObjectEditor::initPropertiesImpl(PropertyBrowser*)
{
    createRows();
    connectManagers();
    initialised_ = true;
    updatePropsFromModel();
}

void SceneObjectEditor::deinitPropertiesImpl()
{
    initialised_ = false;
    for (QtAbstractPropertyManager* manager : connected_) {
        disconnect(manager, &QtAbstractPropertyManager::propertyChanged, this, &SceneObjectEditor::onPropertyChanged);
    }
    connected_.clear();
    dropRows();
}

bool SceneObjectEditor::connectManager(QtAbstractPropertyManager* manager)
{
    connected_.push_back(manager);
    return static_cast<bool>(
        connect(manager, &QtAbstractPropertyManager::propertyChanged, this, &SceneObjectEditor::onPropertyChanged));
}

void SceneObjectEditor::propsEdited()
{
    if (MainWnd* wnd = mainWnd()) {
        wnd->commitEdit();
    }
}

void SceneObjectEditor::onPropertyChanged(QtProperty* prop)
{
    traceChange(prop);
    // The managers are the panel's: rows of another object never reach this one's model.
    if (disableChangeReaction_ || !isShown()) {
        return;
    }
    updateModelFromProps(prop);
    afterModelUpdate(prop);
    if (sceneEditor_) {
        sceneEditor_->setDirty(true);
    }
    propsEdited();
}

bool SceneObjectEditor::startEditImpl()
{
    if (PropertyBrowser* panel = propertyBrowser()) {
        panel->setObject(this);
    }
    auto* preview = dynamic_cast<PreviewWnd*>(previewWnd());
    Layout2Wnd* layout = preview && preview->layoutWnd() ? preview->layoutWnd()->asLayout2Wnd() : nullptr;
    if (!layout) {
        return true;
    }
    sceneEditor_ = makeSceneEditor(layout);
    layout->setEditor(sceneEditor_);
    return true;
}

void SceneObjectEditor::finishEditImpl()
{
    if (sceneEditor_) {
        sceneEditor_->deleteLater();
        sceneEditor_ = nullptr;
    }
}

void SceneObjectEditor::addTopRow(QtProperty* row, const QString& toolTip)
{
    if (!toolTip.isEmpty()) {
        setPropDescription(row, toolTip);
    }
    addToParent(nullptr, row);
}

SceneObjectEditor::PairRows SceneObjectEditor::addPairRows(const QString& label, const QString& toolTip)
{
    PairRows rows;
    rows.group = browser()->groupManager()->addProperty(label);
    addTopRow(rows.group, toolTip);
    rows.x = addDoubleRow(rows.group, QStringLiteral("x"));
    rows.y = addDoubleRow(rows.group, QStringLiteral("y"));
    return rows;
}

QtProperty* SceneObjectEditor::addDoubleRow(QtProperty* parent, const QString& label)
{
    QtProperty* row = browser()->doubleManager()->addProperty(label);
    if (parent) {
        parent->addSubProperty(row);
    }
    return row;
}

double SceneObjectEditor::doubleValue(QtProperty* row) const
{
    return browser()->doubleManager()->value(row);
}

void SceneObjectEditor::setDoubleValue(QtProperty* row, double value)
{
    browser()->doubleManager()->setValue(row, value);
}

void SceneObjectEditor::focusRow(QtProperty* row)
{
    PropertyBrowser* panel = browser();
    if (!row || !panel) {
        return;
    }
    const QList<QtBrowserItem*> items = panel->items(row);
    if (items.size() == 1) {
        panel->editItem(items.front());
    }
}

// ---------------------------------------------------------------------------------------------
// ParticlesEditor

BaseEd* ParticlesEditor::makeSceneEditor(Layout2Wnd* layout)
{
    auto* editor = new ViewPartEd(this, layout, sceneAccessor_, objectId_);
    connect(editor, &ViewPartEd::contentChanged, this, &SceneObjectEditor::updatePropsFromModel, Qt::DirectConnection);
    return editor;
}

void ParticlesEditor::createRows()
{
    position_ = addPairRows(QStringLiteral("Position"), tr("Position of the effect."));
    z_ = addDoubleRow(position_.group, QStringLiteral("z"));
    z_->setEnabled(false);
    rotation_ = browser()->doubleManager()->addProperty(QStringLiteral("Rotation angle"));
    addTopRow(rotation_, tr("Rotation angle around Z axis. In degrees."));
    path_ = browser()->stringManager()->addProperty(QStringLiteral("Path"));
    path_->setEnabled(false);
    addTopRow(path_, tr("Relative path to effect file."));
}

void ParticlesEditor::connectManagers()
{
    connectManager(browser()->doubleManager());
    connectManager(browser()->stringManager());
}

void ParticlesEditor::dropRows()
{
    position_ = {};
    z_ = rotation_ = path_ = nullptr;
}

void ParticlesEditor::updatePropsFromModel()
{
    Plm::Preview2::SceneObject* object = sceneObject();
    if (!isShown() || !object) {
        return;
    }
    withoutReaction([&] {
        const glm::vec3& position = object->position();
        setDoubleValue(position_.x, position.x);
        setDoubleValue(position_.y, position.y);
        setDoubleValue(z_, position.z);
        setDoubleValue(rotation_, object->rotation());
        if (const Plm::Preview2::SceneParticles* particles = object->asParticles()) {
            browser()->stringManager()->setValue(path_, pathText(particles->path()));
        }
    });
}

void ParticlesEditor::updateModelFromProps(QtProperty*)
{
    Plm::Preview2::SceneObject* object = sceneObject();
    if (!isShown() || !object) {
        return;
    }
    object->setPosition(glm::vec3(doubleValue(position_.x), doubleValue(position_.y), doubleValue(z_)));
    object->setRotation(static_cast<float>(doubleValue(rotation_)));
}

// ---------------------------------------------------------------------------------------------
// RectObjectEditor

BaseEd* RectObjectEditor::makeSceneEditor(Layout2Wnd* layout)
{
    auto* editor = new ViewPicEd(this, layout, sceneAccessor_, objectId_);
    connect(editor, &ViewPicEd::contentChanged, this, &SceneObjectEditor::updatePropsFromModel, Qt::DirectConnection);
    return editor;
}

void RectObjectEditor::createRectRows(const QString& centerTip, const QString& sizeTip)
{
    center_ = addPairRows(QStringLiteral("Center"), centerTip);
    size_ = addPairRows(QStringLiteral("Size"), sizeTip);
    rotation_ = browser()->doubleManager()->addProperty(QStringLiteral("Rotation"));
    addTopRow(rotation_, tr("Rotation angle in degrees."));
}

void RectObjectEditor::dropRectRows()
{
    center_ = {};
    size_ = {};
    rotation_ = nullptr;
}

void RectObjectEditor::readRect(const Plm::Preview2::SceneObject& object, const glm::vec2& size)
{
    setDoubleValue(center_.x, object.position().x);
    setDoubleValue(center_.y, object.position().y);
    setDoubleValue(size_.x, size.x);
    setDoubleValue(size_.y, size.y);
    setDoubleValue(rotation_, object.rotation());
}

template <typename Object>
void RectObjectEditor::writeRect(Object& object)
{
    // The rows show no depth: the object keeps the one it has.
    object.setPosition(glm::vec3(doubleValue(center_.x), doubleValue(center_.y), object.position().z));
    object.setSize(glm::vec2(doubleValue(size_.x), doubleValue(size_.y)));
    object.setRotation(static_cast<float>(doubleValue(rotation_)));
}

// ---------------------------------------------------------------------------------------------
// PictureEditor

Plm::Preview2::ScenePicture* PictureEditor::picture() const
{
    return sceneObjectAs(&Plm::Preview2::SceneObject::asPicture);
}

void PictureEditor::createRows()
{
    createRectRows(tr("Picture center position."), tr("Picture size."));
    QtEnumPropertyManager* enums = browser()->enumManager();
    frameType_ = enums->addProperty(QStringLiteral("Frame type"));
    enums->setEnumNames(frameType_, {QStringLiteral("Image")});
    addTopRow(frameType_);
    rebuildImagePathRow();
}

void PictureEditor::connectManagers()
{
    connectManager(browser()->doubleManager());
    connectManager(browser()->imagePathManager());
    connectManager(browser()->enumManager());
}

void PictureEditor::dropRows()
{
    dropRectRows();
    frameType_ = imagePath_ = nullptr;
}

void PictureEditor::rebuildImagePathRow()
{
    const Plm::Preview2::ScenePicture* object = picture();
    if (!object || !frameType_) {
        return;
    }
    if (imagePath_) {
        deleteProp(std::exchange(imagePath_, nullptr));
    }
    if (object->isRectOnly()) {
        return;
    }
    withoutReaction([&] {
        imagePath_ = browser()->imagePathManager()->addProperty(QStringLiteral("Image path"));
        frameType_->addSubProperty(imagePath_);
    });
}

void PictureEditor::updatePropsFromModel()
{
    const Plm::Preview2::ScenePicture* object = picture();
    if (!isShown() || !object) {
        return;
    }
    if ((imagePath_ == nullptr) != object->isRectOnly()) {
        // The flag changed under the rows (undo, redo): the path row follows it.
        rebuildImagePathRow();
    }
    withoutReaction([&] {
        readRect(*object, object->size());
        // A rect-only picture would be index 1, which the row cannot show: it stays at "Image".
        browser()->enumManager()->setValue(frameType_, object->isRectOnly() ? 1 : 0);
        if (imagePath_) {
            browser()->imagePathManager()->setValue(imagePath_, pathText(object->path()));
        }
    });
}

void PictureEditor::updateModelFromProps(QtProperty* prop)
{
    Plm::Preview2::ScenePicture* object = picture();
    if (!isShown() || !object) {
        return;
    }
    writeRect(*object);
    // The row cannot show a rect-only picture, so only a choice made in it changes the flag.
    if (prop == frameType_) {
        object->setRectOnly(browser()->enumManager()->value(frameType_) == 1);
    }
    if (imagePath_) {
        object->setPath(pathOf(browser()->imagePathManager()->value(imagePath_)));
    }
}

void PictureEditor::afterModelUpdate(QtProperty* prop)
{
    Plm::Preview2::ScenePicture* object = picture();
    if (!object || !prop) {
        return;
    }
    if (prop == imagePath_) {
        measureImage(*object);
    } else if (prop == frameType_) {
        rebuildImagePathRow();
        updatePropsFromModel();
    }
}

void PictureEditor::measureImage(Plm::Preview2::ScenePicture& object)
{
    const fs::path folder = sceneAccessor_ ? sceneAccessor_->resourcePath().parent_path() : fs::path();
    const fs::path file = utils::normalizePath(utils::makeAbsolutePath(object.path(), folder));
    QImageReader reader(pathText(file));
    if (!reader.canRead()) {
        return;
    }
    QSize size = reader.size();
    if (!size.isValid()) {
        size = reader.read().size();
    }
    if (size.isEmpty()) {
        return;
    }
    object.setSize(glm::vec2(size.width(), size.height()));
    updatePropsFromModel();
}

void PictureEditor::focusProperty()
{
    focusRow(imagePath_);
}

// ---------------------------------------------------------------------------------------------
// SequenceEditor

Plm::Preview2::SceneSequence* SequenceEditor::sequence() const
{
    return sceneObjectAs(&Plm::Preview2::SceneObject::asSequence);
}

void SequenceEditor::createRows()
{
    createRectRows(tr("Sequence center position."), tr("Sequence size."));
    fps_ = browser()->doubleManager()->addProperty(QStringLiteral("FPS"));
    browser()->doubleManager()->setRange(fps_, 1.0, 120.0);
    addTopRow(fps_);
    loop_ = browser()->boolManager()->addProperty(QStringLiteral("Loop"));
    addTopRow(loop_, tr("Loop sequence playback."));
    path_ = browser()->directoryPathManager()->addProperty(QStringLiteral("Path"));
    addTopRow(path_, tr("Path to sequence source. Select any image file from the sequence - other files with the same "
                        "name pattern (differing only by trailing number) will be detected automatically. You can "
                        "also type a folder path to use all images in that folder."));
}

void SequenceEditor::connectManagers()
{
    connectManager(browser()->doubleManager());
    connectManager(browser()->boolManager());
    connectManager(browser()->directoryPathManager());
}

void SequenceEditor::dropRows()
{
    dropRectRows();
    fps_ = loop_ = path_ = nullptr;
}

void SequenceEditor::updatePropsFromModel()
{
    const Plm::Preview2::SceneSequence* object = sequence();
    if (!isShown() || !object) {
        return;
    }
    withoutReaction([&] {
        readRect(*object, object->size());
        setDoubleValue(fps_, object->fps());
        browser()->boolManager()->setValue(loop_, object->flag());
        browser()->directoryPathManager()->setValue(path_, pathText(object->dirPath()));
    });
}

void SequenceEditor::updateModelFromProps(QtProperty*)
{
    Plm::Preview2::SceneSequence* object = sequence();
    if (!isShown() || !object) {
        return;
    }
    writeRect(*object);
    object->setFps(static_cast<float>(doubleValue(fps_)));
    object->setFlag(browser()->boolManager()->value(loop_));
    object->setDirPath(pathOf(browser()->directoryPathManager()->value(path_)));
}

void SequenceEditor::focusProperty()
{
    focusRow(path_);
}

// ---------------------------------------------------------------------------------------------
// VideoEditor

Plm::Preview2::SceneVideo* VideoEditor::video() const
{
    return sceneObjectAs(&Plm::Preview2::SceneObject::asVideo);
}

void VideoEditor::createRows()
{
    createRectRows(tr("Video center position."), tr("Video size."));
    loop_ = browser()->boolManager()->addProperty(QStringLiteral("Loop"));
    addTopRow(loop_, tr("Loop video playback."));
    path_ = browser()->videoPathManager()->addProperty(QStringLiteral("Video path"));
    addTopRow(path_);
}

void VideoEditor::connectManagers()
{
    const bool doubles = connectManager(browser()->doubleManager());
    const bool paths = connectManager(browser()->videoPathManager());
    connectManager(browser()->boolManager());
    qDebug() << "[VideoEditor] initPropertiesImpl: connect doubleMan=" << doubles << "videoPathMan=" << paths
             << "videoPathMan addr=" << static_cast<const void*>(browser()->videoPathManager())
             << "this=" << static_cast<const void*>(this);
}

void VideoEditor::deinitPropertiesImpl()
{
    qDebug() << "[VideoEditor] deinitPropertiesImpl called, this=" << static_cast<const void*>(this);
    RectObjectEditor::deinitPropertiesImpl();
}

void VideoEditor::dropRows()
{
    dropRectRows();
    loop_ = path_ = nullptr;
}

void VideoEditor::updatePropsFromModel()
{
    const Plm::Preview2::SceneVideo* object = video();
    if (!isShown() || !object) {
        return;
    }
    withoutReaction([&] {
        readRect(*object, object->size());
        browser()->boolManager()->setValue(loop_, object->flag());
        const QString path = pathText(object->path());
        qDebug() << "[VideoEditor] updatePropsFromModel: path from model =" << path;
        browser()->videoPathManager()->setValue(path_, path);
    });
}

void VideoEditor::updateModelFromProps(QtProperty*)
{
    Plm::Preview2::SceneVideo* object = video();
    if (!isShown() || !object) {
        return;
    }
    writeRect(*object);
    object->setFlag(browser()->boolManager()->value(loop_));
    const QString path = browser()->videoPathManager()->value(path_);
    qDebug() << "[VideoEditor] updateModelFromProps: path from props =" << path;
    object->setPath(pathOf(path));
}

void VideoEditor::traceChange(QtProperty* prop)
{
    QDebug line = qDebug() << "[VideoEditor] onPropertyChanged:";
    if (prop) {
        line << prop->propertyName();
    } else {
        line << "null";
    }
    line << "disableChangeReaction_=" << disableChangeReaction_;
}

void VideoEditor::focusProperty()
{
    focusRow(path_);
}

} // namespace Ple::Preview
