// The rows every block editor shows for a new block of its kind, with their kinds, ranges and link
// icons, and the descriptions they carry.

#include "editors_fixture.h"

#include "common/properties/property_browser.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtproperty.h"

#include <QRegularExpression>

#include <functional>

namespace {

using BeTest::EditorsTest;
using BeTest::Lines;
using glm::quat;
using glm::vec2;
using glm::vec3;

// One block kind and the rows expected for it. The block from make() is shown and panel.rowTable()
// is compared with rows as a whole, so a missing, extra or reordered row fails just as a wrong one
// does.
struct TableCase {
    // Serves the failure trace alone. The block is not looked up by it, so renaming a kind changes
    // no result.
    const char* kind;
    // Called anew by each test that walks the table, so the tests can share one table without
    // sharing a block.
    std::function<std::unique_ptr<Plm::Block>()> make;
    // Each string is a path, ": ", the row's kind, then its range or choices and the words about
    // its link icon. "Air resistance: float 0..max link" is a number from 0 upwards with a link. A
    // child row carries its parent's path in front, as in "Num. forces/force #0". Vector
    // components get no line of their own: a vec3 takes one line.
    Lines rows;
};

// Gives a factory for a block class that can be built without arguments. T must be named by the
// caller, since no parameter carries it. Kinds that are built through a static create() with an
// argument, such as BlockFuncMove with its connector type, have a lambda of their own in the
// table.
template <typename T>
std::function<std::unique_ptr<Plm::Block>()> blockOf()
{
    // The lambda captures nothing, so it can sit in a static table for the whole run. A new block
    // is made per call, and the pointer to T becomes a pointer to the base class on return.
    return [] { return std::make_unique<T>(); };
}

// The rows are those of a new block, so they record its defaults too. The expression starts with
// two inputs, the 3D transform with one rotation, the force block with one force and no winds, the
// manual generator with one shot. Rows behind a switch that starts off are absent, such as "Time
// limit" under "Fixed time". "DefaultEmitter" is offered because the fixture's effect holds a
// second emitter of that name. Templated blocks are listed per value type, as the kind of their
// value rows follows it. Entries hold factories, so building the table creates no block.
const TableCase Tables[] = {
    {"param_user_float",
     blockOf<Plm::BlockParamUserTyped<float>>(),
     {"Name: text", "Shared burst: bool", "Init value: float -max..max link on disabled"}},
    {"param_user_vec2",
     blockOf<Plm::BlockParamUserTyped<vec2>>(),
     {"Name: text", "Shared burst: bool", "Init value: vec2 -max..max link on disabled"}},
    {"param_user_vec3",
     blockOf<Plm::BlockParamUserTyped<vec3>>(),
     {"Name: text", "Shared burst: bool", "Init value: vec3 -max..max link on disabled"}},
    {"param_user_quat",
     blockOf<Plm::BlockParamUserTyped<quat>>(),
     {"Name: text", "Shared burst: bool", "Init value: quat -max..max link on disabled"}},
    {"param_velocity",
     blockOf<Plm::BlockParamVelocity>(),
     {"Apply emitter's rotation: bool", "Add emitter's velocity: bool", "Name: text", "Shared burst: bool",
      "Init value: vec3 -max..max link on disabled"}},
    {"param_position",
     blockOf<Plm::BlockParamPosition>(),
     {"Apply emitter's rotation: bool", "Name: text", "Shared burst: bool",
      "Init value: vec3 -max..max link on disabled"}},
    {"positioner", blockOf<Plm::BlockPositioner>(), {"Position: vec3 -max..max link on disabled"}},
    {"param_emitter",
     blockOf<Plm::BlockParamEmitter>(),
     {"Connected emitter: choice [None, DefaultEmitter]", "On terminate: bool",
      "Draw order: choice [After parent, Before parent]"}},
    {"glob_param_float", blockOf<Plm::BlockGlobParamTyped<float>>(), {"Name: text", "Default value: float -max..max"}},
    {"glob_param_vec2", blockOf<Plm::BlockGlobParamTyped<vec2>>(), {"Name: text", "Default value: vec2 -max..max"}},
    {"glob_param_vec3", blockOf<Plm::BlockGlobParamTyped<vec3>>(), {"Name: text", "Default value: vec3 -max..max"}},
    {"glob_param_quat", blockOf<Plm::BlockGlobParamTyped<quat>>(), {"Name: text", "Default value: quat -max..max"}},
    {"func_distrib_float", blockOf<Plm::BlockFuncDistrib<float>>(), {"X: float -max..max link"}},
    {"func_distrib_vec2",
     blockOf<Plm::BlockFuncDistrib<vec2>>(),
     {"X: float -max..max link", "Y: float -max..max link"}},
    {"func_distrib_vec3",
     blockOf<Plm::BlockFuncDistrib<vec3>>(),
     {"X: float -max..max link", "Y: float -max..max link", "Z: float -max..max link"}},
    {"func_direction_vec2",
     blockOf<Plm::BlockFuncDirection<vec2>>(),
     {"From: vec2 -max..max link on disabled", "To: vec2 -max..max link on disabled", "Length: float -max..max link"}},
    {"func_direction_vec3",
     blockOf<Plm::BlockFuncDirection<vec3>>(),
     {"From: vec3 -max..max link on disabled", "To: vec3 -max..max link on disabled", "Length: float -max..max link"}},
    {"func_lerp_float",
     blockOf<Plm::BlockFuncLerp<float>>(),
     {"A: float -max..max link on disabled", "B: float -max..max link on disabled",
      "Interp.: float -max..max link on disabled"}},
    {"func_lerp_vec2",
     blockOf<Plm::BlockFuncLerp<vec2>>(),
     {"A: vec2 -max..max link on disabled", "B: vec2 -max..max link on disabled",
      "Interp.: float -max..max link on disabled"}},
    {"func_lerp_vec3",
     blockOf<Plm::BlockFuncLerp<vec3>>(),
     {"A: vec3 -max..max link on disabled", "B: vec3 -max..max link on disabled",
      "Interp.: float -max..max link on disabled"}},
    {"func_force_move2",
     blockOf<Plm::BlockFuncForceMove<vec2>>(),
     {"Air resistance: float 0..max link", "Num. forces: int 0..255", "Num. forces/force #0: vec2 -max..max link",
      "Num. winds: int 0..255"}},
    {"func_force_move3",
     blockOf<Plm::BlockFuncForceMove<vec3>>(),
     {"Air resistance: float 0..max link", "Num. forces: int 0..255", "Num. forces/force #0: vec3 -max..max link",
      "Num. winds: int 0..255"}},
    {"func_expression",
     blockOf<Plm::BlockFuncExpression>(),
     {"Inputs number: int 1..20", "Expression: text", "Input 0: group", "Input 0/Name: text",
      "Input 0/Type: choice [Float, Vector2, Vector3, Rotation]", "Input 1: group", "Input 1/Name: text",
      "Input 1/Type: choice [Float, Vector2, Vector3, Rotation]"}},
    {"func_random", blockOf<Plm::BlockFuncRandom>(), {"Start: float -max..max link", "End: float -max..max link"}},
    {"func_random_vec",
     [] { return Plm::BlockFuncRandomVec::create(Plm::EnumVectorTypes::Vec2); },
     {"Radius: float 0..max link"}},
    {"func_rotation_axis",
     blockOf<Plm::BlockFuncRotationAxis>(),
     {"Axis: vec3 -max..max link", "Angle: float -max..max link"}},
    {"func_rotation_from_axes",
     blockOf<Plm::BlockFuncRotationFromAxes>(),
     {"Type: choice [X + Y, X + Z, Y + X, Y + Z, Z + X, Z + Y]", "X (fixed): vec3 -max..max link",
      "Y: vec3 -max..max link"}},
    {"func_rot2vec",
     blockOf<Plm::BlockFuncRot2Vec>(),
     {"Angle: float -max..max link on disabled", "Length: float 0..max link"}},
    {"func_vec2rot", blockOf<Plm::BlockFuncVec2Rot>(), {"Vector: vec2 -max..max link on disabled"}},
    {"func_transform",
     [] { return Plm::BlockFuncTransform::create(false); },
     {"Translation: vec2 -max..max", "Rotation: float -max..max", "Scale: float -max..max"}},
    {"func_conv2to3", blockOf<Plm::BlockFuncConv2to3>(), {"Z: float -max..max link"}},
    {"func_move float",
     [] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Float); },
     {"Speed (per sec.): float -max..max link"}},
    {"func_move vec2",
     [] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec2); },
     {"Speed (per sec.): vec2 -max..max link"}},
    {"func_move vec3",
     [] { return Plm::BlockFuncMove::create(Plm::EnumConnectorType::Vec3); },
     {"Speed (per sec.): vec3 -max..max link"}},
    {"func_noise",
     blockOf<Plm::BlockFuncNoise>(),
     {"Additive: bool", "Type: choice [Linear, Cubic]", "Smoothness: float 1..max link",
      "Animation speed: vec3 -max..max", "Output range: group", "Output range/Scale: float -max..max link",
      "Output range/Low: vec3 -max..max", "Output range/High: vec3 -max..max"}},
    {"func_transform3",
     blockOf<Plm::BlockFuncTransform3>(),
     {"Start position: vec3 -max..max link", "Start rotation: quat -max..max link", "Num. operations: int 1..20",
      "Operation0: choice [Shift, Rotation]", "Operation0/Rotation: quat -max..max link"}},
    {"term_less",
     blockOf<Plm::BlockTermLess>(),
     {"Less. value: float -max..max link on disabled", "Great. value: float -max..max link"}},
    {"construct_strip",
     blockOf<Plm::BlockConstructStrip>(),
     {"Exportable: bool", "Texture: file", "Free rotation: bool", "Size: float 0..max link", "Color: vec3 0..1 link",
      "Alpha: float 0..1 link", "Tex. repeat dist.: float 0..max link"}},
    {"gen_periodic",
     blockOf<Plm::BlockGenPeriodic>(),
     {"Generating rate: float 0..max link", "Fixed time: bool", "Fixed shots: bool", "Start delay: float 0..max link",
      "Start phase: float 0..1", "Burst: int 1..max"}},
    {"gen_distance",
     blockOf<Plm::BlockGenDistance>(),
     {"Distance: float 0.001..max link", "Start phase: float 0..1", "Burst: int 1..max"}},
    {"gen_approx_rate",
     blockOf<Plm::BlockGenApproxRate>(),
     {"Rate per second (%): float 0..max link", "Rate per second (%)/Particle average life (sec.): float 0..max",
      "Enable time limit: bool"}},
    {"gen_approx_distance",
     blockOf<Plm::BlockGenApproxDistance>(),
     {"Distance for 100% of part.: float 0.001..max link"}},
    {"gen_even_periodic",
     blockOf<Plm::BlockGenEvenPeriodic>(),
     {"Generating rate (per sec.) (%): float 0..max link",
      "Generating rate (per sec.) (%)/Particle max. life (sec.): float 0..max", "Enable time limit: bool",
      "Enable shots limit: bool", "Delay (sec): float 0..max link", "Start Phase: float 0..1 link",
      "Burst: float 1..max link"}},
    {"gen_approx_manual",
     blockOf<Plm::BlockGenApproxManual>(),
     {"Delay (sec.)(const): float 0..max link", "Period (sec.)(const): float 0..max link",
      "Interval (sec.)(const): float 0..max link", "Looped: bool", "Shots: int 0..255",
      "Shots/Time #0 (const): float -max..max link", "Shots/Amount #0 (%)(const): float -max..max link"}},
};

// Adds nothing to the shared fixture. Its tests read the rows of new blocks and change no values,
// so they need no helpers beyond the panel and the window.
class RowTables : public EditorsTest {};

// Covers just the kinds listed in Tables. An editor for a new kind needs an entry there, or
// neither this test nor the one on decimals will look at it.
TEST_F(RowTables, EveryKindShowsItsRowsInOrderWithTheirRangesAndLinkIcons)
{
    // EXPECT_EQ lets the test go on after a mismatch, so one run reports all the kinds whose rows
    // differ and not just the first.
    for (const TableCase& test : Tables) {
        // Adds the kind to messages raised until the end of this iteration. Without it a failure
        // would print two lists of rows and leave the reader to guess the block.
        SCOPED_TRACE(test.kind);
        // The panel is given a new block and follows it from here on, so rowTable() below reads
        // the rows of this kind and not those of the one before.
        show(test.make());
        // Compares order as well as text. For gen_distance there must be exactly three lines, from
        // "Distance: float 0.001..max link" to "Burst: int 1..max", and a changed range alone is
        // enough to fail.
        EXPECT_EQ(panel.rowTable(), test.rows);
    }
}

// Every number row, components included, shows 6 decimals in the panel.
TEST_F(RowTables, EveryNumberShowsSixDecimals)
{
    // The properties are read from the browser itself, because the lines of rowTable() tell the
    // range of a number but not its decimals.
    const Ple::PropertyBrowser& browser = window.browser();
    // The anchors make the pattern cover the whole text: an optional minus, at least one digit, a
    // point and exactly six digits. "1.000000" and "-0.500000" match, while "1.0", "1e+06" and
    // "1,000000" do not. The last one means that the panel has to show a point as the decimal
    // sign, whatever the locale.
    const QRegularExpression sixDecimals(QStringLiteral("^-?[0-9]+\\.[0-9]{6}$"));
    // Takes the kinds from the same table but does not read their lists of rows; the rows are
    // found by walking the browser.
    for (const TableCase& test : Tables) {
        SCOPED_TRACE(test.kind);
        show(test.make());
        // A std::function, because the lambda has to call itself by the name walk, which a
        // variable declared auto could not offer inside its own initializer. The captures are
        // references to locals, walk among them, so it must not be kept beyond this iteration.
        std::function<void(const QList<QtProperty*>&, const std::string&)> walk = [&](const QList<QtProperty*>& level,
                                                                                      const std::string& prefix) {
            // Depth first, a parent before its children: from "Num. forces" the walk goes to
            // "force #0" and then to its components, before it moves on to "Num. winds".
            for (QtProperty* p : level) {
                // Builds the path in the form the panel takes, such as "Num. forces/force #0/x".
                // shownText() finds the row by it below, so siblings need different names for the
                // check to reach the right one.
                const std::string path = prefix + p->propertyName().toStdString();
                // Picks number rows by the manager that owns them and not by label or kind. Rows
                // of other managers skip the two checks but not the descent that follows.
                if (p->propertyManager() == browser.doubleManager()) {
                    // Reads the setting of the property, whereas the next check reads the text the
                    // user sees. Both are tested, because a right setting does not prove that the
                    // text is formatted by it.
                    EXPECT_EQ(browser.doubleManager()->decimals(p), 6) << path;
                    EXPECT_TRUE(sixDecimals.match(panel.shownText(path)).hasMatch())
                        << path << " shows " << panel.shownText(path).toStdString();
                }
                // Stands outside the if, because numbers also sit under rows that are not numbers
                // themselves, as vector components and the noise's scale do. They can sit under
                // numbers too: the life row is a child of the rate row. The recursion ends at rows
                // without children.
                walk(p->subProperties(), path + "/");
            }
        };
        // Starts from the top-level properties; the others are reached through subProperties()
        // alone, so a row that hangs under no parent in this list would go unchecked.
        walk(browser.properties(), "");
    }
}

// One row and the description it must carry. Unlike a TableCase, it covers a single row, so a
// block kind comes back once for each of its rows under test.
struct DescriptionCase {
    const char* kind;
    // The block is built again for each case, even when the case before used the same kind, so the
    // cases can be reordered or removed freely.
    std::function<std::unique_ptr<Plm::Block>()> make;
    // Has to name a row that a new block shows at once, in the form the panel takes. "Shots/Time
    // #0 (const)" works because the manual generator starts with one shot. A limit row behind a
    // switch that starts off could not be listed without a toggle first.
    const char* path;
    // The whole description, markup included, held as UTF-8 and turned into a QString for the
    // comparison.
    const char* text;
};

// Texts are compared character by character: tags, double spaces and spelling count, so rewording
// a description in an editor means changing it here as well. Adjacent literals are joined, which
// is why a broken line keeps its space inside the quotes. One label can carry different texts:
// "Apply emitter's rotation" speaks of a vector for the velocity and of a position for the
// position block. The "Draw order" text is the one for the renderer type the fixture's project
// starts with; the editor shows other words for a renderer that does not support the order.
const DescriptionCase Descriptions[] = {
    {"param_user_vec3", blockOf<Plm::BlockParamUserTyped<vec3>>(), "Name",
     "<p>Label on the block. The label has no any influence on effect. Only decoration."},
    {"param_user_vec3", blockOf<Plm::BlockParamUserTyped<vec3>>(), "Shared burst",
     "<p>If generator shoots bursts of particles, all particles in a burst will have the same initial value for the "
     "block."},
    {"param_user_vec3", blockOf<Plm::BlockParamUserTyped<vec3>>(), "Init value",
     "<p>The value to initialize this particle property block when a particle is created."},
    {"param_velocity", blockOf<Plm::BlockParamVelocity>(), "Apply emitter's rotation",
     "<p>Initial value of the block is considered as a vector and additionally rotated accordingly to emitter's "
     "rotation."},
    {"param_velocity", blockOf<Plm::BlockParamVelocity>(), "Add emitter's velocity",
     "<p>Velocity of the emitter is added to inital value of the block."},
    {"param_position", blockOf<Plm::BlockParamPosition>(), "Apply emitter's rotation",
     "<p>Initial position will be rotated accordingly to the emitter's rotation."},
    {"glob_param_float", blockOf<Plm::BlockGlobParamTyped<float>>(), "Default value", ""},
    {"func_force_move3", blockOf<Plm::BlockFuncForceMove<vec3>>(), "Air resistance",
     "<p>Usually, good values are between 0 and 7"},
    {"func_force_move3", blockOf<Plm::BlockFuncForceMove<vec3>>(), "Num. forces", "<p>Number of forces."},
    {"func_force_move3", blockOf<Plm::BlockFuncForceMove<vec3>>(), "Num. winds", "<p>Number of winds."},
    {"func_rot2vec", blockOf<Plm::BlockFuncRot2Vec>(), "Angle", "Angle in degrees."},
    {"func_rot2vec", blockOf<Plm::BlockFuncRot2Vec>(), "Length", "Length of resulting vector."},
    {"func_transform", [] { return Plm::BlockFuncTransform::create(false); }, "Rotation", "Rotation in degrees."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Additive",
     "<p>If additive, the result will be position + noise, otherwise only noise."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Type",
     "<p>Type of interpolation for the noise. Linear will produce less smooth noise texture, but with much less "
     "calculations."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Smoothness",
     "<p>Size of noise texture in the space. Making it bigger will lead to more smooth changes of the noise when "
     "moving over the space."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Animation speed",
     "Velocity vector for noise texture in the space."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range",
     "<p>Output range allows to re-map noise to desired values."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range/Scale", "<p>Scale of resulting vector."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range/Low",
     "Low limits for the noise texture. By default {-1; -1; -1}."},
    {"func_noise", blockOf<Plm::BlockFuncNoise>(), "Output range/High",
     "High limits for the noise texture. By default {1; 1; 1}."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Start position", "<p>Start position to transform."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Start rotation", "<p>Start rotation to transform."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Num. operations",
     "<p>Number of operation to perform on starting position/rotation."},
    {"func_transform3", blockOf<Plm::BlockFuncTransform3>(), "Operation0/Rotation", ""},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Generating rate", "Number of shots made per second."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Fixed time",
     "If enabled, you can specify shooting time limit.<p>The generator is enabled since emitter started till the "
     "time limit. Then generating is stopped."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Fixed shots",
     "If enabled, you can specify shots limit.<p>The generator is enabled since emitter started until it made "
     "specified amount of shots.  Then generating is stopped."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Start delay",
     "Delay in seconds before the generator starts producing particles."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Start phase",
     "Start phase is defined in range from 0 to 1. It assumes that time between shots is 1 and defines delay before "
     "first shot.<p>Thus if the value is 1, the first shot will go immidiately. If the value is 0, the generator will "
     "wait the period of time based on 'Generating rate' property."},
    {"gen_periodic", blockOf<Plm::BlockGenPeriodic>(), "Burst", "Amount of particles generated by one shot."},
    {"gen_distance", blockOf<Plm::BlockGenDistance>(), "Distance",
     "<p>New shot is made when emitter passes this distance."},
    {"gen_distance", blockOf<Plm::BlockGenDistance>(), "Start phase",
     "<p>Start phase is defined in range from 0 to 1. It assumes that Distance above is 1 and defines how much of "
     "that distance the emitter already run before first shot.<p>Thus if the value is 1, the first shot will go "
     "immidiately. If the value is 0, the emitter need to pass a distance according to Distance property."},
    {"gen_distance", blockOf<Plm::BlockGenDistance>(), "Burst", "<p>Amount of particles generated by one shot."},
    {"gen_approx_rate", blockOf<Plm::BlockGenApproxRate>(), "Rate per second (%)",
     "Approximate amount of particles generated per second in percent of the emitter's capacity."},
    {"gen_approx_rate", blockOf<Plm::BlockGenApproxRate>(), "Rate per second (%)/Particle average life (sec.)",
     "Helper field to calculate correct generating rate from average particle life time"},
    {"gen_approx_rate", blockOf<Plm::BlockGenApproxRate>(), "Enable time limit",
     "If enabled, you can specify generating time limit. After that the generator stops."},
    {"gen_approx_distance", blockOf<Plm::BlockGenApproxDistance>(), "Distance for 100% of part.",
     "<p>100% of the emitter's capacity will be generated over this distance."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Generating rate (per sec.) (%)",
     "Amount of particles generated per second in percent of the emitter's capacity."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(),
     "Generating rate (per sec.) (%)/Particle max. life (sec.)",
     "Helper field to calculate correct generating rate from maximum particle life time (including float precision "
     "gap)"},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Enable shots limit",
     "If enabled, you can specify shots limit.<p>The generator is enabled since emitter started until it made "
     "specified amount of shots.  Then generating is stopped."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Delay (sec)",
     "Delay to start generate in seconds. All other parameters operate after this delay is completed."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Start Phase",
     "The start phase is defined in a range from 0 to 1. It assumes that the time between shots is 1 and defines "
     "the delay before the first shot.<p>Thus if the value is 1, the first shot will go immediately. If the value is "
     "0, the generator will wait a period based on the 'Generating rate' property."},
    {"gen_even_periodic", blockOf<Plm::BlockGenEvenPeriodic>(), "Burst", "Amount of particles generated by one shot."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Delay (sec.)(const)",
     "<p>Start delay before working periods. <p>Keep it constant."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Period (sec.)(const)",
     "<p>Working period length. <p>It is on your responsibility to keep all keys in ranges of this period. <p>Keep it "
     "constant."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Interval (sec.)(const)",
     "<p>Interval between end of previous working period and start of the next one. <p>Keep it constant."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Looped",
     "<p>If enabled, working periods will be repeated with \"Periods interval\" delay."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Shots", "<p>Number of shots in working period."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Shots/Time #0 (const)",
     "<p>Time inside working period. <p>It's up to you to keep this value inside \"Period Length\", otherwise it "
     "will be ignored."},
    {"gen_approx_manual", blockOf<Plm::BlockGenApproxManual>(), "Shots/Amount #0 (%)(const)",
     "<p>Amount of particles to shoot. In percents of total amount of particles in the emitter."},
    {"param_emitter", blockOf<Plm::BlockParamEmitter>(), "Draw order",
     "<p>Controls whether attached emitter renders before or after parent particles."},
};

// Covers the rows listed in Descriptions and no others. A row of Tables without a case there, such
// as those of the lerp blocks, can change its description without failing this test.
TEST_F(RowTables, RowsCarryTheirDescriptions)
{
    for (const DescriptionCase& test : Descriptions) {
        // The path is part of the trace because many cases share a kind: "func_noise Output
        // range/Low" points to one of them. The std::string is needed for the joining, as two
        // plain char pointers cannot be added.
        SCOPED_TRACE(std::string(test.kind) + " " + test.path);
        // Shows the whole editor for the sake of one row, because descriptions belong to the rows
        // that the editor builds and not to the block.
        show(test.make());
        // An exact comparison, not a search for a part of the text, so words added before or after
        // the expected ones fail too.
        EXPECT_EQ(panel.description(test.path), QString::fromUtf8(test.text));
    }
}

} // namespace
