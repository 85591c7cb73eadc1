#pragma once

// The front end of the expression language shared by the text targets: tokens, numbers, the order
// in which alternatives are tried, the nesting bound and the whole-text driver. A target adds its
// node classes and the tables that turn numbers, calls, signs and operators into nodes. Boost.Spirit
// lives here: include this header in the one source of each target that instantiates it.

#include "exporters/expression/expression_types.h"

#include "particle_system/expression/expression_text.h"
#include "utils/scope/scope_guard.h"

#include <boost/optional.hpp>
// The library's real parser leaves a local unset on paths where it is never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/spirit/include/qi.hpp>
#pragma GCC diagnostic pop

#include <concepts>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

namespace Plm::Expression {

// What a target provides; each converter is its own target. Node has a `type`
// (Ps::ExpressionValueType) and writes its whole text with `write(std::ostream&)`. The makers
// return the node a construct becomes, or null to refuse it: a refused construct fails as if its
// text had not matched there, and the parse tries the next reading of the same text.
template <class T>
concept ExpressionTarget = requires(const ExprInput& input, float value, FuncDesc<typename T::Node>& call,
                                    const std::shared_ptr<typename T::Node>& node, BinaryOperator op,
                                    std::ostream& out) {
    { T::makeInput(input) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeConstant(value) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeCall(call) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeNegation(node) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeBinary(op, node, node) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { node->type } -> std::convertible_to<Ps::ExpressionValueType>;
    node->write(out);
};

namespace Detail {

namespace qi = boost::spirit::qi;
namespace ascii = boost::spirit::ascii;
using Iterator = std::string::const_iterator;
using Skipper = ascii::space_type;

// The rule's own value inside a semantic action.
template <class Context>
auto& ruleValue(Context& context)
{
    return boost::fusion::at_c<0>(context.attributes);
}

// The characters that end a name in the runtime's reading of a formula: an input whose name holds
// one can never be named there.
constexpr std::string_view NameDelimiters = "-+/*() ,";

inline bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The float value of a number's text, exactly as the runtime computes it.
template <class Range>
float numberValue(const Range& text)
{
    const char* begin = &*text.begin();
    const char* end = begin + text.size();
    const char* numberEnd = nullptr;
    return static_cast<float>(Ps::parseNumber(begin, end, &numberEnd));
}

// The grammar of one parse, built over its inputs:
//   expression = term (("+" term) | ("-" term))*
//   term       = factor (("*" factor) | ("/" factor))*
//   factor     = number | call | input | "(" expression ")" | signed number | negation | "+" factor
//   negation   = "-" factor (("*" factor) | ("/" factor))* (("+" term) | ("-" term))*
//   call       = (letter or digit)+ "(" [expression ("," expression)*] ")"
// A number is digits with at most one point, then an optional exponent: "e" or "E", a sign and
// digits, each optional. A minus sign takes everything up to the next unmatched ")" or "," or the
// end, as the runtime reads it: -a + b is -(a + b). Where only "*" and "/" follow it, that equals
// negating its first operand, and the tree says so: -a * b is (-a) * b. A minus sign written
// directly before digits makes a negative number, unless a sum follows it; after a blank other
// than a space it is the number's alone (the signed number), as the runtime reads it. ASCII white
// space is skipped before every token, also between the letters of a call's name.
template <ExpressionTarget Target>
class Grammar : public qi::grammar<Iterator, std::shared_ptr<typename Target::Node>(), Skipper> {
public:
    using Node = typename Target::Node;
    using NodePtr = std::shared_ptr<Node>;

    explicit Grammar(const std::vector<ExprInput>& inputList)
        : Grammar::base_type(expression)
    {
        setInputs(inputList);
        expression = term[Assign{}] >> *((qi::lit('+') >> term[Binary{BinaryOperator::Add}]) |
                                         (qi::lit('-') >> term[Binary{BinaryOperator::Subtract}]));
        term = factor[Assign{}] >> *((qi::lit('*') >> factor[Binary{BinaryOperator::Multiply}]) |
                                     (qi::lit('/') >> factor[Binary{BinaryOperator::Divide}]));
        // Every nested construct passes through factor, which counts how deep it is.
        factor = (qi::eps[Enter{&depth_}] >> factorBody[Leave{&depth_}]) | (qi::eps[Unwind{&depth_}] >> qi::eps(false));
        factorBody = qi::raw[qi::lexeme[numberText]][Constant{}] | call[Call{}] | inputs[Assign{}]
                     | (qi::lit('(') >> expression >> qi::lit(')'))[Assign{}]
                     | qi::raw[qi::lexeme[qi::lit('-') >> numberText]][SignedNumber{&text_}] | negation[Assign{}]
                     | (qi::lit('+') >> factor)[Assign{}];
        // Both readings of the operand and its products are built as the text is read: negated
        // first, for a minus that ends there, and plain, for one that takes a sum. An operator
        // left unread belongs to what the minus takes: the negation fails there.
        negation = (qi::raw[qi::lexeme[qi::lit('-') >> numberText]][NegateNumber{}]
                    | (qi::lit('-') >> factor[NegateFirst{}]))
                   >> *((qi::lit('*') >> factor[Product{BinaryOperator::Multiply}])
                        | (qi::lit('/') >> factor[Product{BinaryOperator::Divide}]))
                   >> *((qi::lit('+') >> term[Sum{BinaryOperator::Add}])
                        | (qi::lit('-') >> term[Sum{BinaryOperator::Subtract}]))
                   >> !(qi::lit('+') | qi::lit('-') | qi::lit('*') | qi::lit('/')) >> qi::eps[FinishNegation{}];
        call = name[SetName{}] >> qi::lit('(') >> -(expression[PushArgument{}] % qi::lit(',')) >> qi::lit(')');
        name = +ascii::alnum;
        numberText = ((+ascii::digit >> -(qi::lit('.') >> *ascii::digit)) | (qi::lit('.') >> +ascii::digit))
                     >> -(ascii::char_("eE") >> -ascii::char_("+-") >> *ascii::digit);
    }

    // Replaces the input table: one node per input name; of several inputs with one name the
    // first stays. A name the runtime cannot read as one is left out.
    void setInputs(const std::vector<ExprInput>& inputList)
    {
        inputs.clear();
        depth_ = 0;
        for (const ExprInput& input : inputList) {
            if (!input.name.empty() && input.name.find_first_of(NameDelimiters) == std::string::npos
                && !inputs.find(input.name)) {
                inputs.add(input.name, Target::makeInput(input));
            }
        }
    }

    // The start of the text the next parse reads.
    void setText(Iterator begin) { text_ = begin; }

private:
    // A negation while its text is read: the plain and the negated reading so far, and whether a
    // sum follows the products.
    struct NegationState {
        NodePtr plain;
        NodePtr negated;
        bool sum = false;
    };
    template <class Context>
    static NegationState& negationState(Context& context)
    {
        return boost::fusion::at_c<0>(context.locals);
    }

    struct Assign {
        template <class Context>
        void operator()(const NodePtr& node, Context& context, bool&) const
        {
            ruleValue(context) = node;
        }
    };
    struct Constant {
        template <class Range, class Context>
        void operator()(const Range& text, Context& context, bool&) const
        {
            ruleValue(context) = Target::makeConstant(numberValue(text));
        }
    };
    // The runtime reads a minus sign as part of the number after it where a blank other than a
    // space stands before the sign; elsewhere it is a negation.
    struct SignedNumber {
        const Iterator* text;
        template <class Range, class Context>
        void operator()(const Range& number, Context& context, bool& pass) const
        {
            bool otherBlank = false;
            for (Iterator i = number.begin(); i != *text && isCSpace(*(i - 1)); --i) {
                otherBlank = otherBlank || *(i - 1) != ' ';
            }
            if (otherBlank) {
                ruleValue(context) = Target::makeConstant(numberValue(number));
            } else {
                pass = false;
            }
        }
    };
    // Stores the node a maker made, or refuses when it made none.
    template <class Context>
    static void store(NodePtr node, Context& context, bool& pass)
    {
        if (node) {
            ruleValue(context) = std::move(node);
        } else {
            pass = false;
        }
    }
    struct Call {
        template <class Context>
        void operator()(FuncDesc<Node>& call, Context& context, bool& pass) const
        {
            store(Target::makeCall(call), context, pass);
        }
    };
    // The value so far is the left operand; the new node replaces it.
    struct Binary {
        BinaryOperator op;
        template <class Context>
        void operator()(const NodePtr& rhs, Context& context, bool& pass) const
        {
            store(Target::makeBinary(op, ruleValue(context), rhs), context, pass);
        }
    };
    // A minus sign directly before digits: the number, and the negative number.
    struct NegateNumber {
        template <class Range, class Context>
        void operator()(const Range& number, Context& context, bool&) const
        {
            const float negative = numberValue(number);
            negationState(context) = {Target::makeConstant(-negative), Target::makeConstant(negative), false};
        }
    };
    struct NegateFirst {
        template <class Context>
        void operator()(const NodePtr& operand, Context& context, bool&) const
        {
            negationState(context) = {operand, Target::makeNegation(operand), false};
        }
    };
    // A product or quotient of both readings; the plain one decides whether it is taken.
    struct Product {
        BinaryOperator op;
        template <class Context>
        void operator()(const NodePtr& rhs, Context& context, bool& pass) const
        {
            NegationState& state = negationState(context);
            NodePtr plain = Target::makeBinary(op, state.plain, rhs);
            if (!plain) {
                pass = false;
                return;
            }
            state.plain = std::move(plain);
            if (state.negated) {
                state.negated = Target::makeBinary(op, state.negated, rhs);
            }
        }
    };
    struct Sum {
        BinaryOperator op;
        template <class Context>
        void operator()(const NodePtr& rhs, Context& context, bool& pass) const
        {
            NegationState& state = negationState(context);
            NodePtr plain = Target::makeBinary(op, state.plain, rhs);
            if (!plain) {
                pass = false;
                return;
            }
            state.plain = std::move(plain);
            state.sum = true;
        }
    };
    struct FinishNegation {
        template <class Attribute, class Context>
        void operator()(const Attribute&, Context& context, bool& pass) const
        {
            NegationState& state = negationState(context);
            store(state.sum ? Target::makeNegation(state.plain) : state.negated, context, pass);
        }
    };
    struct SetName {
        template <class Context>
        void operator()(const std::string& text, Context& context, bool&) const
        {
            ruleValue(context).name = text;
        }
    };
    struct PushArgument {
        template <class Context>
        void operator()(const NodePtr& node, Context& context, bool&) const
        {
            ruleValue(context).args.push_back(node);
        }
    };
    // The depth rises on entering factor and falls on leaving it, whether it matched or not.
    struct Enter {
        int* depth;
        template <class Attribute, class Context>
        void operator()(const Attribute&, Context&, bool& pass) const
        {
            pass = ++*depth <= MaxNesting + 1;
        }
    };
    struct Leave {
        int* depth;
        template <class Context>
        void operator()(const NodePtr& node, Context& context, bool&) const
        {
            --*depth;
            ruleValue(context) = node;
        }
    };
    struct Unwind {
        int* depth;
        template <class Attribute, class Context>
        void operator()(const Attribute&, Context&, bool&) const
        {
            --*depth;
        }
    };

    qi::rule<Iterator, NodePtr(), Skipper> expression;
    qi::rule<Iterator, NodePtr(), Skipper> term;
    qi::rule<Iterator, NodePtr(), Skipper> factor;
    qi::rule<Iterator, NodePtr(), Skipper> factorBody;
    qi::rule<Iterator, NodePtr(), qi::locals<NegationState>, Skipper> negation;
    qi::rule<Iterator, FuncDesc<Node>(), Skipper> call;
    qi::rule<Iterator, std::string(), Skipper> name;
    qi::rule<Iterator> numberText;
    qi::symbols<char, NodePtr> inputs;
    Iterator text_;
    int depth_ = 0;
};

} // namespace Detail

// Parses the whole text from `first` with a grammar made for the inputs. On success writes the
// expression's text to `out` and returns its type. Otherwise writes nothing and returns empty, with
// `first` on the first character left over after the longest leading expression and the blanks
// after it, or where it was when no expression begins the text.
template <ExpressionTarget Target>
boost::optional<Ps::ExpressionValueType> parseExpression(std::string::const_iterator& first,
                                                         std::string::const_iterator last, std::ostream& out,
                                                         const std::vector<ExprInput>& inputs)
{
    namespace qi = boost::spirit::qi;
    // Building the rules costs more than most parses, so each thread keeps one grammar per target
    // and gives it the inputs of every parse; a parse begun while that one is in use (from inside
    // a maker) builds its own.
    struct ThreadGrammar {
        Detail::Grammar<Target> grammar{std::vector<ExprInput>{}};
        bool busy = false;
    };
    thread_local ThreadGrammar shared;

    std::shared_ptr<typename Target::Node> root;
    const std::string::const_iterator start = first;
    bool matched = false;
    if (shared.busy) {
        Detail::Grammar<Target> grammar(inputs);
        grammar.setText(start);
        matched = qi::phrase_parse(first, last, grammar, boost::spirit::ascii::space, root);
    } else {
        // The table lets go of the input nodes after the parse; the tree keeps those it uses.
        const auto lease = utils::scoped(
            [&] {
                shared.busy = true;
                shared.grammar.setInputs(inputs);
                shared.grammar.setText(start);
            },
            [&] {
                shared.grammar.setInputs({});
                shared.busy = false;
            });
        matched = qi::phrase_parse(first, last, shared.grammar, boost::spirit::ascii::space, root);
    }
    if (!matched) {
        first = start;
        return boost::none;
    }
    if (first != last || !root) {
        return boost::none;
    }
    root->write(out);
    return static_cast<Ps::ExpressionValueType>(root->type);
}

// Converts a whole formula; on failure `errorOffset`, when given, receives where reading stopped.
// Text goes through a stream in the classic locale, whatever the program's locale is.
template <ExpressionTarget Target>
std::optional<Conversion> convert(const std::string& text, const std::vector<ExprInput>& inputs,
                                  int32_t* errorOffset = nullptr)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    std::string::const_iterator first = text.begin();
    const boost::optional<Ps::ExpressionValueType> type = parseExpression<Target>(first, text.end(), out, inputs);
    if (!type) {
        if (errorOffset) {
            *errorOffset = static_cast<int32_t>(first - text.begin());
        }
        return std::nullopt;
    }
    return Conversion{*type, out.str()};
}

} // namespace Plm::Expression
