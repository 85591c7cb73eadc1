/*
 * Provides the common ground for the curve editor tests: one QApplication, small builders for
 * curves, and a widget driven by synthetic events. SetUp makes the application before any widget;
 * a derived fixture then adds its curve and paints, which sets the canvas size before input is
 * sent. Mouse and wheel events go to the canvas, while keys go to the widget itself.
 */
#include "plot_ed_fixture.h"

#include "qt_ext/testing/box_fence.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

void ensureTestApp()
{
    // QApplication keeps argc by reference and uses argv for as long as it lives, so both need
    // static storage.
    static int argc = 1;
    static char name[] = "curve_editor_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; destroying it among the static objects gains nothing.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QtExtTesting::watchShownDialogs();
}

ModalResponder::ModalResponder(std::function<void(QDialog*)> body)
    : body_(std::move(body))
{
    timer_.setSingleShot(true);
    // The 0 ms timer fires on the next pass of an event loop, which is the dialog's own loop once
    // it opens modally. There is no retry: with no modal dialog active by then, seen_ stays 0.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++seen_;
            body_(dialog);
        }
    });
    timer_.start(0);
}

KeySpec smooth(float time, float value)
{
    return {PlotKeySmooth::TypeCode, time, value, value};
}

KeySpec corner(float time, float value)
{
    return {PlotKeyCorner::TypeCode, time, value, value};
}

KeySpec broken(float time, float in, float out)
{
    return {PlotKeyBroken::TypeCode, time, in, out};
}

std::shared_ptr<Plot> makePlot(std::initializer_list<KeySpec> keys, std::initializer_list<int> segments)
{
    auto plot = std::make_shared<Plot>();
    const int* seg = segments.begin();
    bool first = true;
    for (const KeySpec& k : keys) {
        PlotSegment segment = PlotSegment::linear();
        // The first key has no segment before it, so the list is read from the second key on. For
        // 4 keys, {Bezier, 0, 0} curves just the join of keys 0 and 1; a list that runs out leaves
        // the rest linear.
        if (!first && seg != segments.end()) {
            if (*seg++ == PlotSegment::Bezier) {
                segment = PlotSegment::bezier({1.0f, 0.0f}, 0.33f, {-1.0f, 0.0f}, 0.33f);
            }
        }
        if (k.type == PlotKeySmooth::TypeCode) {
            first ? plot->addKey(PlotKeySmooth(k.time, k.in)) : plot->addKey(PlotKeySmooth(k.time, k.in), segment);
        } else if (k.type == PlotKeyCorner::TypeCode) {
            first ? plot->addKey(PlotKeyCorner(k.time, k.in)) : plot->addKey(PlotKeyCorner(k.time, k.in), segment);
        } else {
            first ? plot->addKey(PlotKeyBroken(k.time, k.in, k.out)) : plot->addKey(PlotKeyBroken(k.time, k.in, k.out), segment);
        }
        first = false;
    }
    return plot;
}

void PlotEdFixture::SetUp()
{
    ensureTestApp();
    toolBar = std::make_unique<QToolBar>();
    widget = std::make_unique<PlotEdWidget>(toolBar.get());
    widget->resize(400, 300);
    // The position is the middle of the view: time starts at 1 - 2 = -1, which puts 0 at pixel
    // 100, and the top value is 0.5 + 1.5 = 2, which puts 0 at pixel 200.
    widget->setViewPos({1.0f, 0.5f});
    widget->setViewSize({4.0f, 3.0f});
}

void PlotEdFixture::TearDown()
{
    widget.reset();
    toolBar.reset();
}

void PlotEdFixture::paint()
{
    widget->canvas()->grab();
    ASSERT_TRUE(widget->canvasSize());
}

QPoint PlotEdFixture::px(float time, float value)
{
    // Fixed to the view from SetUp, so it no longer fits after a pan or zoom.
    return QPoint(static_cast<int>(std::lround(100 * time + 100)), static_cast<int>(std::lround(200 - 100 * value)));
}

void PlotEdFixture::press(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    QTest::mousePress(widget->canvas(), button, mods, p);
}

void PlotEdFixture::release(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    QTest::mouseRelease(widget->canvas(), button, mods, p);
}

void PlotEdFixture::move(QPoint p, Qt::KeyboardModifiers mods)
{
    // QTest::mouseMove takes no modifiers, so the event is built by hand. A move has no button of
    // its own and reports the ones held.
    QMouseEvent event(QEvent::MouseMove, QPointF(p), widget->canvas()->mapToGlobal(QPointF(p)), Qt::NoButton,
                      QGuiApplication::mouseButtons(), mods);
    QApplication::sendEvent(widget->canvas(), &event);
}

void PlotEdFixture::doubleClick(QPoint p, Qt::KeyboardModifiers mods)
{
    QTest::mouseDClick(widget->canvas(), Qt::LeftButton, mods, p);
}

void PlotEdFixture::wheel(QPoint p, int delta)
{
    QWheelEvent event(QPointF(p), widget->canvas()->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget->canvas(), &event);
}

void PlotEdFixture::key(Qt::Key k, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(widget.get(), k, mods);
}

void PlotEdFixture::keyPress(Qt::Key k, Qt::KeyboardModifiers mods)
{
    QTest::keyPress(widget.get(), k, mods);
}

void PlotEdFixture::keyRelease(Qt::Key k, Qt::KeyboardModifiers mods)
{
    QTest::keyRelease(widget.get(), k, mods);
}

void ThreeKeysFixture::SetUp()
{
    PlotEdFixture::SetUp();
    plot = makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
    widget->addPlot(plot, "curve", Qt::red);
    // The call is a toggle, so it relies on snapping being on in a new widget.
    widget->onToolbarSnap(); // snapping off unless a test turns it on
    paint();
}

void ThreeKeysFixture::click(QPoint p, Qt::KeyboardModifiers mods)
{
    press(p, Qt::LeftButton, mods);
    release(p, Qt::LeftButton, mods);
}

std::vector<size_t> ThreeKeysFixture::selectedKeys() const
{
    std::vector<size_t> keys;
    for (size_t i = 0; i < widget->selectedKeyCount(); ++i) {
        keys.push_back(widget->selectedKey(i).key);
    }
    return keys;
}
