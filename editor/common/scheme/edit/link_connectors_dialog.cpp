/*
 * Offers the choice behind a link made by keys: the free functions list a block's connectors and
 * filter the rest of the scheme for partners, and the dialog shows both lists. Rows of the two
 * widgets match sources_ and targets_ by index, so a widget and its vector must be filled
 * together. A new source refills the targets, and a new target row updates the button. The dialog
 * leaves the model untouched: its caller can read chosenLink() and unlinks() after it is accepted.
 */
#include "common/scheme/edit/link_connectors_dialog.h"

#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Ple {

std::vector<LinkEnd> connectorsOf(const Es::Block& block)
{
    std::vector<LinkEnd> ends;
    const SceneBlock* scene = block.sceneBlock();
    const Plm::Block* model = block.plmBlock();
    for (size_t i = 0; scene && model && i < scene->numConnectorItems(); ++i) {
        const Connector* c = scene->connectorItem(i);
        ends.push_back({Plm::ConnectorRef(model->id(), c->connector()), connectorAccessibleName(*c)});
    }
    return ends;
}

std::vector<LinkEnd> compatibleConnectors(const Emitter& scene, const Plm::ConnectorRef& from)
{
    std::vector<LinkEnd> ends;
    const Plm::Emitter* model = scene.plmEmitter();
    if (!model) {
        return ends;
    }
    for (const auto& [id, block] : scene.blockItems()) {
        if (id == from.blockId) {
            continue;
        }
        for (const LinkEnd& end : connectorsOf(*block)) {
            const Plm::Connector& c = end.ref.connector;
            if (c.isInput() == from.connector.isInput() || c.type != from.connector.type) {
                continue;
            }
            // The model is asked about the input end, whichever side that is. From an output, each
            // candidate input is asked about; from an input, the question is the same for each
            // candidate, so a refusal leaves the list empty.
            const Plm::ConnectorRef& input = c.isInput() ? end.ref : from;
            if (!model->canConnect(input)) {
                continue;
            }
            ends.push_back({end.ref, blockAccessibleName(*block) + QStringLiteral(", ") + end.text});
        }
    }
    return ends;
}

Plm::Link linkBetween(const Plm::ConnectorRef& a, const Plm::ConnectorRef& b)
{
    // Opposite directions are the caller's duty and are not tested here. Output first is the order
    // in which the dialog compares links with the model's, so a choice made from either side finds
    // the same link.
    return a.connector.isOutput() ? Plm::Link{a, b} : Plm::Link{b, a};
}

LinkConnectorsDialog::LinkConnectorsDialog(QWidget* parent, const Emitter& scene, const Es::Block& block)
    : QDialog(parent)
    , scene_(scene)
    , sources_(connectorsOf(block))
    , from_(new QComboBox(this))
    , to_(new QListWidget(this))
{
    setWindowTitle(tr("Link connectors"));
    setObjectName(QStringLiteral("LinkConnectorsDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Block: %1").arg(blockAccessibleName(block)), this));

    auto* fromLabel = new QLabel(tr("&From connector:"), this);
    fromLabel->setBuddy(from_);
    from_->setAccessibleName(tr("From connector"));
    for (const LinkEnd& end : sources_) {
        from_->addItem(end.text);
    }
    layout->addWidget(fromLabel);
    layout->addWidget(from_);

    auto* toLabel = new QLabel(tr("&To connector:"), this);
    toLabel->setBuddy(to_);
    to_->setAccessibleName(tr("To connector"));
    layout->addWidget(toLabel);
    layout->addWidget(to_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("&Link"));
    ok->setAccessibleName(tr("Link"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signals are connected after from_ has its items, since the first item added already
    // changes the current index. fillTargets() then runs once, by the call below, when the button
    // box exists for updateButton() to find.
    connect(from_, &QComboBox::currentIndexChanged, this, [this] { fillTargets(); });
    connect(to_, &QListWidget::currentRowChanged, this, [this] { updateButton(); });
    connect(to_, &QListWidget::itemActivated, this, [this] {
        if (chosenLink()) {
            accept();
        }
    });
    fillTargets();
    from_->setFocus();
}

LinkConnectorsDialog::~LinkConnectorsDialog() = default;

void LinkConnectorsDialog::fillTargets()
{
    to_->clear();
    targets_.clear();
    const int index = from_->currentIndex();
    if (index >= 0 && static_cast<size_t>(index) < sources_.size()) {
        targets_ = compatibleConnectors(scene_, sources_[static_cast<size_t>(index)].ref);
    }
    const Plm::Emitter* model = scene_.plmEmitter();
    for (const LinkEnd& end : targets_) {
        // targets_ has entries only if index passed the range test above, so it is a valid source
        // row here.
        const Plm::Link link = linkBetween(sources_[static_cast<size_t>(index)].ref, end.ref);
        const bool linked = model
                            && std::find(model->links().begin(), model->links().end(), link) != model->links().end();
        to_->addItem(linked ? tr("%1 (linked)").arg(end.text) : end.text);
    }
    // Setting the row calls updateButton() through the signal; the direct call below also covers
    // an empty list, where no row is set and the button must be disabled.
    if (!targets_.empty()) {
        to_->setCurrentRow(0);
    }
    updateButton();
}

bool LinkConnectorsDialog::unlinks() const
{
    const boost::optional<Plm::Link> link = chosenLink();
    const Plm::Emitter* model = scene_.plmEmitter();
    return link && model && std::find(model->links().begin(), model->links().end(), *link) != model->links().end();
}

void LinkConnectorsDialog::updateButton()
{
    auto* buttons = findChild<QDialogButtonBox*>();
    QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (!ok) {
        return;
    }
    ok->setEnabled(chosenLink().has_value());
    // The ampersand marks the shortcut letter in the shown text, so the accessible name is set
    // separately without it.
    ok->setText(unlinks() ? tr("&Unlink") : tr("&Link"));
    ok->setAccessibleName(unlinks() ? tr("Unlink") : tr("Link"));
}

boost::optional<Plm::Link> LinkConnectorsDialog::chosenLink() const
{
    const int from = from_->currentIndex();
    const int to = to_->currentRow();
    // Both rows are tested against the vectors because this also runs from signals while
    // fillTargets() is clearing the list, and without a chosen row currentRow() is -1.
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= sources_.size()
        || static_cast<size_t>(to) >= targets_.size()) {
        return boost::none;
    }
    return linkBetween(sources_[static_cast<size_t>(from)].ref, targets_[static_cast<size_t>(to)].ref);
}

} // namespace Ple

#include "moc_link_connectors_dialog.cpp"
