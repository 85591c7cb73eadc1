/*
 * Turns an effect description and its source text into compiled programs and the layout figures
 * that instances read. create makes the object and runs init, which checks the description's
 * numbers first, then builds an update program per emitter, then the layer program the sorting
 * mode asks for and the render program. One function, layoutOf, works out the particle and state
 * records both for the checks and for Emitter::init, so the sizes checked follow the same rules as
 * the sizes used. A failure travels back as text, and create then drops the half-built model,
 * whose destructor releases its GL objects.
 */
#include "gpu33/v1.0/runtime/renderer/effect_model.h"

#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "gl/helpers/gl_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace GPU33 {

namespace {

constexpr const char* CreateError = "Error while creating EffectModel.\n";
// Strides and buffer sizes are kept in 32 bits, so a byte count above 4294967295 would wrap and
// must be refused first.
constexpr uint64_t MaxBufferBytes = std::numeric_limits<uint32_t>::max();
// Words of the effect's own state: position, then the state word (rotation in between when present).
constexpr uint64_t EffectStateWords = 4;
constexpr uint64_t EffectStateWordsWithRotation = 8;
// An index entry of a sorted draw: the particle slot above 8 bits of vertex number.
constexpr uint64_t IndexedSlots = uint64_t{1} << 24;
// Numbers 0 to 255 fill the 8 bits, so 256 vertices is the largest count that still fits.
constexpr int32_t IndexedVertices = 256;

// What an emitter's programs capture and keep: its transform feedback varyings with the bytes of
// one record, and the layout of its state record.
struct EmitterLayout {
    // In capture order, which is also the order of the words in a record.
    std::vector<std::string> varyings;
    // 64 bits wide, so that a sum of large component counts can be compared with MaxBufferBytes
    // before it is narrowed.
    uint64_t feedbackStride = 0;
    uint32_t stateSize = 0;
    // One entry per property, in words from the start of the state record.
    std::vector<uint32_t> propertyOffsets;
};

// A negative count takes no words. Without the clamp, a count of -1 would turn into 4294967295
// words.
uint32_t components(int32_t count)
{
    return static_cast<uint32_t>(std::max(count, 0));
}

// The words a particle that carries emitters keeps of its record at its birth, for them: written
// by the sources that declare them, after the record, in its order. The copy of "vsout<name>" is
// "vsoutBirth_<name>", or "vsoutBirth<name>" when the name starts with '_'.
const char* const VaryingPrefix = "vsout";
const char* const BirthCopyPrefix = "vsoutBirth";

// "vsoutflags" gives "vsoutBirth_flags" and "vsout_x" gives "vsoutBirth_x". The first five
// characters are cut off without a look at them, so the argument must be a plain name that starts
// with VaryingPrefix, not a hashed one.
std::string birthCopyOf(std::string_view varying)
{
    const std::string_view name = varying.substr(std::string_view(VaryingPrefix).size());
    return std::string(BirthCopyPrefix) + (name.starts_with('_') ? "" : "_") + std::string(name);
}

// The layout of emitter `index`; attached indices must lie inside the description's emitters. An
// emitter that carries others keeps the copy of its record at birth where `text` declares it.
EmitterLayout layoutOf(const EffectDesc& desc, size_t index, const std::string* text = nullptr)
{
    const EffectDesc::Emitter& record = desc.emitters[index];
    EmitterLayout layout;
    std::vector<std::pair<std::string, uint64_t>> words;
    // Each call appends to the record, so the order of the calls fixes where a value lies. The
    // program gets the hashed name, while `words` keeps the plain one, from which birthCopyOf can
    // still build the name of the copy.
    const auto add = [&layout, &words](const std::string& name, uint64_t count) {
        layout.varyings.push_back(hashedName(name));
        layout.feedbackStride += 4 * count;
        words.emplace_back(name, count);
    };
    // The attributes must come first: flagsWord counts words from the start of the record over the
    // attributes alone.
    for (const EffectDesc::ParticleAttribute& attribute : record.attributes) {
        add(VaryingPrefix + attribute.name, components(attribute.componentCount));
    }
    // The names carry the position j in the attachment list, not the emitter's own index: with
    // attachments {2, 5}, the time of emitter 5 is "vsoutAtt1EmitterTime". An emitter attached
    // twice thus gets two distinct sets of names.
    for (size_t j = 0; j < record.attachedEmitters.size(); ++j) {
        const EffectDesc::Emitter& attached = desc.emitters[static_cast<size_t>(record.attachedEmitters[j])];
        const std::string prefix = "vsoutAtt" + std::to_string(j);
        // A negative offset means that the attached emitter has no such value, so the record holds
        // no words for it.
        if (attached.velocityOffset >= 0) {
            add(prefix + "EmitterVelocity", 3);
        }
        if (attached.traveledDistOffset >= 0) {
            add(prefix + "EmitterTraveledDist", 1);
        }
        if (attached.timeOffset >= 0) {
            add(prefix + "EmitterTime", 1);
        }
        for (const EffectDesc::EmitterProperty& property : attached.properties) {
            add(prefix + property.name, components(property.componentCount));
        }
    }
    // The copy of the flags stands for the whole set: when the text contains its hashed name,
    // every word so far, those of the attached emitters included, is captured a second time. A
    // record of 10 words then grows from 40 to 80 bytes.
    if (text != nullptr && !record.attachedEmitters.empty()
        && text->find(hashedName(birthCopyOf("vsoutflags"))) != std::string::npos) {
        // `add` appends to `words`, which would invalidate a loop running over it, so the loop
        // runs over a copy.
        const std::vector<std::pair<std::string, uint64_t>> original = words;
        for (const auto& [name, count] : original) {
            add(birthCopyOf(name), count);
        }
    }
    // The state record holds the velocity (3 words), the travelled distance (1) and the time (1),
    // each only when present, and then the properties. With velocity, time and properties of 1 and
    // 4 components, the property offsets are 4 and 5 and the size is 9.
    layout.stateSize = (record.velocityOffset >= 0 ? 3 : 0) + (record.traveledDistOffset >= 0 ? 1 : 0)
                       + (record.timeOffset >= 0 ? 1 : 0);
    for (const EffectDesc::EmitterProperty& property : record.properties) {
        layout.propertyOffsets.push_back(layout.stateSize);
        layout.stateSize += components(property.componentCount);
    }
    return layout;
}

// Whether `words` words at `offset` of the state record starting at `stateOffset` lie inside the
// global state area; an offset of -1 is no value.
bool insideStateArea(int64_t stateOffset, int64_t offset, int64_t words, int64_t areaWords)
{
    // With the state at 8, an offset of 3 and 4 words, the value ends at word 15 and fits an area
    // of 16. Offsets below -1 fail. The 64-bit arguments keep the sum of large 32-bit offsets from
    // overflowing.
    return offset == -1 || (offset >= 0 && stateOffset + offset + words <= areaWords);
}

// Checks the record as layoutOf packs it and also the offsets the description states itself, since
// nothing ties those to the packed order.
bool rootStateFits(const EffectDesc::Emitter& record, const EmitterLayout& layout, int64_t areaWords)
{
    const int64_t state = record.stateOffset;
    if (state < 0 || state + layout.stateSize > areaWords) {
        return false;
    }
    if (!insideStateArea(state, record.velocityOffset, 3, areaWords)
        || !insideStateArea(state, record.traveledDistOffset, 1, areaWords)
        || !insideStateArea(state, record.timeOffset, 1, areaWords)) {
        return false;
    }
    for (size_t k = 0; k < record.properties.size(); ++k) {
        if (!insideStateArea(state, layout.propertyOffsets[k], components(record.properties[k].componentCount),
                             areaWords)) {
            return false;
        }
    }
    return true;
}

// `what` carries on the sentence after the index, so it starts with a verb and brings its own full
// stop.
std::string emitterError(size_t index, std::string_view what)
{
    return fmt::format("{}The emitter at index {} {}", CreateError, index, what);
}

// Effects drawn through index entries: every particle slot and vertex number must fit an entry.
std::optional<std::string> indexEntryError(const EffectDesc& desc)
{
    uint64_t slots = 0;
    for (size_t i = 0; i < desc.emitters.size(); ++i) {
        const EffectDesc::Emitter& record = desc.emitters[i];
        // The vertex limit is not applied to point sprites.
        if (!desc.pointSprites && record.verticesPerParticle > IndexedVertices) {
            return emitterError(i, "has more vertices per particle than a sorted draw can number (256).");
        }
        // layoutError calls this after its own loop has refused negative capacities, so the cast
        // cannot wrap.
        slots += static_cast<uint64_t>(record.capacity);
    }
    if (slots > IndexedSlots) {
        return std::string(CreateError)
               + "The effect has more particle slots than a sorted draw can number (16777216).";
    }
    return std::nullopt;
}

// The checks that every image, buffer and state word the instances will address lies inside what
// they allocate, the records of carriers with the copy the source declares; an error text when one
// does not.
std::optional<std::string> layoutError(const EffectDesc& desc, const std::string& text)
{
    if (desc.activityImageWidth < 1 || desc.activityImageHeight < 1
        || static_cast<uint32_t>(desc.activityImageWidth) > MaxParticleDataSize
        || static_cast<uint32_t>(desc.activityImageHeight) > MaxParticleDataSize) {
        return std::string(CreateError) + "The activity image must be 1 to 16384 texels wide and high.";
    }
    // init has already held both sides to 0 to 16384, so the casts keep their values.
    const auto width = static_cast<uint32_t>(desc.particleDataWidth);
    const auto height = static_cast<uint32_t>(desc.particleDataHeight);
    // The rows above the first emitter's are the global state area: a width of 512 and a first row
    // of 1 give 512 words. A negative first row counts as no area and fails the next check.
    const int64_t areaWords = static_cast<int64_t>(width) * std::max(desc.emitters.front().firstDataRow, 0);
    if (static_cast<uint64_t>(areaWords)
        < (desc.globalStateRotation ? EffectStateWordsWithRotation : EffectStateWords)) {
        return std::string(CreateError) + "The particle data image has no room for the effect's state.";
    }
    const size_t count = desc.emitters.size();
    for (size_t i = 0; i < count; ++i) {
        const EffectDesc::Emitter& record = desc.emitters[i];
        // First rows must rise strictly, starting from at least 0. This gives each emitter a row
        // of its own and keeps the subtraction of neighbouring rows below from wrapping.
        const int32_t previousRow = i == 0 ? -1 : desc.emitters[i - 1].firstDataRow;
        if (record.firstDataRow <= previousRow || static_cast<uint32_t>(record.firstDataRow) >= height) {
            return emitterError(i, "lies outside the particle data image.");
        }
        // Attachments are checked for the whole effect in this first loop because layoutOf, called
        // in the second, indexes the emitters with them unchecked.
        if (std::any_of(record.attachedEmitters.begin(), record.attachedEmitters.end(),
                        [count](int32_t attached) { return attached < 0 || static_cast<size_t>(attached) >= count; })) {
            return emitterError(i, "attaches an emitter that does not exist.");
        }
    }
    uint64_t indexBytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const EffectDesc::Emitter& record = desc.emitters[i];
        if (record.capacity < 0 || record.verticesPerParticle < 0) {
            return emitterError(i, "has a negative particle capacity or vertex count.");
        }
        const EmitterLayout layout = layoutOf(desc, i, &text);
        if (layout.feedbackStride == 0) {
            return emitterError(i, "writes no particle data.");
        }
        // An emitter's rows end where the next one's begin, and the last emitter's at the image's
        // end: first rows 1 and 5 in a height of 8 give 4 and 3 rows.
        const uint32_t nextRow = i + 1 < count ? static_cast<uint32_t>(desc.emitters[i + 1].firstDataRow) : height;
        const auto rows = nextRow - static_cast<uint32_t>(record.firstDataRow);
        // The same maximum by which EmitterInst sizes its buffer, so the two must change together.
        // The stride is narrowed only once it is known to fit; the 0 in the other case is a
        // filler, as the next test refuses that stride anyway.
        const uint64_t records = layout.feedbackStride > MaxBufferBytes
                                     ? 0
                                     : std::max<uint64_t>(
                                         particleSlots(rows, width, static_cast<uint32_t>(layout.feedbackStride / 4)),
                                         static_cast<uint64_t>(record.capacity));
        if (layout.feedbackStride > MaxBufferBytes || records * layout.feedbackStride > MaxBufferBytes) {
            return emitterError(i, "has more particle data than a buffer can hold.");
        }
        // Only root emitters have their state offsets held against the global rows.
        if (record.isRoot && !rootStateFits(record, layout, areaWords)) {
            return emitterError(i, "keeps its state outside the global state rows.");
        }
        // Four bytes per index, and at least one index per particle even when the description
        // gives 0 vertices: 1000 particles of 6 vertices take 24000 bytes.
        indexBytes += 4 * static_cast<uint64_t>(record.capacity)
                      * static_cast<uint64_t>(std::max(record.verticesPerParticle, 1));
    }
    if (indexBytes > MaxBufferBytes) {
        return std::string(CreateError) + "The effect has more particle vertices than a draw can hold.";
    }
    // Sorting mode 0 is exempt from the limits of an index entry.
    return desc.sortingMode == 0 ? std::nullopt : indexEntryError(desc);
}

// A rate of 50 gives 0.02 seconds. The test for -1 has to come first, or the test below it would
// turn that rate into infinity.
float fixedTimeStepOf(int32_t fixedUpdateRate)
{
    if (fixedUpdateRate == -1) {
        return -1.0f;
    }
    // A negative rate would step billions of times a second: no step, as for a rate of 0.
    if (fixedUpdateRate <= 0) {
        return std::numeric_limits<float>::infinity();
    }
    return 1.0f / static_cast<float>(static_cast<uint32_t>(fixedUpdateRate));
}

} // namespace

// Three rows of 512 words with 10 words per particle give (1536 + 9) / 10 = 154 records. The last
// one may reach past the rows, so a buffer of that many records covers every word of them. The
// product is taken in 64 bits so that it cannot wrap.
uint32_t particleSlots(uint32_t rows, uint32_t width, uint32_t wordsPerParticle)
{
    if (wordsPerParticle == 0) {
        return 0;
    }
    const uint64_t words = static_cast<uint64_t>(rows) * width;
    return static_cast<uint32_t>((words + wordsPerParticle - 1) / wordsPerParticle);
}

// The constructor is private, out of reach of std::make_shared, hence the plain new. The model is
// owned before init runs, so an error text or an exception from there destroys it and releases
// what it had built.
EffectModel::Created EffectModel::create(std::shared_ptr<Context> context, std::shared_ptr<const EffectSource> source,
                                         std::span<const TextureMapping> mappings, uint32_t textureCount,
                                         std::span<const int32_t> textureIndices)
{
    std::shared_ptr<EffectModel> model(new EffectModel(std::move(context), std::move(source)));
    if (std::optional<std::string> error = model->init(mappings, textureCount, textureIndices)) {
        return {nullptr, std::move(*error)};
    }
    return {std::move(model), {}};
}

// desc_ points into the object that source_ keeps alive. The later initializers read source_ and
// desc_, not the moved-from parameter, and so depend on the order in which the class declares its
// members.
EffectModel::EffectModel(std::shared_ptr<Context> context, std::shared_ptr<const EffectSource> source)
    : context_(std::move(context))
    , source_(std::move(source))
    , desc_(&source_->desc())
    , pointSprites_(desc_->pointSprites)
    , fixedTimeStep_(fixedTimeStepOf(desc_->fixedUpdateRate))
{
}

EffectModel::~EffectModel()
{
    gl::helpers::runDroppingErrors("GPU33::EffectModel", [this] { releaseGL(); });
}

// The pointers are tested because a model whose init stopped early, or one without textures, has
// only some of its materials. They stay set afterwards, so the accessors still return the released
// materials.
void EffectModel::releaseGL()
{
    if (depthLayersMaterial_) {
        depthLayersMaterial_->releaseGL();
    }
    if (ageLayersMaterial_) {
        ageLayersMaterial_->releaseGL();
    }
    if (renderMaterial_) {
        renderMaterial_->releaseGL();
    }
    for (const std::unique_ptr<Emitter>& emitter : emitters_) {
        emitter->releaseGL();
    }
}

std::optional<std::string> EffectModel::init(std::span<const TextureMapping> mappings, uint32_t textureCount,
                                             std::span<const int32_t> textureIndices)
{
    // Drops errors left by earlier GL calls, which the checks during the build would otherwise
    // report as this model's.
    gl::helpers::clearGLErrors();
    const EffectDesc& desc = *desc_;
    // Negative sizes become huge as unsigned values and are refused here too. This has to precede
    // layoutError, which multiplies the sizes without checking them.
    if (static_cast<uint32_t>(desc.particleDataWidth) > MaxParticleDataSize
        || static_cast<uint32_t>(desc.particleDataHeight) > MaxParticleDataSize) {
        return "Particles data texture limit exceeded. Make less particles in the effect.";
    }
    const std::string& text = source_->text();
    if (std::optional<std::string> error = layoutError(desc, text)) {
        return error;
    }

    // An emitter joins the list only after its program is built, so emitters_ holds finished ones
    // and its size is the next index.
    for (const EffectDesc::Emitter& record : desc.emitters) {
        const auto index = static_cast<uint32_t>(emitters_.size());
        auto emitter = std::make_unique<Emitter>(this, static_cast<int32_t>(index), record);
        if (std::optional<std::string> error = emitter->init(emitterSourceText(index, text))) {
            return CreateError + *error;
        }
        emitters_.push_back(std::move(emitter));
        // The offset is stored before the capacity is added: capacities 100 and 50 give offsets 0
        // and 100 and a total of 150.
        emitterOffsets_.push_back(totalCapacity_);
        totalCapacity_ += static_cast<uint32_t>(record.capacity);
    }
    // Without textures nothing is drawn, so the layer and render materials stay null even when a
    // sorting mode is set.
    if (source_->textureNames().empty()) {
        return std::nullopt;
    }
    const std::string header = context_->versionHeader();
    if (std::optional<std::string> error = initLayerMaterials(header)) {
        return error;
    }
    return initRenderMaterial(header, mappings, textureCount, textureIndices);
}

// Modes 1 and 4 build the depth program, 5 and 6 the age program; other modes leave both pointers
// null.
std::optional<std::string> EffectModel::initLayerMaterials(const std::string& header)
{
    const std::string& text = source_->text();
    RenderStateChanger* changer = context_->renderStateChanger();
    const uint32_t sorting = desc_->sortingMode;
    gl::helpers::ErrorResult built;
    if (sorting == 1 || sorting == 4) {
        depthLayersMaterial_ = std::make_unique<CalcDepthLayersMaterial>(changer);
        built = depthLayersMaterial_->init(stageText(header, Stage::CalcDepthLayersVertex, text),
                                           stageText(header, Stage::CalcDepthLayersFragment, text));
    } else if (sorting == 5 || sorting == 6) {
        ageLayersMaterial_ = std::make_unique<CalcAgeLayersMaterial>(changer);
        // The emitter count is that of the list init has filled, so this must run after its
        // emitter loop.
        built = ageLayersMaterial_->init(stageText(header, Stage::CalcAgeLayersVertex, text),
                                         stageText(header, Stage::CalcAgeLayersFragment, text), emitterCount());
    }
    if (built.failed) {
        return built.message + CreateError;
    }
    return std::nullopt;
}

std::optional<std::string> EffectModel::initRenderMaterial(const std::string& header,
                                                           std::span<const TextureMapping> mappings,
                                                           uint32_t textureCount,
                                                           std::span<const int32_t> textureIndices)
{
    const std::string& text = source_->text();
    renderMaterial_ = std::make_unique<MaterialRender>(context_->renderStateChanger());
    const size_t names = source_->textureNames().size();
    // With 3 texture names, a textureCount of 0 gives 3 samplers and one of 8 gives 8. The body
    // below still receives the unresolved textureCount.
    const auto samplers = textureCount != 0 ? textureCount : static_cast<uint32_t>(names);
    const std::optional<std::string> body = renderFragmentBody(text, names, mappings, textureCount, textureIndices);
    if (!body) {
        return textureGlueError(text);
    }
    // The material and the fragment text receive the same premultiplied alpha setting and must
    // agree on it.
    const gl::helpers::ErrorResult built = renderMaterial_->init(
        context_->api(), context_->premultipliedAlpha(), stageText(header, Stage::RenderVertex, text),
        renderFragmentStageText(header, context_->premultipliedAlpha(), *body), samplers);
    if (built.failed) {
        return CreateError + built.message;
    }
    return std::nullopt;
}

// The emitter keeps its own record, while the model is a plain back pointer: the model owns the
// emitter and outlives it.
EffectModel::Emitter::Emitter(EffectModel* model, int32_t index, EffectDesc::Emitter record)
    : model_(model)
    , index_(index)
    , record_(std::move(record))
{
}

// Defined here because the header only declares MaterialUpdate, and deleting it through the
// unique_ptr needs the complete type.
EffectModel::Emitter::~Emitter() = default;

std::optional<std::string> EffectModel::Emitter::init(const std::string& text)
{
    EmitterLayout layout = layoutOf(*model_->desc_, static_cast<size_t>(index_), &text);
    // layoutError has refused strides above MaxBufferBytes before an emitter is built.
    feedbackStride_ = static_cast<uint32_t>(layout.feedbackStride);
    stateSize_ = layout.stateSize;
    propertyOffsets_ = std::move(layout.propertyOffsets);

    const Context& context = *model_->context_;
    updateMaterial_ = std::make_unique<MaterialUpdate>(context.renderStateChanger());
    const std::string header = context.versionHeader();
    // The varyings go in layout order, since the word positions worked out from the description
    // hold only if the capture writes them in that order.
    const gl::helpers::ErrorResult built = updateMaterial_->init(updateStageText(header, Stage::UpdateVertex, text),
                                                                 updateStageText(header, Stage::UpdateFragment, text),
                                                                 layout.varyings);
    if (built.failed) {
        return "Error while initing emitter model.\n" + built.message;
    }
    return std::nullopt;
}

// With attributes of 3, 1 and then "flags", the result is word 4. Negative counts add nothing, as
// in layoutOf; the two must stay alike for the word to match the captured record.
std::optional<uint32_t> EffectModel::Emitter::flagsWord() const
{
    uint32_t word = 0;
    for (const EffectDesc::ParticleAttribute& attribute : record_.attributes) {
        if (attribute.name == "flags") {
            return word;
        }
        word += static_cast<uint32_t>(std::max(attribute.componentCount, 0));
    }
    return std::nullopt;
}

void EffectModel::Emitter::releaseGL()
{
    if (updateMaterial_) {
        updateMaterial_->releaseGL();
    }
}

} // namespace GPU33
