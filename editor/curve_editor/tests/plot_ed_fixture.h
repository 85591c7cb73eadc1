#pragma once

#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_widget.h"
#include "utils/curves/plot.h"

#include <QPoint>
#include <QTimer>

#include <boost/optional/optional_io.hpp>
#include <QToolBar>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

inline std::ostream& operator<<(std::ostream& o, const PlotKeyRef& r)
{
    static const char* const sides[] = {"whole", "in side", "out side", "in handle", "out handle"};
    const auto side = static_cast<size_t>(r.side);
    o << "{key " << r.key << ", ";
    return (side < std::size(sides) ? o << sides[side] : o << static_cast<int>(r.side)) << "}";
}

namespace glm {
inline std::ostream& operator<<(std::ostream& o, const vec2& v)
{
    return o << "(" << v.x << ", " << v.y << ")";
}
} // namespace glm

// The test program's QApplication, created on first use (test discovery runs without one).
void ensureTestApp();

class QDialog;

// Answers the modal dialog that opens next, if any, with body (which must close it). The answer
// is given up when the responder goes out of scope, so it never reaches a later test's dialog.
class ModalResponder {
public:
    explicit ModalResponder(std::function<void(QDialog*)> body);
    int seen() const { return seen_; }

private:
    std::function<void(QDialog*)> body_;
    QTimer timer_;
    int seen_ = 0;
};

struct KeySpec {
    int type;
    float time;
    float in;
    float out;
};

// A curve from keys and the segment type between each pair (linear when segments is empty).
std::shared_ptr<Plot> makePlot(std::initializer_list<KeySpec> keys, std::initializer_list<int> segments = {});
KeySpec smooth(float time, float value);
KeySpec corner(float time, float value);
KeySpec broken(float time, float in, float out);

// A widget whose canvas fills it: 400 x 300 pixels, an outside tool bar, the view set so that
// one curve unit is 100 pixels on both axes and (0, 0) is at pixel (100, 200).
class PlotEdFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Paints the canvas once, which sets the canvas size.
    void paint();
    // Pixel of a curve point, and curve point of a pixel, in this view.
    static QPoint px(float time, float value);

    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    void release(QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    void move(QPoint p, Qt::KeyboardModifiers mods = {});
    void doubleClick(QPoint p, Qt::KeyboardModifiers mods = {});
    void wheel(QPoint p, int delta);
    void key(Qt::Key key, Qt::KeyboardModifiers mods = {});
    void keyPress(Qt::Key key, Qt::KeyboardModifiers mods = {});
    void keyRelease(Qt::Key key, Qt::KeyboardModifiers mods = {});

    template <typename State>
    bool isIn() const
    {
        return widget->stateMachine().currentAs<State>() != nullptr;
    }

    std::unique_ptr<QToolBar> toolBar;
    std::unique_ptr<PlotEdWidget> widget;
    Qt::MouseButtons buttons;
};

// Three smooth keys (0, 0), (1, 1), (2, 0) joined by lines; at pixels (100, 200), (200, 100), (300, 200).
class ThreeKeysFixture : public PlotEdFixture {
protected:
    void SetUp() override;

    void click(QPoint p, Qt::KeyboardModifiers mods = {});
    std::vector<size_t> selectedKeys() const;

    std::shared_ptr<Plot> plot;
};
