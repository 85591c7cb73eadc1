/*
 * Builds a tree of group headers and entry rows once, in the constructor, then renders the
 * entries' pictures one at a time from a timer. addEntry appends to entries_, entryWidgets_ and
 * renderQueue_ together, so an entry has the same index in the first two, and its widget carries
 * that index as a property. renderNextEntry takes widgets from the front of the queue and writes
 * each result both to the widget and to the record at that index. Blocks leave the palette through
 * startBlockDrag or insertIntoScheme, which pass on a copy and leave the entry's own block in
 * place.
 */
#include "common/scheme/palette/palette_wnd.h"

#include "common/block_renderers/palette_presets.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/palette_entry_widgets.h"
#include "common/scheme/render_block_image.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/thin_progress_bar.h"
#include "common/widgets/tree_item_widget.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/graph/block.h"
#include "utils/qt_ext/notice.h"

#include <QAbstractItemDelegate>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

namespace Ple {

namespace {

constexpr int TreeIndentation = 10;
constexpr int ProgressThickness = 4;

// The function groups' titles, in palette order.
struct FunctionGroup {
    Br::PaletteGroup group;
    const char* title;
};
// QT_TRANSLATE_NOOP only marks the titles for extraction; buildTree translates them with tr(). The
// context must stay "Ple::PaletteWnd", the one tr() looks in, or the titles would show
// untranslated.
constexpr FunctionGroup FunctionGroups[] = {
    {Br::PaletteGroup::ValueProviders, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Value providers")},
    {Br::PaletteGroup::Math, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Math")},
    {Br::PaletteGroup::Random, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Random")},
    {Br::PaletteGroup::Converters, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Converters")},
    {Br::PaletteGroup::CurvesAndAreas, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Curves & Areas")},
    {Br::PaletteGroup::Move, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Move")},
    {Br::PaletteGroup::Transform, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Transform")},
    {Br::PaletteGroup::Noise, QT_TRANSLATE_NOOP("Ple::PaletteWnd", "Noise")},
};

// Room kept around an entry scrolled into view.
constexpr int RevealMargin = 4;

} // namespace

ResizableTreeWidget::~ResizableTreeWidget() = default;

PaletteWnd::PaletteWnd(QWidget* parent)
    : QWidget(parent)
    , context_(parent)
{
    // The name comes before polish(), so that style sheet rules selecting the palette by name
    // already match.
    setObjectName(QStringLiteral("PaletteWnd"));
    // The style sheet sets the pictures' background before the first is rendered.
    style()->polish(this);

    tree_ = new ResizableTreeWidget(this);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    // entryFocused adds pixel distances to the scroll bar's value, which holds only while the bar
    // counts pixels and not rows.
    tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(TreeIndentation);
    // The tree itself stays out of the Tab order, leaving that to the one entry with StrongFocus.
    tree_->setFocusPolicy(Qt::ClickFocus);
    // Rows are containers, never selected: a press on an entry starts its drag only.
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setObjectName(QStringLiteral("PaletteTree"));
    tree_->setAccessibleName(tr("Blocks Palette"));

    progressBar_ = new ThinProgressBar(this);
    progressBar_->setThickness(ProgressThickness);
    progressBar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(progressBar_);
    layout->addWidget(tree_);

    buildTree();
    // expandAll() reaches only the items that exist, so it has to follow buildTree().
    tree_->expandAll();
    // Taken once, while the queue is still full: it is the fixed denominator of the progress,
    // whereas the queue shrinks.
    renderTotal_ = renderQueue_.size();

    renderTimer_ = new QTimer(this);
    connect(renderTimer_, &QTimer::timeout, this, &PaletteWnd::renderNextEntry);
    if (!renderQueue_.empty()) {
        progressBar_->setProgress(0.0f);
        progressBar_->show();
        // A zero interval fires whenever the event loop has handled its pending events, so the
        // window stays responsive between pictures. The timer repeats until renderNextEntry finds
        // the queue empty and stops it.
        renderTimer_->start(0);
    }
}

PaletteWnd::~PaletteWnd()
{
    // The queue does not own the widgets; only the pointers are dropped here.
    renderQueue_.clear();
}

// Null as well when the dock's content is a widget of another class, since qobject_cast then
// fails.
PaletteWnd* PaletteWnd::of(const MainWnd* wnd)
{
    const DockWidget* dock = wnd ? wnd->dock(DockId::BlocksPalette) : nullptr;
    return dock ? qobject_cast<PaletteWnd*>(dock->contentWidget()) : nullptr;
}

// An empty result means either that the format is not offered or that its payload is empty;
// callers cannot tell the two apart.
std::vector<uint8_t> PaletteWnd::serializedBlockFromMime(const QMimeData* data)
{
    const QString format = QString::fromLatin1(SchemeDrag::SerializedBlockMime);
    if (!data || !data->formats().contains(format)) {
        return {};
    }
    const QByteArray bytes = data->data(format);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void PaletteWnd::setBlocksBackgroundColor(const QColor& color)
{
    // Setting the same colour again stays silent, so a style sheet applied repeatedly causes no
    // needless notifications. Pictures still queued take a new colour, because renderNextEntry
    // reads it at each tick.
    if (color == blocksBackgroundColor_) {
        return;
    }
    blocksBackgroundColor_ = color;
    Q_EMIT stylePropertyChanged();
}

void PaletteWnd::buildTree()
{
    // Each group's container, then the presets in palette order, each into its group's.
    std::map<Br::PaletteGroup, WidgetsList*> containers;
    const auto add = [&](Br::PaletteGroup group, QTreeWidgetItem* header) {
        containers[group] = addEntriesContainer(header);
    };
    add(Br::PaletteGroup::ParticleProperties, addGroup(nullptr, tr("Particle's properties")));
    QTreeWidgetItem* functions = addGroup(nullptr, tr("Functions"));
    for (const FunctionGroup& group : FunctionGroups) {
        add(group.group, addGroup(functions, tr(group.title)));
    }
    // The globals' own container comes right after their header, so it shows above the custom
    // properties, whose entries come first.
    QTreeWidgetItem* globals = addGroup(nullptr, tr("Globals"));
    add(Br::PaletteGroup::Globals, globals);
    add(Br::PaletteGroup::CustomProperties, addGroup(globals, tr("Emitter's custom properties")));
    add(Br::PaletteGroup::Generators, addGroup(nullptr, tr("Generators")));
    add(Br::PaletteGroup::Terminators, addGroup(nullptr, tr("Terminators")));
    add(Br::PaletteGroup::Constructors, addGroup(nullptr, tr("Constructors")));
    for (const Br::PalettePreset& preset : Br::palettePresetTable()) {
        // Every group named in the preset table needs a container added above: at() throws
        // std::out_of_range for one that has none, where operator[] would quietly yield a null
        // container.
        addEntry(containers.at(preset.group), preset.make());
    }
}

QTreeWidgetItem* PaletteWnd::addGroup(QTreeWidgetItem* parent, const QString& text)
{
    auto* item = parent ? new WidgetRowItem(parent) : new WidgetRowItem();
    if (!parent) {
        // The item must be in the tree before setItemWidget() below, which finds the row by its
        // index. An item built with a parent is already there.
        tree_->addTopLevelItem(item);
    }
    tree_->setItemWidget(item, 0, new Pal::HeaderWidget(tree_, text, parent == nullptr));
    return item;
}

WidgetsList* PaletteWnd::addEntriesContainer(QTreeWidgetItem* group)
{
    auto* item = new WidgetRowItem(group);
    auto* container = new WidgetsList(tree_);
    tree_->setItemWidget(item, 0, container);
    // The row grows and shrinks with the container's content.
    connect(container, &WidgetsList::heightHintChanged, this, [this, item] {
        // The index is looked up at each signal and not captured, because a stored QModelIndex can
        // go stale when rows are added. The delegate's signal makes the view ask for the row's
        // size again.
        Q_EMIT tree_->itemDelegate()->sizeHintChanged(tree_->indexFromItem(item));
    });
    container->setBackgroundRole(QPalette::Base);
    // Without auto-fill the background role set above would not be painted.
    container->setAutoFillBackground(true);
    return container;
}

void PaletteWnd::addEntry(WidgetsList* container, std::unique_ptr<Plm::Block> block)
{
    // Read before the push, so it is the position the new record gets: 0 for the first entry, 1
    // for the second.
    const size_t index = entries_.size();
    // The bytes must be made before the next statement moves the block into its widget and leaves
    // this pointer null.
    entries_.push_back(Entry{QString(), QString(), QPixmap(), Plm::blockToBytes(*block)});
    auto* widget = new Pal::BlockWidget(this, std::move(block), container);
    widget->setProperty("blockEntryIndex", QVariant(static_cast<qulonglong>(index)));
    // Tested before this widget is appended, so only the first entry starts as the Tab stop;
    // entryFocused moves that role later.
    widget->setFocusPolicy(entryWidgets_.empty() ? Qt::StrongFocus : Qt::ClickFocus);
    entryWidgets_.push_back(widget);
    // A picture rarely has the placeholder's size, so the container lays its entries out again
    // when one arrives.
    connect(widget, &Pal::BlockWidget::sizeChanged, container, &WidgetsList::updateLayout);
    container->addWidget(widget);
    renderQueue_.push_back(widget);
}

void PaletteWnd::focusNeighbour(const Pal::BlockWidget* entry, int step)
{
    const auto at = std::find(entryWidgets_.begin(), entryWidgets_.end(), entry);
    if (at == entryWidgets_.end()) {
        return;
    }
    // Signed arithmetic lets a step before the first entry show as negative: 0 with step -1 gives
    // -1 and is refused, where size_t would wrap to a huge number. The focus does not go round
    // either: of 5 entries, 4 with step 1 gives 5 and nothing happens.
    const auto index = static_cast<std::ptrdiff_t>(at - entryWidgets_.begin()) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(entryWidgets_.size())) {
        entryWidgets_[static_cast<size_t>(index)]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
}

void PaletteWnd::entryFocused(Pal::BlockWidget* entry)
{
    // Exactly one entry keeps StrongFocus, so Tab enters the palette at one place and leaves it
    // with the next press.
    for (Pal::BlockWidget* other : entryWidgets_) {
        other->setFocusPolicy(other == entry ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // The rows are widgets of the tree's items: the tree scrolls by pixels to show the entry.
    QWidget* viewport = tree_->viewport();
    // In viewport coordinates a negative top lies above the visible part. With a viewport 300
    // high, an entry at top 280 and 50 high has its bottom at 329, so the bar moves by 329 - 300 +
    // 4 = 33. At top -20 it moves by -24, leaving the margin of 4 above the entry.
    const QRect shown(entry->mapTo(viewport, QPoint(0, 0)), entry->size());
    QScrollBar* bar = tree_->verticalScrollBar();
    if (shown.top() < 0) {
        bar->setValue(bar->value() + shown.top() - RevealMargin);
    } else if (shown.bottom() > viewport->height()) {
        bar->setValue(bar->value() + shown.bottom() - viewport->height() + RevealMargin);
    }
}

void PaletteWnd::renderNextEntry()
{
    // The stop takes a tick of its own: three entries need three ticks to render and a fourth to
    // stop the timer and hide the bar.
    if (renderQueue_.empty()) {
        renderTimer_->stop();
        progressBar_->hide();
        return;
    }
    Pal::BlockWidget* widget = renderQueue_.front();
    renderQueue_.pop_front();
    QString helpText;
    QString caption;
    const std::unique_ptr<QImage> image = renderBlockImage(&widget->block(), blocksBackgroundColor_, &helpText,
                                                           &caption);
    // A block without an image gets a null pixmap and still counts as done, so the progress
    // reaches its end.
    const QPixmap pixmap = image ? QPixmap::fromImage(*image) : QPixmap();
    widget->setPixmap(pixmap);
    widget->setToolTip(helpText);
    // Screen readers name the entries by their captions, and their row by the captions it holds.
    widget->setAccessibleName(caption);
    widget->setAccessibleDescription(helpText);
    if (QWidget* container = widget->parentWidget()) {
        QStringList names;
        // The row's name is rebuilt from its direct children after each picture. Entries not yet
        // rendered have no name and are skipped, so the list grows as the pictures arrive.
        for (const Pal::BlockWidget* entry :
             container->findChildren<const Pal::BlockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!entry->accessibleName().isEmpty()) {
                names.append(entry->accessibleName());
            }
        }
        container->setAccessibleName(names.join(QStringLiteral(", ")));
    }

    bool converted = false;
    const qulonglong index = widget->property("blockEntryIndex").toULongLong(&converted);
    // A missing property converts to 0, so without the converted check such a widget would
    // overwrite the first entry's record.
    if (converted && index < entries_.size()) {
        Entry& entry = entries_[index];
        entry.pixmap = pixmap;
        entry.helpText = helpText;
        entry.caption = caption;
    }
    if (renderTotal_ != 0) {
        // The widget is already off the queue and counts as done: with 40 entries and 30 left the
        // bar shows 0.25.
        progressBar_->setProgress(static_cast<float>(renderTotal_ - renderQueue_.size()) /
                                  static_cast<float>(renderTotal_));
    }
    // Sent last, so that listeners find the entry's record and the progress up to date.
    Q_EMIT blockEntryRendered();
}

void PaletteWnd::startBlockDrag(QObject* source, const Plm::Block& block)
{
    auto* drag = new QDrag(source);
    auto* data = new QMimeData();
    const std::vector<uint8_t> bytes = Plm::blockToBytes(block);
    data->setData(QString::fromLatin1(SchemeDrag::SerializedBlockMime),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    // The drag takes ownership of the data, so deleting the drag deletes both.
    drag->setMimeData(data);
    if (dragRunner_) {
        // A runner only borrows the drag, which is deleted as soon as it returns; it must not keep
        // the reference.
        dragRunner_(*drag);
        delete drag;
    } else {
        // The drag deletes itself once it is over.
        drag->exec(Qt::CopyAction);
    }
}

bool PaletteWnd::insertIntoScheme(const Plm::Block& block)
{
    // context_ is the parent given to the constructor, which a later reparenting of the palette
    // does not change. If it is not a MainWnd, the scheme lookup below ends in the message.
    auto* wnd = qobject_cast<MainWnd*>(context_);
    // The scheme window is known by its widget: the window the program is given may wrap the view.
    IEmitterSchemeWnd* schemeWnd = wnd ? wnd->emitterSchemeWnd() : nullptr;
    auto* scheme = schemeWnd ? qobject_cast<EmitterWnd*>(schemeWnd->widget()) : nullptr;
    if (!scheme || !scheme->shownModelEmitter()) {
        QtExt::tell(wnd ? static_cast<QWidget*>(wnd) : this, QtExt::Gravity::Information, tr("Add block"),
                    tr("Open an emitter in the Emitter Scheme to add blocks to it."));
        return false;
    }
    // The clone goes to the scheme; the palette keeps its block and can insert it again.
    return scheme->insertBlock(block.clone(), scheme->insertionPoint());
}

} // namespace Ple

#include "moc_palette_wnd.cpp"
