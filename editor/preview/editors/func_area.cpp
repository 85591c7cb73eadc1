/*
 * Keeps a block's painted mask in step with an editor hosted by the preview. A finished edit runs
 * from contentChanged through areaChanged to the Area row, whose first callback writes the
 * editor's mask into the block; the second callback loads the block's mask into the editor. The
 * methods that need the block fetch it again and skip their work on it when it is gone, and
 * without a preview the panel is shown with no editor.
 */
#include "preview/editors/func_area.h"

#include "preview/editors/area_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"

#include "common/block_editors/block_resolver.h"
#include "common/properties/sheet/resolved_prop_changer.h"

#include "particle_layout_model/blocks/func/block_func_area.h"

#include "serializer/exceptions.h"

#include <algorithm>
#include <limits>

namespace Ple::Be {

namespace {

using Area = Plm::BlockFuncArea;

// The block holds an unsigned size but the editor takes an int: 3000000000 becomes 2147483647
// instead of a negative number.
int effectiveOptPixSize(const Area& block)
{
    return static_cast<int>(std::min<unsigned int>(block.optPixSize(), std::numeric_limits<int>::max()));
}

} // namespace

FuncArea::FuncArea(QObject* parent, MainWnd* mainWnd)
    : BlockPropsEditor(parent, mainWnd)
{
}

FuncArea::~FuncArea() = default;

Plm::BlockFuncArea* FuncArea::fetchArea()
{
    return fetchBlockAs<Area>();
}

bool FuncArea::startEditImpl()
{
    const Area* block = fetchArea();
    auto* preview = dynamic_cast<PreviewWnd*>(previewWnd());
    Preview::Layout2Wnd* host = preview && preview->layoutWnd() ? preview->layoutWnd()->asLayout2Wnd() : nullptr;
    if (host && block) {
        areaEd_ = new Preview::AreaEd(this, host, effectiveOptPixSize(*block));
        host->setEditor(areaEd_);
        connect(areaEd_, SIGNAL(contentChanged()), this, SLOT(areaChanged()));
        connect(areaEd_, SIGNAL(areaEdViewChanged()), this, SLOT(areaEdViewChanged()));
    }
    // The editor is made before the panel is shown, because initPropertiesImpl gives the stored
    // settings only to an editor that exists.
    return showInPanel();
}

void FuncArea::finishEditImpl()
{
    if (areaEd_) {
        // Deletion waits for the event loop, so a call still running in the editor can end; the
        // cleared pointer keeps later callbacks away from it.
        areaEd_->deleteLater();
        areaEd_ = nullptr;
    }
}

void FuncArea::initPropertiesImpl(PropertyBrowser*)
{
    Area* block = fetchArea();
    if (!block) {
        return;
    }
    const auto resolve = blockResolver<Area>(*this);
    areaRow_ = addCustomProp(nullptr, tr("Area"), makeResolvedChanger(resolve, &Area::areaProp, &Area::setArea),
                             [this] { applyArea(); }, [this] { updateArea(); });

    QtProperty* pixSize = addIntRow(nullptr, tr("Optimized pix. size"),
                                    makeResolvedChanger(resolve, &Area::optPixSizeProp, &Area::setOptPixSize), 1,
                                    std::numeric_limits<int>::max(),
                                    tr("<p>The painted area will be downsampled to this pixel size. Checkboard in "
                                       "Preview window has cells of this size."));
    setPropChangedHandler(pixSize, [this] { updateOptPixSize(); });

    // Only the tool settings come from here; the mask reaches the editor through updateArea.
    if (areaEd_ && block->edData()) {
        try {
            areaEd_->setToolSettings(Preview::AreaEdSettings::fromEditorData(*block->edData()));
        } catch (const Sl::Exception&) {
            // Damaged stored settings leave the area editor's own.
        }
    }
}

void FuncArea::deinitPropertiesImpl()
{
    areaRow_ = nullptr;
}

void FuncArea::areaChanged()
{
    if (areaRow_) {
        onPropertyChanged(areaRow_);
    }
}

void FuncArea::areaEdViewChanged() {}

void FuncArea::applyArea()
{
    Area* block = fetchArea();
    if (block && areaEd_) {
        // Position and size go along with the pixels, so a move of the mask is stored too.
        block->setArea(areaEd_->area());
    }
}

void FuncArea::updateArea()
{
    const Area* block = fetchArea();
    if (block && areaEd_) {
        areaEd_->setArea(block->area());
    }
}

void FuncArea::updateOptPixSize()
{
    const Area* block = fetchArea();
    if (block && areaEd_) {
        areaEd_->setOptPixSize(effectiveOptPixSize(*block));
    }
}

} // namespace Ple::Be

#include "moc_func_area.cpp"
