#include "exporters/gpu33/compile/formula_notes.h"

#include "exporters/gpu33/expression_converter.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Plm::GPU33 {

namespace {

using Converter = ExpressionConverter;
using Node = Converter::Operation;

// The log2 of the smallest normal float, and the bound below which every finite float lies.
constexpr double FloatLow = -126.0;
constexpr double FloatHigh = 128.0;

// The log2 magnitudes a value's nonzero components may take, or zero throughout; whether the
// value is a constant, which no input changes; and whether it is computed from inputs alone, of
// ordinary size then, whatever its operations.
struct Scale {
    double low = -OrdinaryExponent;
    double high = OrdinaryExponent;
    bool zero = false;
    bool constant = false;
    bool inputsAlone = true;
};

constexpr Scale Zero{0.0, 0.0, true, true, false};

Scale exactly(double log2Magnitude)
{
    return {log2Magnitude, log2Magnitude, false, true, false};
}

// The scale of values of either scale.
Scale either(const Scale& a, const Scale& b)
{
    const bool constant = a.constant && b.constant;
    const bool inputsAlone = a.inputsAlone && b.inputsAlone;
    if (a.zero || b.zero) {
        Scale result = a.zero ? b : a;
        result.constant = constant;
        result.inputsAlone = inputsAlone;
        return result;
    }
    return {std::min(a.low, b.low), std::max(a.high, b.high), false, constant, inputsAlone};
}

// One term of a sum: its scale, its sign in the sum and its GLSL text (empty for a term the
// formula does not spell).
struct Term {
    Scale scale;
    bool negative = false;
    std::string text;
};

std::string textOf(const Node& node)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    node.write(out);
    return out.str();
}

// Walks a formula's tree once, giving each node its scale and noting what GLSL may compute
// otherwise.
class Analysis {
public:
    Scale scale(const Node& node)
    {
        const Scale result = scaleOf(node);
        if (result.inputsAlone) {
            return Scale{};
        }
        checkRange(result);
        return result;
    }

    bool precision = false;
    bool range = false;
    bool regrouping = false;

private:
    Scale scaleOf(const Node& node)
    {
        if (const auto* constant = dynamic_cast<const Converter::OperationConstant*>(&node)) {
            return constantScale(constant->value);
        }
        if (dynamic_cast<const Converter::OperationInput*>(&node)) {
            return Scale{};
        }
        if (const auto* member = dynamic_cast<const Converter::OperationMember*>(&node)) {
            return scale(*member->object);
        }
        if (const auto* binary = dynamic_cast<const Converter::OperationBinary*>(&node)) {
            if (binary->op == "*" || binary->op == "/") {
                return product(node);
            }
            return sum(node);
        }
        if (const auto* unary = dynamic_cast<const Converter::OperationUnary*>(&node)) {
            return isSum(*unary->operand) ? sum(node) : scale(*unary->operand);
        }
        if (const auto* call = dynamic_cast<const Converter::OperationFunction*>(&node)) {
            return function(*call);
        }
        return Scale{};
    }

    static Scale constantScale(float value)
    {
        if (value == 0.0f) {
            return Zero;
        }
        if (!std::isfinite(value)) {
            return exactly(FloatHigh);
        }
        return exactly(std::log2(std::fabs(static_cast<double>(value))));
    }

    void checkRange(const Scale& s)
    {
        if (!s.zero && (s.low < FloatLow || s.high >= FloatHigh)) {
            range = true;
        }
    }

    static bool isSumHelper(const Converter::OperationFunction& call)
    {
        return call.name == "_Math_addvscalar" || call.name == "_Math_subvscalar" || call.name == "_Math_subscalarv";
    }

    static bool isSum(const Node& node)
    {
        if (const auto* binary = dynamic_cast<const Converter::OperationBinary*>(&node)) {
            return binary->op == "+" || binary->op == "-";
        }
        if (const auto* unary = dynamic_cast<const Converter::OperationUnary*>(&node)) {
            return isSum(*unary->operand);
        }
        const auto* call = dynamic_cast<const Converter::OperationFunction*>(&node);
        return call && isSumHelper(*call);
    }

    // ----- Sums

    // The terms of the sum the node heads, signs and helpers unfolded.
    void collectTerms(const Node& node, bool negative, std::vector<Term>& terms)
    {
        if (const auto* binary = dynamic_cast<const Converter::OperationBinary*>(&node);
            binary && (binary->op == "+" || binary->op == "-")) {
            collectTerms(*binary->lhs, negative, terms);
            collectTerms(*binary->rhs, binary->op == "-" ? !negative : negative, terms);
            return;
        }
        if (const auto* unary = dynamic_cast<const Converter::OperationUnary*>(&node)) {
            collectTerms(*unary->operand, !negative, terms);
            return;
        }
        if (const auto* call = dynamic_cast<const Converter::OperationFunction*>(&node); call && isSumHelper(*call)) {
            // (vector, scalar): v + s, v - s, s - v.
            const bool vectorNegative = call->name == "_Math_subscalarv" ? !negative : negative;
            const bool scalarNegative = call->name == "_Math_subvscalar" ? !negative : negative;
            collectTerms(*call->args[0], vectorNegative, terms);
            collectTerms(*call->args[1], scalarNegative, terms);
            return;
        }
        terms.push_back({scale(node), negative, textOf(node)});
    }

    Scale sum(const Node& node)
    {
        std::vector<Term> terms;
        collectTerms(node, false, terms);
        return sumOf(terms);
    }

    Scale sumOf(const std::vector<Term>& terms)
    {
        size_t constants = 0;
        size_t others = 0;
        Scale result = Zero;
        result.inputsAlone = true;
        for (size_t i = 0; i < terms.size(); ++i) {
            const Term& term = terms[i];
            result = either(result, term.scale);
            if (term.scale.zero) {
                continue;
            }
            ++(term.scale.constant ? constants : others);
            for (size_t j = 0; j < i; ++j) {
                if (!term.text.empty() && terms[j].negative != term.negative && terms[j].text == term.text) {
                    regrouping = true;
                }
            }
        }
        if (constants >= 2 && others >= 1) {
            regrouping = true;
        }
        if (result.zero) {
            return Zero;
        }
        if (result.inputsAlone) {
            return Scale{};
        }
        // The sum of n terms is at most n times the largest.
        result.high += std::log2(static_cast<double>(constants + others));
        return result;
    }

    // ----- Products

    void collectFactors(const Node& node, bool divides, std::vector<Scale>& factors)
    {
        if (const auto* binary = dynamic_cast<const Converter::OperationBinary*>(&node);
            binary && (binary->op == "*" || binary->op == "/")) {
            collectFactors(*binary->lhs, divides, factors);
            collectFactors(*binary->rhs, binary->op == "/" ? !divides : divides, factors);
            return;
        }
        if (const auto* unary = dynamic_cast<const Converter::OperationUnary*>(&node); unary && !isSum(*unary->operand)) {
            collectFactors(*unary->operand, divides, factors);
            return;
        }
        Scale s = scale(node);
        if (divides) {
            // Dividing by zero gives an infinity.
            s = s.zero ? Scale{FloatHigh, FloatHigh, false, s.constant, false}
                       : Scale{-s.high, -s.low, false, s.constant, s.inputsAlone};
        }
        factors.push_back(s);
    }

    Scale product(const Node& node)
    {
        std::vector<Scale> factors;
        collectFactors(node, false, factors);
        return productOf(factors);
    }

    // The product of the factors that are not constants is taken to be ordinary as far as each of
    // them is, and the constants scale it. A compiler may multiply the factors in any order: the
    // product of every subset of them must stay in the float range, each constant taken as the
    // most it scales by in its direction.
    Scale productOf(const std::vector<Scale>& factors)
    {
        bool zero = false;
        bool variable = false;
        bool inputsAlone = true;
        Scale values{-OrdinaryExponent, OrdinaryExponent, false, false, false};
        // What the constants scale by: the most towards each end, and all of them together.
        double towardsLow = 0.0;
        double towardsHigh = 0.0;
        double low = 0.0;
        double high = 0.0;
        for (const Scale& factor : factors) {
            inputsAlone = inputsAlone && factor.inputsAlone;
            if (factor.zero) {
                zero = true;
                continue;
            }
            if (factor.constant) {
                towardsLow += std::min(0.0, factor.low);
                towardsHigh += std::max(0.0, factor.high);
                low += factor.low;
                high += factor.high;
                continue;
            }
            variable = true;
            values.low += std::min(0.0, factor.low + OrdinaryExponent);
            values.high += std::max(0.0, factor.high - OrdinaryExponent);
        }
        if (inputsAlone) {
            return Scale{};
        }
        const double base = variable ? 1.0 : 0.0;
        checkRange({base * values.low + towardsLow, base * values.high + towardsHigh, false, false, false});
        if (zero) {
            return Scale{0.0, 0.0, true, !variable, false};
        }
        if (!variable) {
            return {low, high, false, true, false};
        }
        return {values.low + low, values.high + high, false, false, false};
    }

    // ----- Calls

    Scale function(const Converter::OperationFunction& call)
    {
        const std::string& name = call.name;
        if (isSumHelper(call)) {
            return sum(call);
        }
        if (name == "_Math_lerp") {
            return lerp(call);
        }
        std::vector<Scale> args;
        bool constant = true;
        bool inputsAlone = true;
        for (const Converter::OperationPtr& arg : call.args) {
            args.push_back(scale(*arg));
            constant = constant && args.back().constant;
            inputsAlone = inputsAlone && args.back().inputsAlone;
        }
        if (name == "normalize") {
            precision = true;
        }
        if (inputsAlone) {
            return Scale{};
        }
        const Scale& first = args.front();
        if (name == "normalize") {
            return first.zero ? first : Scale{-OrdinaryExponent, 0.0, false, constant, false};
        }
        if (name == "length") {
            return first.zero ? first : Scale{first.low, first.high + 1.0, false, constant, false};
        }
        if (name == "dot" || name == "cross") {
            // Sums of products of one component of each, three at most.
            Scale products = productOf({args[0], args[1]});
            if (!products.zero) {
                products.high += 2.0;
            }
            checkRange(products);
            return products;
        }
        if (name == "floor" || name == "ceil") {
            // Whole numbers: 0, or at least 1.
            return first.zero ? first : Scale{0.0, std::max(0.0, first.high), false, constant, false};
        }
        if (name == "_Math_sign") {
            return first.zero ? first : Scale{0.0, 0.0, false, constant, false};
        }
        // abs, vec2, vec3: the components of the arguments.
        Scale result = Zero;
        for (const Scale& arg : args) {
            result = either(result, arg);
        }
        return result;
    }

    // (1 - t) a + t b, as the library writes it (its 1 no constant of the formula); each argument's
    // nodes are walked once.
    Scale lerp(const Converter::OperationFunction& call)
    {
        const Scale a = scale(*call.args[0]);
        const Scale b = scale(*call.args[1]);
        std::vector<Term> t;
        collectTerms(*call.args[2], false, t);
        const Scale tScale = sumOf(t);
        if (a.inputsAlone && b.inputsAlone && tScale.inputsAlone) {
            return Scale{};
        }
        std::vector<Term> oneLessT{{exactly(0.0), false, {}}};
        for (Term term : t) {
            term.negative = !term.negative;
            oneLessT.push_back(std::move(term));
        }
        const Scale fromA = productOf({sumOf(oneLessT), a});
        const Scale toB = productOf({tScale, b});
        return sumOf({{fromA, false, {}}, {toB, false, {}}});
    }
};

} // namespace

std::vector<NoteCode> formulaNotes(const std::string& formula, const std::vector<ExprInput>& inputs)
{
    const Converter::OperationPtr root = Converter::tree(formula, inputs);
    if (!root) {
        return {};
    }
    Analysis analysis;
    analysis.scale(*root);
    std::vector<NoteCode> codes;
    if (analysis.precision) {
        codes.push_back(NoteCode::Precision);
    }
    if (analysis.range) {
        codes.push_back(NoteCode::FloatRange);
    }
    if (analysis.regrouping) {
        codes.push_back(NoteCode::Regrouping);
    }
    return codes;
}

} // namespace Plm::GPU33
