// The "Preview" dock, from the view's cameras up: the cameras, the texts and files of renderer
// errors, the editors' base, the scene layout with its render objects, the preview window, and the
// view editor in the preview window of a real project.
//
// Sections and their suites:
//   1. Cameras                        View2Projection
//   2. Renderer errors and the clock  RenderErrorText, RenderErrorFile, HudClock
//   3. Editors' base                  BaseEdTest
//   4. Scene layout                   LayoutTest
//   5. Render objects                 RenderObjectsTest
//   6. Preview window                 PreviewWndChanges, PreviewWndTest
//   7. View editor                    ViewEdTest

#include "common/documents/project.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/testing/accessible_walk.h"
#include "preview/media/image_sequence_loader.h"
#include "preview/media/video_frame_provider.h"
#include "preview/painting/clock_text.h"
#include "preview/render/texture.h"
#include "preview/render/texture_rect.h"
#include "preview/testing/test_app.h"
#include "preview/window/editors/base_ed.h"
#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/render_error.h"
#include "preview/window/render_objects.h"
#include "preview/window/testing/fake_view_provider.h"
#include "preview/window/testing/window_testing.h"
#include "preview/window/view/view2_projection.h"
#include "preview/window/view/view2_wnd.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/project/scene_object.h"
#include "qt_ext/testing/qt_test_files.h"

#include "utils/fsm/editor_fsm.h"
#include "utils/scope/scope_guard.h"
#include "utils/testing/fifo_guard.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- Cameras ----
// The view's cameras, entry by entry.

namespace ProjectionTests {

using Ple::Preview::View2ProjOrtho;
using Ple::Preview::View2ProjPerspective;

// The point in normalised device coordinates.
glm::vec3 ndc(const glm::mat4& p, const glm::mat4& v, const glm::vec3& point)
{
    // glm matrices are indexed by column, then row, and act on column vectors, so the view matrix
    // applies first. The division by w changes nothing for the orthographic camera, whose w is 1,
    // and gives the foreshortening of the perspective one.
    const glm::vec4 clip = p * v * glm::vec4(point, 1.0f);
    return glm::vec3(clip) / clip.w;
}

// Checks single matrix entries rather than mapped points, because the depth terms are so extreme
// that an error in them would hardly show in x and y. Entries are read as p[column][row], so
// p[3][2] is the depth offset.
TEST(View2Projection, OrthographicEntries)
{
    const View2ProjOrtho ortho(false, false);
    glm::mat4 p, v;
    ortho.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    EXPECT_FLOAT_EQ(p[0][0], 2.0f / 400.0f);
    EXPECT_FLOAT_EQ(p[1][1], 2.0f / 200.0f);
    // The expected depth terms fit a far plane of about 3.4028e36 and a near plane at a thousandth
    // of it: 2 / (f - n) is 5.8834e-37, and (f + n) / (f - n) = 1.001 / 0.999 = 1.002002. The
    // tolerance has to be this tiny because the usual ones would accept 0 as well.
    EXPECT_NEAR(p[2][2], -5.8833554e-37f, 1e-42f);
    EXPECT_NEAR(p[3][2], -1.0020019f, 1e-6f);
    // The view's centre (10, -5) leaves no trace in the projection: it belongs to the view matrix,
    // which moves the camera there.
    EXPECT_EQ(p[3][0], 0.0f);
    EXPECT_EQ(p[3][1], 0.0f);
    EXPECT_EQ(p[3][3], 1.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    EXPECT_EQ(p[2][3], 0.0f);
    // The camera sits half the depth range in front of the plane.
    EXPECT_FLOAT_EQ(glm::inverse(v)[3][2], 1.7014116e36f);
    const View2ProjOrtho forward(false, true);
    // Flipping Z puts the camera on the other side of the plane at the same distance. The inverse
    // of the view matrix gives the camera's place in the scene, its last column being the
    // position.
    forward.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    EXPECT_FLOAT_EQ(glm::inverse(v)[3][2], -1.7014116e36f);
}

TEST(View2Projection, OrthographicEdgesFollowYDown)
{
    glm::mat4 p, v;
    const View2ProjOrtho up(false, false);
    up.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    // The view is 400 x 200 units around (10, -5), so its right edge lies at 10 + 200 = 210 and
    // the edge towards larger Y at -5 + 100 = 95.
    EXPECT_NEAR(ndc(p, v, {210.0f, -5.0f, 0.0f}).x, 1.0f, 1e-5f) << "right edge";
    EXPECT_NEAR(ndc(p, v, {10.0f, 95.0f, 0.0f}).y, 1.0f, 1e-5f) << "top edge";

    const View2ProjOrtho down(true, false);
    down.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    EXPECT_NEAR(ndc(p, v, {10.0f, 95.0f, 0.0f}).y, -1.0f, 1e-5f) << "bottom edge when Y points down";
    // Turning Y must not mirror the picture sideways, so the right edge is checked again with the
    // flipped camera.
    EXPECT_NEAR(ndc(p, v, {210.0f, -5.0f, 0.0f}).x, 1.0f, 1e-5f);
}

TEST(View2Projection, PerspectiveFieldOfView)
{
    struct Case {
        bool horizontal;
        float expectedFov;
    };
    // A 2:1 view with 60 degrees: horizontal divides by the aspect ratio.
    for (const Case& c : {Case{true, 30.0f}, Case{false, 60.0f}}) {
        const View2ProjPerspective persp(false, false, c.horizontal, 60.0f, 0.01f);
        glm::mat4 p, v;
        persp.projectionMatrix(400.0f, 200.0f, {0.0f, 0.0f}, p, v);
        const float t = std::tan(c.expectedFov * 0.017453292f * 0.5f);
        EXPECT_FLOAT_EQ(p[1][1], 1.0f / t) << c.horizontal;
        EXPECT_FLOAT_EQ(p[0][0], 1.0f / (2.0f * t));
        EXPECT_EQ(p[2][3], -1.0f);
        EXPECT_EQ(p[3][3], 0.0f);
        // The camera stands where half the view's height, 100 units, fills half the angle: for 30
        // degrees t is 0.2679 and d is 373.2, for 60 degrees t is 0.5774 and d is 173.2. The
        // planes scale with that distance, near at the factor 0.01 and far at ten times, so a
        // larger view keeps its depth range in proportion.
        const float d = 100.0f / t;
        const float n = 0.01f * d;
        const float f = 10.0f * d;
        EXPECT_FLOAT_EQ(p[2][2], -(f + n) / (f - n));
        EXPECT_FLOAT_EQ(p[3][2], -(2.0f * f * n) / (f - n));
        EXPECT_FLOAT_EQ(glm::inverse(v)[3][2], d);
    }
}

// Changing the camera type in the project must not shift or resize what lies in the plane Z = 0.
// This holds because the perspective camera's distance is derived from the view's size. Points off
// the plane would differ, so each sample has Z = 0, and the four flip combinations make sure both
// cameras turn their axes alike.
TEST(View2Projection, PerspectiveAndOrthographicAgreeOnThePlaneZZero)
{
    for (bool flippedY : {false, true}) {
        for (bool flippedZ : {false, true}) {
            const View2ProjOrtho ortho(flippedY, flippedZ);
            const View2ProjPerspective persp(flippedY, flippedZ, true, 45.0f, 0.01f);
            glm::mat4 po, vo, pp, vp;
            ortho.projectionMatrix(640.0f, 480.0f, {30.0f, 20.0f}, po, vo);
            persp.projectionMatrix(640.0f, 480.0f, {30.0f, 20.0f}, pp, vp);
            for (const glm::vec3 point : {glm::vec3(30, 20, 0), glm::vec3(-100, 150, 0), glm::vec3(300, -200, 0)}) {
                const glm::vec3 a = ndc(po, vo, point);
                const glm::vec3 b = ndc(pp, vp, point);
                EXPECT_NEAR(a.x, b.x, 1e-4f) << flippedY << flippedZ;
                EXPECT_NEAR(a.y, b.y, 1e-4f) << flippedY << flippedZ;
            }
        }
    }
}

} // namespace ProjectionTests

// ---- Renderer errors and the clock ----
// The texts of a renderer's error notification, the file its link writes, and the HUD clock.

namespace RenderErrorTests {

using Ple::Preview::renderErrorText;

// One table for the ways a message is split into the text shown and the text kept for the file.
// Each case gives the raw bytes, the markup for the notification, the file's content and whether a
// link leads there.
TEST(RenderErrorText, ShortLongAndShaderTexts)
{
    struct Case {
        const char* name;
        std::string what;
        QString shown;
        std::string fileText;
        bool hasLink;
    };
    const std::string long400(400, 'x');
    const std::string shader = "#version 330 core\nvoid main() {}\n";
    // A text over 300 bytes is cut and linked with "Read more". When a shader follows the
    // messages, the part before "#version" is shown, trimmed and with <br> between its lines, and
    // the file gets the shader alone under "Open shader". The shown text is escaped because the
    // notification reads it as markup; the file text stays raw.
    const Case cases[] = {
        {"three letters", "abc", "abc", "abc", false},
        {"seven bytes are never searched", "#versio", "#versio", "#versio", false},
        {"400 bytes", long400, QString(300, 'x') + "...<p><a href=\"ref\">Read more</a>", long400, true},
        {"compiler output before a shader", "  0:1 error: bad\n" + shader,
         "0:1 error: bad<p><a href=\"ref\">Open shader</a>", shader, true},
        {"two lines of output", "line one\nline two\n" + shader,
         "line one<br>line two<p><a href=\"ref\">Open shader</a>", shader, true},
        {"markup is shown as text", "<b>x</b> & y", "&lt;b&gt;x&lt;/b&gt; &amp; y", "<b>x</b> & y", false},
    };
    for (const Case& c : cases) {
        const Ple::Preview::RenderErrorText text = renderErrorText(c.what);
        EXPECT_EQ(text.shown, c.shown) << c.name;
        EXPECT_EQ(text.fileText, c.fileText) << c.name;
        EXPECT_EQ(text.hasLink, c.hasLink) << c.name;
    }
}

TEST(RenderErrorText, ACutNeverSplitsACharacter)
{
    // 299 ASCII bytes, then a two-byte character across the 300-byte limit.
    const std::string what = std::string(299, 'a') + "\xC3\xA9" + std::string(100, 'b');
    const Ple::Preview::RenderErrorText text = renderErrorText(what);
    // The limit of 300 bytes falls between the two bytes of the character, so the cut steps back
    // to 299. Half a character would decode to the replacement character, which the next check
    // looks for.
    EXPECT_TRUE(text.shown.startsWith(QString(299, 'a') + "..."));
    EXPECT_FALSE(text.shown.contains(QChar::ReplacementCharacter));
    // Shortening concerns the notification alone: the file still gets the character and the 100
    // bytes after it.
    EXPECT_EQ(text.fileText, what);
}

// The temporary folder the error files go into, for the life of the object.
class TemporaryFolder {
public:
    // Qt takes the temporary folder from TMPDIR on Unix, so changing the variable redirects the
    // files. It belongs to the whole process: the old value is saved before the new one is set,
    // and the object has to outlive the calls that should see the folder.
    explicit TemporaryFolder(const QString& path)
        : saved_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    // A null value means that the variable was not set before, so it is removed again. Putting
    // back an empty value would leave it defined, which is a different state.
    ~TemporaryFolder() { saved_.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved_); }
    // Not copyable, because a copy would put the old value back at its own end, while the first
    // object is still in use.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    QByteArray saved_;
};

TEST(RenderErrorFile, IsANewFileWithTheWholeTextAndNeverReplacesOne)
{
    QtTestFiles::TemporaryDir dir;
    const TemporaryFolder temporary(dir.path());
    // A carriage return and a control byte: text mode or a conversion of the line ends would
    // change them, and the comparison below would fail.
    const std::string text = "line\r\nbinary \x01 bytes";
    const boost::optional<QString> first = Ple::Preview::writeRenderErrorFile(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << "in the temporary folder";
    // The name ends in six lower-case hexadecimal digits, which set the files of several errors
    // apart.
    EXPECT_TRUE(QRegularExpression("^gpu33-error-[0-9a-f]{6}\\.txt$").match(QFileInfo(*first).fileName()).hasMatch());
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), text) << "written as bytes";

    const boost::optional<QString> second = Ple::Preview::writeRenderErrorFile("other");
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    // The first file is opened again after the second was written, because two different names
    // alone would not show that its content survived.
    QFile again(*first);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll().toStdString(), text);
}

TEST(RenderErrorFile, ATemporaryFolderThatCannotBeWrittenGivesNoFile)
{
    QtTestFiles::TemporaryDir dir;
    // Neither "missing" nor "folder" exists, and the function is not expected to create them: the
    // caller gets no path and so has nothing to link to.
    const TemporaryFolder temporary(dir.filePath("missing/folder"));
    EXPECT_FALSE(Ple::Preview::writeRenderErrorFile("text"));
}

TEST(HudClock, ReadsHoursMinutesSecondsAndMilliseconds)
{
    // 3661.5 seconds are 3600 + 60 + 1.5. The samples end in halves and quarters, which a float
    // holds exactly, so no rounding of the milliseconds can blur the result.
    EXPECT_EQ(Ple::Preview::clockText(3661.5f), "01:01:01.500");
    EXPECT_EQ(Ple::Preview::clockText(0.0f), "00:00:00.000");
    EXPECT_EQ(Ple::Preview::clockText(59.25f), "00:00:59.250");
}

} // namespace RenderErrorTests

// ---- Editors' base ----
// The editors' base over a view provider: no layout, no OpenGL.

namespace BaseEdTests {

// Grid and snapping on, as most cases here want them.
struct Provider : WindowTesting::FakeViewProvider {
    // The provider stands in for the layout: the tests write its fields, such as scale, centre or
    // yDown, and the editor is expected to work with the new values at its next call.
    Provider()
    {
        grid = true;
        snap = true;
    }
};

// Every event the machine receives, as (kind, type or key, scene position).
struct Received {
    // 'm' is a mouse event, 'd' a double click, 'w' the wheel, 'k' a key press and 'K' a key
    // release. The value holds the mouse event type, the wheel delta or the key code, depending on
    // the kind.
    char kind;
    int value;
    QPointF pos;
};

// Takes whatever it is given and answers true, so a false from handleEvent() means that the editor
// did not hand the event to the machine at all.
class RecordingFsm final : public EditorFsm::BaseFsm {
public:
    // The event carries a pointer to its position, so the point itself is copied into the record
    // and stays readable after the event is gone.
    bool eventMouse(const EditorFsm::EventMouse& e) override { return record('m', e.type, *e.pos); }
    bool eventMouseDoubleClick(const EditorFsm::EventMouse& e) override { return record('d', e.type, *e.pos); }
    bool eventWheel(const EditorFsm::EventWheel& e) override { return record('w', e.delta, *e.pos); }
    bool eventKey(const EditorFsm::EventKey& e) override { return record(e.action ? 'k' : 'K', e.key, {}); }

    std::vector<Received> events;

private:
    bool record(char kind, int value, QPointF pos)
    {
        events.push_back({kind, value, pos});
        return true;
    }
};

// The smallest editor that can be made: painting, attaching and detaching do nothing, and fsm()
// hands out the recorder, so what the tests see is the work of the base class alone.
class TestEd final : public Ple::Preview::BaseEd {
public:
    explicit TestEd(ViewProvider* provider)
        : BaseEd(nullptr, provider)
    {
    }
    void paint(QPainter*) override {}
    void onAttach() override {}
    void onDetach() override {}
    EditorFsm::BaseFsm* fsm() override { return &machine; }

    RecordingFsm machine;
};

class BaseEdTest : public ::testing::Test {
protected:
    void SetUp() override { PreviewTesting::ensureApp(); }

    // Declared before the editor, which takes its address: members are built in this order and
    // destroyed in reverse, so the editor never outlives its provider.
    Provider view;
    TestEd ed{&view};
};

// Local and global positions are the same point, since no real widget stands behind these events.
QMouseEvent mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF pos)
{
    return QMouseEvent(type, pos, pos, button, held, Qt::NoModifier);
}

// An editor starts dirty so that it is painted at its first frame without anybody asking. It has
// no view until a layout attaches it.
TEST_F(BaseEdTest, StartsDirtyAndIdle)
{
    EXPECT_TRUE(ed.isDirty());
    EXPECT_FALSE(ed.isBusy());
    EXPECT_EQ(ed.view(), nullptr);
    EXPECT_EQ(ed.toolBars(), nullptr);
}

// Qt reports the second press of a quick pair as a double click in place of a press. Passed on as
// such, a fast second click would be lost to machines that wait for a press, so the editor turns
// it into an ordinary one: kind 'm', not 'd'.
TEST_F(BaseEdTest, ADoubleClickIsASecondPress)
{
    QMouseEvent press = mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 50});
    QMouseEvent twice = mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {100, 50});
    EXPECT_TRUE(ed.handleEvent(&press));
    EXPECT_TRUE(ed.handleEvent(&twice));
    ASSERT_EQ(ed.machine.events.size(), 2u);
    for (const Received& r : ed.machine.events) {
        EXPECT_EQ(r.kind, 'm');
        EXPECT_EQ(r.value, EditorFsm::MouseLeftPress);
        // The fake view is 200 x 100 pixels around the scene's origin, so the pixel (100, 50) is
        // the scene point (0, 0).
        EXPECT_EQ(r.pos, QPointF(0, 0));
    }
}

TEST_F(BaseEdTest, EventTranslation)
{
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        bool handled;
        int expectedType;
    };
    // The back and forward buttons have no event type of their own: handleEvent() returns false
    // for them and the machine hears nothing. The -1 in those rows is a filler that is not
    // compared.
    const Case cases[] = {
        {QEvent::MouseButtonPress, Qt::RightButton, true, EditorFsm::MouseRightPress},
        {QEvent::MouseButtonPress, Qt::MiddleButton, true, EditorFsm::MouseMiddlePress},
        {QEvent::MouseButtonRelease, Qt::LeftButton, true, EditorFsm::MouseLeftRelease},
        {QEvent::MouseButtonRelease, Qt::RightButton, true, EditorFsm::MouseRightRelease},
        {QEvent::MouseButtonRelease, Qt::MiddleButton, true, EditorFsm::MouseMiddleRelease},
        {QEvent::MouseButtonPress, Qt::BackButton, false, -1},
        {QEvent::MouseButtonRelease, Qt::ForwardButton, false, -1},
        {QEvent::MouseMove, Qt::NoButton, true, EditorFsm::MouseMove},
    };
    for (const Case& c : cases) {
        // The record is emptied for each case, so exactly one event, or none, has to come from the
        // case itself.
        ed.machine.events.clear();
        QMouseEvent event = mouse(c.type, c.button, c.button, {110.4, 20.6});
        EXPECT_EQ(ed.handleEvent(&event), c.handled) << c.type << " " << c.button;
        if (c.handled) {
            ASSERT_EQ(ed.machine.events.size(), 1u);
            EXPECT_EQ(ed.machine.events[0].value, c.expectedType);
            // Rounded to whole pixels, then mapped: (110, 21) is 10 right of and 29 above the centre.
            EXPECT_EQ(ed.machine.events[0].pos, QPointF(10, 29));
        } else {
            EXPECT_TRUE(ed.machine.events.empty());
        }
    }
    // A move with the back button held is still a move.
    ed.machine.events.clear();
    // For a move the button argument is empty by Qt's rules, and the held buttons come separately.
    // The back button held must not get the move refused the way its press is.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::BackButton, Qt::NoModifier);
    EXPECT_TRUE(ed.handleEvent(&move));
    ASSERT_EQ(ed.machine.events.size(), 1u);
    EXPECT_EQ(ed.machine.events[0].value, EditorFsm::MouseMove);

    ed.machine.events.clear();
    // A negative delta is the turn towards the user; it has to arrive with its sign, since the
    // machine derives the direction from nothing else.
    QWheelEvent wheel(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent keyUp(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    // An event of a type the editors do not use is refused and leaves no record, which is why
    // three events are counted for four calls.
    QEvent other(QEvent::Enter);
    EXPECT_TRUE(ed.handleEvent(&wheel));
    EXPECT_TRUE(ed.handleEvent(&key));
    EXPECT_TRUE(ed.handleEvent(&keyUp));
    EXPECT_FALSE(ed.handleEvent(&other));
    ASSERT_EQ(ed.machine.events.size(), 3u);
    EXPECT_EQ(ed.machine.events[0].kind, 'w');
    EXPECT_EQ(ed.machine.events[0].value, -120);
    EXPECT_EQ(ed.machine.events[1].kind, 'k');
    EXPECT_EQ(ed.machine.events[1].value, Qt::Key_Delete);
    EXPECT_EQ(ed.machine.events[2].kind, 'K');
}

TEST_F(BaseEdTest, MappingGoesBothWays)
{
    // An uneven centre and a scale other than 1, so that a forgotten offset or a swapped
    // multiplication and division cannot cancel out on the way there and back.
    view.centre = {12.5f, -40.0f};
    view.scale = 0.25f;
    for (bool yDown : {false, true}) {
        view.yDown = yDown;
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 93), QPoint(199, 1)}) {
            const QPointF scene = ed.mapToScene(p);
            const QPointF back = ed.mapFromScene(scene);
            EXPECT_NEAR(back.x(), p.x(), 1e-3) << yDown;
            EXPECT_NEAR(back.y(), p.y(), 1e-3) << yDown;
        }
    }
    view.yDown = false;
    // Column 100 is the middle, so X is the centre's 12.5. Row 0 lies 50 pixels above the middle,
    // and 50 * 0.25 = 12.5 units, added with Y up and subtracted with Y down.
    EXPECT_EQ(ed.mapToScene(100, 0), QPointF(12.5, -40.0 + 12.5)) << "Y up: the top row is above the centre";
    view.yDown = true;
    EXPECT_EQ(ed.mapToScene(100, 0), QPointF(12.5, -40.0 - 12.5));
    // Lengths take the scale alone, without the centre or the direction of Y: 8 pixels * 0.25 = 2
    // units.
    EXPECT_FLOAT_EQ(ed.lengthToScene(8.0f), 2.0f);
    EXPECT_FLOAT_EQ(ed.lengthFromScene(2.0f), 8.0f);
    EXPECT_TRUE(ed.isInsideView(QPointF(12.5, -40.0)));
    EXPECT_FALSE(ed.isInsideView(QPointF(12.5, -40.0), QPointF(1000, 0)));
}

TEST_F(BaseEdTest, GridStepIsAPowerOfTenOfAtLeastTwentyPixels)
{
    struct Case {
        float scale;
        float step;
    };
    // Twenty pixels at a scale of 0.3 are 6 units, so the step is 10; at 5.0 they are exactly 100,
    // which is enough for a step of 100. At 0.00001 they are 0.0002 units, yet the step is 0.01:
    // finer grids are not made, however deep the zoom.
    for (const Case& c : {Case{1.0f, 100.0f}, Case{0.01f, 1.0f}, Case{0.00001f, 0.01f}, Case{0.3f, 10.0f}, Case{5.0f, 100.0f}}) {
        view.scale = c.scale;
        EXPECT_FLOAT_EQ(ed.gridStep(), c.step) << c.scale;
    }
}

TEST_F(BaseEdTest, SnappingWithinAFifthOfAStep)
{
    view.scale = 0.5f; // step 10
    struct Case {
        float v;
        float snapped;
    };
    // With a step of 10 a value snaps when a line is less than 2 units away: 21.9 is 1.9 from 20
    // and 28.1 is 1.9 from 30, while 25 stays. The negative values guard against rounding towards
    // zero, which would take -18.1 to -10.
    for (const Case& c : {Case{21.9f, 20.0f}, Case{25.0f, 25.0f}, Case{28.1f, 30.0f}, Case{-1.9f, 0.0f}, Case{-18.1f, -20.0f}}) {
        EXPECT_NEAR(ed.snapX(c.v), c.snapped, 1e-4f) << c.v;
        EXPECT_NEAR(ed.snapY(c.v), c.snapped, 1e-4f) << c.v;
    }
    EXPECT_EQ(ed.snapPoint({21.9f, 25.0f}), glm::vec2(20.0f, 25.0f)) << "each axis alone";
    // Snapping needs both switches: with either the snapping or the grid off the point comes back
    // unchanged, so nothing is pulled to lines that are not shown.
    view.snap = false;
    EXPECT_EQ(ed.snapPoint({21.9f, 28.1f}), glm::vec2(21.9f, 28.1f));
    view.snap = true;
    view.grid = false;
    EXPECT_EQ(ed.snapPoint({21.9f, 28.1f}), glm::vec2(21.9f, 28.1f));
}

// A rectangle is moved, never resized: one edge goes onto a line and the width is kept. In all
// three cases top and bottom lie at 5 and 15, half a step from the nearest line, so the vertical
// axis stays out of play.
TEST_F(BaseEdTest, SnapRectMovesTheEdgeThatMovesLessOntoTheGrid)
{
    view.scale = 0.5f; // step 10
    // Left 0.1 step right of 20, right 0.15 step left of 50: the left edge wins.
    const QRectF moved = ed.snapRect(QRectF(21.0, 5.0, 27.5, 10.0));
    // The right edge is at 21 + 27.5 = 48.5, a distance of 1.5 from 50, against 1 for the left
    // one. Both are within reach, and the shorter move is taken.
    EXPECT_NEAR(moved.left(), 20.0, 1e-4);
    EXPECT_NEAR(moved.width(), 27.5, 1e-9);
    // Only the right edge near a line.
    const QRectF right = ed.snapRect(QRectF(15.0, 5.0, 13.5, 10.0));
    // The right edge moves from 28.5 to 30, and the left one follows from 15 to 16.5 without being
    // on a line.
    EXPECT_NEAR(right.right(), 30.0, 1e-4);
    EXPECT_NEAR(right.width(), 13.5, 1e-9);
    // Neither edge near: unchanged.
    EXPECT_EQ(ed.snapRect(QRectF(15.0, 5.0, 10.0, 10.0)), QRectF(15.0, 5.0, 10.0, 10.0));
}

TEST_F(BaseEdTest, BackgroundBrightness)
{
    struct Case {
        QRgb color;
        bool light;
    };
    // Green counts as light but red and blue as dark, although each has one full channel: the
    // channels are weighted by how bright they look, so a plain average would fail here.
    for (const Case& c : {Case{qRgb(0, 0, 0), false}, Case{qRgb(0, 255, 0), true}, Case{qRgb(255, 0, 0), false},
                          Case{qRgb(255, 255, 255), true}, Case{qRgb(0, 0, 255), false}}) {
        view.back = c.color;
        EXPECT_EQ(ed.isBackgroundLight(), c.light) << std::hex << c.color;
    }
}

} // namespace BaseEdTests

// ---- Scene layout ----
// The scene layout: view state mirrored into the scene, projection from the project settings,
// overlays and their fades, the event order of the editors, the tool bar and the styled colours.

namespace LayoutTests {

using Ple::Preview::Layout2Wnd;
using Ple::Preview::View2Wnd;

// The effect is added but not opened, so a test can first store values in its scene and then see
// what the layout makes of them on opening.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { effect = project.addEffect("fx"); }

    Layout2Wnd& layout() { return project.layout(); }
    View2Wnd& view() { return project.view(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

// An active editor that takes every mouse event and counts them.
class CountingEd final : public Ple::Preview::BaseEd {
public:
    // Takes mouse and wheel events and refuses keys and double clicks. Answering true matters: it
    // keeps the event from going on to the view editor, so the counters show who was asked first.
    struct Machine final : EditorFsm::BaseFsm {
        bool eventMouse(const EditorFsm::EventMouse&) override { return ++mouse, true; }
        bool eventMouseDoubleClick(const EditorFsm::EventMouse&) override { return false; }
        bool eventWheel(const EditorFsm::EventWheel&) override { return ++wheel, true; }
        bool eventKey(const EditorFsm::EventKey&) override { return false; }
        int mouse = 0;
        int wheel = 0;
    };

    // The layout itself is the view provider here, unlike in the tests of the base class, so
    // positions are mapped by the real view.
    explicit CountingEd(Layout2Wnd* layout)
        : BaseEd(nullptr, layout)
    {
    }
    // Counting instead of painting shows how often the layout asks for the editor's layer, which
    // is what the overlay tests measure.
    void paint(QPainter*) override { ++paints; }
    void onAttach() override { ++attaches; }
    void onDetach() override { ++detaches; }
    EditorFsm::BaseFsm* fsm() override { return &machine; }

    Machine machine;
    int paints = 0;
    int attaches = 0;
    int detaches = 0;
};

// Visibility, project and scene change together: opening an effect sets them, and clearing the
// resource takes them back, so no scene is held on to while nothing is shown. The tool bars stay
// hidden here even with an effect open, as this project compiles nothing.
TEST_F(LayoutTest, NoEffectHidesTheLayoutAndOpeningShowsIt)
{
    EXPECT_FALSE(layout().isVisible());
    project.open(effect);
    EXPECT_TRUE(layout().isVisible());
    EXPECT_EQ(layout().ownerProject(), &project.editor().project());
    EXPECT_EQ(layout().scene(), &scene());
    EXPECT_FALSE(layout().toolBars()->isVisible()) << "no compiled effect without a compile cache";
    project.preview().clearCurrentResource();
    EXPECT_FALSE(layout().isVisible());
    EXPECT_EQ(layout().scene(), nullptr);
    EXPECT_EQ(project.preview().currentProject(), nullptr);
}

TEST_F(LayoutTest, TheViewStateComesFromTheSceneAndGoesBackIntoIt)
{
    // These values have to be in the scene before the effect is opened, because opening is the
    // moment when the layout reads them.
    scene().setViewPos({25.0f, -7.5f});
    scene().setViewScale(0.5f);
    scene().setShowGrid(false);
    scene().setSnap(true);
    scene().setBackColor(0xff336699);
    project.open(effect);
    EXPECT_EQ(layout().viewCenter(), glm::vec2(25.0f, -7.5f));
    EXPECT_EQ(layout().viewScale(), 0.5f);
    EXPECT_FALSE(layout().showGrid());
    EXPECT_TRUE(layout().snapToGrid());
    EXPECT_EQ(layout().backgroundColor(), 0xff336699u);
    EXPECT_FALSE(layout().viewEditor()->gridAction()->isChecked());

    // The revision is taken after opening, so the difference at the end comes from the setters of
    // the layout and not from the preparations above.
    const boost::uuids::uuid revision = scene().revision();
    layout().setViewCenter({1.0f, 2.0f});
    layout().setViewScale(4.0f);
    layout().setShowGrid(true);
    layout().setSnapToGrid(false);
    layout().setBackgroundColor(0xff000000);
    // Each setter of the layout writes through to the scene at once, without a frame or a sync in
    // between.
    EXPECT_EQ(scene().viewPos(), glm::vec2(1.0f, 2.0f));
    EXPECT_EQ(scene().viewScale(), 4.0f);
    EXPECT_TRUE(scene().showGrid());
    EXPECT_FALSE(scene().snap());
    EXPECT_EQ(scene().backColor(), 0xff000000u);
    EXPECT_NE(scene().revision(), revision);
}

TEST_F(LayoutTest, AStoredScaleOutOfBoundsIsBroughtBack)
{
    struct Case {
        float stored;
        float shown;
    };
    // Finite values go to the nearer limit, so even a negative scale becomes the smallest one. NaN
    // and infinity carry no usable wish and give 1, not a limit.
    const Case cases[] = {{1e9f, Layout2Wnd::MaxViewScale},
                          {1e-12f, Layout2Wnd::MinViewScale},
                          {-3.0f, Layout2Wnd::MinViewScale},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const Case& c : cases) {
        scene().setViewScale(c.stored);
        // One infinite coordinate is enough to discard the whole centre: the finite 3 is not kept,
        // and the view starts at (0, 0).
        scene().setViewPos({std::numeric_limits<float>::infinity(), 3.0f});
        project.open(effect);
        EXPECT_EQ(layout().viewScale(), c.shown) << c.stored;
        EXPECT_EQ(layout().viewCenter(), glm::vec2(0.0f, 0.0f)) << "a centre that is no number starts at the origin";
    }
}

TEST_F(LayoutTest, TheProjectSettingsChooseTheCamera)
{
    Plm::ProjectSettings settings(project.editor().projectDir());
    settings.setProjection(0);
    settings.setFlippedY(true);
    settings.setFlippedZ(true);
    // Settings are applied by hand, without an open effect, so the camera depends on the project
    // alone.
    layout().applyProjectSettings(&settings);
    const auto* ortho = dynamic_cast<const Ple::Preview::View2ProjOrtho*>(&view().projection());
    ASSERT_NE(ortho, nullptr);
    EXPECT_TRUE(ortho->flippedY());
    EXPECT_TRUE(ortho->flippedZ());
    EXPECT_TRUE(layout().flippedY());
    // The grid is drawn through the camera, so a new one makes the painted overlays stale although
    // neither centre nor scale has changed.
    EXPECT_TRUE(layout().overlaysDirty());

    for (int type : {0, 1}) {
        settings.setProjection(1);
        settings.setPerspType(type);
        settings.setPerspAngle(35.0f);
        settings.setFlippedY(false);
        layout().applyProjectSettings(&settings);
        // The camera is fetched again after each change of the settings, as a pointer kept from
        // before might belong to a camera that has been replaced.
        const auto* persp = dynamic_cast<const Ple::Preview::View2ProjPerspective*>(&view().projection());
        ASSERT_NE(persp, nullptr);
        // Type 0 applies the angle across the width and type 1 over the height. The near factor of
        // 0.01 is the same for both and is not among the settings made here.
        EXPECT_EQ(persp->horizontal(), type == 0);
        EXPECT_EQ(persp->angle(), 35.0f);
        EXPECT_EQ(persp->nearFactor(), 0.01f);
        EXPECT_FALSE(persp->flippedY());
    }
}

// Overlay 0 holds the grid and overlay 1 the active editor's layer. Repainting an image for every
// frame would be wasted work, so each has to be redone just when its input has changed.
TEST_F(LayoutTest, OverlaysRepaintOnlyWhatChanged)
{
    project.open(effect);
    View2Wnd::Overlay* grid = view().overlay(0);
    ASSERT_NE(grid, nullptr);
    project.preview().frameTick();
    EXPECT_FALSE(view().overlay(1)->enabled) << "no active editor";
    // QImage gives its data a new cache key when it is modified, so an equal key after a frame
    // means that the layer was not painted again.
    const qint64 painted = grid->image.cacheKey();
    project.preview().frameTick();
    EXPECT_EQ(grid->image.cacheKey(), painted) << "nothing changed: no overlay repainted";
    layout().setViewCenter({3.0f, 0.0f});
    project.preview().frameTick();
    EXPECT_NE(grid->image.cacheKey(), painted);

    CountingEd ed(&layout());
    // Attaching gives the editor its view. The first frame after it paints once, because an editor
    // starts dirty, and the next one leaves the layer alone.
    layout().setEditor(&ed);
    EXPECT_EQ(ed.attaches, 1);
    EXPECT_EQ(ed.view(), &view());
    project.preview().frameTick();
    EXPECT_TRUE(view().overlay(1)->enabled);
    EXPECT_EQ(ed.paints, 1);
    project.preview().frameTick();
    EXPECT_EQ(ed.paints, 1);
    ed.setDirty(true);
    project.preview().frameTick();
    EXPECT_EQ(ed.paints, 2);
    // Painting clears the flag; if it stayed set, the layer would be painted in each frame from
    // then on.
    EXPECT_FALSE(ed.isDirty());
    layout().setEditor(nullptr);
    EXPECT_EQ(ed.detaches, 1);
    EXPECT_EQ(ed.view(), nullptr);
}

TEST_F(LayoutTest, ADestroyedEditorIsForgotten)
{
    project.open(effect);
    auto* ed = new CountingEd(&layout());
    layout().setEditor(ed);
    // The editor is deleted while it is still the active one. The layout has to drop its pointer
    // at that moment, since the frame below would otherwise call into a deleted object.
    delete ed;
    EXPECT_EQ(layout().editor(), nullptr);
    project.preview().frameTick();
    EXPECT_FALSE(view().overlay(1)->enabled);
}

// The order in which the editors are asked depends on the pan: an idle view editor comes after the
// active one, a panning one before it. Otherwise a drag that has begun would stall as soon as the
// active editor took a move.
TEST_F(LayoutTest, ThePanningViewEditorKeepsTheMouseFromTheActiveEditor)
{
    project.open(effect);
    CountingEd ed(&layout());
    layout().setEditor(&ed);
    const QPoint p(100, 100);
    // Moves straight to the view: no cursor of the window system in between.
    const auto move = [this](QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, at, view().mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&view(), &event);
    };
    move(p, Qt::NoButton);
    EXPECT_EQ(ed.machine.mouse, 1) << "the active editor first";
    EXPECT_EQ(layout().viewEditor()->isBusy(), false);
    // The active editor takes the press, so start the pan on the view editor itself.
    const QPointF scenePoint = layout().viewEditor()->mapToScene(p);
    // The event keeps the address of the scene point, so the point is a named variable that lives
    // through the call below. A temporary would be gone by then.
    const EditorFsm::EventMouse press{&scenePoint, false, false, EditorFsm::MouseRightPress};
    layout().viewEditor()->fsm()->eventMouse(press);
    ASSERT_TRUE(layout().viewEditor()->isBusy());
    const glm::vec2 before = layout().viewCenter();
    move(p + QPoint(10, 0), Qt::RightButton);
    EXPECT_EQ(ed.machine.mouse, 1) << "no mouse event for the active editor during the pan";
    // At a scale of 1 ten pixels to the right take the centre ten units to the left, which shows
    // that the move reached the pan and did not merely get lost.
    EXPECT_FLOAT_EQ(layout().viewCenter().x, before.x - 10.0f);
    layout().setEditor(nullptr);
}

TEST_F(LayoutTest, LeavingThePreviewFadesTheEditorsLayer)
{
    project.open(effect);
    View2Wnd::Overlay* layer = view().overlay(1);
    QEvent leave(QEvent::Leave);
    // Sent to the preview window and not to the view, so moving the mouse from the view to another
    // part of the same window is no reason to fade.
    QApplication::sendEvent(&project.preview(), &leave);
    // What changes at once is the target; the opacity itself follows step by step in
    // animateOverlays(), so it is not compared here.
    EXPECT_FLOAT_EQ(layer->targetOpacity, Layout2Wnd::InactiveOverlayOpacity);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&project.preview(), &enter);
    EXPECT_FLOAT_EQ(layer->targetOpacity, 1.0f);
}

TEST_F(LayoutTest, OverlayLayers)
{
    View2Wnd::Overlay* layer = view().overlay(1);
    ASSERT_NE(layer, nullptr);
    layer->image.fill(0xff00ff00);
    // Adding an index twice must neither replace the layer nor clear its image, or pointers such
    // as the one held here would dangle.
    view().addOverlay(1);
    EXPECT_EQ(view().overlay(1), layer) << "an index already present keeps its layer";
    EXPECT_EQ(layer->image.pixel(0, 0), 0xff00ff00u);
    EXPECT_EQ(view().overlay(7), nullptr);

    // From full opacity: the layer may have faded already (the pointer left the view on the X server).
    layer->opacity = 1.0f;
    layer->setOpacity(0.3f);
    float t = 0.0f;
    // The limit of one second ends the loop if the fade never arrives. From 1.0 to 0.3 at a rate
    // of 3 per second takes 0.7 / 3 = 0.233 s, which is 14 steps of 1/60 s; the check allows one
    // step more or less.
    while (layer->opacity > 0.3f && t < 1.0f) {
        view().animateOverlays(1.0f / 60.0f);
        t += 1.0f / 60.0f;
    }
    // The last step stops on the target exactly and does not run past it.
    EXPECT_FLOAT_EQ(layer->opacity, 0.3f);
    EXPECT_NEAR(t, 0.7f / 3.0f, 1.0f / 60.0f);

    // A target of 0 hides the layer at once, before the fade has moved.
    layer->opacity = 1.0f;
    layer->setOpacity(0.0f);
    QImage target(8, 8, QImage::Format_ARGB32);
    target.fill(0);
    layer->image = QImage(8, 8, QImage::Format_ARGB32);
    layer->image.fill(0xffffffff);
    QPainter painter(&target);
    // The opacity is still 1 here while the target is already 0. The white image must leave the
    // cleared target untouched, so drawing has to look at the target as well.
    layer->draw(&painter);
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), 0u);
    view().removeOverlay(1);
    EXPECT_EQ(view().overlay(1), nullptr);
}

TEST_F(LayoutTest, StatisticsFollowTheScene)
{
    scene().setShowStats(false);
    project.open(effect);
    EXPECT_FALSE(layout().statsAction()->isChecked());
    layout().statsAction()->trigger();
    EXPECT_TRUE(scene().showStats());
    EXPECT_TRUE(layout().statsAction()->isChecked());
    project.preview().clearCurrentResource();
    // Called directly while nothing is open: without a scene the toggle has to return without
    // touching the one shown before.
    layout().actionToggleStats();
    EXPECT_TRUE(scene().showStats()) << "no scene: nothing to toggle";
}

TEST_F(LayoutTest, StyleColoursNotifyOnlyOnChange)
{
    QSignalSpy changed(&layout(), &Layout2Wnd::stylePropertyChanged);
    EXPECT_EQ(layout().statsTextColor(), QColor(Qt::white));
    EXPECT_EQ(layout().statsShadowColor(), QColor(Qt::black));
    // Set by property name, as a style sheet does it. Style sheets are applied again and again, so
    // a value equal to the present one must not notify, or each pass would cause needless
    // repainting.
    layout().setProperty("statsTextColor", QColor(Qt::white));
    EXPECT_EQ(changed.count(), 0);
    layout().setProperty("statsTextColor", QColor(Qt::yellow));
    EXPECT_EQ(changed.count(), 1);
    layout().setProperty("statsShadowColor", QColor(Qt::red));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(layout().statsShadowColor(), QColor(Qt::red));
}

TEST_F(LayoutTest, TheToolBarAndTheSceneDock)
{
    QToolBar* left = layout().toolBars()->leftToolBar();
    // The first three entries belong to the layout itself; from index 3 on follow the view
    // editor's actions, which is why the list below starts there.
    ASSERT_GE(left->actions().size(), 3);
    EXPECT_EQ(left->actions()[0]->text(), "Show/hide statistics");
    EXPECT_TRUE(left->actions()[0]->isCheckable());
    EXPECT_EQ(left->actions()[1]->text(), "Restart particle systems (Space)");
    EXPECT_TRUE(left->actions()[2]->isSeparator());
    QStringList viewActions;
    for (QAction* a : left->actions().mid(3)) {
        viewActions << a->text();
    }
    EXPECT_EQ(viewActions, QStringList({"Show grid", "Snap to grid", "Background color", "100% view scale"}));
    ASSERT_EQ(layout().toolBars()->rightToolBar()->actions().size(), 1);
    EXPECT_EQ(layout().toolBars()->rightToolBar()->actions()[0]->iconText(), "View");

    Ple::DockWidget* dock = layout().sceneDock();
    EXPECT_EQ(dock->objectName(), Ple::dockObjectName(Ple::DockId::PreviewScene));
    EXPECT_EQ(dock->windowTitle(), Ple::dockTitle(Ple::DockId::PreviewScene));
    Ple::MainWnd& wnd = project.editor().mainWnd();
    // Finding the dock by its object name shows that it is registered with the main window's dock
    // manager, the name being the key it is looked up by.
    EXPECT_EQ(wnd.dockManager()->findDockWidget(Ple::dockObjectName(Ple::DockId::PreviewScene)), dock);
}

TEST_F(LayoutTest, SpaceRestartsThePreview)
{
    project.open(effect);
    // The first tick ends the warm-up and the second lets the clock run, so that the restart below
    // has a running preview to reset.
    project.preview().frameTick();
    project.preview().frameTick();
    ASSERT_FALSE(layout().isWaitingForMedia());
    layout().onSpacePressed();
    // A restart goes back to the warm-up: the clock stands at 0 until the next step finds no media
    // left to wait for.
    EXPECT_TRUE(layout().isWaitingForMedia());
    EXPECT_EQ(layout().elapsedTime(), 0.0f);
}

TEST_F(LayoutTest, SpaceRestartsOnlyInThePreviewAndPressesAFocusedButtonElsewhere)
{
    project.open(effect);
    project.preview().frameTick();
    project.preview().frameTick();
    Ple::MainWnd& wnd = project.editor().mainWnd();
    // Focus is given to widgets of the active window only, so the window is shown and made active
    // before the button may ask for it.
    wnd.show();
    wnd.activateWindow();
    QApplication::setActiveWindow(&wnd);
    auto* button = new QPushButton(QStringLiteral("Elsewhere"), &wnd);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    button->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(button->hasFocus());
    // The same key has two meanings, decided by the focus. A shortcut valid for the whole window
    // would swallow Space here, and the button would not be clicked.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1) << "Space pressed the focused button";
    EXPECT_FALSE(layout().isWaitingForMedia()) << "and did not restart the preview";

    view().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(view().hasFocus());
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_TRUE(layout().isWaitingForMedia()) << "Space in the preview restarts it";
    EXPECT_EQ(clicked.count(), 1);
    // Taken out before the fixture goes, since the window owns the button as its child. Deleting a
    // child removes it from its parent, so it is not deleted twice.
    delete button;
}

} // namespace LayoutTests

// ---- Render objects ----
// The layout's render objects: made per scene object by its kind, kept while revisions stay,
// overrides over the model's values, media that can never load, the restart.

namespace RenderObjectsTests {

using Ple::Preview::Layout2Wnd;

// The effect is opened in SetUp(), so a scene is shown from the start and already holds one
// object, the edited effect itself.
class RenderObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
    }

    Layout2Wnd& layout() { return project.layout(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }

    boost::uuids::uuid add(std::unique_ptr<Plm::Preview2::SceneObject> object)
    {
        // The id is read before the object is moved away, as the pointer is empty afterwards. The
        // sync then creates the render object, so callers can ask for it by this id at once.
        const boost::uuids::uuid id = object->id();
        scene().addObject(std::move(object));
        layout().syncScene();
        return id;
    }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

TEST_F(RenderObjectsTest, EachSceneObjectGetsOneOfItsKindAndLosesItWithTheObject)
{
    ASSERT_EQ(layout().renderObjects().size(), 1u) << "the effect being edited";
    const auto picture = add(std::make_unique<Plm::Preview2::ScenePicture>("a.png", glm::vec2(10.0f)));
    // Empty and missing paths are enough here: a render object follows from the kind of the scene
    // object, whether or not its media can be loaded.
    const auto video = add(std::make_unique<Plm::Preview2::SceneVideo>("", glm::vec2(10.0f)));
    const auto sequence = add(std::make_unique<Plm::Preview2::SceneSequence>("", glm::vec2(10.0f), 10.0f));
    const auto other = add(std::make_unique<Plm::Preview2::SceneParticles>("other.cvfx"));
    EXPECT_TRUE(layout().renderObject(picture)->asPicture());
    EXPECT_TRUE(layout().renderObject(video)->asVideo());
    EXPECT_TRUE(layout().renderObject(sequence)->asSequence());
    EXPECT_TRUE(layout().renderObject(other)->asParticles());
    EXPECT_EQ(layout().drawOrder(), scene().order().ids());

    // Unchanged objects are kept as they are; a removed one goes.
    Layout2Wnd::RenderObject* kept = layout().renderObject(picture);
    scene().removeObject(video);
    layout().syncScene();
    EXPECT_EQ(layout().renderObject(video), nullptr);
    EXPECT_EQ(layout().renderObject(picture), kept);
    // One for the edited effect and four added make five; without the video four are left.
    EXPECT_EQ(layout().renderObjects().size(), 4u);
}

TEST_F(RenderObjectsTest, APictureSwitchedToRectOnlyDrawsNothingUntilSwitchedBack)
{
    const auto id = add(std::make_unique<Plm::Preview2::ScenePicture>("a.png", glm::vec2(10.0f)));
    auto* picture = scene().findObject(id)->asPicture();
    // The result is compared as a number, 1 with a rectangle to draw and 0 without. The render
    // object itself stays in both states, and just what it draws comes and goes.
    EXPECT_EQ(layout().renderObject(id)->hasRenderable(), 1u);
    picture->setRectOnly(true);
    layout().syncScene();
    EXPECT_EQ(layout().renderObject(id)->hasRenderable(), 0u);
    picture->setRectOnly(false);
    layout().syncScene();
    ASSERT_EQ(layout().renderObject(id)->hasRenderable(), 1u);
    // Fetched after switching back, because the rectangle from before the switch no longer exists.
    auto* rect = static_cast<Ple::Preview::TextureRect*>(layout().renderObject(id)->renderable(0));
    EXPECT_EQ(rect->size(), glm::vec2(10.0f));
}

// Overrides let a value be shown that the model does not hold, and they leave the model as it is:
// clearing one brings the model's value back without a sync.
TEST_F(RenderObjectsTest, OverridesWinOverTheModelUntilCleared)
{
    const auto id = add(std::make_unique<Plm::Preview2::ScenePicture>("a.png", glm::vec2(10.0f, 20.0f)));
    scene().findObject(id)->setPosition({1.0f, 2.0f, 0.0f});
    layout().syncScene();
    // One pointer serves for the whole test, so the overrides have to change the existing
    // rectangle in place rather than have a new one made.
    auto* rect = static_cast<Ple::Preview::TextureRect*>(layout().renderObject(id)->renderable(0));

    layout().setPositionOverride(id, glm::vec3(5.0f, 6.0f, 0.0f));
    layout().setRotationOverride(id, 90.0f);
    layout().setSizeOverride(id, glm::vec2(30.0f, 40.0f));
    EXPECT_EQ(layout().objectPosition(id), glm::vec3(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(layout().objectRotation(id), 90.0f);
    EXPECT_EQ(layout().objectSize(id), glm::vec2(30.0f, 40.0f));
    EXPECT_EQ(rect->position(), glm::vec3(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(rect->size(), glm::vec2(30.0f, 40.0f));
    // A turn by 90 degrees about Z is the quaternion with w = cos 45 and z = sin 45, both 0.7071,
    // and x = y = 0.
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(rect->rotation().z, half, 1e-6f);
    EXPECT_NEAR(rect->rotation().w, half, 1e-6f);
    EXPECT_EQ(rect->rotation().x, 0.0f);

    layout().setPositionOverride(id, boost::none);
    layout().setRotationOverride(id, boost::none);
    layout().setSizeOverride(id, boost::none);
    EXPECT_EQ(rect->position(), glm::vec3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(rect->size(), glm::vec2(10.0f, 20.0f));
    // The scene object was given no rotation, so clearing the override leads back to the identity,
    // whose w is 1.
    EXPECT_EQ(rect->rotation().w, 1.0f);
}

TEST_F(RenderObjectsTest, AnotherRateKeepsTheSequencesFramesWithoutListingItsFolderAgain)
{
    const boost::filesystem::path folder = effect.parent_path() / "seq";
    TestFiles::makeFolders(folder);
    const auto frame = [&](const char* name) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(QtTestFiles::savePicture(image, QString::fromStdString((folder / name).string()), "PNG"));
    };
    frame("f1.png");
    frame("f2.png");
    const auto id = add(std::make_unique<Plm::Preview2::SceneSequence>("seq", glm::vec2(10.0f), 10.0f));
    Ple::Preview::ImageSequenceLoader* loader = layout().renderObject(id)->asSequence()->loader.get();
    ASSERT_TRUE(loader && loader->isLoaded());
    // Decoding runs apart from this thread, so the test asks for the second frame and waits for
    // it. Without the wait the cache could still be empty when the rate changes.
    loader->ensureLoaded(1);
    loader->waitForDecodes();
    // A new listing would find it.
    frame("f3.png");

    scene().findObject(id)->asSequence()->setFps(25.0f);
    layout().syncScene();
    // The loader is asked for again, because the sync may have given the render object another
    // one; the old pointer must not be used after it.
    loader = layout().renderObject(id)->asSequence()->loader.get();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->fps(), 25.0f);
    // The folder holds three pictures by now, so a count of 2 shows that the old list was carried
    // over.
    EXPECT_EQ(loader->frames().size(), 2) << "the folder was listed again";
    const std::vector<int> cached = loader->cachedFrames();
    EXPECT_EQ(std::count(cached.begin(), cached.end(), 1), 1) << "the decoded frames were dropped";
}

TEST_F(RenderObjectsTest, MediaThatCanNeverLoadDoesNotHoldTheClock)
{
    // Three ways to fail: no path at all, a folder that does not exist, and a file that cannot be
    // played. The last is noticed later than the others, so its provider is waited for before the
    // clock is tested.
    add(std::make_unique<Plm::Preview2::SceneVideo>("", glm::vec2(10.0f)));
    add(std::make_unique<Plm::Preview2::SceneSequence>("missing", glm::vec2(10.0f), 10.0f));
    const auto broken = add(std::make_unique<Plm::Preview2::SceneVideo>("not_a_video.webm", glm::vec2(10.0f)));
    auto* provider = layout().renderObject(broken)->asVideo()->provider.get();
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([provider] { return provider->hasFailed(); }, utils::testing::HangGuardMs));

    layout().restartObjects();
    // The first update after a restart ends the wait and adds no time, so two updates of 0.1 leave
    // the clock at 0.1 and not at 0.2.
    layout().update(0.1f);
    EXPECT_FALSE(layout().isWaitingForMedia());
    layout().update(0.1f);
    EXPECT_FLOAT_EQ(layout().elapsedTime(), 0.1f);
}

// A video that cannot be shown is told as the other render problems are, once, naming its file;
// what is not a regular file never reaches the player.
TEST_F(RenderObjectsTest, AVideoThatCannotBeShownIsToldAsARenderProblem)
{
    // Opening a FIFO for reading blocks until somebody writes to it, which would hang the preview.
    // The file's type therefore has to be checked before it is opened, and the guard counts
    // whether anybody did open it.
    UtilsTesting::FifoGuard fifo(effect.parent_path() / "pipe.webm");
    const auto* notifier = dynamic_cast<Ple::Notifier*>(project.preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    // Opening the project may have told something already, so the test counts from here on.
    const int before = notifier->history()->count();
    const auto piped = add(std::make_unique<Plm::Preview2::SceneVideo>("pipe.webm", glm::vec2(10.0f)));
    const auto missing = add(std::make_unique<Plm::Preview2::SceneVideo>("missing.webm", glm::vec2(10.0f)));
    for (const auto id : {piped, missing}) {
        auto* provider = layout().renderObject(id)->asVideo()->provider.get();
        ASSERT_NE(provider, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([provider] { return provider->hasFailed(); }, utils::testing::HangGuardMs));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifier->history()->count() >= before + 2; }, utils::testing::HangGuardMs));
    // One more round of the event loop gives a second report of the same failure the chance to
    // arrive before the exact count is checked.
    QTest::qWait(0);
    ASSERT_EQ(notifier->history()->count(), before + 2);
    QStringList told;
    for (int i = 0; i < 2; ++i) {
        // The history lists the newest entry first, so the indices 0 and 1 are the two that were
        // just told.
        const Ple::NotificationHistory::Entry& entry = notifier->history()->entry(i);
        EXPECT_EQ(entry.level, Ple::Notifier::levelOf(Ple::INotifier::Error));
        told << entry.text;
    }
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
    // The two failures come in no fixed order, so the texts are sorted before they are compared.
    told.sort();
    EXPECT_EQ(told, QStringList({"Video <b>missing.webm</b> is not shown: No such file or directory.",
                                 "Video <b>pipe.webm</b> is not shown: Not a regular file."}));
}

// A sequence that yields no frame is told as the other render problems are, once, naming its
// folder: one whose path gives no pictures at once, one whose frames cannot be decoded once its
// decodes have ended.
TEST_F(RenderObjectsTest, ASequenceThatYieldsNoFrameIsToldAsARenderProblem)
{
    const boost::filesystem::path folder = effect.parent_path();
    TestFiles::makeFolders(folder / "empty");
    TestFiles::makeFolders(folder / "broken");
    // The name looks like a picture, so the folder is listed as a sequence of one frame; that the
    // content cannot be decoded shows later.
    TestFiles::writeFile(folder / "broken" / "f1.png", "not a picture");
    TestFiles::makeFolders(folder / "good");
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(QtTestFiles::savePicture(image, QString::fromStdString((folder / "good" / "f1.png").string()), "PNG"));
    const auto* notifier = dynamic_cast<Ple::Notifier*>(project.preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    add(std::make_unique<Plm::Preview2::SceneSequence>("missing", glm::vec2(10.0f), 10.0f));
    add(std::make_unique<Plm::Preview2::SceneSequence>("empty", glm::vec2(10.0f), 10.0f));
    const auto broken = add(std::make_unique<Plm::Preview2::SceneSequence>("broken", glm::vec2(10.0f), 10.0f));
    const auto good = add(std::make_unique<Plm::Preview2::SceneSequence>("good", glm::vec2(10.0f), 10.0f));
    // The missing and the empty folder are told during add() itself, as listing them is enough to
    // know. The broken one is not told yet, since its decode has not been judged.
    ASSERT_EQ(notifier->history()->count(), before + 2);
    // An update asks for the frame, the wait lets its decode end, and a later update can see that
    // it failed. The third round would show up a report that is repeated.
    for (int tick = 0; tick < 3; ++tick) {
        layout().update(0.0f);
        for (const auto id : {broken, good}) {
            Ple::Preview::ImageSequenceLoader* loader = layout().renderObject(id)->asSequence()->loader.get();
            ASSERT_TRUE(loader && loader->isLoaded());
            loader->waitForDecodes();
        }
    }
    ASSERT_EQ(notifier->history()->count(), before + 3) << "told once each; a sequence that plays is not";
    QStringList told;
    for (int i = 0; i < 3; ++i) {
        const Ple::NotificationHistory::Entry& entry = notifier->history()->entry(i);
        EXPECT_EQ(entry.level, Ple::Notifier::levelOf(Ple::INotifier::Error));
        told << entry.text;
    }
    told.sort();
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[0].startsWith("Sequence <b>broken</b> is not shown: f1.png: ")) << told[0].toStdString();
    // The decoder's reason may be worded differently from one Qt to the next, so the test merely
    // asks that there is one: the text has to be longer than the same sentence with an empty
    // reason.
    EXPECT_GT(told[0].size(), QString("Sequence <b>broken</b> is not shown: f1.png: .").size());
    EXPECT_EQ(told[1], "Sequence <b>empty</b> is not shown: the folder holds no pictures.");
    EXPECT_EQ(told[2], "Sequence <b>missing</b> is not shown: No such file or directory.");
}

TEST_F(RenderObjectsTest, ALoopFlagRestartsTheSceneForAVideoThatLoops)
{
    const auto video = add(std::make_unique<Plm::Preview2::SceneVideo>("clip.webm", glm::vec2(10.0f)));
    const auto sequence = add(std::make_unique<Plm::Preview2::SceneSequence>("seq", glm::vec2(10.0f), 10.0f));
    // No such file: the clock runs without it.
    auto* provider = layout().renderObject(video)->asVideo()->provider.get();
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([provider] { return provider->hasFailed(); }, utils::testing::HangGuardMs));
    layout().update(0.0f);
    // The first update ends the wait and the second moves the clock to 0.5, so the 0 at the end
    // can come from nothing but a restart.
    layout().update(0.5f);
    ASSERT_FALSE(layout().isWaitingForMedia());

    // A sequence picks its frame from the clock, so its flag can change while the scene runs. A
    // video plays by itself and has to start together with the scene, hence the restart when its
    // looping is switched on.
    scene().findObject(sequence)->asSequence()->setFlag(false);
    layout().syncScene();
    EXPECT_FALSE(layout().isWaitingForMedia()) << "a sequence follows the clock";
    scene().findObject(video)->asVideo()->setFlag(false);
    layout().syncScene();
    EXPECT_FALSE(layout().isWaitingForMedia()) << "a video that stops looping";
    scene().findObject(video)->asVideo()->setFlag(true);
    layout().syncScene();
    EXPECT_TRUE(layout().isWaitingForMedia()) << "a video that loops again starts with the scene";
    EXPECT_EQ(layout().elapsedTime(), 0.0f);
}

} // namespace RenderObjectsTests

// ---- Preview window ----
// The preview window: the frame clock, the texture cache, the effect it shows.

namespace PreviewWndTests {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

// The effect is added but not opened, as some tests need a window without one. The time in now
// stands still until a test moves it, once it has been handed over with setClock().
class PreviewWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
    }

    Ple::PreviewWnd& preview() { return project.preview(); }
    Ple::Preview::Layout2Wnd& layout() { return project.layout(); }

    // A small image file in the project folder; its path.
    fs::path writeImage(const fs::path& relative, int size = 4)
    {
        // The folders on the way are made first, so a test can name a nested path without
        // preparing it. The picture is square, with four pixels a side unless a test needs a large
        // one.
        const fs::path path = project.editor().projectDir() / relative;
        TestFiles::makeFolders(path.parent_path());
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QtTestFiles::savePicture(image, QString::fromStdString(path.string()));
        return path;
    }

    WindowTesting::PreviewProject project;
    fs::path effect;
    std::chrono::steady_clock::time_point now{};
};

// A layout that lists what the preview window tells it of changed resources.
class RecordingLayout final : public WindowTesting::QuietLayout {
public:
    using QuietLayout::QuietLayout;

    // Both calls go into one list, because their order is what the test is about: two counters
    // could not tell which came first.
    void onResourceChanged(const fs::path& path) override { calls.push_back("changed " + path.string()); }
    void onCurrentResourceChanged() override { calls.push_back("current changed"); }

    std::vector<std::string> calls;
};

TEST(PreviewWndChanges, AChangeOfTheShownEffectReachesTheLayoutAsTheCurrentOneFirst)
{
    PreviewTesting::ensureApp();
    RecordingLayout* layout = nullptr;
    // The window gets its layout from a function passed in, so a recording one can take the place
    // of the real one. The lambda also stores the pointer, which is how the test reaches the
    // layout afterwards.
    Ple::PreviewWnd preview(nullptr, [&layout](Ple::PreviewWnd* wnd) { return layout = new RecordingLayout(wnd); });
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(preview.layoutWnd(), layout);
    const struct {
        const char* what;
        boost::optional<fs::path> shown;
        fs::path changed;
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing shown", boost::none, "fx.cvfx", {"changed fx.cvfx"}},
        {"the shown effect", fs::path("fx.cvfx"), "fx.cvfx", {"current changed", "changed fx.cvfx"}},
        {"another effect", fs::path("fx.cvfx"), "other.cvfx", {"changed other.cvfx"}},
    };
    for (const auto& c : cases) {
        if (c.shown) {
            preview.setCurrentResource(static_cast<Ple::Project*>(nullptr), *c.shown);
        } else {
            preview.clearCurrentResource();
        }
        // Choosing or clearing the resource may itself tell the layout something, so the list is
        // emptied between the preparation and the change that is tested.
        layout->calls.clear();
        preview.onResourceChanged(c.changed);
        EXPECT_EQ(layout->calls, c.calls) << c.what;
    }
}

TEST_F(PreviewWndTest, TheFirstStepIsZeroAndNoStepIsLongerThanOneSecond)
{
    project.open(effect);
    // From here on no event is processed: the window's own timer does not tick in between.
    layout().actionRestart();
    preview().setClock([this] { return now; });
    // Ten seconds pass before the first tick and still count for nothing: without an earlier tick
    // there is no span to measure, so the step is 0.
    now += 10s;
    preview().frameTick(); // first tick: dt 0, which ends the warm-up of a scene without media
    EXPECT_FALSE(layout().isWaitingForMedia());
    EXPECT_EQ(layout().elapsedTime(), 0.0f);
    now += 250ms;
    preview().frameTick();
    EXPECT_FLOAT_EQ(layout().elapsedTime(), 0.25f);
    now += 5s;
    preview().frameTick();
    // The 5 s since the last tick are cut to 1 s: 0.25 + 1 = 1.25. Without the limit an effect
    // would have to catch up on the whole pause in one step.
    EXPECT_FLOAT_EQ(layout().elapsedTime(), 1.25f) << "a pause of seconds steps by one second";
}

TEST_F(PreviewWndTest, OneTexturePerFileWhateverThePathSaysAndOnlyWhileSomebodyHoldsIt)
{
    project.open(effect);
    writeImage("pics/a.png");
    const std::shared_ptr<Ple::Preview::Texture> a = preview().texture(fs::path("pics/a.png"));
    // The detour through "other" leads to the same file. A cache keyed by the text of the path
    // would load the picture twice.
    const std::shared_ptr<Ple::Preview::Texture> same = preview().texture(fs::path("other/../pics/a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, same) << "canonical key";
    EXPECT_EQ(preview().textureCacheSize(), 1u);

    // A missing file is cached under its absolute path.
    std::shared_ptr<Ple::Preview::Texture> missing = preview().texture(fs::path("pics/none.png"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->path().is_absolute());
    EXPECT_EQ(preview().textureCacheSize(), 2u);

    // The cache does not keep a texture alive for long: once the last user lets go, the next sync
    // drops it. The picture held in a stays, and asking for it again gives the same object.
    missing.reset();
    preview().syncScene();
    EXPECT_EQ(preview().textureCacheSize(), 1u) << "held by the cache alone: dropped";
    EXPECT_EQ(preview().texture(fs::path("pics/a.png")), a) << "still held: kept";

    // Texture names of compiled effects resolve in the project's textures folder.
    const std::shared_ptr<Ple::Preview::Texture> named = preview().texture("sub/../t.png");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->path(), project.editor().project().projectModel()->settings().texturesDir() / "t.png");
}

TEST_F(PreviewWndTest, APictureTooLargeToShowIsToldOnceAsARenderProblem)
{
    // The image readers' limit, lowered to 1 MB: 1024 x 1024 pixels take 4 MB.
    const int limit = QImageReader::allocationLimit();
    // The limit holds for the whole process, so the guard puts it back even when an ASSERT leaves
    // the test early; other tests would otherwise fail to load their pictures.
    QImageReader::setAllocationLimit(1);
    const auto restore = utils::onScopeExit([limit] { QImageReader::setAllocationLimit(limit); });
    project.open(effect);
    // Beside the effect, where the picture's path is read from.
    writeImage(effect.parent_path().lexically_relative(project.editor().projectDir()) / "pics/big.png", 1024);
    const auto* notifier = dynamic_cast<Ple::Notifier*>(preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    const std::shared_ptr<Ple::Preview::Texture> big = preview().texture(fs::path("pics/big.png"));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->isPlaceholder());
    // Asking again returns the placeholder from the cache, and the two rechecks find the same
    // state as before. None of the three may tell the problem anew.
    EXPECT_EQ(preview().texture(fs::path("pics/big.png")), big);
    preview().recheckTextures();
    preview().recheckTextures();
    ASSERT_EQ(notifier->history()->count(), before + 1);
    const Ple::NotificationHistory::Entry& told = notifier->history()->entry(0);
    EXPECT_EQ(told.level, Ple::Notifier::levelOf(Ple::INotifier::Error));
    // 1024 * 1024 pixels of 4 bytes are 4194304 bytes, which the text gives as 4.0 MiB against the
    // limit of 1.0 MiB.
    EXPECT_EQ(told.text, "Texture <b>big.png</b> is not shown: 1024 × 1024 pixels take 4.0 MiB decoded, more than "
                         "the preview's limit of 1.0 MiB.");
}

// A texture inside the folder of a project that another editor moved while it was open: the move is
// what the user is told, not the texture's file missing at the old place. One removed from a folder
// that stays is told.
TEST_F(PreviewWndTest, ATextureOfAMovedProjectFolderIsNotToldMissing)
{
    project.open(effect);
    const fs::path dir = project.editor().projectDir();
    // The new place is a sibling of the old one, so the rename stays on one file system and takes
    // the whole folder along at once.
    const fs::path moved = dir.parent_path() / (dir.filename().string() + " moved");
    const fs::path textures = project.editor().project().projectModel()->settings().texturesDir();
    writeImage(textures.lexically_relative(dir) / "t.png");
    const std::shared_ptr<Ple::Preview::Texture> named = preview().texture("t.png");
    ASSERT_NE(named, nullptr);
    ASSERT_FALSE(named->isPlaceholder());
    const auto* notifier = dynamic_cast<Ple::Notifier*>(preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();

    // From here the file is missing at its old path, and the project folder with it. The recheck
    // has to tell this case from a single lost file and stay silent.
    TestFiles::rename(dir, moved);
    preview().recheckTextures();
    EXPECT_EQ(notifier->history()->count(), before) << "no texture is told missing after the move";
    // With the folder back the same texture object has to show its picture again, so that whoever
    // holds it need not ask for a new one.
    TestFiles::rename(moved, dir);
    preview().recheckTextures();
    EXPECT_FALSE(named->isPlaceholder()) << "shown again once the folder is back";

    // Now the file alone is gone while its folder stays, which is the case the user is told about.
    TestFiles::remove(textures / "t.png");
    preview().recheckTextures();
    ASSERT_EQ(notifier->history()->count(), before + 1);
    EXPECT_EQ(notifier->history()->entry(0).text, "Texture <b>t.png</b> is not shown: the file is missing.");
}

// A picture object or a texture key not chosen yet names no file: the picture shows its checkers,
// the key no texture, and neither is told.
TEST_F(PreviewWndTest, NoPictureChosenYetIsNoTextureAndNothingTold)
{
    project.open(effect);
    const auto* notifier = dynamic_cast<Ple::Notifier*>(preview().mainWnd()->notifier());
    ASSERT_NE(notifier, nullptr);
    const int before = notifier->history()->count();
    const std::shared_ptr<Ple::Preview::Texture> unchosen = preview().texture(fs::path());
    ASSERT_NE(unchosen, nullptr);
    // The two lookups answer an empty argument differently: the path overload returns a
    // placeholder that can be drawn, the name overload returns null, so callers of the latter have
    // to be ready for it.
    EXPECT_TRUE(unchosen->isPlaceholder());
    EXPECT_EQ(preview().texture(""), nullptr);
    preview().recheckTextures();
    EXPECT_EQ(notifier->history()->count(), before);
}

TEST_F(PreviewWndTest, NoFolderOrProjectNoTexture)
{
    // Both overloads lack what they start from, the path a resource folder and the name an open
    // project. They return null rather than a placeholder.
    project.resourceWnd().folder = nullptr;
    EXPECT_EQ(preview().texture(fs::path("a.png")), nullptr);
    EXPECT_EQ(preview().texture("a.png"), nullptr) << "no current project";
}

TEST_F(PreviewWndTest, APathWithoutAHandlerShowsTheLayoutButKeepsItsScene)
{
    project.open(effect);
    Plm::Preview2::Scene* shown = layout().scene();
    ASSERT_NE(shown, nullptr);
    // The path becomes the current one although no handler is found for it, so currentPath() and
    // the shown scene can belong to different resources for a while. Code that uses both must not
    // take them for a pair.
    preview().setCurrentResource(&project.editor().project(), project.editor().projectDir() / "nothing.cveffect");
    EXPECT_TRUE(layout().isVisible());
    EXPECT_EQ(layout().scene(), shown);
    EXPECT_EQ(preview().currentPath(), project.editor().projectDir() / "nothing.cveffect");
}

TEST_F(PreviewWndTest, TheRendererContextIsMadeOnceAndShared)
{
    // The first call keeps the raw pointer and the second compares with it: a context made anew
    // would split the render objects between two of them.
    Ple::Preview::RendererContext* first = preview().rendererContextPtr();
    EXPECT_EQ(preview().rendererContext().get(), first);
    EXPECT_GE(preview().rendererContext().use_count(), 2) << "the layout holds it too";
}

} // namespace PreviewWndTests

// ---- View editor ----
// The view editor in the preview window of a real project: pan, zoom, grid, snap, colour, 100 %,
// by the mouse and by keys, told on the accessibility bus.

namespace ViewEdTests {

using Ple::Preview::Layout2Wnd;
using Ple::Preview::ViewEd;

// Opens its effect for each test, so the view editor works on a real layout and a real view.
// Events are sent to the view, and their outcome is read from the layout and from the scene, which
// have to agree.
class ViewEdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
    }

    Layout2Wnd& layout() { return project.layout(); }
    ViewEd& ed() { return *layout().viewEditor(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }
    QWidget& view() { return project.view(); }

    // One wheel notch at the view pixel.
    void wheel(QPoint at, int delta)
    {
        // The delta goes in as the angle, with an empty pixel delta, the form in which an ordinary
        // mouse wheel reports. The global position is derived from the local one, so both describe
        // the same spot.
        QWheelEvent event(at, view().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view(), &event);
    }

    // Runs the colour dialog that ed() opens, answering it with the steps, each after the previous.
    void answerColorDialog(const std::vector<std::function<void(QColorDialog&)>>& steps)
    {
        // The call at the end does not return until the dialog is closed, so the answers have to
        // be queued before it. The steps are copied into the lambda, which runs later, from the
        // dialog's own event loop.
        QTimer::singleShot(0, [steps] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            // An ASSERT inside a lambda leaves the lambda and not the test: with no dialog found
            // the steps are skipped and the test goes on with a failure noted.
            ASSERT_NE(dialog, nullptr);
            for (const auto& step : steps) {
                step(*dialog);
            }
        });
        ed().onToolbarBackColor();
    }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
};

TEST_F(ViewEdTest, WheelZoomsAboutTheMouseAndLabelsTheScale)
{
    const QPoint centre(view().width() / 2, view().height() / 2);
    wheel(centre, 120);
    // One notch in divides the scale by 1.2. As the scale counts scene units per pixel, 1 / 0.8333
    // = 1.2 is shown as 120%, and 1 / 1.2 further down as 83%.
    EXPECT_FLOAT_EQ(layout().viewScale(), 0.8333333f) << "away from the user zooms in";
    EXPECT_FLOAT_EQ(scene().viewScale(), 0.8333333f);
    EXPECT_EQ(ViewEd::zoomLabel(layout().viewScale()), "120%");
    wheel(centre, -120);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    // A notch in and a notch out have to meet at 100 % again, although 0.8333333 * 1.2 need not be
    // exactly 1 in floats; the action would otherwise stay unchecked.
    EXPECT_TRUE(ed().view100Action()->isChecked());
    wheel(centre, -120);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.2f);
    EXPECT_EQ(ViewEd::zoomLabel(layout().viewScale()), "83%");
    wheel(centre, 0);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.2f * 0.8333333f) << "a delta of 0 zooms in";
}

TEST_F(ViewEdTest, TheScenePointUnderTheMouseStaysThere)
{
    // A quarter from the left and a third from the top: at the middle of the view the test would
    // pass even if the zoom ignored the mouse.
    const QPoint at(view().width() / 4, view().height() / 3);
    const QPointF before = ed().mapToScene(at);
    wheel(at, -120);
    wheel(at, -120);
    const QPointF after = ed().mapToScene(at);
    // Two notches out give 1.2 * 1.2 = 1.44 scene units per pixel, so 1.5 units are about one
    // pixel of drift.
    EXPECT_NEAR(after.x(), before.x(), 1.5);
    EXPECT_NEAR(after.y(), before.y(), 1.5);
    // Back at exactly 100 %: the centre lies on whole scene units.
    wheel(at, 120);
    wheel(at, 120);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    EXPECT_EQ(layout().viewCenter().x, std::floor(layout().viewCenter().x));
    EXPECT_EQ(layout().viewCenter().y, std::floor(layout().viewCenter().y));
    EXPECT_EQ(glm::vec2(scene().viewPos()), layout().viewCenter());
}

TEST_F(ViewEdTest, RightDragPansAndComesBackToItsStart)
{
    const glm::vec2 start = layout().viewCenter();
    const QPoint press(200, 150);
    QSignalSpy changed(&ed(), &ViewEd::contentChanged);
    QTest::mousePress(&view(), Qt::RightButton, {}, press);
    EXPECT_TRUE(ed().isBusy());
    QTest::mouseMove(&view(), press + QPoint(40, -30));
    // The pressed scene point follows the mouse: 40 px right moves the centre 40 units left.
    EXPECT_FLOAT_EQ(layout().viewCenter().x, start.x - 40.0f);
    EXPECT_FLOAT_EQ(scene().viewPos().x, start.x - 40.0f);
    // The mouse returns to the pixel it was pressed at, so the centre has to return as well;
    // errors added up move by move would show here.
    QTest::mouseMove(&view(), press);
    EXPECT_NEAR(layout().viewCenter().x, start.x, 1e-3);
    EXPECT_NEAR(layout().viewCenter().y, start.y, 1e-3);
    QTest::mouseRelease(&view(), Qt::RightButton, {}, press);
    EXPECT_FALSE(ed().isBusy());
    // The moves of the drag change the view without a signal of their own, and the single one
    // comes with the release.
    EXPECT_EQ(changed.count(), 1) << "leaving the pan tells once";
}

// With the keys sent to the view: + and - zoom about its middle, the arrows pan as they point on the
// screen (Shift: half the view), Ctrl+0 goes back to the whole view (the origin at 100 %). Each is
// written into the scene, tells its listeners once and is told on the bus as the view's description.
TEST_F(ViewEdTest, KeysZoomPanAndGoBackToTheWholeViewEachToldOnTheBus)
{
    // Away from the origin, so that Ctrl+0 at the end has a centre to bring back as well as a
    // scale.
    layout().setViewCenter({30.0f, 40.0f});
    QSignalSpy changed(&ed(), &ViewEd::contentChanged);
    QAccessibleInterface* onBus = QAccessible::queryAccessibleInterface(&view());
    ASSERT_NE(onBus, nullptr);
    const auto middle = [this] { return QPointF(layout().viewCenter().x, layout().viewCenter().y); };
    const auto key = [this](int k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view(), Qt::Key(k), modifiers);
    };
    const float width = static_cast<float>(ed().viewWidth());
    const float height = static_cast<float>(ed().viewHeight());
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        float scale;
        QPointF screen; // where the scene point in the middle before goes on the screen
        float share;    // of the view's width or height
    };
    // The scale column is the running value: + gives 0.8333, = multiplies it once more to 0.6944,
    // and - returns to 0.8333, where the pans leave it. The screen column points against the pan,
    // since the old middle moves left when the view goes right.
    const Step steps[] = {
        {"+ zooms in", Qt::Key_Plus, {}, 0.8333333f, {0, 0}, 0.0f},
        {"= zooms in too", Qt::Key_Equal, {}, 0.8333333f * 0.8333333f, {0, 0}, 0.0f},
        {"- zooms out", Qt::Key_Minus, {}, 0.8333333f, {0, 0}, 0.0f},
        {"Right pans right", Qt::Key_Right, {}, 0.8333333f, {-1, 0}, 0.1f},
        {"Up pans up", Qt::Key_Up, {}, 0.8333333f, {0, 1}, 0.1f},
        {"Shift+Left pans half the view left", Qt::Key_Left, Qt::ShiftModifier, 0.8333333f, {1, 0}, 0.5f},
        {"Down pans down", Qt::Key_Down, {}, 0.8333333f, {0, -1}, 0.1f},
    };
    int told = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QPointF before = middle();
        // A new recorder for each step, so a notice left over from the key before cannot pass for
        // this one's.
        WidgetTesting::BusRecorder bus;
        key(step.key, step.modifiers);
        EXPECT_FLOAT_EQ(layout().viewScale(), step.scale);
        EXPECT_FLOAT_EQ(scene().viewScale(), step.scale);
        EXPECT_EQ(glm::vec2(scene().viewPos()), layout().viewCenter()) << "written into the scene";
        // Zooming keeps the middle; panning moves it by the share of the view.
        const QPointF shown = ed().mapFromScene(before) - QPointF(width / 2, height / 2);
        const double moved = step.screen.x() != 0 ? std::abs(shown.x()) / width : std::abs(shown.y()) / height;
        EXPECT_NEAR(moved, step.share, 1e-3);
        // The product is positive when the shift goes the expected way and negative when it goes
        // the opposite way, which the distance above, being absolute, cannot tell.
        EXPECT_GE(shown.x() * step.screen.x() + shown.y() * step.screen.y(), 0.0) << "as the arrow points";
        EXPECT_EQ(changed.count(), ++told) << "each key tells once";
        const QString description = onBus->text(QAccessible::Description);
        EXPECT_TRUE(description.startsWith(QStringLiteral("Zoom %1, centred at x ").arg(ViewEd::zoomLabel(step.scale))))
            << description.toStdString();
        EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view")) << bus.dump().toStdString();
    }
    WidgetTesting::BusRecorder bus;
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    EXPECT_EQ(layout().viewCenter(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(glm::vec2(scene().viewPos()), glm::vec2(0.0f, 0.0f));
    EXPECT_TRUE(ed().view100Action()->isChecked());
    EXPECT_EQ(onBus->text(QAccessible::Description), "Zoom 100%, centred at x 0, y 0");
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view"));
    // Keys of other editors and modifiers pass by.
    bus.clear();
    // A bare 0, + with Ctrl, an arrow with Alt and a letter are close to the keys above but not
    // the view's. The view was just reset, so any reaction would show in the centre, the scale or
    // the recorder.
    for (const auto& [k, modifiers] : {std::pair<int, Qt::KeyboardModifiers>{Qt::Key_0, {}},
                                       {Qt::Key_Plus, Qt::ControlModifier},
                                       {Qt::Key_Left, Qt::AltModifier},
                                       {Qt::Key_A, {}}}) {
        key(k, modifiers);
    }
    EXPECT_EQ(layout().viewCenter(), glm::vec2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    EXPECT_TRUE(bus.events().empty()) << bus.dump().toStdString();
}

// The wheel and the right drag are told on the bus as the keys are, a pan once it ends.
TEST_F(ViewEdTest, TheWheelAndAPanAreToldOnTheBus)
{
    WidgetTesting::BusRecorder bus;
    wheel(QPoint(view().width() / 2, view().height() / 2), 120);
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view"));
    bus.clear();
    QTest::mousePress(&view(), Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseMove(&view(), QPoint(140, 100));
    // The recorder was emptied after the wheel, so it would show a notice for the move. A screen
    // reader told of each move would not get to the end of any of them; the release gives one
    // description of the final view.
    EXPECT_TRUE(bus.events().empty()) << "not while the pan goes on";
    QTest::mouseRelease(&view(), Qt::RightButton, {}, QPoint(140, 100));
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view"));
}

TEST_F(ViewEdTest, GridSnapAndHundredPercentActions)
{
    EXPECT_TRUE(layout().showGrid()) << "a new scene shows its grid";
    EXPECT_TRUE(ed().gridAction()->isChecked());
    ed().snapAction()->trigger();
    EXPECT_TRUE(scene().snap());
    ed().gridAction()->trigger();
    EXPECT_FALSE(scene().showGrid());
    EXPECT_FALSE(ed().snapAction()->isEnabled()) << "no snapping without the grid";
    // The snap action is disabled and still checked, so switching the grid back on restores the
    // snapping without another click.
    EXPECT_TRUE(ed().snapAction()->isChecked()) << "... but it keeps its state";
    ed().gridAction()->trigger();

    layout().setViewScale(2.0f);
    layout().setViewCenter({10.7f, -3.2f});
    // The layout was changed behind the editor's back, so its actions are refreshed by hand before
    // the test relies on them.
    ed().updateActions();
    EXPECT_FALSE(ed().view100Action()->isChecked());
    ed().view100Action()->trigger();
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    // Floored, not rounded or truncated: 10.7 goes to 10 and -3.2 to -4. Whole units keep the
    // pixels of the view on whole scene coordinates at a scale of 1.
    EXPECT_EQ(layout().viewCenter(), glm::vec2(10.0f, -4.0f));
    EXPECT_TRUE(ed().view100Action()->isChecked());
    // Already at 100 %: the centre stays and the action stays checked.
    layout().setViewCenter({1.5f, 2.5f});
    ed().view100Action()->trigger();
    EXPECT_EQ(layout().viewCenter(), glm::vec2(1.5f, 2.5f));
    EXPECT_TRUE(ed().view100Action()->isChecked());
}

TEST_F(ViewEdTest, BackgroundColourDialogDebouncesAndCancelRestores)
{
    layout().setBackgroundColor(qRgba(10, 20, 30, 255));
    const QRgb red = qRgba(255, 0, 0, 255);
    const QRgb green = qRgba(0, 255, 0, 128);
    // Cancel after live previews: the colour at opening comes back.
    answerColorDialog(
        {[&](QColorDialog& d) {
             d.setCurrentColor(QColor::fromRgba(red));
             // The wait runs the event loop in which the delayed change is applied. Rejecting
             // earlier would leave nothing to undo, and the check after it would prove nothing.
             EXPECT_TRUE(QTest::qWaitFor([&] { return scene().backColor() == red; }, utils::testing::HangGuardMs));
         },
         [](QColorDialog& d) { d.reject(); }});
    EXPECT_EQ(scene().backColor(), qRgba(10, 20, 30, 255));

    // OK within the debounce: the dialog's colour at once.
    answerColorDialog({[&](QColorDialog& d) { d.setCurrentColor(QColor::fromRgba(green)); },
                       [](QColorDialog& d) { d.accept(); }});
    // The dialog is accepted right after the change, before the delay has run out, so the colour
    // comes from accepting and not from the preview. Its alpha of 128 has to survive as well.
    EXPECT_EQ(scene().backColor(), green) << "the alpha channel is kept";
    EXPECT_EQ(layout().backgroundColor(), green);

    // Quick changes: only the last one reached after 300 ms of rest is applied.
    QSignalSpy changed(&ed(), &ViewEd::contentChanged);
    answerColorDialog({[&](QColorDialog& d) {
                           d.setCurrentColor(Qt::blue);
                           d.setCurrentColor(Qt::yellow);
                           d.setCurrentColor(Qt::cyan);
                           EXPECT_TRUE(
                               QTest::qWaitFor([&] { return changed.count() > 0; }, utils::testing::HangGuardMs));
                       },
                       [](QColorDialog& d) { d.accept(); }});
    // Blue and yellow are replaced before the rest period ends, cyan is applied once, and
    // accepting the same colour adds no second signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scene().backColor(), QColor(Qt::cyan).rgba());
}

TEST_F(ViewEdTest, FarPansAndDeepZoomsPaintInBoundedTime)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    struct Case {
        glm::vec2 centre;
        float scale;
    };
    // The centres are so far out that floats cannot resolve the view: at 3.0e7 neighbouring values
    // are 2 apart, while 400 pixels at 1e-4 span 0.04 units. Painting that walked from grid line
    // to grid line would stand still. The scales 1e30, 1e-9 and 0 lie beyond the limits and have
    // to be clamped first.
    const Case cases[] = {
        {{1e30f, -1e30f}, 1.0f},  {{1e30f, 5.0f}, 1e-9f},   {{3.0e7f, 1.0e7f}, 1e-4f},
        {{0.0f, 0.0f}, 1e30f},    {{-1e20f, 1e20f}, 1e4f},  {{0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        layout().setViewScale(c.scale);
        layout().setViewCenter(c.centre);
        EXPECT_GE(layout().viewScale(), Layout2Wnd::MinViewScale);
        EXPECT_LE(layout().viewScale(), Layout2Wnd::MaxViewScale);
        image.fill(0);
        QPainter painter(&image);
        // No picture is compared: the case passes by paint() returning at all.
        ed().paint(&painter);
    }
    EXPECT_EQ(ViewEd::zoomLabel(Layout2Wnd::MinViewScale), "1000000%");
    // 100 / 1e-30 is 1e32, far beyond an int, so the label stops at 2147483647. Converting such a
    // value without a limit would be undefined.
    EXPECT_EQ(ViewEd::zoomLabel(1e-30f), "2147483647%") << "the label never overflows";
}

TEST_F(ViewEdTest, GridLabelsUsePrintfG)
{
    // The labels drop trailing zeros and keep six significant digits, so 200.0 is written as 200
    // and 1234567 is rounded to 1.23457e+06.
    EXPECT_EQ(ViewEd::gridLabel(200.0), "200");
    EXPECT_EQ(ViewEd::gridLabel(-0.02), "-0.02");
    EXPECT_EQ(ViewEd::gridLabel(1234567.0), "1.23457e+06");
}

} // namespace ViewEdTests

} // namespace
