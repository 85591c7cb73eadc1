/*
 * Builds the widgets shown in the rows of the preview scene list and keeps them in step with the
 * scene. A row stores its object's id, not a pointer, and looks the object up through the accessor
 * when it needs it. Clicks are passed to the tree by id and set nothing in the row; refresh()
 * later reads the object back and updates the buttons, the editing mark and the text. For objects
 * shown by file, the icon and editor class are picked at compile time through FileRow.
 */
#include "preview/scene/tree_widget_rows.h"

#include "common/properties/object_props_editor.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/pixmap_cache.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"
#include "preview/editors/scene_object_editors.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/window/scene_accessor.h"
#include "utils/qt_ext/repolish.h"

#include <QBoxLayout>
#include <QLabel>
#include <QVariant>

#include <type_traits>

namespace Ple::Preview {

namespace {

GraphicsButtonWidget* makeButton(const char* image, const QString& tip)
{
    auto* button = new GraphicsButtonWidget(nullptr, PixmapCache::instance().get(image).toImage());
    button->setToolTip(tip);
    return button;
}

// fromStdString() reads the bytes as UTF-8, so a path whose narrow string has another encoding
// would show wrong characters.
QString pathText(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TreeWidgetBase

TreeWidgetBase::TreeWidgetBase(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor,
                               const boost::uuids::uuid& objectId)
    : TreeItemWidget(tree)
    , tree_(tree)
    , accessor_(std::move(accessor))
    , objectId_(objectId)
{
    setCursor(Qt::PointingHandCursor);
    // Two buttons share the visibility job, and refresh() switches between them. The image shows
    // the present state, while the tip names what a click does.
    visibleButton_ = makeButton(":/editor/images/popup_but_visible.png", tr("Hide the object"));
    connect(visibleButton_, &GraphicsButtonWidget::clicked, this, &TreeWidgetBase::visibleClicked);
    addButton(visibleButton_, true, true);
    invisibleButton_ = makeButton(":/editor/images/popup_but_invisible.png", tr("Show the object"));
    connect(invisibleButton_, &GraphicsButtonWidget::clicked, this, &TreeWidgetBase::invisibleClicked);
    addButton(invisibleButton_, false, true);
    deleteButton_ = makeButton(":/editor/images/popup_but_del.png", tr("Delete"));
    connect(deleteButton_, &GraphicsButtonWidget::clicked, this, &TreeWidgetBase::deleteClicked);
    addButton(deleteButton_, true, true);
}

TreeWidgetBase::~TreeWidgetBase() = default;

// Searches anew on each call. Null means no accessor, no scene or no object with this id, so
// callers test the result and keep the id between calls, not the pointer.
Plm::Preview2::SceneObject* TreeWidgetBase::sceneObject() const
{
    Plm::Preview2::Scene* scene = accessor_ ? accessor_->scene() : nullptr;
    return scene ? scene->order().findObject(objectId_) : nullptr;
}

// Both paths return false, so the base never asks for a new layout. When the object is gone, the
// buttons and the editing mark keep their last state.
bool TreeWidgetBase::refresh()
{
    const Plm::Preview2::SceneObject* object = sceneObject();
    if (!object) {
        return false;
    }
    const bool visible = object->isVisible();
    // The two modes are always opposite: a visible object gives true and false, a hidden one false
    // and true.
    setButtonVisibilityMode(visibleButton_, visible);
    setButtonVisibilityMode(invisibleButton_, !visible);
    // The base holds no editor, hence the virtual call; a null editor counts as not editing.
    const ObjectPropsEditor* editor = propsEditor();
    QtExt::setPropertyIfChanged(this, "editing", editor && editor->isEditing());
    return false;
}

// The button is named after the state it shows, so a click asks for the opposite: false here, true
// in invisibleClicked().
void TreeWidgetBase::visibleClicked()
{
    tree_->setObjectVisible(objectId_, false);
}

void TreeWidgetBase::invisibleClicked()
{
    tree_->setObjectVisible(objectId_, true);
}

void TreeWidgetBase::deleteClicked()
{
    tree_->deleteObject(objectId_);
}

// Draws nothing extra for object rows; none of the kinds below overrides it.
void TreeWidgetBase::paintDecoration(QPainter&) {}

// ---------------------------------------------------------------------------------------------
// The object kinds

TreeWidgetObject::TreeWidgetObject(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor,
                                   const boost::uuids::uuid& objectId, const char* icon)
    : TreeWidgetBase(tree, std::move(accessor), objectId)
{
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    iconLabel_ = new QLabel(this);
    iconLabel_->setPixmap(PixmapCache::instance().get(icon));
    iconLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(iconLabel_, 0, Qt::AlignVCenter);
    // No text is set here, because objectText() is pure virtual and must not be called during this
    // constructor. The label stays empty until a subclass constructor or the first refresh() fills
    // it.
    textLabel_ = new QLabel(this);
    layout->addWidget(textLabel_, 0);
}

TreeWidgetObject::~TreeWidgetObject() = default;

// Null until a subclass constructor has run makeEditor().
ObjectPropsEditor* TreeWidgetObject::propsEditor() const
{
    return editor_;
}

// Gives the editor the row's own accessor and id, so both work on the same object. Subclass
// constructors call it, as they know the Editor class. The layout can be null, and the editor then
// gets a null main window.
template <typename Editor>
void TreeWidgetObject::makeEditor()
{
    Layout2Wnd* layout = tree_->layout();
    editor_ = new Editor(this, layout ? layout->mainWnd() : nullptr, tree_->project(), accessor_, objectId_);
}

QString TreeWidgetObject::rowName() const
{
    return textLabel_->text();
}

// The base's answer is passed on unchanged, so a new text alone does not ask for a new layout.
bool TreeWidgetObject::refresh()
{
    const bool result = TreeWidgetBase::refresh();
    Plm::Preview2::SceneObject* object = sceneObject();
    // lastRevision_ starts empty, so the first refresh that finds the object asks for its text.
    // Later, with revision A stored, an object still at A skips the block, while one at B is read
    // again and B is stored.
    if (object && (!lastRevision_ || *lastRevision_ != object->revision())) {
        if (boost::optional<QString> text = objectText(*object)) {
            textLabel_->setText(*text);
        }
        // Stored even when objectText() gave none; otherwise a row with a fixed text would ask
        // again on each refresh.
        lastRevision_ = object->revision();
    }
    return result;
}

namespace {

// What the row of each kind shown by its file shows: its icon and its property editor.
template <typename Object>
struct FileRow;
// The primary template has no body, so a kind without a specialization fails to compile instead of
// getting a wrong icon or editor.
template <>
struct FileRow<Plm::Preview2::ScenePicture> {
    static constexpr const char* Icon = ":/editor/images/preview_wnd_icon_picture.png";
    using Editor = PictureEditor;
};
template <>
struct FileRow<Plm::Preview2::SceneVideo> {
    static constexpr const char* Icon = ":/editor/images/preview_wnd_icon_video.png";
    using Editor = VideoEditor;
};
template <>
struct FileRow<Plm::Preview2::SceneSequence> {
    static constexpr const char* Icon = ":/editor/images/preview_wnd_icon_sequence.png";
    using Editor = SequenceEditor;
};
template <>
struct FileRow<Plm::Preview2::SceneParticles> {
    static constexpr const char* Icon = ":/editor/images/preview_wnd_icon_particles.png";
    using Editor = ParticlesEditor;
};

} // namespace

template <typename Object>
TreeWidgetFile<Object>::TreeWidgetFile(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor,
                                       const boost::uuids::uuid& objectId)
    : TreeWidgetObject(tree, std::move(accessor), objectId, FileRow<Object>::Icon)
{
    // Has to wait for the constructor body: makeEditor() reads tree_, accessor_ and objectId_,
    // which the base constructor sets.
    makeEditor<typename FileRow<Object>::Editor>();
}

// The path of the file, or of the sequence's folder.
template <typename Object>
boost::optional<QString> TreeWidgetFile<Object>::objectText(Plm::Preview2::SceneObject& object) const
{
    // The lookup by id returns the general type, so the class is checked at run time. On a
    // mismatch the result is none and refresh() leaves the label alone.
    const auto* file = dynamic_cast<const Object*>(&object);
    if (!file) {
        return boost::none;
    }
    // The branch not taken is discarded at compile time, so a sequence needs only dirPath() and
    // the other kinds only path().
    if constexpr (std::is_same_v<Object, Plm::Preview2::SceneSequence>) {
        return pathText(file->dirPath());
    } else {
        return pathText(file->path());
    }
}

// The header declares these four as extern, so other files link to the code generated here. A new
// kind needs a FileRow specialization, an extern line in the header and an instantiation here.
template class TreeWidgetFile<Plm::Preview2::ScenePicture>;
template class TreeWidgetFile<Plm::Preview2::SceneVideo>;
template class TreeWidgetFile<Plm::Preview2::SceneSequence>;
template class TreeWidgetFile<Plm::Preview2::SceneParticles>;

TreeWidgetCurrentParticles::TreeWidgetCurrentParticles(Tree2Wnd* tree, std::shared_ptr<Preview2SceneAccessor> accessor,
                                                       const boost::uuids::uuid& objectId)
    : TreeWidgetObject(tree, std::move(accessor), objectId, ":/editor/images/preview_wnd_icon_current_particles.png")
{
    // The same editor class as for saved effects; the icon and the text are what differ.
    makeEditor<ParticlesEditor>();
    // Set once, after the base has made the label. objectText() returns none, so refresh() never
    // replaces it.
    textLabel_->setText(tr("CURRENT EFFECT"));
}

boost::optional<QString> TreeWidgetCurrentParticles::objectText(Plm::Preview2::SceneObject&) const
{
    return boost::none;
}

// ---------------------------------------------------------------------------------------------
// TreeWidgetHeader

TreeWidgetHeader::TreeWidgetHeader(Tree2Wnd* tree)
    : TreeItemWidget(tree)
    , tree_(tree)
{
    // Describes one button; member points to the field that receives it, which lets one loop fill
    // all five.
    struct Entry {
        GraphicsButtonWidget** member;
        const char* image;
        QString tip;
        void (TreeWidgetHeader::*slot)();
    };
    // The array order is the order of the addButton() calls; moving an entry does not change which
    // field it fills. The picture entry, for example, is connected to addPictureClicked() and
    // stored in pictureButton_.
    const Entry entries[] = {
        {&currentParticlesButton_, ":/editor/images/popup_but_current_particles.png", tr("Add current particles"),
         &TreeWidgetHeader::addParticlesFromEditorClicked},
        {&particlesButton_, ":/editor/images/popup_but_particles.png", tr("Add particles from project"),
         &TreeWidgetHeader::addParticlesClicked},
        {&pictureButton_, ":/editor/images/popup_but_picture.png", tr("Add picture"), &TreeWidgetHeader::addPictureClicked},
        {&videoButton_, ":/editor/images/popup_but_video.png", tr("Add video"), &TreeWidgetHeader::addVideoClicked},
        {&sequenceButton_, ":/editor/images/popup_but_sequence.png", tr("Add image sequence"),
         &TreeWidgetHeader::addSequenceClicked},
    };
    for (const Entry& entry : entries) {
        GraphicsButtonWidget* button = makeButton(entry.image, entry.tip);
        connect(button, &GraphicsButtonWidget::clicked, this, entry.slot);
        addButton(button, true, true);
        *entry.member = button;
    }
    titleLabel_ = new QLabel(tr("Preview Scene"), this);
    titleLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel_);
}

QString TreeWidgetHeader::rowName() const
{
    return titleLabel_->text();
}

TreeWidgetHeader::~TreeWidgetHeader() = default;

void TreeWidgetHeader::addPictureClicked()
{
    tree_->addPicture();
}

void TreeWidgetHeader::addVideoClicked()
{
    tree_->addVideo();
}

void TreeWidgetHeader::addSequenceClicked()
{
    tree_->addSequence();
}

// Unlike the other four slots, this one asks the tree for a hint and not for a new object.
void TreeWidgetHeader::addParticlesClicked()
{
    tree_->showAddParticlesHint();
}

void TreeWidgetHeader::addParticlesFromEditorClicked()
{
    tree_->addCurrentParticles();
}

void TreeWidgetHeader::paintDecoration(QPainter&) {}

} // namespace Ple::Preview

#include "moc_tree_widget_rows.cpp"
