#pragma once

#include "common/scheme/stroke_path_item.h"

#include "particle_layout_model/graph/link.h"

#include <boost/optional.hpp>

#include <QObject>

#include <memory>
#include <vector>

namespace Plm {
class EmitterExportCompilerBase;
}

namespace Ple {

class Emitter;

// One link of the emitter: a curve from the output connector to the input connector that
// leaves each connector along its outward direction, with an arrow head on the input's rim.
// vec3 links are drawn 2 pixels wide, vec2 links 1.5, the others 1; reflected links in the
// style's reflected colour. A link whose block or connector the scene does not show draws
// nothing. An export target that finds the link circular marks it in the error colour; the link
// chosen by keys is drawn 2 pixels wider in the selected blocks' outline colour.
class BlockLink : public QObject, public StrokePathItem {
    Q_OBJECT

public:
    BlockLink(Emitter* scene, const Plm::Link& link);
    ~BlockLink() override;
    BlockLink(const BlockLink&) = delete;
    BlockLink& operator=(const BlockLink&) = delete;

    const Plm::Link& link() const { return link_; }
    QGraphicsPathItem* errorItem() const { return errorItem_; }

    // Sets the pens and, when an end moved, the path; nothing while the scene reaches no model
    // emitter. The first form asks the emitter whether the link is a reflected one.
    void updatePath();
    void updatePath(bool reflected);
    void setExportIssues(const std::vector<std::shared_ptr<Plm::EmitterExportCompilerBase>>& compilers);
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);

private:
    Plm::Link link_;
    Emitter* scene_;
    QGraphicsPathItem* errorItem_;
    boost::optional<QPointF> cachedStart_;
    boost::optional<QPointF> cachedEnd_;
    bool chosen_ = false;
};

} // namespace Ple
