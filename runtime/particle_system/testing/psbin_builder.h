#pragma once

// Writes binary effect descriptions for the tests: systems, emitters and operation records,
// through Sl::SaverBinFlex without type tags. Describe an effect in a few lines:
//
//     PsTest::System sys;
//     PsTest::Emitter& e = sys.addEmitter(100);
//     e.generator(PsTest::op::periodic().rate(10.0f));
//     auto shell = PsTest::load(sys);
//
// To add the records of a new operation, add a function in namespace op that returns an Op with
// the operation's type id (its class's operationTypeId(), read in the kit's sources) and a writer
// of the record's contents (the emitter writes the group). A pure function whose record is its
// input references alone needs none: op::pure writes it by its type id.

#include "serializer/saver.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Ps {
class EmitterInst;
class MemManagedSystemInstShell;
class MemManagedSystemShell;
class OperationRegistry;
class SystemInst;
} // namespace Ps

namespace PsTest {

using Value = std::variant<float, glm::vec2, glm::vec3, glm::quat>;

// Output `output` of operation `op` of the same emitter.
struct Link {
    uint8_t op;
    uint8_t output = 0;
};

// An input reference: a constant, or a link to an earlier operation's output.
struct Input {
    Input(float v) : value(v) {}
    Input(const glm::vec2& v) : value(v) {}
    Input(const glm::vec3& v) : value(v) {}
    Input(const glm::quat& v) : value(v) {}
    Input(const Link& l) : value(l) {}
    Input(const Value& v) : value(std::visit([](const auto& c) -> decltype(value) { return c; }, v)) {}

    std::variant<float, glm::vec2, glm::vec3, glm::quat, Link> value;
};

// A float item or a vector group.
void writeValue(Sl::Saver& saver, const char* name, const Value& value);
// Group {uint8 "oper", uint8 "output"}.
void writeLink(Sl::Saver& saver, const char* name, const Link& link);
// Group {bool "ext"; link "input" | uint8 "type" and group {value}}.
void writeInput(Sl::Saver& saver, const char* name, const Input& input);
// Group {bool; the float when set}.
void writeOptionalFloat(Sl::Saver& saver, const char* name, const std::optional<float>& value);
void writeOptionalUInt32(Sl::Saver& saver, const char* name, const std::optional<uint32_t>& value);

// One operation record: its type id and the writer of its group's contents.
struct Op {
    uint8_t typeId;
    std::function<void(Sl::Saver&)> write;
};

namespace op {

// Records with default values and chained setters: op::periodic().rate(10.0f).burst(3).

struct Periodic {
    std::optional<float> fixedTime_;
    std::optional<uint32_t> fixedShots_;
    Input rate_ = 10.0f;
    float startDelay_ = 0.0f;
    float startPhase_ = 0.0f;
    uint32_t burst_ = 1;

    Periodic& fixedTime(float v) { fixedTime_ = v; return *this; }
    Periodic& fixedShots(uint32_t v) { fixedShots_ = v; return *this; }
    Periodic& rate(const Input& v) { rate_ = v; return *this; }
    Periodic& startDelay(float v) { startDelay_ = v; return *this; }
    Periodic& startPhase(float v) { startPhase_ = v; return *this; }
    Periodic& burst(uint32_t v) { burst_ = v; return *this; }
    operator Op() const;
};
inline Periodic periodic() { return {}; }

struct Distance {
    Input distance_ = 1.0f;
    float startPhase_ = 0.0f;
    uint32_t burst_ = 1;

    Distance& distance(const Input& v) { distance_ = v; return *this; }
    Distance& startPhase(float v) { startPhase_ = v; return *this; }
    Distance& burst(uint32_t v) { burst_ = v; return *this; }
    operator Op() const;
};
inline Distance distance() { return {}; }

struct ApproxRate {
    std::optional<float> fixedTime_;
    Input rate_ = 50.0f;
    float startDelay_ = 0.0f;
    uint32_t burst_ = 1;
    uint32_t capacity_ = 100;

    ApproxRate& fixedTime(float v) { fixedTime_ = v; return *this; }
    ApproxRate& rate(const Input& v) { rate_ = v; return *this; }
    ApproxRate& startDelay(float v) { startDelay_ = v; return *this; }
    ApproxRate& burst(uint32_t v) { burst_ = v; return *this; }
    ApproxRate& capacity(uint32_t v) { capacity_ = v; return *this; }
    operator Op() const;
};
inline ApproxRate approxRate() { return {}; }

struct ApproxDistance {
    Input distance_ = 1.0f;
    uint32_t capacity_ = 100;

    ApproxDistance& distance(const Input& v) { distance_ = v; return *this; }
    ApproxDistance& capacity(uint32_t v) { capacity_ = v; return *this; }
    operator Op() const;
};
inline ApproxDistance approxDistance() { return {}; }

struct ApproxManual {
    float startTime_ = 0.0f;
    float periodLength_ = 1.0f;
    float periodsInterval_ = 0.0f;
    bool looped_ = false;
    uint32_t capacity_ = 100;
    std::vector<std::pair<float, float>> keys_; // (time, percent of capacity)

    ApproxManual& startTime(float v) { startTime_ = v; return *this; }
    ApproxManual& periodLength(float v) { periodLength_ = v; return *this; }
    ApproxManual& periodsInterval(float v) { periodsInterval_ = v; return *this; }
    ApproxManual& looped(bool v) { looped_ = v; return *this; }
    ApproxManual& capacity(uint32_t v) { capacity_ = v; return *this; }
    ApproxManual& key(float time, float percent) { keys_.emplace_back(time, percent); return *this; }
    operator Op() const;
};
inline ApproxManual approxManual() { return {}; }

// The manual generator with every setting an input.
struct ApproxManualLinked {
    Input startTime_ = 0.0f;
    Input periodLength_ = 1.0f;
    Input periodsInterval_ = 0.0f;
    bool looped_ = false;
    uint32_t capacity_ = 100;
    std::vector<std::pair<Input, Input>> keys_; // (time, percent of capacity)

    ApproxManualLinked& startTime(const Input& v) { startTime_ = v; return *this; }
    ApproxManualLinked& periodLength(const Input& v) { periodLength_ = v; return *this; }
    ApproxManualLinked& periodsInterval(const Input& v) { periodsInterval_ = v; return *this; }
    ApproxManualLinked& looped(bool v) { looped_ = v; return *this; }
    ApproxManualLinked& capacity(uint32_t v) { capacity_ = v; return *this; }
    ApproxManualLinked& key(const Input& time, const Input& percent)
    {
        keys_.emplace_back(time, percent);
        return *this;
    }
    operator Op() const;
};
inline ApproxManualLinked approxManualLinked() { return {}; }

// An expression record: program code, its working-memory size (what the code needs
// unless set) and the links of the program's inputs before the step time, in order.
struct Expression {
    std::vector<uint8_t> code_;
    std::optional<uint32_t> poolSize_;
    std::vector<Link> inputs_;

    Expression& poolSize(uint32_t v) { poolSize_ = v; return *this; }
    Expression& input(const Link& v) { inputs_.push_back(v); return *this; }
    operator Op() const;
};
inline Expression expression(std::vector<uint8_t> code) { return {std::move(code), {}, {}}; }

// A constant operation of the value's type.
Op constant(const Value& value);

// Position of T in the order float, vec2, vec3, quat.
template <typename T>
constexpr uint8_t valueIndex()
{
    return static_cast<uint8_t>(Value(T{}).index());
}

// The type id of Op<T> for the T among Ts whose valueIndex is `index` (read where Op is complete);
// throws std::invalid_argument when none is.
template <template <typename> class Op, typename... Ts>
uint8_t idOfValueType(uint8_t index)
{
    uint8_t id = 0;
    const bool found = ((index == valueIndex<Ts>() ? (id = Op<Ts>::operationTypeId(), true) : false) || ...);
    if (!found) {
        throw std::invalid_argument("no operation of the family for the value type");
    }
    return id;
}

// The operation families with one operation per value type, for typedRecord.
enum class Typed : uint8_t { Parameter, ParameterUpdater, EmitterParam, Store, Lerp, Direction };
// The type id of the family's operation for the value type at `index` (valueIndex); throws
// std::invalid_argument for a type the family does not have.
uint8_t typedId(Typed family, uint8_t index);

Op terminatorLess(const Input& lesser, const Input& greater);

struct PathNode {
    uint8_t kind; // 0 box, 1 rising segment, 2 falling segment
    glm::vec2 centre;
    glm::vec2 axis;
    float extent;
};
// Levels of the path tree, root first.
Op terminatorPath(const std::vector<std::vector<PathNode>>& levels);

struct Quads {
    Input origin_ = glm::vec2(0.5f, 0.5f);
    std::optional<Link> freeRotation_;
    Input angle_ = 0.0f;
    uint8_t sizeType_ = 1;
    Input size_ = 1.0f;
    Input color_ = glm::vec3(1.0f);
    Input alpha_ = 1.0f;
    uint8_t mesh_ = 0;
    uint8_t style_ = 0;
    std::vector<uint16_t> propagated_;
    uint8_t columns_ = 0;
    uint8_t rows_ = 0;
    Link frame_{0, 0};

    Quads& origin(const Input& v) { origin_ = v; return *this; }
    Quads& angle(const Input& v) { angle_ = v; return *this; }
    Quads& freeRotation(const Link& v) { freeRotation_ = v; return *this; }
    Quads& size(const Input& v) { size_ = v; sizeType_ = std::holds_alternative<glm::vec2>(v.value) ? 2 : 1; return *this; }
    Quads& sizeType(uint8_t v) { sizeType_ = v; return *this; }
    Quads& color(const Input& v) { color_ = v; return *this; }
    Quads& alpha(const Input& v) { alpha_ = v; return *this; }
    Quads& mesh(uint8_t v) { mesh_ = v; return *this; }
    Quads& style(uint8_t v) { style_ = v; return *this; }
    Quads& propagated(std::vector<uint16_t> v) { propagated_ = std::move(v); return *this; }
    Quads& grid(uint8_t columns, uint8_t rows, const Link& frame) { columns_ = columns; rows_ = rows; frame_ = frame; return *this; }
    operator Op() const;
};
inline Quads quads() { return {}; }

struct Strip {
    std::optional<Link> rotation_;
    Input size_ = 1.0f;
    Input color_ = glm::vec3(1.0f);
    Input alpha_ = 1.0f;
    Input texRep_ = 1.0f;
    uint8_t mesh_ = 0;
    uint8_t style_ = 0;
    std::vector<uint16_t> propagated_;

    Strip& rotation(const Link& v) { rotation_ = v; return *this; }
    Strip& size(const Input& v) { size_ = v; return *this; }
    Strip& color(const Input& v) { color_ = v; return *this; }
    Strip& alpha(const Input& v) { alpha_ = v; return *this; }
    Strip& texRep(const Input& v) { texRep_ = v; return *this; }
    Strip& mesh(uint8_t v) { mesh_ = v; return *this; }
    Strip& style(uint8_t v) { style_ = v; return *this; }
    Strip& propagated(std::vector<uint16_t> v) { propagated_ = std::move(v); return *this; }
    operator Op() const;
};
inline Strip strip() { return {}; }

// Emitter and system globals, records without contents.
enum Global : uint8_t {
    EmitterPosition,
    EmitterDirection,
    EmitterRotation,
    EmitterTime,
    SystemTime,
    ParticleCount,
    CameraDirection,
    TraveledDistance,
};
Op global(Global which);

Op positionIniter(const Input& init, bool applyRotation = false);
Op positionUpdater(const Input& position);
Op velocityIniter(const Input& init, bool addVelocity = false, bool applyRotation = false);
Op lifetime();
// The operation that moves attached emitter `connected` with its particle and the one that lays it
// out at the particle's birth.
Op attachedEmitter(uint32_t connected, bool onTerm = false);
Op attachedEmitterIniter(uint32_t connected, bool onTerm = false);

// A global parameter with its default, of its type.
Op globParam(const Value& defaultValue);

// A record of the family's operation for the value type at `index`.
Op typedRecord(Typed family, uint8_t index, std::function<void(Sl::Saver&)> write);

template <typename T>
Op parameter(const Input& init)
{
    return typedRecord(Typed::Parameter, valueIndex<T>(), [init](Sl::Saver& s) { writeInput(s, "init", init); });
}
template <typename T>
Op parameterUpdater(uint8_t parameterOp, const Link& input)
{
    return typedRecord(Typed::ParameterUpdater, valueIndex<T>(), [parameterOp, input](Sl::Saver& s) {
        s.writeUInt8("parameter", parameterOp);
        writeLink(s, "input", input);
    });
}
Op emitterParamRecord(uint8_t index, const Link& input, uint8_t emitter, uint8_t globParamOp, uint8_t connected);
template <typename T>
Op emitterParam(const Link& input, uint8_t emitter, uint8_t globParamOp, uint8_t connected)
{
    return emitterParamRecord(valueIndex<T>(), input, emitter, globParamOp, connected);
}
template <typename T>
Op store(const Input& value)
{
    return typedRecord(Typed::Store, valueIndex<T>(), [value](Sl::Saver& s) { writeInput(s, "value", value); });
}
// The record of a pure function whose record is its input references alone, in record order
// (FuncPure): any such operation by its type id, the makers below included.
Op pure(uint8_t typeId, const std::vector<Input>& inputs);
template <typename T>
Op lerp(const Input& from, const Input& to, const Input& interp)
{
    return pure(typedId(Typed::Lerp, valueIndex<T>()), {from, to, interp});
}
template <typename T>
Op direction(const Input& from, const Input& to, const Input& length)
{
    return pure(typedId(Typed::Direction, valueIndex<T>()), {from, to, length});
}

// Any record, for damaged descriptions.
Op raw(uint8_t typeId, std::function<void(Sl::Saver&)> write);

// Records of the function families: curves, paths, motion, noise, random, rotations, vectors and
// area sampling (written in func_psbin_records.cpp). Dimensions are 1 (float), 2 or 3.

struct CurveRow {
    float start;
    float end;
    std::vector<float> values;
};
struct Curve {
    std::vector<CurveRow> rows;
    bool leftLooped = false;
    bool rightLooped = false;
};
// One curve per component; each curve's range is its rows' span.
Op curves(const Link& input, const std::vector<Curve>& curves);

struct PathSegment {
    float normStart;
    float normEnd;
    std::vector<Value> points; // all vec2 or all vec3
};
Op path(const Link& input, const std::vector<PathSegment>& segments, float length = 1.0f);

// Dimensions 1 to 3.
Op move(int dimensions, const Link& input, const Input& speed);
// Dimensions 2 and 3.
Op forceMove(int dimensions, const Link& position, const Link& velocity, const std::vector<Input>& forces,
    const std::vector<Input>& velocities, const Input& drag);

struct Noise {
    Link input_{0};
    Input smoothness_ = 1.0f;
    uint8_t type_ = 0;
    Input rangeScale_ = 1.0f;
    glm::vec3 low_{-1.0f};
    glm::vec3 high_{1.0f};
    glm::vec3 animation_{0.0f};
    bool additive_ = false;

    Noise& smoothness(const Input& v) { smoothness_ = v; return *this; }
    Noise& type(uint8_t v) { type_ = v; return *this; }
    Noise& rangeScale(const Input& v) { rangeScale_ = v; return *this; }
    Noise& range(const glm::vec3& low, const glm::vec3& high) { low_ = low; high_ = high; return *this; }
    Noise& animation(const glm::vec3& v) { animation_ = v; return *this; }
    Noise& additive(bool v) { additive_ = v; return *this; }
    operator Op() const;
};
inline Noise noise(const Link& input) { Noise n; n.input_ = input; return n; }

Op random(const Input& start, const Input& end);
// Dimensions 2 and 3.
Op randomVec(int dimensions, const Input& radius);

Op rotationAxis(const Input& axis, const Input& degrees);
Op rotationFromAxes(uint8_t type, const Input& firstAxis, const Input& secondAxis);
Op axisFromRotation(const Link& rotation);
Op rot2vec(const Input& degrees, const Input& length);
Op vec2rot(const Input& input);
Op transfer3(const Input& position, const Input& rotation, const Input& shift);
Op rotate3(const Input& input, const Input& rotation);

// Dimensions 2 and 3.
Op splitVec(int dimensions, const Link& input);
// Two or three components.
Op joinVec(const std::vector<Input>& components);
Op conv2to3(const Link& input, const Input& z);
Op transform(const Link& input, const glm::mat3& matrix);

struct Area {
    Link input_{0};
    int32_t x_ = 0;
    int32_t y_ = 0;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    uint16_t columns_ = 0;
    uint16_t rows_ = 0;
    std::vector<uint8_t> coverage_;
    std::optional<uint32_t> blobLength_; // a damaged length when set

    Area& at(int32_t x, int32_t y) { x_ = x; y_ = y; return *this; }
    Area& size(uint16_t w, uint16_t h) { width_ = w; height_ = h; return *this; }
    // columns x rows coverage bytes, row-major.
    Area& mask(uint16_t columns, uint16_t rows, std::vector<uint8_t> coverage)
    {
        columns_ = columns;
        rows_ = rows;
        coverage_ = std::move(coverage);
        return *this;
    }
    operator Op() const;
};
inline Area area(const Link& input) { Area a; a.input_ = input; return a; }

} // namespace op

using op::Global;
using enum op::Global;

struct Connected {
    uint32_t emitter;
    bool drawBefore = false;
};

struct Emitter {
    std::vector<Op> operations;
    std::array<std::vector<uint8_t>, 6> chains; // generator, init, init burst, update, term, construct
    bool standalone = true;
    uint32_t maxParticles = 10;
    uint8_t sorting = 0;
    bool propagateBlending = false;
    uint16_t resolvedMaterial = 0;
    std::vector<Connected> connected;
    // The stored generator, terminator and constructor counts; counted from the type ids when unset.
    std::optional<std::array<uint16_t, 3>> roleCounts;

    // Appends an operation; returns its index.
    uint8_t add(Op op);
    // Appends an operation and puts it in the given chains (0 generator ... 5 construct).
    uint8_t add(Op op, std::initializer_list<int> inChains);
    // Appends the generator (it runs outside the chains).
    uint8_t generator(Op op) { return add(std::move(op)); }

    void write(Sl::Saver& saver) const;
};

enum Chain : int { GeneratorChain = 0, InitChain, InitBurstChain, UpdateChain, TermChain, ConstructChain };

struct Mesh {
    uint32_t maxParticles;
    uint8_t kind;
    bool normals;
    bool colours;

    static Mesh quads(uint32_t maxParticles) { return {maxParticles, 0, true, true}; }
    static Mesh strip(uint32_t maxParticles) { return {maxParticles, 1, false, true}; }
};

struct Texture {
    Texture(const char* name) : bytes(std::string(name) + '\0'), length(static_cast<uint32_t>(bytes.size())) {}
    std::string bytes; // with the terminating NUL
    uint32_t length;
};

struct RenderStyle {
    uint16_t material = 0;
    std::vector<uint16_t> textures;
};

struct System {
    std::vector<uint8_t> materials;
    std::vector<Texture> textures;
    std::vector<RenderStyle> renderStyles;
    std::vector<Mesh> meshes;
    std::vector<Emitter> emitters;
    uint32_t renderCalls = 64;
    std::optional<float> fps;
    std::optional<uint32_t> fixedSeed = 1234; // seed type 0 when set, 1 otherwise
    float presimTime = 0.0f;
    float presimFps = 30.0f;
    bool globalDepthSort = false;

    Emitter& addEmitter(uint32_t maxParticles = 10);
    std::vector<uint8_t> bytes() const;
};

// The registry shared by the tests.
const Ps::OperationRegistry* registry();
// Loads the description with the shared registry.
std::shared_ptr<Ps::MemManagedSystemShell> load(const std::vector<uint8_t>& bytes);
std::shared_ptr<Ps::MemManagedSystemShell> load(const System& system);

// A loaded system with one running instance at the origin (the instance goes first).
struct Running {
    explicit Running(const System& system);
    explicit Running(std::shared_ptr<Ps::MemManagedSystemShell> shell);
    ~Running();

    Ps::SystemInst& inst() const;
    Ps::EmitterInst& root(uint32_t i = 0) const;
    // One variable step to the position (identity rotation).
    void step(float dt, const glm::vec3& position = glm::vec3(0.0f)) const;

    std::shared_ptr<Ps::MemManagedSystemShell> shell;
    std::unique_ptr<Ps::MemManagedSystemInstShell> instance;
};

inline const glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

// Replaces every byte of the description in turn by 0x00, 0x7F and 0xFF: each changed description
// must load or throw a serializer exception (a test failure otherwise); what loads, and what a
// host would not refuse for its size, runs a few steps and draws.
void loadRunAndDrawEveryChangedByte(const std::vector<uint8_t>& bytes);

// The slots of an instance's alive list, newest first.
std::vector<uint32_t> aliveSlots(const Ps::EmitterInst& inst);
// The per-particle record of operation `op` in a slot, and the per-emitter record of `op`.
const uint8_t* particleRecord(const Ps::EmitterInst& inst, uint32_t slot, uint8_t op);
const uint8_t* emitterRecord(const Ps::EmitterInst& inst, uint8_t op);

// The first field of a record.
template <typename T>
T valueAt(const uint8_t* record)
{
    T value;
    std::memcpy(&value, record, sizeof(T));
    return value;
}

} // namespace PsTest
