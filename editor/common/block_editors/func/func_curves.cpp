/*
 * Keeps a curves block, its property rows and a plot widget in step. Signals from the widget drive
 * the writes: a finished edit of one curve goes through its row, a batch or a preview copies the
 * tracks directly, and a view change stores the view's bytes. The other way, updating a row pushes
 * the block's track into the widget, unless an edit is under way. Row i, plot i and track i belong
 * together, so rows and plots are rebuilt as one when the number of tracks changes. The block is
 * looked up anew by each method instead of being held.
 */
#include "common/block_editors/func/func_curves.h"

#include "common/block_editors/block_resolver.h"
#include "common/logging/log.h"
#include "common/notifications/i_notifier.h"
#include "common/properties/editors/editor_rows.h"
#include "common/properties/property_browser.h"
#include "common/properties/sheet/resolved_prop_changer.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editor_wnd.h"

#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_widget.h"

#include "particle_layout_model/blocks/func/block_func_curves.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"

#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtproperty.h"

#include <QtGlobal>

#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>

namespace Ple::Be {

namespace {

using Curves = Plm::BlockFuncCurves;
using Items = std::vector<PropertyBrowserObject::EnumItem>;

const Items& outputItems()
{
    // The numbers double as track counts, since the row's changer passes the chosen one to
    // setNumTracks: "Vector3" asks for 3 tracks.
    static const Items items{{1, "Float"}, {2, "Vector2"}, {3, "Vector3"}};
    return items;
}

struct NamedTrack {
    const char* name;
    QRgb color;
};
constexpr std::array<NamedTrack, 4> NamedTracks{{
    {"X (R)", 0xFF0000},
    {"Y (G)", 0x00BB00},
    {"Z (B)", 0x0000FF},
    {"Alpha", 0x808080},
}};
// The colour of tracks past the named ones.
constexpr QRgb OtherTrackColor = 0x808080;

// A changer of one track of the editor's block, looked up at every call: the custom row of the
// track reads its override mark and reverts through it. While the block or the track cannot be
// reached, writes do nothing and the flags read false.
class TrackChanger final : public Plm::PropChanger<Plot> {
public:
    TrackChanger(std::function<Curves*()> resolve, size_t track)
        : resolve_(std::move(resolve))
        , track_(static_cast<unsigned int>(track))
    {
    }

    bool hasOverride() const override
    {
        const Plm::PropBaseTyped<Plot>* p = prop();
        return p && p->hasOverride();
    }
    // An empty optional takes the plot's place in setTrack, which is how a revert differs from a
    // set.
    void resetOverride() override { write(boost::none); }
    bool isShared() const override
    {
        const Plm::PropBaseTyped<Plot>* p = prop();
        return p && p->isShared();
    }
    bool isExternal() const override { return false; }
    void setExternal(bool) override {}
    // Never null: the result points at last_, a copy refreshed while the track can be reached.
    // Afterwards it keeps the last curve read, or a default Plot if none was. The next call may
    // overwrite what an earlier pointer shows.
    const Plot* value() const override
    {
        if (const Plm::PropBaseTyped<Plot>* p = prop()) {
            last_ = p->value();
        }
        return &last_;
    }
    void setOverride(const Plot& value) override { write(value); }

private:
    Plm::PropBaseTyped<Plot>* prop() const
    {
        // The block can lose tracks before the rows are rebuilt. After a change from 3 tracks to
        // 1, the changer of track 2 fails 2 < 1 and yields null instead of indexing past the end.
        Curves* curves = resolve_();
        return curves && track_ < curves->numTracks() ? &curves->trackProp(track_) : nullptr;
    }
    void write(const boost::optional<Plot>& value)
    {
        Curves* curves = resolve_();
        if (curves && track_ < curves->numTracks()) {
            curves->setTrack(track_, value);
        }
    }

    std::function<Curves*()> resolve_;
    unsigned int track_;
    mutable Plot last_;
};

bool isSaneView(const PlotEdWidget& editor)
{
    // The position may be negative, but the size may not be zero or less, and NaN or infinity in
    // either rules the view out.
    const glm::vec2 pos = editor.viewPos();
    const glm::vec2 size = editor.viewSize();
    return std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(size.x) && std::isfinite(size.y) &&
           size.x > 0.0f && size.y > 0.0f;
}

} // namespace

FuncCurves::TrackLook FuncCurves::trackLook(size_t track)
{
    // Track 1 gives "Y (G)"; track 4, the first without a name, gives "Track 5", as the label
    // counts from one.
    if (track < NamedTracks.size()) {
        return {QString::fromLatin1(NamedTracks[track].name), QColor(NamedTracks[track].color)};
    }
    return {QStringLiteral("Track %1").arg(track + 1), QColor(OtherTrackColor)};
}

FuncCurves::FuncCurves(QObject* parent, MainWnd* mainWnd)
    : BlockPropsEditor(parent, mainWnd)
{
}

FuncCurves::~FuncCurves()
{
    curveRows_.clear();
}

Plm::BlockFuncCurves* FuncCurves::fetchCurves()
{
    return fetchBlockAs<Curves>();
}

Plm::BlockFuncCurves* FuncCurves::validCurves() const
{
    return blockResolver<Curves>(*this)();
}

bool FuncCurves::startEditImpl()
{
    fetchCurves();
    // Made without a parent, so its deletion is arranged explicitly: by finishEditImpl, or by the
    // destroyed connection below if this editor goes first.
    curveEditor_ = new PlotEdWidget();
    connect(curveEditor_, &PlotEdWidget::plotEdited, this, &FuncCurves::onCurveChanged);
    connect(curveEditor_, &PlotEdWidget::allPlotsEditedBatched, this, &FuncCurves::onAllCurvesChanged);
    connect(curveEditor_, &PlotEdWidget::allPlotsPreviewChanged, this, &FuncCurves::onAllCurvesPreview);
    connect(curveEditor_, &PlotEdWidget::viewChanged, this, &FuncCurves::onCurveEdViewChanged);
    // A refused paste, like each of the curve editor's errors, is told as the editor's notices are.
    connect(curveEditor_, &PlotEdWidget::error, this, [this](int, const QString& message) {
        if (INotifier* notifier = mainWnd() ? mainWnd()->notifier() : nullptr) {
            notifier->notify(INotifier::Error, INotifier::Normal, message);
        }
    });
    // The curve editor never outlives this editor.
    connect(this, &QObject::destroyed, curveEditor_, &QObject::deleteLater);
    if (EditorWnd* dock = editorWnd()) {
        dock->setInnerEditor(curveEditor_);
    }
    // Comes after the widget is stored and docked: rebuildCurveRows adds plots only when
    // curveEditor_ is set.
    showInPanel();
    return true;
}

void FuncCurves::finishEditImpl()
{
    if (curveEditor_) {
        // Deletion waits for the event loop, so a widget signal still being handled can return.
        // The pointer is cleared at once, and the methods that test it stop using the widget
        // immediately.
        curveEditor_->deleteLater();
        curveEditor_ = nullptr;
    }
}

void FuncCurves::initPropertiesImpl(PropertyBrowser* browser)
{
    if (!fetchCurves()) {
        return;
    }
    QtProperty* outputType = addEnumRow(
        nullptr, tr("Output type"),
        makeResolvedChanger(blockResolver<Curves>(*this), &Curves::numTracksProp, &Curves::setNumTracks),
        outputItems());
    // The choice changes how many tracks the block has, so the rows and plots built for the old
    // count must be replaced.
    setPropChangedHandler(outputType, [this] { rebuildCurveRows(); });
    curvesGroupRow_ = browser->groupManager()->addProperty(tr("Curves"));
    addToParent(nullptr, curvesGroupRow_);
    // The order matters: the rebuild returns early without the group row set above, and
    // restoreView may fit the view to the plots that the rebuild adds.
    rebuildCurveRows();
    restoreView();
    if (MainWnd* wnd = mainWnd()) {
        wnd->raiseGraphEditorWindow();
    }
}

void FuncCurves::deinitPropertiesImpl()
{
    // Only the pointers are dropped here. The null group row then keeps updateProperties from
    // rebuilding and rebuildCurveRows from adding rows.
    curveRows_.clear();
    curvesGroupRow_ = nullptr;
    if (MainWnd* wnd = mainWnd()) {
        wnd->raisePropertiesWindow();
    }
}

void FuncCurves::updateProperties()
{
    const Curves* curves = validCurves();
    // Rows of tracks that went would read past the block's list.
    if (curves && curvesGroupRow_ && curveRows_.size() != curves->numTracks()) {
        rebuildCurveRows();
    }
    BlockPropsEditor::updateProperties();
}

void FuncCurves::rebuildCurveRows()
{
    Curves* curves = fetchCurves();
    if (curveEditor_) {
        curveEditor_->clearPlots();
    }
    // Old plots and rows go before the check for a block, so a block that cannot be fetched leaves
    // both lists empty instead of showing stale curves.
    deleteRows(*this, curveRows_);
    if (!curves || !curvesGroupRow_) {
        return;
    }
    const std::function<Curves*()> resolve = blockResolver<Curves>(*this);
    for (size_t i = 0; i < curves->numTracks(); ++i) {
        const TrackLook look = trackLook(i);
        if (curveEditor_) {
            // The widget gets a copy of the track. Its edits reach the block only when setTrack is
            // called with the plot.
            curveEditor_->addPlot(std::make_shared<Plot>(curves->track(static_cast<unsigned int>(i))), look.name,
                                  look.color);
        }
        // The two callbacks capture the index, not the curve: applyCurve copies plot i into the
        // block, updateCurve copies track i back into the widget.
        curveRows_.push_back(addCustomProp(curvesGroupRow_, look.name, std::make_unique<TrackChanger>(resolve, i),
                                           [this, i] { applyCurve(i); }, [this, i] { updateCurve(i); }));
    }
    if (curveEditor_) {
        curveEditor_->repaintViews();
    }
}

void FuncCurves::applyCurve(size_t track)
{
    Curves* curves = validCurves();
    // The index is tested against both sides, because the block's track count can change before
    // the widget's plots are rebuilt.
    if (!curves || !curveEditor_ || track >= curves->numTracks() || track >= curveEditor_->plotCount()) {
        return;
    }
    curves->setTrack(static_cast<unsigned int>(track), *curveEditor_->plot(track));
}

void FuncCurves::updateCurve(size_t track)
{
    const Curves* curves = validCurves();
    if (!curves || !curveEditor_ || track >= curves->numTracks() || track >= curveEditor_->plotCount()) {
        return;
    }
    // A new curve would end the drag that produced this very change; the editor's curve is what
    // the block holds meanwhile.
    if (isEditInProgress()) {
        return;
    }
    curveEditor_->setPlot(track, std::make_shared<Plot>(curves->track(static_cast<unsigned int>(track))), boost::none,
                          boost::none, false);
}

bool FuncCurves::isEditInProgress() const
{
    if (!curveEditor_) {
        return false;
    }
    const PlotEdStateMachine& machine = curveEditor_->stateMachine();
    // Either test is enough: a machine that is still dispatching counts as editing even if its
    // state is already Idle, and one in another state counts even between dispatches.
    return machine.isDispatching() || !machine.currentAs<PlotEdStates::Idle>();
}

void FuncCurves::writeTracks()
{
    Curves* curves = validCurves();
    if (!curves || !curveEditor_) {
        return;
    }
    // The smallest of the three counts ends the loop: with 3 rows and 3 plots but 2 tracks, only
    // tracks 0 and 1 are written.
    for (size_t i = 0; i < curveRows_.size() && i < curves->numTracks() && i < curveEditor_->plotCount(); ++i) {
        curves->setTrack(static_cast<unsigned int>(i), *curveEditor_->plot(i));
    }
}

void FuncCurves::onCurveChanged(size_t curveIndex)
{
    if (validCurves() && curveIndex < curveRows_.size()) {
        // Nothing is copied here: the row is reported as changed, and its applyCurve callback
        // writes the plot to the block.
        onPropertyChanged(curveRows_[curveIndex]);
    }
}

void FuncCurves::onAllCurvesChanged()
{
    if (!validCurves()) {
        return;
    }
    // The curves must be in the block before propsEdited reports the batch.
    writeTracks();
    // Marked without counting as edits of their own: the batch commits once.
    for (QtProperty* row : curveRows_) {
        setPropModified(row, true);
    }
    propsEdited();
}

void FuncCurves::onAllCurvesPreview()
{
    if (!validCurves()) {
        return;
    }
    writeTracks();
    if (MainWnd* wnd = mainWnd()) {
        // No row is reported as changed during a preview, so the windows are told to update
        // directly.
        wnd->updateAllWindows();
    }
}

void FuncCurves::onCurveEdViewChanged()
{
    Curves* curves = validCurves();
    if (!curves || !curveEditor_) {
        return;
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    curveEditor_->saveViewState(saver);
    // restoreView passes these same bytes to loadViewState, so saving and loading must agree on
    // their layout.
    curves->setCurveEdSave(saver.bytes());
}

void FuncCurves::restoreView()
{
    Curves* curves = validCurves();
    if (!curves || !curveEditor_) {
        return;
    }
    if (const std::vector<uint8_t>* bytes = curves->curveEdSave()) {
        try {
            Sl::LoaderBinArray loader(bytes->data(), static_cast<uint32_t>(bytes->size()));
            curveEditor_->loadViewState(loader);
            // Bytes can load without an exception and still describe an unusable view, so only a
            // view that passes this test skips the fitting below.
            if (isSaneView(*curveEditor_)) {
                return;
            }
            LOG(WARNING) << "The curve view stored in a curves block is not usable; the view is fitted.";
        } catch (const Sl::Exception&) {
            LOG(WARNING) << "The curve view stored in a curves block cannot be read; the view is fitted.";
        } catch (const std::exception& e) {
            LOG(WARNING) << "The curve view stored in a curves block cannot be read (" << e.what()
                         << "); the view is fitted.";
        }
    }
    curveEditor_->fitView();
    curveEditor_->repaintViews();
    // Called directly so that the fitted view replaces missing or damaged bytes whether or not
    // fitting emits viewChanged.
    onCurveEdViewChanged();
}

} // namespace Ple::Be

#include "moc_func_curves.cpp"
