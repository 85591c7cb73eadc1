// Makes the samples project that "Open Samples" opens: the project and its effects through the
// editor's own model (emitters of blocks and links, saved by the project), the textures drawn here.
// Run by hand after a change of the samples, from the repository root:
//   build/editor/main/tests/samples_maker samples
// The folder is made anew.
#include "common/documents/default_texture.h"

#include "exporters/registry/standard_exporters.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/curves/path.h"
#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"

#include <boost/filesystem/operations.hpp>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;
using namespace Plm;
using Ple::DefaultTextureName;

namespace {

// The project previews with Y pointing down: "up" is negative Y.
constexpr float Up = -1.0f;

// ---------------------------------------------------------------------------------------------
// Textures

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float smoothstep(float a, float b, float x)
{
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

// A repeatable value in [0, 1) for a lattice point.
float hash(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u
                 + static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// Smooth value noise over a lattice of the given cell size in [0, 1).
float valueNoise(float x, float y, int seed)
{
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const float fx = smoothstep(0.0f, 1.0f, x - static_cast<float>(ix));
    const float fy = smoothstep(0.0f, 1.0f, y - static_cast<float>(iy));
    const float a = hash(ix, iy, seed) + (hash(ix + 1, iy, seed) - hash(ix, iy, seed)) * fx;
    const float b = hash(ix, iy + 1, seed) + (hash(ix + 1, iy + 1, seed) - hash(ix, iy + 1, seed)) * fx;
    return a + (b - a) * fy;
}

QRgb rgba(float r, float g, float b, float a)
{
    const auto byte = [](float v) { return static_cast<int>(std::lround(255.0f * clamp01(v))); };
    return qRgba(byte(r), byte(g), byte(b), byte(a));
}

// A white square image whose alpha at each pixel is `alpha(u, v)`, u and v its centre in [-1, 1].
template <class Alpha>
QImage whiteImage(int side, Alpha alpha)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
            image.setPixel(x, y, rgba(1.0f, 1.0f, 1.0f, alpha(u, v)));
        }
    }
    return image;
}

// A star of four thin rays around a bright core.
QImage sparkImage(int side)
{
    return whiteImage(side, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        const float core = std::exp(-r * r * 40.0f);
        const float glow = 0.35f * std::exp(-r * r * 6.0f);
        const float rayH = std::exp(-v * v * 900.0f) * clamp01(1.0f - std::abs(u));
        const float rayV = std::exp(-u * u * 900.0f) * clamp01(1.0f - std::abs(v));
        return clamp01(core + glow + 0.8f * (rayH + rayV)) * smoothstep(1.0f, 0.9f, r);
    });
}

// A thin soft ring.
QImage ringImage(int side)
{
    return whiteImage(side, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        const float d = (r - 0.82f) / 0.09f;
        const float inner = 0.18f * smoothstep(0.82f, 0.2f, r) * smoothstep(0.0f, 0.5f, r);
        return std::exp(-d * d) + inner;
    });
}

// Three octaves of value noise, in [0, 1).
float fbm(float x, float y, int seed)
{
    return 0.5f * valueNoise(x, y, seed) + 0.3f * valueNoise(x * 2.0f, y * 2.0f, seed + 1)
           + 0.2f * valueNoise(x * 4.0f, y * 4.0f, seed + 2);
}

// A sheet of frames in rows: a tongue of flame that starts small and hot, billows, cools to smoke
// and fades. The colours are baked in; the quads may tint them.
QImage flameSheet(int frameSide, int columns, int rows)
{
    const int frames = columns * rows;
    QImage image(frameSide * columns, frameSide * rows, QImage::Format_ARGB32);
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(frames - 1);
        const int ox = (f % columns) * frameSide;
        const int oy = (f / columns) * frameSide;
        const float size = 0.75f + 0.3f * std::sqrt(t);
        const float centre = 0.3f - 0.25f * t;
        for (int y = 0; y < frameSide; ++y) {
            for (int x = 0; x < frameSide; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(frameSide) * 2.0f - 1.0f;
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(frameSide) * 2.0f - 1.0f;
                // A drop that narrows upwards, its rim stirred by noise that rises with time.
                const float above = std::max(0.0f, centre - v);
                const float du = u * (1.0f + 2.2f * above) / (0.6f * size);
                const float dv = (v - centre) / (0.85f * size);
                const float stir = fbm(u * 3.0f + 3.0f, v * 3.0f + t * 4.0f, 7) - 0.5f;
                const float d = std::sqrt(du * du + dv * dv) + 0.8f * stir;
                const float density = smoothstep(1.0f, 0.35f, d);
                const float heat = clamp01((1.0f - d) * 1.4f) * (1.0f - 0.85f * t);
                // White-yellow core, orange, red, and grey smoke as it cools.
                const float smoke = 0.42f;
                const float red = smoke + (1.0f - smoke) * clamp01(heat * 3.0f);
                const float green = smoke * (1.0f - clamp01(heat * 3.0f)) + clamp01(heat * 1.9f - 0.2f);
                const float blue = smoke * (1.0f - clamp01(heat * 3.0f)) + clamp01(heat * 2.2f - 1.2f);
                const float alpha = density * (1.0f - smoothstep(0.5f, 1.0f, t))
                                    * (0.45f + 0.55f * clamp01(heat * 2.0f));
                image.setPixel(ox + x, oy + y, rgba(red, green, blue, alpha));
            }
        }
    }
    return image;
}

bool save(const QImage& image, const fs::path& file)
{
    if (!image.save(QString::fromStdString(file.string()), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Blocks

// Adds blocks to one emitter; function blocks take their place in the scheme.
class Scheme {
public:
    explicit Scheme(Emitter& emitter)
        : emitter_(emitter)
    {
    }

    Emitter& emitter() const { return emitter_; }

    template <typename B>
    B& add(std::unique_ptr<B> block)
    {
        B& ref = *block;
        emitter_.addBlock(std::move(block));
        return ref;
    }
    template <typename B>
    B& add()
    {
        return add(std::make_unique<B>());
    }
    // A function block at the scheme's point.
    template <typename B>
    B& at(std::unique_ptr<B> block, float x, float y)
    {
        block->setPosition(glm::vec2(x, y));
        return add(std::move(block));
    }
    template <typename B>
    B& at(float x, float y)
    {
        return at(std::make_unique<B>(), x, y);
    }

    void link(const Block& from, int32_t outKey, const Block& to, int32_t inKey)
    {
        emitter_.connectBlocks(from, outKey, to, inKey);
    }

    // A user parameter whose start value comes from the block's output.
    template <typename T>
    BlockParamUserTyped<T>& param(const std::string& name, const Block& from, int32_t outKey)
    {
        auto& p = add<BlockParamUserTyped<T>>();
        p.setName(name);
        p.setInitExternal(true);
        link(from, outKey, p, BlockParamUser::InitKey);
        return p;
    }

    BlockFuncRandom& random(float start, float end, float x, float y)
    {
        auto& r = at<BlockFuncRandom>(x, y);
        r.setStart(start);
        r.setEnd(end);
        return r;
    }

    // A formula over named inputs of the given types.
    BlockFuncExpression& expression(const std::string& formula,
                                    std::initializer_list<std::pair<const char*, EnumConnectorType>> inputs, float x,
                                    float y)
    {
        auto& e = at(BlockFuncExpression::create(), x, y);
        e.setNumInputs(static_cast<unsigned int>(inputs.size()));
        unsigned int i = 0;
        for (const auto& [name, type] : inputs) {
            e.setInputName(i, std::string(name));
            e.setInputType(i, type);
            ++i;
        }
        e.setExpression(formula);
        return e;
    }

    // Curves over the input, one per output component.
    BlockFuncCurves& curves(const std::vector<Plot>& tracks, float x, float y)
    {
        auto& c = at<BlockFuncCurves>(x, y);
        c.setNumTracks(static_cast<unsigned int>(tracks.size()));
        for (unsigned int i = 0; i < tracks.size(); ++i) {
            c.setTrack(i, tracks[i]);
        }
        return c;
    }

private:
    Emitter& emitter_;
};

// A curve through the (time, value) keys, smooth or with corners.
Plot curve(std::initializer_list<std::pair<float, float>> keys, bool smooth = true)
{
    Plot plot;
    for (const auto& [time, value] : keys) {
        if (smooth) {
            plot.addKey(PlotKeySmooth(time, value));
        } else {
            plot.addKey(PlotKeyCorner(time, value));
        }
    }
    return plot;
}

// What every sample emitter has: its particle's position kept by a parameter and given to the
// positioner, its age, and a life that ends it; the life ratio (age / life) for the curves.
struct Particle {
    BlockParamPosition* position = nullptr;
    BlockParamLifetime* age = nullptr;
    BlockFuncExpression* lifeRatio = nullptr;
    BlockParamUserTyped<float>* life = nullptr;
};

// life: a random life between the two values in seconds.
Particle particleBasics(Scheme& s, float minLife, float maxLife)
{
    Particle p;
    p.position = &s.add(BlockParamPosition::create());
    p.position->setInitExternal(false);
    auto& positioner = s.add(BlockPositioner::create());
    positioner.positionProp().setExternal(true);
    s.link(*p.position, BlockParamUser::OutputKey, positioner, BlockPositioner::PositionKey);

    p.age = &s.add(BlockParamLifetime::create());
    auto& lifeRandom = s.random(minLife, maxLife, 0.0f, 0.0f);
    p.life = &s.param<float>("life", lifeRandom, BlockFuncRandom::OutputKey);
    auto& end = s.add<BlockTermLess>();
    end.setGreaterExternal(true);
    s.link(*p.age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    s.link(*p.life, BlockParamUser::OutputKey, end, BlockTermLess::GreaterKey);

    p.lifeRatio = &s.expression("a / b", {{"a", EnumConnectorType::Float}, {"b", EnumConnectorType::Float}}, 200.0f,
                                0.0f);
    s.link(*p.age, BlockParamLifetime::OutputKey, *p.lifeRatio, 1);
    s.link(*p.life, BlockParamUser::OutputKey, *p.lifeRatio, 2);
    return p;
}

// Start velocities in a cone upwards: a random side speed up to `side` either way and a random up
// speed between the two values.
BlockFuncExpression& coneUp(Scheme& s, float side, float minRise, float maxRise)
{
    auto& across = s.random(-side, side, 0.0f, 120.0f);
    auto& rise = s.random(minRise, maxRise, 0.0f, 200.0f);
    auto& start = s.expression("vec3(a, b * " + std::to_string(Up) + ", 0)",
                               {{"a", EnumConnectorType::Float}, {"b", EnumConnectorType::Float}}, 200.0f, 160.0f);
    s.link(across, BlockFuncRandom::OutputKey, start, 1);
    s.link(rise, BlockFuncRandom::OutputKey, start, 2);
    return start;
}

// The velocity parameter, started by the output, and the forces that move position and velocity:
// the constant forces, then one fed by `extra` (when given) and a drag of the given strength.
BlockFuncForceMove<glm::vec3>& forcesMove(Scheme& s, const Particle& p, const Block& startVelocity, int32_t velocityKey,
                                          std::initializer_list<glm::vec3> forces, float drag,
                                          const Block* extra = nullptr, int32_t extraKey = 0)
{
    auto& velocity = s.add(BlockParamVelocity::create());
    // The start velocity alone: particles of an attached emitter stay behind where they are born.
    velocity.setAddVel(false);
    velocity.setInitExternal(true);
    s.link(startVelocity, velocityKey, velocity, BlockParamUser::InitKey);
    auto& move = s.at(BlockFuncForceMove<glm::vec3>::create(), 400.0f, 120.0f);
    const unsigned int count = static_cast<unsigned int>(forces.size()) + (extra ? 1u : 0u);
    move.setNumForces(count);
    unsigned int i = 0;
    for (const glm::vec3& force : forces) {
        move.setForce(i++, force);
    }
    if (extra) {
        move.forceProp(i).setExternal(true);
        move.updateConnectors();
        s.link(*extra, extraKey, move, BlockFuncForceMove<glm::vec3>::FirstForceKey + static_cast<int32_t>(i));
    }
    move.setDrag(drag);
    s.link(*p.position, BlockParamUser::OutputKey, move, BlockFuncForceMove<glm::vec3>::PositionKey);
    s.link(velocity, BlockParamUser::OutputKey, move, BlockFuncForceMove<glm::vec3>::VelocityKey);
    auto& positionUpdater = s.add(std::make_unique<BlockParamUserUpdater>(*p.position));
    auto& velocityUpdater = s.add(std::make_unique<BlockParamUserUpdater>(velocity));
    s.link(move, BlockFuncForceMove<glm::vec3>::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    s.link(move, BlockFuncForceMove<glm::vec3>::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    return move;
}

// The quads of the texture; the given outputs feed size, colour and alpha when set.
struct QuadsInputs {
    const Block* size = nullptr;
    int32_t sizeKey = 0;
    const Block* colour = nullptr;
    int32_t colourKey = 0;
    const Block* alpha = nullptr;
    int32_t alphaKey = 0;
};

BlockConstructQuads& quads(Scheme& s, const std::string& texture, const QuadsInputs& in, float size = 30.0f,
                           const glm::vec3& colour = glm::vec3(1.0f))
{
    auto& q = s.add(BlockConstructQuads::create());
    q.setTexture(texture);
    q.setSize(size);
    q.setColor(colour);
    if (in.size) {
        q.setSizeExternal(true);
        s.link(*in.size, in.sizeKey, q, BlockConstructQuads::SizeKey);
    }
    if (in.colour) {
        q.setColorExternal(true);
        s.link(*in.colour, in.colourKey, q, BlockConstructQuads::ColorKey);
    }
    if (in.alpha) {
        q.setAlphaExternal(true);
        s.link(*in.alpha, in.alphaKey, q, BlockConstructQuads::AlphaKey);
    }
    return q;
}

template <typename B>
B& generator(Scheme& s)
{
    return s.add(B::create());
}

// A new emitter of the effect; attached ones are made before the emitters that carry them.
Emitter& addEmitter(System& effect, const std::string& name, uint32_t capacity, Ps::EnumMaterial material)
{
    auto owned = std::make_unique<Emitter>(name);
    Emitter& emitter = *owned;
    emitter.setMaxNumParticles(capacity);
    emitter.setMaterial(material);
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    return emitter;
}

BlockParamEmitter& attach(Scheme& parent, const Emitter& child, bool onTerminate)
{
    auto& block = parent.add<BlockParamEmitter>();
    block.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    block.setOnTerminate(onTerminate);
    return block;
}

// ---------------------------------------------------------------------------------------------
// The samples

// Water thrown up, falling back under gravity and slowed by the air; blue turning to white foam
// over its life. Only the generator and blocks the GPU33 target takes.
void fountain(System& effect)
{
    Emitter& e = addEmitter(effect, "Water", 700, Ps::EnumMaterial::Add);
    Scheme s(e);
    auto& gen = generator<BlockGenApproxRate>(s);
    gen.setFixedRate(50.0f);
    Particle p = particleBasics(s, 2.0f, 2.6f);
    p.position->setInit(glm::vec3(0.0f, -Up * 120.0f, 0.0f));

    auto& start = coneUp(s, 120.0f, 560.0f, 640.0f);
    forcesMove(s, p, start, BlockFuncExpression::OutputKey, {glm::vec3(0.0f, -Up * 760.0f, 0.0f)}, 0.2f);

    auto& colour = s.curves({curve({{0.0f, 0.25f}, {0.6f, 0.55f}, {1.0f, 0.9f}}),
                             curve({{0.0f, 0.55f}, {0.6f, 0.8f}, {1.0f, 0.95f}}), curve({{0.0f, 1.0f}, {1.0f, 1.0f}})},
                            400.0f, 0.0f);
    s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, colour, BlockFuncCurves::InputKey);
    auto& fade = s.curves({curve({{0.0f, 0.0f}, {0.08f, 0.9f}, {0.7f, 0.7f}, {1.0f, 0.0f}})}, 400.0f, -80.0f);
    s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, fade, BlockFuncCurves::InputKey);
    auto& grow = s.curves({curve({{0.0f, 12.0f}, {1.0f, 30.0f}})}, 400.0f, -160.0f);
    s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, grow, BlockFuncCurves::InputKey);
    quads(s, DefaultTextureName,
          {&grow, BlockFuncCurves::OutputKey, &colour, BlockFuncCurves::OutputKey, &fade, BlockFuncCurves::OutputKey});
}

// Rockets launched in bursts leave a trail of sparks by the distance they fly and burst into a
// ball of stars when they end; each rocket picks a colour and hands it to its burst. Only
// generators the GPU33 target takes: every rocket's attached emitters have slots of their own, so
// the burst's capacity is its one shot and the trail's a little more than it shows at once.
void fireworks(System& effect)
{
    constexpr uint32_t Stars = 120;
    constexpr uint32_t TrailSparks = 120;
    // The burst: one shot of stars when the rocket ends, tinted by the rocket's colour.
    Emitter& burst = addEmitter(effect, "Burst", Stars, Ps::EnumMaterial::Add);
    burst.setStandalone(false);
    {
        Scheme s(burst);
        auto& gen = generator<BlockGenEvenPeriodic>(s);
        gen.setFixedShotsEnabled(true);
        gen.setFixedShots(1.0f);
        gen.setBurst(static_cast<float>(Stars));
        // The shot at once, when the rocket ends.
        gen.setStartPhase(1.0f);
        Particle p = particleBasics(s, 1.2f, 1.9f);
        auto& tint = s.add(BlockGlobParamTyped<glm::vec3>::create());
        tint.setName(std::string("tint"));
        tint.setDefaultValue(glm::vec3(1.0f, 0.8f, 0.4f));
        // A ball: a random direction in the plane, each star of the shot a little faster than the
        // one before (the generator's position in the burst).
        auto& direction = s.at(BlockFuncRandomVec::create(EnumVectorTypes::Vec2), 0.0f, 120.0f);
        auto& start = s.expression("vec3(x(a), y(a), 0) * (40 + 240 * b)",
                                   {{"a", EnumConnectorType::Vec2}, {"b", EnumConnectorType::Float}}, 200.0f, 160.0f);
        s.link(direction, BlockFuncRandomVec::OutputKey, start, 1);
        s.link(gen, BlockGenEvenPeriodic::BurstPositionKey, start, 2);
        forcesMove(s, p, start, BlockFuncExpression::OutputKey, {glm::vec3(0.0f, -Up * 110.0f, 0.0f)}, 1.5f);
        // White-hot first, then the rocket's colour, then a dim red glow.
        auto& heat = s.curves({curve({{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}})}, 400.0f, 0.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, heat, BlockFuncCurves::InputKey);
        auto& colour = s.expression("lerp(a, vec3(1, 1, 1), b)",
                                    {{"a", EnumConnectorType::Vec3}, {"b", EnumConnectorType::Float}}, 600.0f, 0.0f);
        s.link(tint, BlockGlobParam::OutputKey, colour, 1);
        s.link(heat, BlockFuncCurves::OutputKey, colour, 2);
        auto& fade = s.curves({curve({{0.0f, 1.0f}, {0.5f, 0.85f}, {1.0f, 0.0f}})}, 400.0f, -80.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, fade, BlockFuncCurves::InputKey);
        quads(s, "spark.png", {nullptr, 0, &colour, BlockFuncExpression::OutputKey, &fade, BlockFuncCurves::OutputKey},
              34.0f);
    }

    // The trail: sparks left behind every few pixels of the rocket's flight.
    Emitter& trail = addEmitter(effect, "Trail", TrailSparks, Ps::EnumMaterial::Add);
    trail.setStandalone(false);
    {
        Scheme s(trail);
        // About one spark per 4 pixels: the distance is that of the whole capacity.
        auto& gen = generator<BlockGenApproxDistance>(s);
        gen.setDistance(4.0f * static_cast<float>(TrailSparks));
        Particle p = particleBasics(s, 0.4f, 0.8f);
        auto& drift = s.at(BlockFuncRandomVec::create(EnumVectorTypes::Vec3), 0.0f, 120.0f);
        drift.setRadius(20.0f);
        forcesMove(s, p, drift, BlockFuncRandomVec::OutputKey, {glm::vec3(0.0f, -Up * 80.0f, 0.0f)}, 0.5f);
        auto& fade = s.curves({curve({{0.0f, 0.9f}, {1.0f, 0.0f}})}, 400.0f, -80.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, fade, BlockFuncCurves::InputKey);
        auto& shrink = s.curves({curve({{0.0f, 16.0f}, {1.0f, 4.0f}})}, 400.0f, -160.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, shrink, BlockFuncCurves::InputKey);
        quads(s, DefaultTextureName,
              {&shrink, BlockFuncCurves::OutputKey, nullptr, 0, &fade, BlockFuncCurves::OutputKey}, 16.0f,
              glm::vec3(1.0f, 0.7f, 0.35f));
    }

    // The rockets.
    Emitter& rockets = addEmitter(effect, "Rockets", 8, Ps::EnumMaterial::Add);
    {
        Scheme s(rockets);
        auto& gen = generator<BlockGenEvenPeriodic>(s);
        gen.setFixedRate(18.0f);
        gen.setBurst(1.0f);
        Particle p = particleBasics(s, 1.1f, 1.5f);
        auto& start = coneUp(s, 110.0f, 380.0f, 470.0f);
        p.position->setInit(glm::vec3(0.0f, -Up * 200.0f, 0.0f));
        forcesMove(s, p, start, BlockFuncExpression::OutputKey, {glm::vec3(0.0f, -Up * 260.0f, 0.0f)}, 0.1f);
        // The rocket's colour: a random point of a palette of curves.
        auto& pick = s.random(0.0f, 1.0f, 200.0f, 280.0f);
        auto& palette = s.curves({curve({{0.0f, 1.0f}, {0.33f, 0.3f}, {0.66f, 0.4f}, {1.0f, 1.0f}}, false),
                                  curve({{0.0f, 0.35f}, {0.33f, 1.0f}, {0.66f, 0.5f}, {1.0f, 0.85f}}, false),
                                  curve({{0.0f, 0.3f}, {0.33f, 0.45f}, {0.66f, 1.0f}, {1.0f, 0.2f}}, false)},
                                 400.0f, 280.0f);
        s.link(pick, BlockFuncRandom::OutputKey, palette, BlockFuncCurves::InputKey);
        auto& tint = s.param<glm::vec3>("colour", palette, BlockFuncCurves::OutputKey);
        attach(s, trail, false);
        auto& bursting = attach(s, burst, true);
        s.link(tint, BlockParamUser::OutputKey, bursting, static_cast<int32_t>(bursting.attachedGlobalParamId(0)));
        quads(s, DefaultTextureName, {nullptr, 0, &tint, BlockParamUser::OutputKey, nullptr, 0}, 18.0f);
    }
}

// A comet flies along a looping path over its life, its colour by an expression over the path;
// its tail is an attached emitter that gives a share of its capacity per distance flown.
void comet(System& effect)
{
    Emitter& tail = addEmitter(effect, "Tail", 700, Ps::EnumMaterial::Add);
    tail.setStandalone(false);
    {
        Scheme s(tail);
        auto& gen = generator<BlockGenApproxDistance>(s);
        gen.setDistance(300.0f);
        Particle p = particleBasics(s, 0.7f, 1.2f);
        auto& drift = s.at(BlockFuncRandomVec::create(EnumVectorTypes::Vec3), 0.0f, 120.0f);
        drift.setRadius(18.0f);
        forcesMove(s, p, drift, BlockFuncRandomVec::OutputKey, {}, 0.0f);
        auto& colour = s.curves({curve({{0.0f, 0.9f}, {0.4f, 0.35f}, {1.0f, 0.45f}}),
                                 curve({{0.0f, 0.95f}, {0.4f, 0.55f}, {1.0f, 0.1f}}),
                                 curve({{0.0f, 1.0f}, {0.4f, 1.0f}, {1.0f, 0.7f}})},
                                400.0f, 0.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, colour, BlockFuncCurves::InputKey);
        auto& fade = s.curves({curve({{0.0f, 0.9f}, {1.0f, 0.0f}})}, 400.0f, -80.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, fade, BlockFuncCurves::InputKey);
        auto& shrink = s.curves({curve({{0.0f, 34.0f}, {1.0f, 8.0f}})}, 400.0f, -160.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, shrink, BlockFuncCurves::InputKey);
        quads(s, DefaultTextureName,
              {&shrink, BlockFuncCurves::OutputKey, &colour, BlockFuncCurves::OutputKey, &fade,
               BlockFuncCurves::OutputKey});
    }

    Emitter& head = addEmitter(effect, "Comet", 2, Ps::EnumMaterial::Add);
    {
        Scheme s(head);
        auto& gen = generator<BlockGenPeriodic>(s);
        gen.setFixedRate(1.0f / 6.0f);
        Particle p = particleBasics(s, 6.0f, 6.0f);
        // A loop over the view: a figure of eight of four Bezier segments.
        Path<glm::vec2> loop;
        const auto key = [](float x, float y) { return PathKey<glm::vec2>{false, glm::vec2(x, y)}; };
        loop.pushBackLinear(key(-260.0f, 0.0f));
        loop.pushBackBezier(key(0.0f, 0.0f), PathSegment<glm::vec2>::bezier({-260.0f, -200.0f}, {-100.0f, -170.0f}));
        loop.pushBackBezier(key(260.0f, 0.0f), PathSegment<glm::vec2>::bezier({100.0f, 170.0f}, {260.0f, 200.0f}));
        loop.pushBackBezier(key(0.0f, 0.0f), PathSegment<glm::vec2>::bezier({260.0f, -200.0f}, {100.0f, -170.0f}));
        loop.pushBackBezier(key(-260.0f, 0.0f), PathSegment<glm::vec2>::bezier({-100.0f, 170.0f}, {-260.0f, 200.0f}));
        auto& path = s.at<BlockFuncPath>(400.0f, 0.0f);
        path.setPath(loop);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, path, BlockFuncPath::PositionKey);
        auto& onPath = s.at<BlockFuncConv2to3>(600.0f, 0.0f);
        s.link(path, BlockFuncPath::PointKey, onPath, BlockFuncConv2to3::InputKey);
        auto& positionUpdater = s.add(std::make_unique<BlockParamUserUpdater>(*p.position));
        s.link(onPath, BlockFuncConv2to3::OutputKey, positionUpdater, BlockParamUserUpdater::InputKey);
        // Brighter where the path turns fast: the direction's change mixes white into blue.
        auto& glow = s.expression("lerp(vec3(0.45, 0.7, 1), vec3(1, 1, 1), abs(x(a)))",
                                  {{"a", EnumConnectorType::Vec2}}, 600.0f, 120.0f);
        s.link(path, BlockFuncPath::DirectionKey, glow, 1);
        attach(s, tail, false);
        quads(s, DefaultTextureName, {nullptr, 0, &glow, BlockFuncExpression::OutputKey, nullptr, 0}, 56.0f);
    }
}

// Flames from a sprite sheet: each particle plays the sheet's frames over its life (the frame
// picked by an expression), rises, and is pushed about by turbulence.
void flames(System& effect)
{
    constexpr int Frames = 16;
    Emitter& e = addEmitter(effect, "Flames", 220, Ps::EnumMaterial::Normal);
    Scheme s(e);
    auto& gen = generator<BlockGenApproxRate>(s);
    gen.setFixedRate(70.0f);
    Particle p = particleBasics(s, 1.0f, 1.4f);
    auto& spread = s.random(-40.0f, 40.0f, 0.0f, 280.0f);
    auto& birth = s.expression("vec3(a, 150, 0)", {{"a", EnumConnectorType::Float}}, 200.0f, 280.0f);
    s.link(spread, BlockFuncRandom::OutputKey, birth, 1);
    p.position->setInitExternal(true);
    s.link(birth, BlockFuncExpression::OutputKey, *p.position, BlockParamUser::InitKey);
    auto& rise = s.random(140.0f, 200.0f, 0.0f, 120.0f);
    auto& start = s.expression("vec3(0, a * " + std::to_string(Up) + ", 0)", {{"a", EnumConnectorType::Float}}, 200.0f,
                               160.0f);
    s.link(rise, BlockFuncRandom::OutputKey, start, 1);
    auto& turbulence = s.at<BlockFuncNoise>(200.0f, 400.0f);
    turbulence.setSmoothness(140.0f);
    turbulence.setOutputScale(160.0f);
    turbulence.setAnimation(glm::vec3(0.0f, 0.6f, 0.3f));
    s.link(*p.position, BlockParamUser::OutputKey, turbulence, BlockFuncNoise::InputKey);
    forcesMove(s, p, start, BlockFuncExpression::OutputKey, {glm::vec3(0.0f, Up * 160.0f, 0.0f)}, 0.9f, &turbulence,
               BlockFuncNoise::OutputKey);

    auto& frame = s.expression("floor(a * " + std::to_string(Frames) + ")", {{"a", EnumConnectorType::Float}}, 400.0f,
                               0.0f);
    s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, frame, 1);
    auto& grow = s.curves({curve({{0.0f, 56.0f}, {0.4f, 110.0f}, {1.0f, 90.0f}})}, 400.0f, -80.0f);
    s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, grow, BlockFuncCurves::InputKey);
    auto& q = quads(s, "flame_sheet.png", {&grow, BlockFuncCurves::OutputKey, nullptr, 0, nullptr, 0});
    q.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
    q.setTexOpGridCols(4u);
    q.setTexOpGridRows(4u);
    s.link(frame, BlockFuncExpression::OutputKey, q, BlockConstructQuads::GridIndexKey);
}

// A heartbeat of rings: shots drawn by hand, two beats a period, looped; sparkles twinkle around.
void pulse(System& effect)
{
    Emitter& rings = addEmitter(effect, "Rings", 6, Ps::EnumMaterial::Add);
    {
        Scheme s(rings);
        auto& gen = generator<BlockGenApproxManual>(s);
        gen.setLooped(true);
        gen.setPeriodLength(1.3f);
        gen.setNumKeys(2u);
        gen.setKeyTime(0, 0.0f);
        gen.setKeyValue(0, 34.0f);
        gen.setKeyTime(1, 0.28f);
        gen.setKeyValue(1, 17.0f);
        Particle p = particleBasics(s, 1.2f, 1.2f);
        auto& grow = s.curves({curve({{0.0f, 20.0f}, {0.4f, 230.0f}, {1.0f, 300.0f}})}, 400.0f, -160.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, grow, BlockFuncCurves::InputKey);
        auto& fade = s.curves({curve({{0.0f, 1.0f}, {1.0f, 0.0f}})}, 400.0f, -80.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, fade, BlockFuncCurves::InputKey);
        quads(s, "ring.png", {&grow, BlockFuncCurves::OutputKey, nullptr, 0, &fade, BlockFuncCurves::OutputKey}, 30.0f,
              glm::vec3(0.35f, 0.9f, 0.85f));
    }
    Emitter& sparkles = addEmitter(effect, "Sparkles", 120, Ps::EnumMaterial::Add);
    {
        Scheme s(sparkles);
        auto& gen = generator<BlockGenApproxRate>(s);
        gen.setFixedRate(60.0f);
        Particle p = particleBasics(s, 0.8f, 1.6f);
        auto& direction = s.at(BlockFuncRandomVec::create(EnumVectorTypes::Vec2), 0.0f, 280.0f);
        auto& distance = s.random(30.0f, 150.0f, 0.0f, 360.0f);
        auto& place = s.expression("vec3(x(a) * b, y(a) * b, 0)",
                                   {{"a", EnumConnectorType::Vec2}, {"b", EnumConnectorType::Float}}, 200.0f, 300.0f);
        s.link(direction, BlockFuncRandomVec::OutputKey, place, 1);
        s.link(distance, BlockFuncRandom::OutputKey, place, 2);
        p.position->setInitExternal(true);
        s.link(place, BlockFuncExpression::OutputKey, *p.position, BlockParamUser::InitKey);
        auto& twinkle = s.curves({curve({{0.0f, 0.0f}, {0.2f, 1.0f}, {0.35f, 0.3f}, {0.55f, 0.9f}, {1.0f, 0.0f}})},
                                 400.0f, -80.0f);
        s.link(*p.lifeRatio, BlockFuncExpression::OutputKey, twinkle, BlockFuncCurves::InputKey);
        quads(s, "spark.png", {nullptr, 0, nullptr, 0, &twinkle, BlockFuncCurves::OutputKey}, 20.0f,
              glm::vec3(0.75f, 1.0f, 0.95f));
    }
}

struct Sample {
    const char* name;
    const char* comments;
    void (*build)(System& effect);
};

// Each description ends with the renderers the effect plays on: BothRenderers for those the GPU33
// target exports too, CpuOnly with the reason for the others.
#define BothRenderers "<p>Plays on both renderers, CPU and GPU33.</p>"
#define CpuOnly "<p>Plays on the CPU renderer only: "
const Sample Samples[] = {
    {"Fountain",
     "<p>Water under gravity and air drag (<b>func_force_move3</b>), an <b>approximate rate</b> generator, colour, "
     "fade and size over life from <b>curves</b>.</p>" BothRenderers,
     fountain},
    {"Fireworks",
     "<p>Rockets from an <b>even periodic</b> generator. Each carries two <b>attached emitters</b>: a trail from an "
     "<b>approximate distance</b> generator, and a burst from an <b>even periodic</b> generator of one shot, "
     "started when the rocket ends and tinted by the colour the rocket hands it.</p>" BothRenderers,
     fireworks},
    {"Comet",
     "<p>A comet flies along a looping <b>path</b> over its life; an <b>expression</b> brightens it where the path "
     "turns. Its tail is an attached emitter with an <b>approximate distance</b> generator.</p>" CpuOnly
     "GPU33 does not take the comet's <b>periodic</b> generator.</p>",
     comet},
    {"Flames",
     "<p>A <b>sprite sheet</b> of 4 x 4 frames played over each particle's life (the frame index from an "
     "<b>expression</b>), lifted and stirred by <b>turbulence</b>.</p>" BothRenderers,
     flames},
    {"Pulse",
     "<p>Rings from shots drawn by hand (an <b>approximate manual</b> generator, looped), with sparkles "
     "around them.</p>" BothRenderers,
     pulse},
};
#undef BothRenderers
#undef CpuOnly

bool makeSamples(const fs::path& dir)
{
    boost::system::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir);
    // The project file holds the settings of every export target the editor ships with, all off.
    registerStandardExportFactories();
    std::unique_ptr<Project> project = Project::create(dir / "Samples.cvproj");
    const fs::path textures = project->settings().texturesDir();
    if (!Ple::writeDefaultTexture(project->gate(), textures) || !save(sparkImage(64), textures / "spark.png")
        || !save(ringImage(128), textures / "ring.png") || !save(flameSheet(64, 4, 4), textures / "flame_sheet.png")) {
        return false;
    }
    const fs::path root = project->rootFolder().path();
    for (const Sample& sample : Samples) {
        const std::shared_ptr<ProjectResourceHandler> handler = project->createSystemResource(sample.name, root);
        if (!handler || !handler->isLoaded()) {
            std::fprintf(stderr, "cannot make %s\n", sample.name);
            return false;
        }
        ProjectResourceSystem& resource = *handler->resource()->asSystemResource();
        System& effect = resource.system();
        // The new effect's own emitter makes way for the sample's.
        while (effect.emitters().size() > 0) {
            effect.removeResource(effect.emitters().at(0));
        }
        sample.build(effect);
        resource.setComments(sample.comments);
        if (!handler->save()) {
            std::fprintf(stderr, "cannot save %s\n", sample.name);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: samples_maker <samples folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return makeSamples(fs::absolute(argv[1])) ? 0 : 1;
}
