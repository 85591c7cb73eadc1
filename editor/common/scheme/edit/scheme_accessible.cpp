/*
 * Presents the graphics scene to screen readers as a tree: the view is a list of blocks and then
 * links, and a block's children are its connectors followed by its pop-up buttons. schemeFactory
 * builds an interface for a QObject when Qt asks, while connectors, which offer no QObject, are
 * made and registered by their block. Texts and states are worked out at the time of the query
 * from the scene, the model and the editing layer. The factory must be installed before Qt can use
 * these interfaces; the two announce functions report a new focus or a changed description.
 */
#include "common/scheme/edit/scheme_accessible.h"

#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/graphics_button.h"
#include "common/scheme/edit/scheme_edits.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"

#include "qt_ext/accessible_events.h"

#include "common/block_renderers/block_renderer.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTextDocumentFragment>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace Ple {

namespace {

QString typeText(Plm::EnumConnectorType type)
{
    switch (type) {
    case Plm::EnumConnectorType::Float:
        return QStringLiteral("float");
    case Plm::EnumConnectorType::Vec2:
        return QStringLiteral("vec2");
    case Plm::EnumConnectorType::Vec3:
        return QStringLiteral("vec3");
    case Plm::EnumConnectorType::Quat:
        return QStringLiteral("quaternion");
    }
    return QStringLiteral("value");
}

// The view that shows the scene; null when none does.
EmitterWnd* viewOfScene(const QGraphicsScene* scene)
{
    if (!scene) {
        return nullptr;
    }
    for (QGraphicsView* view : scene->views()) {
        if (auto* wnd = qobject_cast<EmitterWnd*>(view)) {
            return wnd;
        }
    }
    return nullptr;
}

// The view that shows the block's scene; null when none does.
EmitterWnd* viewOf(const Es::Block* block)
{
    return viewOfScene(block ? block->scene() : nullptr);
}

// The view that shows the link's scene; null when none does.
EmitterWnd* viewOfLink(const BlockLink* link)
{
    return viewOfScene(link ? link->scene() : nullptr);
}

// The scene the view edits; null when it edits none.
std::shared_ptr<Emitter> sceneOf(const EmitterWnd* view)
{
    // The scene is reached through the editing layer, so a view without one gives null. The shared
    // pointer keeps the scene alive while the caller holds the result.
    const EditableEmitter* editable = view ? view->editableEmitter() : nullptr;
    return editable ? editable->scene() : nullptr;
}

// The scheme's blocks in block-id order, as the view lists them.
std::vector<Es::Block*> blocksOf(const EmitterWnd* view)
{
    std::vector<Es::Block*> blocks;
    // The scene is held during the loop, but the hold ends with the function: the raw pointers
    // handed out belong to the scene and are for immediate use, not for keeping.
    if (const std::shared_ptr<Emitter> scene = sceneOf(view)) {
        for (const auto& [id, block] : scene->blockItems()) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

// The scheme's link items in the order of their inputs, as the view lists them after its blocks.
std::vector<BlockLink*> linksOf(const EmitterWnd* view)
{
    std::vector<BlockLink*> links;
    if (const std::shared_ptr<Emitter> scene = sceneOf(view)) {
        for (const auto& [link, item] : scene->linkItems()) {
            links.push_back(item);
        }
    }
    return links;
}

QString number(double value)
{
    // Six significant digits hide the noise of a float widened to double: 0.1f reads 0.1, not
    // 0.10000000149. A large value turns to exponent form, 1234567 to 1.23457e+06.
    return QString::number(value, 'g', 6);
}

// A connector as the other end of a link names it: its block and its own name.
QString connectorEndText(const Emitter& scene, const Plm::ConnectorRef& end)
{
    const Connector* c = scene.findConnectorItem(end);
    const Es::Block* block = scene.findBlock(end.blockId);
    // The text takes a name from the block and one from the connector, so both must be found;
    // otherwise a fixed phrase keeps the link's name readable.
    if (!c || !block) {
        return QStringLiteral("a block not shown");
    }
    return blockAccessibleName(*block) + QStringLiteral(", ") + connectorAccessibleName(*c);
}

QRect globalRect(const EmitterWnd* view, const QRectF& sceneRect)
{
    if (!view) {
        return {};
    }
    // mapFromScene gives a polygon in viewport coordinates, so its bounding box is taken and the
    // corner is moved to the screen through the viewport; the view's own origin can differ by its
    // frame.
    const QRect local = view->mapFromScene(sceneRect).boundingRect();
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// The pop-up buttons of the block that apply to it (shown or not under the pointer).
std::vector<GraphicsButton*> buttonsOf(const Es::Block* block)
{
    std::vector<GraphicsButton*> buttons;
    const EmitterWnd* view = viewOf(block);
    const EditableEmitter* editable = view ? view->editableEmitter() : nullptr;
    const Plm::Block* model = block ? block->plmBlock() : nullptr;
    // The pop-up is kept in the editing layer under the block's id; a missing step on the way
    // gives an empty list. The order of the result matters, as BlockAccessible::child numbers the
    // buttons by it.
    const EditableBlock* popup = editable && model ? editable->editableBlock(model->id()) : nullptr;
    if (!popup) {
        return buttons;
    }
    for (const EditableBlock::ButtonSlot& slot : popup->buttons()) {
        if (!slot.hidden && slot.button) {
            buttons.push_back(slot.button);
        }
    }
    return buttons;
}

// The block whose pop-up holds the button; null when none does.
Es::Block* blockOfButton(const GraphicsButton* button, EmitterWnd** viewOut)
{
    const QGraphicsScene* scene = button ? button->scene() : nullptr;
    if (!scene) {
        return nullptr;
    }
    // The block is found by searching the pop-ups of the editing layers on this scene. viewOut is
    // written only on a hit, so callers set it to null first and can tell when the button was not
    // found.
    for (QGraphicsView* view : scene->views()) {
        auto* wnd = qobject_cast<EmitterWnd*>(view);
        const EditableEmitter* editable = wnd ? wnd->editableEmitter() : nullptr;
        if (!editable) {
            continue;
        }
        for (const auto& [id, popup] : editable->editableBlocks()) {
            for (const EditableBlock::ButtonSlot& slot : popup->buttons()) {
                if (slot.button == button) {
                    *viewOut = wnd;
                    return popup->block();
                }
            }
        }
    }
    return nullptr;
}

void sendSchemeEvent(QAccessibleEvent& event)
{
    QtExt::sendAccessibleEvent(event);
}

class ConnectorAccessible;

// An entry of the view's list, a block or a link: its window and its parent are the view's.
class ViewEntryAccessible : public QAccessibleObject {
public:
    using QAccessibleObject::QAccessibleObject;

    // A graphics item has no window of its own, so the handle is that of the view's top-level
    // window, which is null until the native window exists.
    QWindow* window() const override
    {
        const EmitterWnd* view = listingView();
        return view && view->window() ? view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        EmitterWnd* view = listingView();
        return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const EmitterWnd* view = listingView();
        // With the object gone or its view missing or hidden, the entry is reported as invisible
        // and nothing else. The check must come before addChoice, whose overrides use the item
        // without testing it for null.
        if (!object() || !view || !view->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        addChoice(s, *view);
        return s;
    }

protected:
    // The view that lists the entry; null when none does.
    virtual EmitterWnd* listingView() const = 0;
    // Whether the entry is selected and holds the view's focus.
    virtual void addChoice(QAccessible::State& state, const EmitterWnd& view) const = 0;
};

// A block: named by kind and caption; its children are its connectors, then its pop-up buttons.
class BlockAccessible : public ViewEntryAccessible {
public:
    explicit BlockAccessible(Es::Block* block)
        : ViewEntryAccessible(block)
    {
    }
    ~BlockAccessible() override;

    Es::Block* block() const { return qobject_cast<Es::Block*>(object()); }
    int childCount() const override
    {
        // The count has to match the numbering in child(): connectors first, then buttons. It can
        // change between calls, because buttons with a hidden slot are left out.
        const SceneBlock* scene = block() ? block()->sceneBlock() : nullptr;
        const size_t connectors = scene ? scene->numConnectorItems() : 0;
        return static_cast<int>(connectors + buttonsOf(block()).size());
    }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            // Comparing pointers works because child() gives the registered interface of a
            // connector again on later calls, and Qt caches the one it makes for a button.
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // x and y are screen coordinates, as in rect(). Connectors are tried before buttons, so
        // where the two overlap the connector is found.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->rect().contains(x, y)) {
                return c;
            }
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const Es::Block* b = block();
        if (!b) {
            return {};
        }
        if (t == QAccessible::Name) {
            return blockAccessibleName(*b);
        }
        if (t == QAccessible::Description) {
            const SceneBlock* scene = b->sceneBlock();
            QStringList inputs;
            QStringList outputs;
            for (size_t i = 0; scene && i < scene->numConnectorItems(); ++i) {
                const Connector* c = scene->connectorItem(i);
                (c->connector().isInput() ? inputs : outputs).append(connectorAccessibleName(*c));
            }
            QStringList parts;
            if (const QString place = blockPlaceText(*b); !place.isEmpty()) {
                parts.append(place);
            }
            if (!inputs.isEmpty()) {
                parts.append(QStringLiteral("Inputs: ") + inputs.join(QStringLiteral(", ")));
            }
            if (!outputs.isEmpty()) {
                parts.append(QStringLiteral("Outputs: ") + outputs.join(QStringLiteral(", ")));
            }
            // What the export targets refuse of the block, or run otherwise than the preview.
            for (const QString& message : b->exportMessages()) {
                // The parts are joined with a full stop and a space, so a message's own closing
                // stop is cut; "Not supported." would otherwise be followed by a second stop.
                parts.append(message.endsWith(QLatin1Char('.')) ? message.chopped(1) : message);
            }
            return parts.join(QStringLiteral(". "));
        }
        return {};
    }
    QRect rect() const override
    {
        const Es::Block* b = block();
        return b ? globalRect(viewOf(b), b->bodyRect()) : QRect();
    }

protected:
    EmitterWnd* listingView() const override { return viewOf(block()); }
    void addChoice(QAccessible::State& s, const EmitterWnd& view) const override
    {
        const Es::Block* b = block();
        s.multiSelectable = true;
        s.selected = b->isSelected();
        const EditableEmitter* editable = view.editableEmitter();
        const Plm::Block* model = b->plmBlock();
        // The view's focus is shared out among its entries: the last selected block has it unless
        // a link is chosen by keys, when LinkAccessible claims it. With two blocks selected and no
        // link chosen, both are selected and the second is focused. The size test must precede
        // back().
        s.focused = view.hasFocus() && editable && model && editable->selectionSize() > 0
                    && editable->selection().back() == model->id() && !editable->chosenLink();
    }

private:
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    // Ids of the connector interfaces made so far, by direction, type and index. child() is const
    // and fills the map on demand, hence mutable; the destructor releases them.
    mutable std::map<Key, QAccessible::Id> connectors_;
};

// A connector of a block: its label, direction and value type; the links at it are relations
// (Controller: the output it is fed from; Controlled: the inputs it feeds) and its description.
class ConnectorAccessible : public QAccessibleInterface {
public:
    // Keeps the connector's value and a guarded block pointer, and looks the graphics item up
    // again at each use. An interface still held after the block has gone or lost the connector
    // then turns invalid instead of pointing at a deleted item.
    ConnectorAccessible(Es::Block* block, const Plm::Connector& connector)
        : block_(block)
        , connector_(connector)
    {
    }

    Connector* item() const
    {
        const SceneBlock* scene = block_ ? block_->sceneBlock() : nullptr;
        return scene ? scene->findConnector(connector_) : nullptr;
    }
    bool isValid() const override { return item() != nullptr; }
    // With no QObject to offer, this interface is outside Qt's lookup by object, which is why
    // BlockAccessible registers and deletes it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* p = parent();
        return p ? p->window() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return block_ ? QAccessible::queryAccessibleInterface(block_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
        for (const auto& [end, relation] : linkedEnds()) {
            // match is a set of relation flags: asking for Controller alone gives the feeding
            // output and leaves out the inputs fed.
            if (!(relation & match)) {
                continue;
            }
            // An end without a block or connector item is left out here, while the description
            // still mentions it as "a block not shown".
            if (QAccessibleInterface* other = interfaceOf(end)) {
                found.append({other, relation});
            }
        }
        return found;
    }
    QString text(QAccessible::Text t) const override
    {
        const Connector* c = item();
        if (!c) {
            return {};
        }
        if (t == QAccessible::Name) {
            return connectorAccessibleName(*c);
        }
        if (t == QAccessible::Description) {
            QStringList ends;
            // item() has shown that block_ is set, and linkedEnds() gives ends only for a block in
            // a scene, so block_->scene() needs no test inside the loop.
            for (const auto& [end, relation] : linkedEnds()) {
                ends.append(connectorEndText(*block_->scene(), end));
            }
            if (ends.isEmpty()) {
                return QStringLiteral("Not linked");
            }
            return (c->connector().isInput() ? QStringLiteral("Linked from ") : QStringLiteral("Linked to "))
                   + ends.join(QStringLiteral(", "));
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const Connector* c = item();
        return c ? globalRect(viewOf(block_), c->sceneBoundingRect()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !isValid();
        return s;
    }

private:
    Plm::ConnectorRef ref() const
    {
        const Plm::Block* model = block_ ? block_->plmBlock() : nullptr;
        return Plm::ConnectorRef(model ? model->id() : boost::uuids::uuid{}, connector_);
    }

    // The other ends of the model links at this connector.
    std::vector<std::pair<Plm::ConnectorRef, QAccessible::Relation>> linkedEnds() const
    {
        std::vector<std::pair<Plm::ConnectorRef, QAccessible::Relation>> ends;
        Emitter* scene = block_ ? block_->scene() : nullptr;
        const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
        if (!model) {
            return ends;
        }
        const Plm::ConnectorRef own = ref();
        // The model's links are scanned, not the scene's link items, so a link counts even when
        // nothing draws it. What is collected is the opposite end, with the relation it has to
        // this connector.
        for (uint32_t i = 0; i < model->numLinks(); ++i) {
            const Plm::Link& link = model->linkAt(i);
            if (link.input == own) {
                ends.emplace_back(link.output, QAccessible::Controller);
            } else if (link.output == own) {
                ends.emplace_back(link.input, QAccessible::Controlled);
            }
        }
        return ends;
    }

    QAccessibleInterface* interfaceOf(const Plm::ConnectorRef& end) const
    {
        Emitter* scene = block_ ? block_->scene() : nullptr;
        Es::Block* other = scene ? scene->findBlock(end.blockId) : nullptr;
        const SceneBlock* otherScene = other ? other->sceneBlock() : nullptr;
        QAccessibleInterface* otherBlock = other ? QAccessible::queryAccessibleInterface(other) : nullptr;
        if (!otherScene || !otherBlock) {
            return nullptr;
        }
        for (size_t i = 0; i < otherScene->numConnectorItems(); ++i) {
            // Connectors come first among a block's children, so the position in the scene block
            // is also the child index. Going through child() yields the registered interface, the
            // same one that a walk down the tree meets.
            if (otherScene->connectorItem(i)->connector() == end.connector) {
                return otherBlock->child(static_cast<int>(i));
            }
        }
        return nullptr;
    }

    QPointer<Es::Block> block_;
    Plm::Connector connector_;
};

// Qt deletes an interface along with its QObject, but connector interfaces have none; without this
// loop they would stay registered after the block's interface is gone.
BlockAccessible::~BlockAccessible()
{
    for (const auto& [key, id] : connectors_) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* BlockAccessible::child(int index) const
{
    Es::Block* b = block();
    const SceneBlock* scene = b ? b->sceneBlock() : nullptr;
    if (!scene || index < 0) {
        return nullptr;
    }
    const auto i = static_cast<size_t>(index);
    if (i < scene->numConnectorItems()) {
        const Plm::Connector& connector = scene->connectorItem(i)->connector();
        // The key is the connector's own identity and not its child index, so an interface stays
        // with its connector if the order changes.
        const Key key(connector.dir, static_cast<int32_t>(connector.type), connector.index);
        if (const auto found = connectors_.find(key); found != connectors_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* created = new ConnectorAccessible(b, connector);
        // Registering hands the interface to Qt's cache, which owns it from then on. The id is
        // kept so that later calls find it and the destructor can delete it.
        connectors_[key] = QAccessible::registerAccessibleInterface(created);
        return created;
    }
    const std::vector<GraphicsButton*> buttons = buttonsOf(b);
    // Connector indexes have returned by now, so the subtraction cannot wrap: with 3 connectors,
    // index 4 is button 1. An index past the buttons gives null.
    const size_t button = i - scene->numConnectorItems();
    return button < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[button]) : nullptr;
}

// A pop-up button of a block: named by the first sentence of its tool tip; pressing it acts.
class ButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ButtonAccessible(GraphicsButton* button)
        : QAccessibleObject(button)
    {
    }

    GraphicsButton* button() const { return qobject_cast<GraphicsButton*>(object()); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the action base must come before the conversion to void*: with two base
        // classes the address of that part can differ from this, and the caller casts straight
        // back to the action interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QWindow* window() const override
    {
        QAccessibleInterface* p = parent();
        return p ? p->window() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        EmitterWnd* view = nullptr;
        Es::Block* block = blockOfButton(button(), &view);
        return block ? QAccessible::queryAccessibleInterface(block) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const GraphicsButton* b = button();
        if (!b) {
            return {};
        }
        const QString tip = b->toolTip();
        if (t == QAccessible::Name) {
            // The name is the part before the first paragraph tag, the description the whole tip.
            // A tip of "Copy", a paragraph tag and "Makes a twin" gives the name "Copy" and the
            // description "Copy Makes a twin".
            const QString first = tip.section(QStringLiteral("<p>"), 0, 0);
            return QTextDocumentFragment::fromHtml(first).toPlainText().trimmed();
        }
        if (t == QAccessible::Description) {
            return QTextDocumentFragment::fromHtml(tip).toPlainText().simplified();
        }
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.pressed = button() && button()->isPressed();
        return s;
    }
    QRect rect() const override
    {
        EmitterWnd* view = nullptr;
        const GraphicsButton* b = button();
        // Called for the view alone. If no pop-up holds the button, view stays null and globalRect
        // answers with an empty rectangle.
        blockOfButton(b, &view);
        return b ? globalRect(view, b->sceneBoundingRect()) : QRect();
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        GraphicsButton* b = button();
        // The stored action runs directly, without mousePress and mouseRelease, so it does not
        // depend on the button being visible or on the pointer. Other action names and an empty
        // function are ignored.
        if (name == pressAction() && b && b->action()) {
            // The action may delete the button with its block: a copy runs.
            const GraphicsButton::Action action = b->action();
            action();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A link of the scheme, named by its ends; the link chosen by keys has the focus.
class LinkAccessible : public ViewEntryAccessible {
public:
    explicit LinkAccessible(BlockLink* link)
        : ViewEntryAccessible(link)
    {
    }

    BlockLink* link() const { return qobject_cast<BlockLink*>(object()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const BlockLink* l = link();
        const std::shared_ptr<Emitter> scene = sceneOf(viewOfLink(l));
        if (!l || !scene) {
            return {};
        }
        if (t == QAccessible::Name) {
            return linkAccessibleName(*scene, l->link());
        }
        if (t == QAccessible::Description) {
            const Plm::Emitter* model = scene->plmEmitter();
            // The model answers by index whether a link is reflected, so the link is looked up
            // first; one that is not found gets the same text as a plain link.
            const auto index = model ? model->findLink(l->link()) : boost::none;
            return index && model->isReflectedLinkIndex(*index) ? QStringLiteral("It stays with its source")
                                                                : QStringLiteral("Delete removes it");
        }
        return {};
    }
    QRect rect() const override
    {
        const BlockLink* l = link();
        return l ? globalRect(viewOfLink(l), l->sceneBoundingRect()) : QRect();
    }

protected:
    EmitterWnd* listingView() const override { return viewOfLink(link()); }
    void addChoice(QAccessible::State& s, const EmitterWnd& view) const override
    {
        const EditableEmitter* editable = view.editableEmitter();
        // The editing layer keeps the choice as a link value, so values are compared, not items.
        // state() has already checked the item, so link() is not null here.
        s.selected = editable && editable->chosenLink() && *editable->chosenLink() == link()->link();
        s.focused = s.selected && view.hasFocus();
    }
};

// The scheme view: a list of its blocks, then its links; the focus on the link chosen by keys,
// else on the last selected block.
class ViewAccessible : public QAccessibleWidget {
public:
    explicit ViewAccessible(EmitterWnd* view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }

    EmitterWnd* view() const { return static_cast<EmitterWnd*>(widget()); }
    // The blocks' items, then the links'.
    std::vector<QObject*> items() const
    {
        // This order defines the child indexes for the methods below. The list is rebuilt at each
        // call, so an index is good only until the scheme changes.
        std::vector<QObject*> all;
        for (Es::Block* block : blocksOf(view())) {
            all.push_back(block);
        }
        for (BlockLink* link : linksOf(view())) {
            all.push_back(link);
        }
        return all;
    }
    int childCount() const override { return static_cast<int>(items().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QObject*> all = items();
        return index >= 0 && static_cast<size_t>(index) < all.size()
                   ? QAccessible::queryAccessibleInterface(all[static_cast<size_t>(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QObject*> all = items();
        for (size_t i = 0; i < all.size(); ++i) {
            // Entries are matched by their QObject. A connector's interface has a null object and
            // matches nothing, as it is a child of its block and not of the view.
            if (child && child->object() == all[i]) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Blocks alone are tested, so a point over a link and no block gives null. Where blocks
        // overlap, the first in the list is returned; its own childAt can then find a connector or
        // button.
        for (Es::Block* block : blocksOf(view())) {
            QAccessibleInterface* c = QAccessible::queryAccessibleInterface(block);
            if (c && c->rect().contains(x, y)) {
                return c;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // The entries' own state() decides, so this answer cannot disagree with their focused
        // flag; it is null while the view lacks the focus.
        for (QObject* item : items()) {
            QAccessibleInterface* c = QAccessible::queryAccessibleInterface(item);
            if (c && c->state().focused) {
                return c;
            }
        }
        return nullptr;
    }
};

// Asked with each class name of the object's hierarchy, most derived first: the first ask answers.
QAccessibleInterface* schemeFactory(const QString&, QObject* object)
{
    // The object's type is tested, not the class name passed in, so subclasses are recognised too.
    // Qt's cache owns the interface returned; null lets Qt go on to its other factories.
    if (auto* view = qobject_cast<EmitterWnd*>(object)) {
        return new ViewAccessible(view);
    }
    if (auto* block = qobject_cast<Es::Block*>(object)) {
        return new BlockAccessible(block);
    }
    if (auto* button = qobject_cast<GraphicsButton*>(object)) {
        return new ButtonAccessible(button);
    }
    if (auto* link = qobject_cast<BlockLink*>(object)) {
        return new LinkAccessible(link);
    }
    return nullptr;
}

} // namespace

// The first test that answers names the block, so the order decides for a block that answers
// several. Global parameters are asked for before globals and parameters; moving that test down
// could lose their own word.
QString blockKindText(const Plm::Block& block)
{
    if (block.asGenerator()) {
        return QStringLiteral("Generator");
    }
    if (block.asConstruct()) {
        return QStringLiteral("Constructor");
    }
    if (block.asTerminator()) {
        return QStringLiteral("Terminator");
    }
    if (block.asPositioner()) {
        return QStringLiteral("Positioner");
    }
    if (block.asParamUserUpdater()) {
        return QStringLiteral("Updater");
    }
    if (block.asGlobParam()) {
        return QStringLiteral("Global parameter");
    }
    if (block.asGlob()) {
        return QStringLiteral("Global");
    }
    if (block.asParam()) {
        return QStringLiteral("Parameter");
    }
    if (block.asFunc()) {
        return QStringLiteral("Function");
    }
    return QStringLiteral("Block");
}

// The kind comes from the model and the caption from the renderer, and either may be missing. A
// function block captioned "Noise" reads "Function: Noise", and without a caption just "Function".
QString blockAccessibleName(const Es::Block& block)
{
    const Plm::Block* model = block.plmBlock();
    const BlockRenderer* renderer = block.renderer();
    const QString caption = renderer ? renderer->caption() : QString();
    const QString kind = model ? blockKindText(*model) : QStringLiteral("Block");
    return caption.isEmpty() ? kind : kind + QStringLiteral(": ") + caption;
}

// An unlabelled connector is numbered from 1: a vec2 input with index 0 reads "Input 1 (vec2
// input)", and with the label "Size" it reads "Size (vec2 input)".
QString connectorAccessibleName(const Connector& connector)
{
    const Plm::Connector& c = connector.connector();
    const QString what = typeText(c.type) + (c.isInput() ? QStringLiteral(" input") : QStringLiteral(" output"));
    QString label = connector.label();
    if (label.isEmpty()) {
        label = (c.isInput() ? QStringLiteral("Input ") : QStringLiteral("Output ")) + QString::number(c.index + 1);
    }
    return label + QStringLiteral(" (") + what + QStringLiteral(")");
}

QString linkAccessibleName(const Emitter& scene, const Plm::Link& link)
{
    const Plm::Emitter* model = scene.plmEmitter();
    const auto index = model ? model->findLink(link) : boost::none;
    const QString kind = index && model->isReflectedLinkIndex(*index) ? QStringLiteral("Reflected link")
                                                                      : QStringLiteral("Link");
    // One arg call with three texts fills the places in a single pass; in chained calls a "%3"
    // inside a caption would be taken for a place to fill.
    return QStringLiteral("%1 from %2 to %3")
        .arg(kind, connectorEndText(scene, link.output), connectorEndText(scene, link.input));
}

// Function blocks have a position of their own, while other blocks are placed by the row the model
// gives them. The result is empty when the scene, the model or the row is missing, and
// BlockAccessible then leaves this part out.
QString blockPlaceText(const Es::Block& block)
{
    const Emitter* scene = block.scene();
    const Plm::Emitter* model = scene ? scene->plmEmitter() : nullptr;
    const Plm::Block* own = block.plmBlock();
    if (!model || !own) {
        return {};
    }
    // A pinned function at 1.5 and -2 reads "At x 1.5, y -2, pinned".
    if (const Plm::BlockFunc* func = own->asFunc()) {
        return QStringLiteral("At x %1, y %2, %3")
            .arg(number(func->position().x), number(func->position().y),
                 func->pinned() ? QStringLiteral("pinned") : QStringLiteral("floating"));
    }
    const std::optional<Es::SchemeAnchor> row = Es::rowOf(*model, own->id());
    if (!row) {
        return {};
    }
    if (*row == Es::SchemeAnchor::Params) {
        const boost::optional<size_t> index = scene->paramIndex(own->id());
        // Places count from 1: index 0 in an order of 3 reads "Place 1 of 3 in the parameters
        // column".
        return index ? QStringLiteral("Place %1 of %2 in the parameters column")
                           .arg(*index + 1)
                           .arg(scene->paramOrder().size())
                     : QString();
    }
    // The numbers are the displacement of the whole row, so they are the same for blocks that
    // share it.
    const glm::vec2 at = Es::anchorDisplacement(*model, *row);
    return QStringLiteral("In the %1 row at x %2, y %3")
        .arg(*row == Es::SchemeAnchor::Globals ? QStringLiteral("globals") : QStringLiteral("constructs"), number(at.x),
             number(at.y));
}

void installSchemeAccessibility()
{
    // A static local is initialised once, so repeated calls install the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&schemeFactory);
        return true;
    }();
    (void)installed;
}

// Sends nothing unless the view has the keyboard focus and a block is selected. The target follows
// the rule of the entries' focused state: a chosen link goes before the last selected block.
void announceSchemeFocus(EmitterWnd& view)
{
    const EditableEmitter* editable = view.editableEmitter();
    const std::shared_ptr<Emitter> scene = editable ? editable->scene() : nullptr;
    if (!scene || editable->selectionSize() == 0 || !view.hasFocus()) {
        return;
    }
    QObject* focus = scene->findBlock(editable->selection().back());
    if (editable->chosenLink()) {
        const auto link = scene->linkItems().find(*editable->chosenLink());
        // A chosen link without an item in the scene gives null and so no event. The block is not
        // announced in its place, since its state would not be focused either.
        focus = link != scene->linkItems().end() ? link->second : nullptr;
    }
    if (!focus) {
        return;
    }
    QAccessibleEvent event(focus, QAccessible::Focus);
    sendSchemeEvent(event);
}

// The place is part of the block's description, so a move is reported as a changed description,
// and a reader that asks again gets the new blockPlaceText. Unlike the focus event, this does not
// depend on the view having the focus.
void announceSchemePlace(EmitterWnd& view)
{
    const EditableEmitter* editable = view.editableEmitter();
    const std::shared_ptr<Emitter> scene = editable ? editable->scene() : nullptr;
    Es::Block* block = scene && editable->selectionSize() > 0 ? scene->findBlock(editable->selection().back())
                                                              : nullptr;
    if (!block) {
        return;
    }
    QAccessibleEvent event(block, QAccessible::DescriptionChanged);
    sendSchemeEvent(event);
}

} // namespace Ple
