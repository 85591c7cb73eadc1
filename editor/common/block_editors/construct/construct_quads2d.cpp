/*
 * Shows the settings of a quads block as property rows and writes edits back through changers that
 * look the block up again at each use. Three rows choose a mode, and each has a rebuild method
 * that swaps its child rows: at the first build, after an edit of the row, and from
 * updateProperties when the block's mode differs from the one last recorded. The origin picker
 * takes a separate path: its dialog announces origins to applyPickedOrigin while open, and
 * onOriginPickerClicked reports the edit once afterwards.
 */
#include "common/block_editors/construct/construct_quads2d.h"

#include "common/block_editors/block_resolver.h"
#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/properties/editors/editor_rows.h"
#include "common/properties/property_browser.h"
#include "common/properties/sheet/resolved_prop_changer.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "property_browser/qtproperty.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace Ple::Be {

namespace {

using Quads = Plm::BlockConstructQuads;
using Items = std::vector<PropertyBrowserObject::EnumItem>;

// Bounds of the Columns and Rows rows. The upper one also caps the counts handed to the origin
// picker, so its frame count stays at or below 255 * 255 = 65025.
constexpr int MinGrid = 1;
constexpr int MaxGrid = 255;
// A pencil, U+1F589.
const char* const OriginActionText = "\xF0\x9F\x96\x89";

const Items& rotationItems()
{
    static const Items items{{0, "Faced"}, {1, "Free"}};
    return items;
}

const Items& sizeItems()
{
    // Size modes count from 1 while the other two lists count from 0, so these numbers are mode
    // values and not positions in the list.
    static const Items items{{1, "Quad"}, {2, "Rect"}};
    return items;
}

const Items& mappingItems()
{
    static const Items items{{0, "Whole texture"}, {1, "Grid"}};
    return items;
}

} // namespace

ConstructQuads2d::ConstructQuads2d(QObject* parent, MainWnd* mainWnd)
    : BlockPropsEditor(parent, mainWnd)
{
}

ConstructQuads2d::~ConstructQuads2d() = default;

Plm::BlockConstructQuads* ConstructQuads2d::fetchQuads()
{
    return fetchBlockAs<Quads>();
}

bool ConstructQuads2d::startEditImpl()
{
    showInPanel();
    if (PropertyBrowser* browser = propertyBrowser()) {
        // The connection is unique so that starting the edit again while it still stands does not
        // open the picker twice for one click; deinitPropertiesImpl takes it down.
        connect(browser, &QtRefTreePropertyBrowser::propertyActionIconClicked, this,
                &ConstructQuads2d::onOriginPickerClicked, Qt::UniqueConnection);
    }
    return true;
}

void ConstructQuads2d::initPropertiesImpl(PropertyBrowser* browser)
{
    if (!fetchQuads()) {
        return;
    }
    const std::function<Quads*()> resolve = blockResolver<Quads>(*this);

    addRow(nullptr, tr("Generate geometry"),
           makeResolvedChanger(resolve, &Quads::exportableProp, &Quads::setExportable),
           tr("Whether generate geometry for particles or not.<p>If you don't wan't to see particles of this emitter, "
              "set it to false.<p>Usually, geometry generation is turned off for particles with attached emitters."));

    addFileRow(nullptr, tr("Texture"), FileKind::Texture,
               makeResolvedChanger<std::string, Quads>(resolve, &Quads::textureProp, &Quads::setTexture),
               tr("Defines path to textures for particles."));

    originRow_ = addRow(nullptr, tr("Quad origin"), makeResolvedChanger(resolve, &Quads::originProp, &Quads::setOrigin),
                        tr("The point of the quad placed at the particle's position, in units of the particle's width "
                           "and height.<p>(0, 0) puts the position at the quad's bottom-left corner, (0.5, 0.5) at its "
                           "centre and (1, 1) at its top-right corner.<p>Click the pencil to pick it on the texture."));
    browser->setPropertyActionText(originRow_, QString::fromUtf8(OriginActionText), tr("Pick the quad origin on the texture"));

    rotationTypeRow_ = addEnumRow(
        nullptr, tr("Rotation type"), makeResolvedChanger(resolve, &Quads::rotationTypeProp, &Quads::setRotationType),
        rotationItems(),
        tr("Faced rotation produces geometry always rotated to the camera.<p>Free rotation allows to "
           "define rotation in 3D space independently to the camera."));
    // The mode row must be stored before this call, since the rebuild hangs the child rows under
    // it and returns early when it is null. The handler then repeats the rebuild after an edit of
    // the row.
    rebuildRotationRows();
    setPropChangedHandler(rotationTypeRow_, [this] { rebuildRotationRows(); });

    sizeTypeRow_ = addEnumRow(nullptr, tr("Size type"),
                              makeResolvedChanger(resolve, &Quads::sizeTypeProp, &Quads::setSizeType), sizeItems(),
                              tr("Quad size type produces particles with the same width and height. <p>Rect size "
                                 "type allows to specify width and height of particles independently."));
    rebuildSizeRows();
    setPropChangedHandler(sizeTypeRow_, [this] { rebuildSizeRows(); });

    addRow(nullptr, tr("Color"), makeResolvedChanger(resolve, &Quads::colorProp, &Quads::setColor), LinkIcon::With,
           Range{0.0f, 1.0f},
           tr("Defines color of particles.<p>The color will be multiplied to the color of texture and blended with "
              "the scene accordingly to Blend Mode.<p>Each component of color defined in range [0;1]."));

    addRow(nullptr, tr("Alpha"), makeResolvedChanger(resolve, &Quads::alphaProp, &Quads::setAlpha), LinkIcon::With,
           Range{0.0f, 1.0f},
           tr("Defines transparency of particles.<p>Defined in range [0;1]. 0 - means fully transparent."));

    texMappingRow_ = addEnumRow(
        nullptr, tr("Texture mapping"), makeResolvedChanger(resolve, &Quads::texOpProp, &Quads::setTexOp),
        mappingItems(),
        tr("Defines how particle geometry will be mapped with texture.<p><b>Whole texture</b> will map "
           "whole texture to a particle.<p><b>Grid</b> will define a grid from texture with cells of "
           "equal size. Then a frame with specific index can be chosen for the particle."));
    rebuildTexMappingRows();
    setPropChangedHandler(texMappingRow_, [this] { rebuildTexMappingRows(); });
}

// Forgets the rows without deleting them here. Null row pointers make the rebuild methods,
// updateProperties and onOriginPickerClicked skip their work until the rows are built again, and
// an emptied mode record equals no mode.
void ConstructQuads2d::deinitPropertiesImpl()
{
    if (PropertyBrowser* browser = propertyBrowser()) {
        disconnect(browser, &QtRefTreePropertyBrowser::propertyActionIconClicked, this,
                   &ConstructQuads2d::onOriginPickerClicked);
    }
    rotationTypeRow_ = nullptr;
    sizeTypeRow_ = nullptr;
    texMappingRow_ = nullptr;
    originRow_ = nullptr;
    rotationRows_.clear();
    sizeRows_.clear();
    gridRows_.clear();
    builtRotation_.reset();
    builtSize_.reset();
    builtMapping_.reset();
}

void ConstructQuads2d::updateProperties()
{
    BlockPropsEditor::updateProperties();
    const Quads* quads = blockResolver<Quads>(*this)();
    if (!quads || !browser()) {
        return;
    }
    // The recorded mode is compared and not the rows, because a mode such as Free has no child
    // rows. If undo turns Faced into Free, the record still holds Faced, so the Angle row is
    // removed; an equal mode leaves the rows alone.
    if (rotationTypeRow_ && builtRotation_ != static_cast<int>(quads->rotationType())) {
        rebuildRotationRows();
    }
    if (sizeTypeRow_ && builtSize_ != static_cast<int>(quads->sizeType())) {
        rebuildSizeRows();
    }
    if (texMappingRow_ && builtMapping_ != static_cast<int>(quads->texOp())) {
        rebuildTexMappingRows();
    }
}

void ConstructQuads2d::rebuildRotationRows()
{
    Quads* quads = fetchQuads();
    // Old rows go before the checks, so a block that has disappeared leaves no child rows behind.
    deleteRows(*this, rotationRows_);
    if (!quads || !rotationTypeRow_) {
        return;
    }
    // Recorded before the early return, otherwise updateProperties would find a mismatch and
    // rebuild on each call while the rotation is Free.
    builtRotation_ = static_cast<int>(quads->rotationType());
    if (quads->rotationType() != Ps::EnumConstructorQuadsRotationOp::Faced) {
        return;
    }
    rotationRows_.push_back(
        addRow(rotationTypeRow_, tr("Angle"),
               makeResolvedChanger(blockResolver<Quads>(*this), &Quads::facedRotationProp, &Quads::setFacedRotation),
               tr("Rotation angle in degrees.")));
}

void ConstructQuads2d::rebuildSizeRows()
{
    Quads* quads = fetchQuads();
    deleteRows(*this, sizeRows_);
    if (!quads || !sizeTypeRow_) {
        return;
    }
    builtSize_ = static_cast<int>(quads->sizeType());
    const std::function<Quads*()> resolve = blockResolver<Quads>(*this);
    // Both modes show the same label but bind different properties, so the row has to be replaced
    // and not just refreshed.
    if (quads->isQuadSize()) {
        sizeRows_.push_back(
            addRow(sizeTypeRow_, tr("Size"), makeResolvedChanger(resolve, &Quads::sizeProp, &Quads::setSize)));
    } else {
        sizeRows_.push_back(
            addRow(sizeTypeRow_, tr("Size"), makeResolvedChanger(resolve, &Quads::rectSizeProp, &Quads::setRectSize)));
    }
}

void ConstructQuads2d::rebuildTexMappingRows()
{
    Quads* quads = fetchQuads();
    deleteRows(*this, gridRows_);
    if (!quads || !texMappingRow_) {
        return;
    }
    builtMapping_ = static_cast<int>(quads->texOp());
    if (quads->texOp() == Ps::EnumConstructorQuadsTexOp::WholeTexture) {
        return;
    }
    const std::function<Quads*()> resolve = blockResolver<Quads>(*this);
    gridRows_.push_back(addIntRow(texMappingRow_, tr("Columns"),
                                  makeResolvedChanger(resolve, &Quads::texOpGridColsProp, &Quads::setTexOpGridCols),
                                  MinGrid, MaxGrid));
    gridRows_.push_back(addIntRow(texMappingRow_, tr("Rows"),
                                  makeResolvedChanger(resolve, &Quads::texOpGridRowsProp, &Quads::setTexOpGridRows),
                                  MinGrid, MaxGrid));
}

void ConstructQuads2d::onOriginPickerClicked(QtProperty* prop)
{
    // The signal belongs to the whole browser, so clicks on other rows are turned away; the null
    // test also stops a null prop from matching a null originRow_.
    if (!prop || prop != originRow_) {
        return;
    }
    const Quads* quads = fetchQuads();
    if (!quads) {
        return;
    }
    const glm::vec2 start = quads->origin();
    const bool grid = quads->texOp() == Ps::EnumConstructorQuadsTexOp::Grid;
    // The cap is applied while the count is unsigned, so a huge value such as 4000000000 becomes
    // 255 and does not turn negative in the cast. Zero passes through and is raised to 1 by the
    // dialog.
    const int columns = grid ? static_cast<int>(std::min<unsigned int>(quads->texOpGridCols(), MaxGrid)) : 1;
    const int rows = grid ? static_cast<int>(std::min<unsigned int>(quads->texOpGridRows(), MaxGrid)) : 1;
    PropertyBrowser* browser = propertyBrowser();
    QWidget* parent = browser ? browser->parentWidget() : nullptr;

    // The dialog's loop runs the editor's surroundings: the block, this editor and the dialog's
    // parent may all go while it is open, so each is looked up again afterwards.
    const QPointer<ConstructQuads2d> self(this);
    const QPointer<OriginPickerDialog> dialog =
        new OriginPickerDialog(parent, project(), quads->texture(), start, columns, rows);
    connect(dialog, &OriginPickerDialog::originChanged, this, &ConstructQuads2d::applyPickedOrigin);
    dialog->exec();
    // If the parent has already destroyed the dialog, the QPointer is null and the delete does
    // nothing. It comes before the check of self, so the dialog is freed even when the editor has
    // gone.
    delete dialog.data();
    if (!self) {
        return;
    }
    const Quads* after = blockResolver<Quads>(*this)();
    if (!after) {
        return;
    }
    // Only the ends are compared: an origin moved from (0.5, 0.5) to (0, 0) and then undone in the
    // dialog ends where it began, so no edit is reported.
    const glm::vec2 end = after->origin();
    // A NaN component counts as a change.
    if (!(end.x == start.x) || !(end.y == start.y)) {
        propsEdited();
    }
}

// Runs for each origin the dialog settles on, possibly several times before it closes. It leaves
// propsEdited to onOriginPickerClicked, so that one visit to the picker counts as one edit. With
// the block gone or replaced, the origin is dropped.
void ConstructQuads2d::applyPickedOrigin(const glm::vec2& origin)
{
    Quads* quads = blockResolver<Quads>(*this)();
    if (!quads) {
        return;
    }
    makeResolvedChanger(blockResolver<Quads>(*this), &Quads::originProp, &Quads::setOrigin)->setOverride(origin);
    if (originRow_) {
        // The value was set past the row, which has to be refreshed to show it. originRow_ is null
        // if the rows were taken down while the dialog was open.
        updateProp(originRow_);
    }
    if (MainWnd* wnd = mainWnd()) {
        wnd->updateAllWindows();
    }
}

} // namespace Ple::Be

#include "moc_construct_quads2d.cpp"
