/*
 * Turns the stored bytes of one effect into GPU33 source text, or into the reasons why there is
 * none. exportEffect reads the bytes into a resource, compiles the system it holds and gathers
 * compilerMessages before it writes anything, so a single message refuses the whole effect. The
 * helpers before it build those messages: unexplainedRefusals goes through what an emitter's
 * compiler found, and expressionRefusal sends a formula through the GLSL converter once more to
 * learn where it stops. Either outcome is an ExportedEffect, whose exported flag is set last,
 * after the writing has succeeded.
 */
#include "exporters/gpu33/exporter_program/export_effect.h"

#include "exporters/expression/block_formula.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/expression_converter.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/expression_type_conversion.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

#include "serializer/exceptions.h"

#include "utils/hash/hashed_string.h"

#include <memory>
#include <string>
#include <sstream>
#include <stdexcept>

namespace Plm::GPU33::V1_0 {

namespace {

// Leaves exported at its default of false and the text empty, so a refusal carries messages alone.
ExportedEffect refused(std::vector<std::string> messages)
{
    ExportedEffect result;
    result.messages = std::move(messages);
    return result;
}

// The name a connector type has in the editor.
const char* typeName(Plm::EnumConnectorType type)
{
    // There is no default case: a value without a case of its own falls through to the return
    // after the switch.
    switch (type) {
    case Plm::EnumConnectorType::Float:
        return "Float";
    case Plm::EnumConnectorType::Vec2:
        return "Vector2";
    case Plm::EnumConnectorType::Vec3:
        return "Vector3";
    case Plm::EnumConnectorType::Quat:
        return "Rotation";
    }
    return "an unknown type";
}

// Why the GPU33 target refuses the expression block: the formula the block itself can't
// compile, the part of the formula where the GLSL converter stopped, or the type it gives.
std::string expressionRefusal(const Plm::BlockFuncExpression& block)
{
    const std::string& formula = block.expression();
    std::string message = "Expression block \"" + formula + "\": ";
    // The block's own verdict comes first, since a formula that fails here needs no GLSL
    // conversion to explain it. With "vec2(a, b)" in a block whose output is set to Float, the
    // message names Vector2 and Float.
    if (!block.isOutputTypeCurrent()) {
        const boost::optional<Plm::EnumConnectorType> compiled = block.compiledOutputType();
        if (!compiled) {
            return message + "the formula does not compile.";
        }
        return message + "the formula gives a " + typeName(*compiled) + ", the block's output is a "
             + typeName(block.outputType()) + ".";
    }
    // parseExpression takes this iterator by reference and moves it past what it could convert.
    // For "a % b" it stops before the operator, and the message quotes "% b". The GLSL text itself
    // is thrown away.
    std::string::const_iterator first = formula.begin();
    std::ostringstream glsl;
    const boost::optional<Plm::GPU33::ExpressionConverter::Type> type = Plm::GPU33::ExpressionConverter::parseExpression(
        first, formula.end(), glsl, Plm::Expression::blockInputs(block));
    if (!type) {
        const std::string rest(first, formula.cend());
        // The rest of the formula points at a culprit only if something was converted before it
        // and something is left; otherwise the message speaks of the formula as a whole.
        if (first == formula.begin() || rest.empty()) {
            return message + "the GPU33 target can't convert the formula.";
        }
        return message + "the GPU33 target can't convert \"" + rest + "\".";
    }
    // The formula already has the right type for the block itself, but the type of the converter's
    // tree is worked out separately and has to agree as well.
    const Plm::EnumConnectorType given = Plm::exprTypeToConnectorType(*type);
    if (given != block.outputType()) {
        return message + "for the GPU33 target the formula gives a " + typeName(given) + ", the block's output is a "
             + typeName(block.outputType()) + ".";
    }
    // Reached when the formula converts with the right type and the compiler still lists the block
    // as invalid.
    return message + "the GPU33 target can't export it.";
}

// Accepts null, because unexplainedRefusals passes on the result of findBlock without testing it.
std::string blockName(const Plm::Block* block)
{
    return block ? "Block \"" + block->factoryName().text() + "\"" : std::string("A block");
}

// What the compiler found wrong without a message of its own: the blocks it refused, inputs
// without a link and links that close a loop.
std::vector<std::string> unexplainedRefusals(const Plm::EmitterExportCompilerBase& compiler)
{
    std::vector<std::string> reasons;
    for (const Plm::Block* block : compiler.invalidBlocks()) {
        // A block that has messages of its own is skipped, so a general reason is made up only
        // where the compiler gave none.
        if (!compiler.blockMessages(block->id()).empty()) {
            continue;
        }
        if (const auto* expression = dynamic_cast<const Plm::BlockFuncExpression*>(block)) {
            reasons.push_back(expressionRefusal(*expression));
        } else {
            reasons.push_back(blockName(block) + ": the GPU33 target can't export it.");
        }
    }
    const Plm::Emitter& emitter = compiler.emitter();
    // One message for each input, so a block with two unlinked inputs is named twice.
    for (const Plm::ConnectorRef& input : compiler.unconnectedInputs()) {
        reasons.push_back(blockName(emitter.findBlock(input.blockId)) + ": an input it needs is not linked.");
    }
    for (const Plm::Link& link : compiler.circularLinks()) {
        reasons.push_back(blockName(emitter.findBlock(link.input.blockId)) + ": its input's link closes a loop.");
    }
    return reasons;
}

// The effect's errors, then those of each refused emitter under its name.
std::vector<std::string> compilerMessages(const Plm::SystemExportCompiler& compiler)
{
    std::vector<std::string> messages = compiler.errorMessages();
    for (const auto& failed : compiler.failedEmitterCompilers()) {
        const std::string emitter = "Emitter \"" + failed->emitter().name() + "\": ";
        std::vector<std::string> own = failed->messages();
        for (std::string& reason : unexplainedRefusals(*failed)) {
            own.push_back(std::move(reason));
        }
        // A failed emitter has to add at least one line: exportEffect decides by whether the list
        // is empty, and a silent failure would let the effect be written.
        if (own.empty()) {
            messages.push_back(emitter + "the GPU33 target can't export it.");
        }
        for (const std::string& message : own) {
            messages.push_back(emitter + message);
        }
    }
    // Covers an effect in which nothing failed but nothing can be exported either, such as one
    // without emitters.
    if (messages.empty() && !compiler.canExport()) {
        messages.push_back("The effect has no emitter that the GPU33 target can export.");
    }
    return messages;
}

} // namespace

ExportedEffect exportEffect(const std::vector<uint8_t>& bytes)
{
    std::shared_ptr<Plm::ProjectResourceHandler> handler;
    try {
        handler = Plm::ProjectResourceHandler::readBytes(bytes);
    } catch (const Sl::OldLoaderVersionException&) {
        return refused({"The effect was saved by a newer version of the editor."});
    } catch (const Sl::Exception&) {
        return refused({"The effect file is corrupted."});
    }
    // Null when the file holds another kind of resource, such as an emitter on its own.
    Plm::ProjectResourceSystem* resource = handler->resource()->asSystemResource();
    if (!resource) {
        return refused({"The file holds no effect."});
    }
    const std::shared_ptr<Plm::GPU33::SystemExportCompiler> compiler =
        Plm::GPU33::SystemExportCompiler::create(resource->system());
    std::vector<std::string> messages = compilerMessages(*compiler);
    // One refused emitter stops the export even if the others compiled; no partial effect is
    // written.
    if (!messages.empty()) {
        return refused(std::move(messages));
    }
    ExportedEffect result;
    // The source is collected in a string stream first. If the writer throws halfway, the partial
    // text is dropped and a fresh refusal is returned.
    try {
        std::ostringstream out;
        Plm::GPU33::writeEffectSource(out, *compiler, false, false);
        // Lines end in '\n' alone, as the editor writes the export file.
        result.text = out.str();
        std::erase(result.text, '\r');
    } catch (const std::exception& error) {
        return refused({std::string("The effect can't be written: ") + error.what()});
    }
    result.exported = true;
    return result;
}

} // namespace Plm::GPU33::V1_0
