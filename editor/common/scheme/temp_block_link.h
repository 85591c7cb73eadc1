#pragma once

#include "common/scheme/stroke_path_item.h"

#include "particle_layout_model/graph/connector_ref.h"

#include <QObject>

namespace Ple {

class Emitter;

// The dashed rubber band of a link being dragged: from the connector where the drag started,
// leaving it along its outward direction, to the free end under the cursor.
class TempBlockLink : public QObject, public StrokePathItem {
    Q_OBJECT

public:
    TempBlockLink(Emitter* scene, const Plm::ConnectorRef& start, const QPointF& endPoint);
    ~TempBlockLink() override;
    TempBlockLink(const TempBlockLink&) = delete;
    TempBlockLink& operator=(const TempBlockLink&) = delete;

    const Plm::ConnectorRef& start() const { return start_; }
    QPointF endPoint() const { return end_; }
    void setEndPoint(const QPointF& point) { end_ = point; }
    // Draws the curve; nothing while the start connector has no item.
    void updatePath();

private:
    Emitter* scene_;
    Plm::ConnectorRef start_;
    QPointF end_;
};

} // namespace Ple
