#pragma once

#include "particle_layout_model/graph/connector_ref.h"
#include "particle_layout_model/graph/link.h"

#include <boost/optional.hpp>

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QListWidget;

namespace Ple {

class Emitter;

namespace Es {
class Block;
}

// One end of a link as the dialog lists it: the connector and the words for it.
struct LinkEnd {
    Plm::ConnectorRef ref;
    QString text;
};

// The block's connectors in the block's order, named as a screen reader names them.
std::vector<LinkEnd> connectorsOf(const Es::Block& block);
// The connectors of the scheme's other blocks a link at the connector may end at: the other
// direction, the same value type, an input the model lets a link end at; blocks in id order.
std::vector<LinkEnd> compatibleConnectors(const Emitter& scene, const Plm::ConnectorRef& from);
// The link between two ends of opposite directions, its output first.
Plm::Link linkBetween(const Plm::ConnectorRef& a, const Plm::ConnectorRef& b);

// "Link connectors": a link made or taken off by keys. The selected block's connectors in one list
// ("From connector"), the compatible connectors of the other blocks in the other ("To connector"),
// those linked already marked "(linked)": for them the dialog's button unlinks.
class LinkConnectorsDialog : public QDialog {
    Q_OBJECT

public:
    LinkConnectorsDialog(QWidget* parent, const Emitter& scene, const Es::Block& block);
    ~LinkConnectorsDialog() override;

    QComboBox* fromBox() const { return from_; }
    QListWidget* toList() const { return to_; }
    // The link the two choices make; none while either is missing.
    boost::optional<Plm::Link> chosenLink() const;
    // Whether the chosen link is one of the emitter's own: accepting takes it off.
    bool unlinks() const;

private:
    void fillTargets();
    // The button says what accepting does: "Link", or "Unlink" for a link there already.
    void updateButton();

    const Emitter& scene_;
    std::vector<LinkEnd> sources_;
    std::vector<LinkEnd> targets_;
    QComboBox* from_;
    QListWidget* to_;
};

} // namespace Ple
