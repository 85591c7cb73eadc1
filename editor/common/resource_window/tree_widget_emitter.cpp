/*
 * Keeps one row of the effect tree in step with its emitter, which it looks up through an accessor
 * each time instead of holding a pointer. refresh() carries model state into the widgets and into
 * cached switch states, from which the buttons, the keys and the spoken row name are served.
 * Clicks go the other way: a slot writes the model, then either commits the edit or refreshes the
 * row and signals the resource window. Export errors arrive separately through
 * setExportCompilers(), and the error sign's tooltip is where their text is stored for the other
 * readers.
 */
#include "common/resource_window/tree_widget_emitter.h"

#include "common/accessors/emitter_accessor.h"
#include "common/accessors/system_resource_accessor.h"
#include "common/documents/project.h"
#include "common/properties/editors/emitter_editor.h"
#include "common/resource_window/emitter_clipboard.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/pixmap_cache.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "qt_ext/keys.h"
#include "qt_ext/name_field.h"
#include "qt_ext/notice.h"
#include "qt_ext/qt_ext_signals.h"
#include "qt_ext/repolish.h"
#include "utils/scope/scope_guard.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QStyle>

#include <map>
#include <string>

namespace Ple::Sw {

namespace {

// Width of the hatched band along the inside of the border of a row with errors.
constexpr int ErrorBandWidth = 10;
// An alpha of 180 out of 255 lets the row show through the hatch lines.
const QColor ErrorHatch(255, 0, 0, 180);

// The handler of the resource that holds the emitter, as the accessors keep it.
std::shared_ptr<Plm::ProjectResourceHandler> handlerOf(const Plm::Emitter& emitter)
{
    // A missing resource or handler gives an empty pointer. So does a handler that no shared_ptr
    // owns, because weak_from_this().lock() returns null where shared_from_this() would throw.
    const Plm::ProjectResource* resource = emitter.resource();
    Plm::ProjectResourceHandler* handler = resource ? resource->handler() : nullptr;
    return handler ? handler->weak_from_this().lock() : nullptr;
}

QString utf8(const std::string& text)
{
    // The size is passed along so that a zero byte inside the text does not cut it short.
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

// The name of the emitter of the id in the effect; a name that cannot be found says so.
QString emitterName(const Plm::System* effect, const boost::uuids::uuid& id)
{
    const Plm::Emitter* found = effect ? effect->findEmitter(id) : nullptr;
    return found ? utf8(found->name()) : QObject::tr("(emitter not found)");
}

// The button strip of an image, converted once for every row.
QImage buttonImage(const char* resource)
{
    // Keyed by the path's text, not by its pointer, so equal paths from different literals share
    // one image. An image that came out null is asked for again on the next call.
    static std::map<std::string, QImage> images;
    QImage& image = images[resource];
    if (image.isNull()) {
        image = PixmapCache::instance().get(resource).toImage();
    }
    return image;
}

} // namespace

// The emitter reference serves only to find the handler and the id; the row does not keep it. The
// tree is passed twice, as the Qt parent and as the tree the base class works with.
TreeWidgetEmitter::TreeWidgetEmitter(Tree* tree, const Plm::Emitter& emitter)
    : TreeWidgetResource(tree, tree, std::make_shared<SystemResourceAccessor>(handlerOf(emitter), emitter.id()))
{
    editor_ = new Es::Editor(this, mainWnd(), tree->project(), EmitterAccessor::create(handlerOf(emitter), emitter.id()));

    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    checkBox_ = new QCheckBox(this);
    checkBox_->setToolTip(tr("Enable/disable emitter"));
    checkBox_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    QT_CHECKED_CONNECT(checkBox_, SIGNAL(stateChanged(int)), this, SLOT(enabledToggled()));
    // An arrow on the box would move the focus as Tab does, out of the list.
    QtExt::leaveArrows(*checkBox_);
    layout_->addWidget(checkBox_);

    errorSign_ = new GraphicsButtonWidget(this, buttonImage(":/editor/images/but_error_sign.png"));
    errorSign_->setObjectName(QStringLiteral("ErrorSign"));
    // The messages are the row's description.
    errorSign_->setAccessibleName(tr("Validation errors"));
    errorSign_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Stays hidden until setExportCompilers() finds a failed compiler for this emitter.
    errorSign_->hide();
    QT_CHECKED_CONNECT(errorSign_, SIGNAL(clicked()), this, SLOT(errorSignClicked()));
    layout_->addWidget(errorSign_);

    lines_ = new QVBoxLayout();
    lines_->setContentsMargins(3, 0, 0, 0);
    lines_->setSpacing(0);
    layout_->addLayout(lines_);
    sourceLabel_ = new QLabel(this);
    sourceLabel_->setObjectName(QStringLiteral("ReflectionSourceName"));
    sourceLabel_->hide();
    lines_->addWidget(sourceLabel_);
    nameLabel_ = new EditableLabel(this);
    nameLabel_->setObjectName(QStringLiteral("EmitterName"));
    nameLabel_->setEditable(false);
    lines_->addWidget(nameLabel_);
    connect(nameLabel_, &EditableLabel::textEdited, this, &TreeWidgetEmitter::rename);
    connect(nameLabel_, &EditableLabel::editingStarted, this, &TreeWidgetEmitter::guardNamePaste);

    // Each switch has a pair of buttons, of which updateButtons() shows one at most. A button
    // pictures the present state, and its slot changes to the opposite one.
    geometryVisible_ = addVisibilityButton(":/editor/images/popup_but_visible.png",
                                           tr("Preview geometry visibility (WILL BE EXPORTED ANYWAY)"),
                                           tr("Preview geometry: shown"), SLOT(geometryVisibleClicked()));
    geometryInvisible_ = addVisibilityButton(":/editor/images/popup_but_invisible.png",
                                             tr("Preview geometry visibility (WILL BE EXPORTED ANYWAY)"),
                                             tr("Preview geometry: hidden"), SLOT(geometryInvisibleClicked()));
    wireframeVisible_ = addVisibilityButton(":/editor/images/popup_but_wireframe_visible.png",
                                            tr("Wireframe visibility"), tr("Wireframe: shown"),
                                            SLOT(wireframeVisibleClicked()));
    wireframeInvisible_ = addVisibilityButton(":/editor/images/popup_but_wireframe_invisible.png",
                                              tr("Wireframe visibility"), tr("Wireframe: hidden"),
                                              SLOT(wireframeInvisibleClicked()));

    // These connections are looked up by the text of their signatures, so the spelling bid::uuid
    // has to agree with the declarations on both sides. In return the window can be handled here
    // as a plain QObject.
    QObject* wnd = tree->system()->resourceWnd();
    QT_CHECKED_CONNECT(this, SIGNAL(visibilityChanged()), wnd, SLOT(onEmitterVisibilityChanged()));
    QT_CHECKED_CONNECT(this, SIGNAL(wireframeVisibilityChanged()), wnd, SLOT(onEmitterWireframeVisibilityChanged()));
    QT_CHECKED_CONNECT(this, SIGNAL(mouseGotIn(bid::uuid)), wnd, SLOT(onMouseGotInEmitter(bid::uuid)));
    QT_CHECKED_CONNECT(this, SIGNAL(mouseGotOut(bid::uuid)), wnd, SLOT(onMouseGotOutEmitter(bid::uuid)));

    // Has to come last: it writes to the labels, the box and all four buttons, and the base part
    // asks propsEditor() for the editor made above.
    refresh();
}

TreeWidgetEmitter::~TreeWidgetEmitter() = default;

// The slot comes as the text made by SLOT(), hence the const char* and the string-based
// connection.
GraphicsButtonWidget* TreeWidgetEmitter::addVisibilityButton(const char* image, const QString& toolTip,
                                                             const QString& name, const char* slot)
{
    auto* button = new GraphicsButtonWidget(this, buttonImage(image));
    button->setToolTip(toolTip);
    button->setAccessibleName(name);
    QT_CHECKED_CONNECT(button, SIGNAL(clicked()), this, slot);
    addButton(button, false, false);
    return button;
}

const boost::uuids::uuid& TreeWidgetEmitter::emitterId() const
{
    return accessor()->id();
}

ObjectPropsEditor* TreeWidgetEmitter::propsEditor() const
{
    return editor_;
}

// Null when the entry is gone or is not an emitter, so callers test the result each time. The
// lookup is repeated on purpose: a stored pointer could outlive the emitter.
Plm::Emitter* TreeWidgetEmitter::emitter() const
{
    Plm::SystemResource* resource = accessor()->systemResource();
    Plm::SystemResourceEmitter* emitterResource = resource ? resource->asEmitterResource() : nullptr;
    return emitterResource ? &emitterResource->emitter() : nullptr;
}

// Works in two parts. Texts, attached lines and the box are rewritten only for a new deep
// revision, while the base state and the buttons are updated on every call. The result is true
// when a text line appeared or vanished, since that changes the row's height; a new text in an
// existing line does not count. Without a model the texts stay as they were and the buttons are
// hidden.
bool TreeWidgetEmitter::refresh()
{
    // setChecked() below emits stateChanged, which reaches enabledToggled(). This flag makes that
    // slot return; otherwise following the model would write to it and commit an edit.
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    bool changed = TreeWidgetResource::refresh();
    const Plm::Emitter* model = emitter();
    // deepRevision_ starts empty, so the first refresh fills the row whatever the revision is.
    if (model && (!deepRevision_ || *deepRevision_ != model->deepRevision())) {
        deepRevision_ = model->deepRevision();
        const Plm::System* effect = model->system();
        QFont font = nameLabel_->font();
        font.setWeight(model->isStandalone() ? QFont::Bold : QFont::Normal);
        nameLabel_->setFont(font);

        // isHidden() reports only the label's own hide and show. isVisible() would also be false
        // while the row or one of its parents is not on screen, and changes would be missed.
        const bool wasShown = !sourceLabel_->isHidden();
        if (const boost::optional<Plm::ReflSource>& source = model->reflectionSource()) {
            // A path takes precedence over an id. With neither, the line shows just the "> " mark.
            const QString text = source->path ? utf8(source->path->string())
                                 : source->id ? emitterName(effect, *source->id)
                                              : QString();
            sourceLabel_->setText(QStringLiteral("> ") + text);
            sourceLabel_->show();
        } else {
            sourceLabel_->hide();
        }
        changed |= wasShown != !sourceLabel_->isHidden();

        // A name being typed must not be overwritten by the model's.
        if (!nameLabel_->isEditing()) {
            nameLabel_->setText(utf8(model->name()));
        }
        // The box is heard with its emitter.
        checkBox_->setAccessibleName(tr("Enable emitter %1").arg(utf8(model->name())));

        // One entry per block that names an emitter, in block order. Two blocks attaching the same
        // emitter give two lines; blocks without an id give none.
        std::vector<QString> attached;
        for (const Plm::BlockParamEmitter& block : model->paramEmitterBlocks()) {
            if (const boost::optional<boost::uuids::uuid> id = block.emitterId()) {
                attached.push_back(emitterName(effect, *id));
            }
        }
        changed |= showAttached(attached);
        checkBox_->setChecked(model->enabled());
    }
    updateButtons(model);
    return changed;
}

bool TreeWidgetEmitter::showAttached(const std::vector<QString>& names)
{
    bool changed = false;
    for (size_t i = 0; i < names.size(); ++i) {
        // Equality is enough: i grows by one and each pass adds at most one line, so i never gets
        // past the size.
        if (i == attached_.size()) {
            AttachedLine line;
            line.layout = new QHBoxLayout();
            line.icon = new QLabel(this);
            line.icon->setObjectName(QStringLiteral("AttachedEffectIcon"));
            line.icon->setPixmap(PixmapCache::instance().get(":/editor/images/proj_wnd_icon_emitter.png"));
            line.name = new QLabel(this);
            line.name->setObjectName(QStringLiteral("AttachedEffectName"));
            line.name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            line.layout->addWidget(line.icon);
            line.layout->addWidget(line.name);
            line.layout->addStretch();
            lines_->addLayout(line.layout);
            attached_.push_back(line);
            changed = true;
        }
        attached_[i].name->setText(names[i]);
    }
    while (attached_.size() > names.size()) {
        // Copied, because pop_back() would leave a reference dangling.
        const AttachedLine line = attached_.back();
        attached_.pop_back();
        // removeItem() detaches the layout without deleting it, and deleting a layout leaves its
        // widgets alive. Hence the three separate deletes.
        lines_->removeItem(line.layout);
        delete line.icon;
        delete line.name;
        delete line.layout;
        changed = true;
    }
    return changed;
}

// Derives the state of both switches, with none meaning that the switch is not offered. Geometry
// needs an enabled emitter with at least one exportable construct block; wireframe needs only an
// enabled emitter. A null emitter counts as disabled.
void TreeWidgetEmitter::updateButtons(const Plm::Emitter* emitter)
{
    const bool enabled = emitter && emitter->enabled();
    bool geometry = false;
    if (enabled) {
        for (const Plm::BlockConstruct& block : emitter->constructBlocks()) {
            geometry = geometry || block.isExportable();
        }
    }
    enabled_ = enabled;
    // The emitter is not tested again: geometry and enabled can be true only when it is not null.
    geometryShown_ = geometry ? boost::make_optional(emitter->geometryVisible()) : boost::none;
    wireframeShown_ = enabled ? boost::make_optional(emitter->wireframeVisible()) : boost::none;
    // An empty optional equals neither true nor false, so with none both buttons of the pair are
    // hidden.
    setButtonVisibilityMode(geometryVisible_, geometryShown_ == true);
    setButtonVisibilityMode(geometryInvisible_, geometryShown_ == false);
    setButtonVisibilityMode(wireframeVisible_, wireframeShown_ == true);
    setButtonVisibilityMode(wireframeInvisible_, wireframeShown_ == false);
}

// Calls the slot of the button now showing. The second test is spelled out instead of a plain else
// because none must do nothing.
void TreeWidgetEmitter::switchGeometry()
{
    if (geometryShown_ == true) {
        geometryVisibleClicked();
    } else if (geometryShown_ == false) {
        geometryInvisibleClicked();
    }
}

void TreeWidgetEmitter::switchWireframe()
{
    if (wireframeShown_ == true) {
        wireframeVisibleClicked();
    } else if (wireframeShown_ == false) {
        wireframeInvisibleClicked();
    }
}

void TreeWidgetEmitter::startRename()
{
    nameLabel_->startEditing();
}

// Built from the cached states, so it is as current as the last refresh. A disabled emitter has no
// switch states and reads just "Smoke (disabled)".
QString TreeWidgetEmitter::rowName() const
{
    QStringList states;
    if (!enabled_) {
        states << tr("disabled");
    }
    if (geometryShown_) {
        states << (*geometryShown_ ? tr("geometry shown") : tr("geometry hidden"));
    }
    if (wireframeShown_) {
        states << (*wireframeShown_ ? tr("wireframe shown") : tr("wireframe hidden"));
    }
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%2" is
    // left as typed. Chained calls would replace it.
    return states.isEmpty() ? nameLabel_->text() : tr("%1 (%2)").arg(nameLabel_->text(), states.join(QStringLiteral(", ")));
}

QString TreeWidgetEmitter::rowDescription() const
{
    return hasError_ ? errorSign_->toolTip() : QString();
}

// Replaces the row's error state as a whole, so an empty list clears it. Null compilers are
// skipped, and the messages of several failed targets are joined with a blank line between them. A
// target can count as failed without supplying a message; the sign then shows with an empty
// tooltip.
void TreeWidgetEmitter::setExportCompilers(const ExportCompilers& compilers)
{
    bool hasError = false;
    QStringList messages;
    for (const std::shared_ptr<Plm::SystemExportCompiler>& compiler : compilers) {
        if (!compiler || !compiler->hasFailedEmitterCompiler(emitterId())) {
            continue;
        }
        hasError = true;
        if (const Plm::EmitterExportCompilerBase* failed = compiler->failedEmitterCompiler(emitterId())) {
            for (const std::string& message : failed->messages()) {
                messages.append(utf8(message));
            }
        }
    }
    errorSign_->setVisible(hasError);
    errorSign_->setToolTip(messages.join(QStringLiteral("\n\n")));
    hasError_ = hasError;
    setProperty("hasEmitterError", hasError);
    // Qt does not reevaluate style sheet rules when a dynamic property changes, so the style is
    // applied anew for hasEmitterError to take effect.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// The base paints first, so the hatch lies over the dots of a reflected row. A row of 200 by 40
// gives a band of 198 by 38 and an inner area of 178 by 18, which leaves a frame 10 wide. Below a
// height of 23 no inner area remains and the whole band is hatched.
void TreeWidgetEmitter::paintOverlay(QPainter& painter)
{
    TreeWidgetResource::paintOverlay(painter);
    if (!hasError_) {
        return;
    }
    const QRect band = rect().adjusted(1, 1, -1, -1);
    if (!band.isValid()) {
        return;
    }
    // The painter belongs to the caller; without save and restore the clip would cut off whatever
    // is painted next.
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRect inner = band.adjusted(ErrorBandWidth, ErrorBandWidth, -ErrorBandWidth, -ErrorBandWidth);
    QRegion clip(band);
    if (inner.isValid()) {
        clip -= QRegion(inner);
    }
    painter.setClipRegion(clip);
    painter.setBrush(QBrush(ErrorHatch, Qt::BDiagPattern));
    painter.drawRect(band);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Slots

void TreeWidgetEmitter::enabledToggled()
{
    Plm::Emitter* model = emitter();
    if (refreshing_ || !model) {
        return;
    }
    // Enabling is committed as an edit, unlike the two preview switches, which only refresh the
    // row and emit a signal.
    model->setEnabled(checkBox_->isChecked());
    if (MainWnd* wnd = mainWnd()) {
        wnd->commitEdit();
    }
}

// Named after the button that was clicked, which shows the present state, so this one hides the
// geometry. The refresh comes before the signal, so listeners find the row already switched.
void TreeWidgetEmitter::geometryVisibleClicked()
{
    if (Plm::Emitter* model = emitter()) {
        model->setGeometryVisible(false);
    }
    refresh();
    Q_EMIT visibilityChanged();
}

void TreeWidgetEmitter::geometryInvisibleClicked()
{
    if (Plm::Emitter* model = emitter()) {
        model->setGeometryVisible(true);
    }
    refresh();
    Q_EMIT visibilityChanged();
}

void TreeWidgetEmitter::wireframeVisibleClicked()
{
    if (Plm::Emitter* model = emitter()) {
        model->setWireframeVisible(false);
    }
    refresh();
    Q_EMIT wireframeVisibilityChanged();
}

void TreeWidgetEmitter::wireframeInvisibleClicked()
{
    if (Plm::Emitter* model = emitter()) {
        model->setWireframeVisible(true);
    }
    refresh();
    Q_EMIT wireframeVisibilityChanged();
}

void TreeWidgetEmitter::errorSignClicked()
{
    // The tooltip holds the messages as setExportCompilers() joined them.
    QtExt::tell(mainWnd(), QtExt::Gravity::Warning, tr("Validation error"), errorSign_->toolTip());
}

// Runs each time editing starts. Text with the clipboard marker anywhere in it is refused by the
// field, and the refusal is turned into a paste in the tree.
void TreeWidgetEmitter::guardNamePaste()
{
    QtExt::NameField* field = QtExt::NameField::of(nameLabel_->editor());
    if (!field) {
        return;
    }
    field->setPasteRefusal(
        [](const QString& text) { return text.contains(QLatin1String(EmitterClipboard::BeginMarker)); });
    // Captured by value because the row, and tree() with it, may be gone once the name is
    // committed. The QPointer turns null if the tree goes too.
    QPointer<Tree> owner(tree());
    connect(field, &QtExt::NameField::pasteRefused, this, [this, owner] {
        nameLabel_->onEditingFinished();
        // The commit's update pass may rebuild the rows, this one among them.
        if (owner) {
            owner->pasteAction()->trigger();
        }
    });
}

void TreeWidgetEmitter::rename(const QString& name)
{
    Project* project = tree()->project();
    if (!project) {
        return;
    }
    // The emitter is looked up again after this call, so the label shows what the model holds now,
    // not what was typed.
    project->renameEmitter(accessor()->resourcePath(), emitterId(), name.toUtf8().toStdString());
    // A name the project did not take gives way to the model's at once.
    if (const Plm::Emitter* model = emitter(); model && !nameLabel_->isEditing()) {
        nameLabel_->setText(utf8(model->name()));
    }
}

void TreeWidgetEmitter::enterEvent(QEnterEvent* event)
{
    TreeWidgetResource::enterEvent(event);
    Q_EMIT mouseGotIn(emitterId());
}

void TreeWidgetEmitter::leaveEvent(QEvent* event)
{
    TreeWidgetResource::leaveEvent(event);
    Q_EMIT mouseGotOut(emitterId());
}

} // namespace Ple::Sw

#include "moc_tree_widget_emitter.cpp"
