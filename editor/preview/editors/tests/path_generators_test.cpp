// The path editor's shape generators: key counts, segment types and the keys that pin each shape.
#include "preview/editors/path_ed.h"

#include "preview/window/testing/fake_view_provider.h"

#include "preview/testing/test_app.h"
#include "utils/curves/path_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Ple::Preview::PathEd;
using glm::vec2;
using Type = PathSegmentType;

// Calls the generators directly on an editor that has no window or tool bar, and compares the
// resulting keys, segment types and handles with values worked out by hand. The application member
// comes first because the editor needs it, and the view comes before the editor that keeps its
// address.
class PathGeneratorsTest : public ::testing::Test {
protected:
    struct App {
        App() { PreviewTesting::ensureApp(); }
    } app;
    WindowTesting::FakeViewProvider view;
    PathEd ed{nullptr, &view};
};

void expectKey(const PathEd::Path2& path, size_t k, vec2 expected, const std::string& what)
{
    // Stops this helper before key(k) would read past the end of the path. It returns from the
    // helper alone, so the remaining pinned keys and cases are still checked.
    ASSERT_LT(k, path.numKeys()) << what;
    EXPECT_NEAR(path.key(k).value.x, expected.x, 1e-3f) << what << " key " << k;
    EXPECT_NEAR(path.key(k).value.y, expected.y, 1e-3f) << what << " key " << k;
    EXPECT_FALSE(path.key(k).corner) << what;
}

// Writes one letter per segment: L for linear, B for Bezier, X for broken. The letter is picked by
// the enum's number, so the string must keep the order of PathSegmentType.
std::string types(const PathEd::Path2& path)
{
    std::string s;
    for (size_t i = 0; i < path.numSegments(); ++i) {
        s += "LBX"[static_cast<int>(path.segment(i).type)];
    }
    return s;
}

TEST_F(PathGeneratorsTest, EveryShapeHasItsKeysAndSegments)
{
    const float d = 0.017453292f;
    // One tooth's share of a full turn when there are 8 teeth. The factor d above turns degrees
    // into radians: the star's first inner key lies at -90 + 36 = -54 degrees.
    const float p8 = 6.2831855f / 8;
    struct Case {
        std::string name;
        std::function<void(PathEd&)> run;
        size_t keys;
        std::string segments;
        // Key numbers with their expected places; empty where counts and segment types are enough.
        std::vector<std::pair<size_t, vec2>> pinned;
    };
    // A closed shape ends with a copy of its first key, so it has one key more than segments. The
    // ring is two such loops of 5 keys joined by a broken segment. The rounded rectangle asks for
    // a radius of 80 but is 100 high, so its corners get 50: keys 1 and 2 then meet at (-100, 0),
    // and the straight part between them has no length.
    const std::vector<Case> cases{
        {"ellipse", [](PathEd& e) { e.generateEllipse(0, 0, 100, 100); }, 5, "BBBB",
         {{0, {100, 0}}, {1, {0, 100}}, {2, {-100, 0}}, {3, {0, -100}}, {4, {100, 0}}}},
        {"gear", [](PathEd& e) { e.generateGear(0, 0, 100, 70, 8); }, 41, std::string(40, 'L'),
         {{0, {100, 0}},
          {1, 100.0f * vec2(std::cos(0.3f * p8), std::sin(0.3f * p8))},
          {2, 70.0f * vec2(std::cos(0.36f * p8), std::sin(0.36f * p8))},
          {40, {100, 0}}}},
        {"gear without teeth", [](PathEd& e) { e.generateGear(5, 5, 100, 70, 0); }, 2, "L", {{0, {105, 5}}, {1, {105, 5}}}},
        {"star", [](PathEd& e) { e.generateStar(0, 0, 100, 40, 5, -90); }, 11, std::string(10, 'L'),
         {{0, {0, -100}}, {1, 40.0f * vec2(std::cos(-54 * d), std::sin(-54 * d))}, {10, {0, -100}}}},
        {"spiral of a quarter turn", [](PathEd& e) { e.generateSpiral(0, 0, 10, 50, 0.25f, 0); }, 5, "BBBB",
         {{0, {10, 0}}, {4, {0, 50}}}},
        {"spiral of 3 turns", [](PathEd& e) { e.generateSpiral(0, 0, 10, 50, 3, 0); }, 25, std::string(24, 'B'), {}},
        {"closed polygon", [](PathEd& e) { e.generatePolygon(0, 0, 100, 90, 360, 3); }, 4, "LLL",
         {{0, {0, 100}}, {3, {0, 100}}}},
        {"open arc", [](PathEd& e) { e.generatePolygon(0, 0, 100, 0, 180, 3); }, 4, "LLL", {{0, {100, 0}}, {3, {-100, 0}}}},
        {"polygon without edges", [](PathEd& e) { e.generatePolygon(0, 0, 100, 0, 360, 0); }, 1, "", {{0, {100, 0}}}},
        {"rectangle", [](PathEd& e) { e.generateRectangle(100, -100, -50, 50); }, 5, "LLLL",
         {{0, {100, 50}}, {1, {100, -50}}, {2, {-100, -50}}, {3, {-100, 50}}, {4, {100, 50}}}},
        {"rounded rectangle", [](PathEd& e) { e.generateRoundedRectangle(100, -100, -50, 50, 80); }, 9, "BLBLBLBL",
         {{0, {-50, -50}}, {1, {-100, 0}}, {2, {-100, 0}}, {3, {-50, 50}}, {8, {-50, -50}}}},
        {"ring", [](PathEd& e) { e.generateRing(0, 0, 100, 50); }, 10, "BBBBXBBBB",
         {{0, {100, 0}}, {4, {100, 0}}, {5, {50, 0}}, {9, {50, 0}}}},
        {"arrow", [](PathEd& e) { e.generateArrow(0, 0, 200, 60, 50, 20, 0); }, 8, "LLLLLLL",
         {{0, {-100, -10}}, {1, {50, -10}}, {2, {50, -30}}, {3, {100, 0}}, {4, {50, 30}}, {7, {-100, -10}}}},
        {"cross", [](PathEd& e) { e.generateCross(0, 0, 100, 20); }, 13, std::string(12, 'L'),
         {{0, {-10, -10}}, {1, {-10, -100}}, {4, {100, -10}}, {12, {-10, -10}}}},
        {"diamond", [](PathEd& e) { e.generateDiamond(10, 0, 40, 60); }, 5, "LLLL",
         {{0, {10, -30}}, {1, {30, 0}}, {2, {10, 30}}, {3, {-10, 0}}, {4, {10, -30}}}},
        {"wave", [](PathEd& e) { e.generateWave(0, 0, 20, 100, 2, 0); }, 5, "BBBB",
         {{0, {0, 0}}, {1, {50, 0}}, {4, {200, 0}}}},
    };
    for (const Case& c : cases) {
        // Starts each case with two foreign keys, both selected. A generator that appended to the
        // path or kept the selection would fail the checks below.
        ed.setPath(PathEd::Path2(), true);
        PathEditing::appendKey(ed.path(), true, {1, 1});
        PathEditing::appendKey(ed.path(), true, {2, 2});
        ed.selectKey(0);
        ed.selectKey(1);
        c.run(ed);
        EXPECT_EQ(ed.path().numKeys(), c.keys) << c.name;
        EXPECT_EQ(types(ed.path()), c.segments) << c.name;
        EXPECT_TRUE(ed.selectedKeys().empty() && ed.selectedSegments().empty()) << c.name;
        EXPECT_TRUE(ed.isDirty()) << c.name;
        for (const auto& [k, p] : c.pinned) {
            expectKey(ed.path(), k, p, c.name);
        }
    }
}

TEST_F(PathGeneratorsTest, HandlesFollowTheirShapes)
{
    ed.generateEllipse(0, 0, 100, 100);
    // Key 0 lies at (100, 0), and its handle rises by half the radius to (100, 50).
    EXPECT_EQ(ed.path().segment(0).inCtrl, vec2(100, 50)) << "ellipse arms are 0.5 of the radius";
    EXPECT_EQ(ed.path().segment(0).outCtrl, vec2(50, 100));
    ed.generateRing(0, 0, 100, 50);
    EXPECT_NEAR(ed.path().segment(0).inCtrl.y, 55.0f, 1e-4f) << "ring arms are 0.55";
    // One wave of length 100 is two Bezier segments of 50. Both handles of a segment sit above or
    // below its middle, at x 25 and 75, at the full height of 20 and then -20.
    ed.generateWave(0, 0, 20, 100, 1, 0);
    EXPECT_EQ(ed.path().segment(0).inCtrl, vec2(25, 20)) << "the first half-wave bulges to the left";
    EXPECT_EQ(ed.path().segment(0).outCtrl, vec2(25, 20));
    EXPECT_EQ(ed.path().segment(1).inCtrl, vec2(75, -20));
    // The same sides are given in swapped order; equal paths mean the order of the arguments does
    // not matter here.
    ed.generateRoundedRectangle(-100, 100, 50, -50, 80);
    const PathEd::Path2 sorted = ed.path();
    ed.generateRoundedRectangle(100, -100, -50, 50, 80);
    EXPECT_EQ(ed.path(), sorted) << "the sides are sorted";
}

} // namespace
