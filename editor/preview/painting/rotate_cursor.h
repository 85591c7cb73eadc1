#pragma once

class QCursor;
class QPainterPath;

namespace Ple::Preview {

// The cursor shown over an object's rotation zone and while rotating it: a curved double arrow
// turned by the angle (degrees). Kept for the process and built again only when the angle
// differs from the kept one's by 5 degrees or more.
QCursor rotateCursor(float angleDegrees);
// A new rotate cursor: 32 x 32 logical pixels at device pixel ratio 2, hot spot at the centre.
QCursor makeRotateCursor(float angleDegrees);
// The open arrow head at the end of the cursor's arc at angleDegrees, pointing along the arc
// away from its middle (direction +1 or -1).
QPainterPath rotateCursorArrowHead(float angleDegrees, float direction);

} // namespace Ple::Preview
