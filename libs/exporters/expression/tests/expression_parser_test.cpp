// The shared front end over a small target that writes its tree as bracketed text and records
// which makers ran, so that the order of alternatives and the refusals can be seen.
#include "exporters/expression/expression_parser.h"
#include "particle_system/expression/expression_text.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Plm::ExprInput;
using Plm::Expression::BinaryOperator;
using Plm::Expression::FuncDesc;
using Type = Ps::ExpressionValueType;

// A constant at the root writes its number through the stream; inside the tree its text was made
// in the classic format when the constant was.
struct Node {
    Type type = Type::Float;
    std::string text;
    std::optional<float> number;
    std::ostream& write(std::ostream& out) const { return number ? out << *number : out << text; }
};
using NodePtr = std::shared_ptr<Node>;

// Every maker call, in order.
std::vector<std::string> calls;
// Every input node made, to see that none outlives what refers to it.
std::vector<std::weak_ptr<Node>> inputNodes;

NodePtr make(Type type, std::string text)
{
    return std::make_shared<Node>(Node{type, std::move(text), std::nullopt});
}

// Calls are known by their names' first letter: "f" makes a float of its arguments, "v" a vec2;
// any other name is refused. Negation and operators refuse vectors mixed with floats.
struct TestTarget {
    using Node = ::Node;
    static NodePtr makeInput(const ExprInput& input)
    {
        NodePtr node = make(input.type, input.code);
        inputNodes.push_back(node);
        return node;
    }
    static NodePtr makeConstant(float value)
    {
        calls.push_back("number");
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << value;
        return std::make_shared<Node>(Node{Type::Float, text.str(), value});
    }
    static NodePtr makeCall(FuncDesc<Node>& call)
    {
        calls.push_back("call " + call.name);
        // "inner" converts a formula of its own while the outer parse goes on.
        if (call.name == "inner") {
            const std::optional<Plm::Expression::Conversion> inner =
                Plm::Expression::convert<TestTarget>("w * 2", {{"w", Type::Float, "W"}});
            return inner ? make(inner->type, inner->code) : nullptr;
        }
        if (call.name.empty() || (call.name[0] != 'f' && call.name[0] != 'v')) {
            return nullptr;
        }
        std::string text = call.name + "[";
        for (size_t i = 0; i < call.args.size(); ++i) {
            text += (i > 0 ? "," : "") + call.args[i]->text;
        }
        return make(call.name[0] == 'f' ? Type::Float : Type::Vec2, text + "]");
    }
    static NodePtr makeNegation(const NodePtr& operand)
    {
        calls.push_back("negate");
        return operand->type == Type::Quat ? nullptr : make(operand->type, "(-" + operand->text + ")");
    }
    static NodePtr makeBinary(BinaryOperator op, const NodePtr& lhs, const NodePtr& rhs)
    {
        static const char* const Signs[] = {"+", "-", "*", "/"};
        const char* sign = Signs[static_cast<int>(op)];
        calls.push_back(sign);
        if (lhs->type != rhs->type) {
            return nullptr;
        }
        return make(lhs->type, "(" + lhs->text + sign + rhs->text + ")");
    }
};
static_assert(Plm::Expression::ExpressionTarget<TestTarget>);

// The test target, but a constant writes the bits of its float.
struct BitsTarget : TestTarget {
    static NodePtr makeConstant(float value)
    {
        return make(Type::Float, std::to_string(std::bit_cast<uint32_t>(value)));
    }
};

const std::vector<ExprInput> Inputs = {
    {"pos", Type::Float, "P"}, {"posx", Type::Float, "PX"}, {"v", Type::Vec2, "V"},
    {"q", Type::Quat, "Q"},    {"pos", Type::Vec3, "SECOND"}, {"", Type::Float, "EMPTY"},
};

struct Outcome {
    bool converted;
    std::string code; // or the stop offset when not converted
    bool operator==(const Outcome&) const = default;
};

Outcome convert(const std::string& text, const std::vector<ExprInput>& inputs = Inputs)
{
    int32_t offset = -1;
    const std::optional<Plm::Expression::Conversion> result = Plm::Expression::convert<TestTarget>(text, inputs, &offset);
    if (!result) {
        return {false, std::to_string(offset)};
    }
    return {true, result->code};
}

TEST(ExpressionParser, Conversions)
{
    struct Case {
        const char* text;
        bool converted;
        const char* code; // the code, or the stop offset
    };
    const Case cases[] = {
        {"1+2*3", true, "(1+(2*3))"},
        {"(1+2)*3", true, "((1+2)*3)"},
        {"1-2-3", true, "((1-2)-3)"},
        {"8/4*2", true, "((8/4)*2)"},
        {"-2", true, "-2"},
        {"- 2", true, "(-2)"},
        {"-(2)", true, "(-2)"},
        {"--pos", true, "(-(-P))"},
        {"+pos", true, "P"},
        {"2*-3", true, "(2*-3)"},
        {"1e3 + .5 + 5.", true, "((1000+0.5)+5)"},
        {"   pos   ", true, "P"},
        {"posx", true, "PX"},
        {"f()", true, "f[]"},
        {"f(1, pos)", true, "f[1,P]"},
        {"f o o (4)", true, "foo[4]"},
        {"v(1) + v", true, "(v[1]+V)"},
        {"", false, "0"},
        {"   ", false, "0"},
        {"1 + 2 3", false, "6"},
        {"pos +", false, "4"},
        {"1 2", false, "2"},
        {"p os", false, "0"},
        {"posxy", false, "4"},
        {"2x(1)", false, "1"},
        {"f(1,)", false, "0"},
        {"f(1", false, "0"},
        {"(1 + 2", false, "0"},
        {"1 + )", false, "2"},
        {"info", false, "0"},    // no number: a number has a digit or a point first
        {"pos * v", false, "4"}, // a refused operator stays unread
        {"v + pos * v", false, "2"},
        {"-q", false, "0"},   // a refused negation fails its factor
        {"g(1)", false, "0"}, // refused, and no input reads it
        {"a.x", false, "0"},
        {"pos\xC2\xA0", false, "3"},
        // A minus sign takes everything up to the next unmatched ")" or "," or the end.
        {"-pos + 1", true, "(-(P+1))"},
        {"-2 + 1", true, "(-(2+1))"},
        {"2 * -pos + 1", true, "(2*(-(P+1)))"},
        {"8 / -pos / 2", true, "(8/((-P)/2))"},
        {"pos - -pos + 1", true, "(P-(-(P+1)))"},
        {"(-pos + 1) * 2", true, "((-(P+1))*2)"},
        {"f(-pos + 1, -2)", true, "f[(-(P+1)),-2]"},
        {"- -pos * 2 + 1", true, "(-(-((P*2)+1)))"},
        // Only products follow: the operand is negated, as the value is the same.
        {"-pos * 2", true, "((-P)*2)"},
        {"-2 * pos / 4", true, "((-2*P)/4)"},
        // After a blank other than a space the sign is the number's, as the runtime reads it.
        {"pos *\t-2 + 1", true, "((P*-2)+1)"},
        {"\n-2 + 1", true, "(-2+1)"},
        {"pos * \t -2 + 1", true, "((P*-2)+1)"},
        {"pos * -\t2 + 1", true, "(P*(-(2+1)))"},
        // An operator the minus takes but cannot read fails the minus.
        {"-pos + v", false, "0"},
        {"v * -pos / v", false, "2"},
        {"-pos + 1 2", false, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome outcome = convert(c.text);
        EXPECT_EQ(outcome.converted, c.converted);
        EXPECT_EQ(outcome.code, c.code);
    }
}

// Numbers as the runtime reads them: digits with at most one point, then an exponent whose sign
// and digits may be missing; the value is the float the runtime computes.
TEST(ExpressionParser, NumbersAreTheRuntimes)
{
    struct Case {
        const char* text;
        const char* code;
    };
    const Case cases[] = {
        {"1e3", "1000"},    {".5", "0.5"},   {"5.", "5"},    {"1e", "1"},   {"1E+", "1"},
        {"2.5e-1", "0.25"}, {"1e39", "inf"}, {"1e-46", "0"}, {"+16", "16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        calls.clear();
        EXPECT_EQ(convert(c.text), (Outcome{true, c.code}));
        EXPECT_EQ(calls, std::vector<std::string>{"number"});
    }
    const char* const exact[] = {"0.1", "3.14159265358979", "16777217", "12345678901234567890", "1e-40", "7e37"};
    for (const char* text : exact) {
        SCOPED_TRACE(text);
        const char* end = nullptr;
        const float runtime = static_cast<float>(Ps::parseNumber(text, text + std::strlen(text), &end));
        const std::optional<Plm::Expression::Conversion> result = Plm::Expression::convert<BitsTarget>(text, {});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code, std::to_string(std::bit_cast<uint32_t>(runtime)));
    }
}

// Words are no numbers: an input whose name begins like one is named by it.
TEST(ExpressionParser, NamesThatBeginLikeNumbersAreInputs)
{
    const std::vector<ExprInput> inputs = {{"influence", Type::Float, "I"},
                                           {"nanScale", Type::Float, "N"},
                                           {"inf", Type::Float, "F"},
                                           {"e2", Type::Float, "E"},
                                           {"Infinity", Type::Float, "Y"}};
    EXPECT_EQ(convert("influence * nanScale - inf + e2 / Infinity", inputs), (Outcome{true, "(((I*N)-F)+(E/Y))"}));
    for (const char* text : {"inf", "INF", "nan", "NaN()", "-inf", "Infinity"}) {
        SCOPED_TRACE(text);
        calls.clear();
        EXPECT_FALSE(convert(text, {}).converted);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "number"), 0);
    }
}

// A name that the runtime cannot read as one name (it holds an operator, a bracket, a comma or a
// blank) names no input: the text reads as the runtime reads it.
TEST(ExpressionParser, NamesHoldingDelimitersAreLeftOut)
{
    const std::vector<ExprInput> inputs = {{"a-b", Type::Float, "AB"},     {"a", Type::Float, "A"},
                                           {"b", Type::Float, "B"},        {"f(x)", Type::Float, "FX"},
                                           {"my speed", Type::Float, "S"}, {"a.b_c", Type::Float, "DOT"}};
    EXPECT_EQ(convert("a-b", inputs), (Outcome{true, "(A-B)"}));
    EXPECT_EQ(convert("f(x)", inputs), (Outcome{false, "0"}));
    EXPECT_EQ(convert("my speed", inputs), (Outcome{false, "0"}));
    EXPECT_EQ(convert("a.b_c * a", inputs), (Outcome{true, "(DOT*A)"}));
}

// Alternatives in order: a number, a call, an input; refused makers backtrack.
TEST(ExpressionParser, MakersRunInOrder)
{
    calls.clear();
    EXPECT_TRUE(convert("1+2*3").converted);
    EXPECT_EQ(calls, (std::vector<std::string>{"number", "number", "number", "*", "+"}));
    calls.clear();
    EXPECT_TRUE(convert("(1+2)*3").converted);
    EXPECT_EQ(calls, (std::vector<std::string>{"number", "number", "+", "number", "*"}));
    calls.clear();
    EXPECT_FALSE(convert("-q").converted);
    EXPECT_EQ(calls, (std::vector<std::string>{"negate"}));
    // A call is tried before the input of the same name.
    const std::vector<ExprInput> inputs = {{"f", Type::Float, "F"}};
    calls.clear();
    EXPECT_EQ(convert("f(2)", inputs).code, "f[2]");
    EXPECT_EQ(calls, (std::vector<std::string>{"number", "call f"}));
    EXPECT_EQ(convert("f", inputs).code, "F");
    // A refused call falls back to the input reading, which stops at the "(".
    const std::vector<ExprInput> g = {{"g", Type::Float, "G"}};
    calls.clear();
    EXPECT_EQ(convert("g(1)", g), (Outcome{false, "1"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"number", "call g"}));
}

TEST(ExpressionParser, RepeatedAndEmptyNames)
{
    const std::optional<Plm::Expression::Conversion> result = Plm::Expression::convert<TestTarget>("pos", Inputs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, "P");
    EXPECT_EQ(result->type, Type::Float);
    EXPECT_EQ(Plm::Expression::convert<TestTarget>("q", Inputs)->type, Type::Quat);
}

// A parse inside another (from a maker) has its own inputs; the outer one keeps its own.
TEST(ExpressionParser, AParseInsideAParse)
{
    EXPECT_EQ(convert("inner() + pos * inner()"), (Outcome{true, "((W*2)+(P*(W*2)))"}));
    EXPECT_EQ(convert("w"), (Outcome{false, "0"}));
    EXPECT_EQ(convert("pos + inner()", {{"pos", Type::Vec2, "P"}}), (Outcome{false, "4"}));
}

// The input nodes live only as long as the trees that refer to them; the parser keeps none.
TEST(ExpressionParser, InputNodesAreReleasedWithTheTree)
{
    inputNodes.clear();
    EXPECT_TRUE(convert("pos + posx").converted);
    EXPECT_FALSE(convert("pos +").converted);
    EXPECT_FALSE(inputNodes.empty());
    for (const std::weak_ptr<Node>& node : inputNodes) {
        EXPECT_TRUE(node.expired());
    }
}

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close)
{
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// Nesting up to the bound parses; one more fails cleanly, also for signs and calls.
TEST(ExpressionParser, NestingBound)
{
    const int bound = Plm::Expression::MaxNesting;
    EXPECT_EQ(convert(nested(bound, "(", "pos", ")")).code, "P");
    EXPECT_EQ(convert(nested(bound + 1, "(", "pos", ")")), (Outcome{false, "0"}));
    EXPECT_TRUE(convert(nested(bound, "- ", "pos", "")).converted);
    EXPECT_FALSE(convert(nested(bound + 1, "- ", "pos", "")).converted);
    EXPECT_TRUE(convert(nested(bound, "f(", "1", ")")).converted);
    EXPECT_FALSE(convert(nested(bound + 1, "f(", "1", ")")).converted);
    // The bound counts depth, not length.
    std::string flat = "1";
    for (int i = 0; i < 5000; ++i) {
        flat += "+(1)";
    }
    EXPECT_TRUE(convert(flat).converted);
    // Far deeper text fails as well, without exhausting the stack.
    EXPECT_FALSE(convert(nested(100000, "(", "pos", ")")).converted);
}

// Numbers are written in the classic format whatever the program's locale is.
TEST(ExpressionParser, GlobalLocaleChangesNothing)
{
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(convert(" 2.5 "), (Outcome{true, "2.5"}));
}

// The parse entry writes nothing on failure and leaves the position as described.
TEST(ExpressionParser, ParseEntry)
{
    const std::string text = "pos + v";
    std::string::const_iterator first = text.begin();
    std::ostringstream out;
    EXPECT_FALSE(Plm::Expression::parseExpression<TestTarget>(first, text.end(), out, Inputs));
    EXPECT_EQ(first - text.begin(), 4);
    EXPECT_TRUE(out.str().empty());
    const std::string good = "pos * 2";
    first = good.begin();
    const boost::optional<Type> type = Plm::Expression::parseExpression<TestTarget>(first, good.end(), out, Inputs);
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, Type::Float);
    EXPECT_EQ(out.str(), "(P*2)");
}

} // namespace
