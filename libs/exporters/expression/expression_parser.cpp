#include "exporters/expression/expression_parser.h"

#include "particle_system/expression/expression_text.h"
#include "utils/scope/scope_guard.h"

// The library's real parser leaves a local unset on paths where it is never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/spirit/include/qi.hpp>
#pragma GCC diagnostic pop

#include <string_view>

namespace Plm::Expression {

namespace {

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

bool isCSpace(char c)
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

// The grammar, built once per thread and given the makers and inputs of each parse:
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
class Grammar : public qi::grammar<Iterator, AnyNode(), Skipper> {
public:
    Grammar()
        : Grammar::base_type(expression)
    {
        expression = term[Assign{}] >> *((qi::lit('+') >> term[Binary{this, BinaryOperator::Add}]) |
                                         (qi::lit('-') >> term[Binary{this, BinaryOperator::Subtract}]));
        term = factor[Assign{}] >> *((qi::lit('*') >> factor[Binary{this, BinaryOperator::Multiply}]) |
                                     (qi::lit('/') >> factor[Binary{this, BinaryOperator::Divide}]));
        // Every nested construct passes through factor, which counts how deep it is.
        factor = (qi::eps[Enter{&depth_}] >> factorBody[Leave{&depth_}]) | (qi::eps[Unwind{&depth_}] >> qi::eps(false));
        factorBody = qi::raw[qi::lexeme[numberText]][Constant{this}] | call[Call{this}] | inputs[Assign{}]
                     | (qi::lit('(') >> expression >> qi::lit(')'))[Assign{}]
                     | qi::raw[qi::lexeme[qi::lit('-') >> numberText]][SignedNumber{this}] | negation[Assign{}]
                     | (qi::lit('+') >> factor)[Assign{}];
        // Both readings of the operand and its products are built as the text is read: negated
        // first, for a minus that ends there, and plain, for one that takes a sum. An operator
        // left unread belongs to what the minus takes: the negation fails there.
        negation = (qi::raw[qi::lexeme[qi::lit('-') >> numberText]][NegateNumber{this}]
                    | (qi::lit('-') >> factor[NegateFirst{this}]))
                   >> *((qi::lit('*') >> factor[Product{this, BinaryOperator::Multiply}])
                        | (qi::lit('/') >> factor[Product{this, BinaryOperator::Divide}]))
                   >> *((qi::lit('+') >> term[Sum{this, BinaryOperator::Add}])
                        | (qi::lit('-') >> term[Sum{this, BinaryOperator::Subtract}]))
                   >> !(qi::lit('+') | qi::lit('-') | qi::lit('*') | qi::lit('/')) >> qi::eps[FinishNegation{this}];
        call = name[SetName{}] >> qi::lit('(') >> -(expression[PushArgument{}] % qi::lit(',')) >> qi::lit(')');
        name = +ascii::alnum;
        numberText = ((+ascii::digit >> -(qi::lit('.') >> *ascii::digit)) | (qi::lit('.') >> +ascii::digit))
                     >> -(ascii::char_("eE") >> -ascii::char_("+-") >> *ascii::digit);
    }

    // Gives the next parse its target's makers, the start of its text and its input table: one
    // node per input name; of several inputs with one name the first stays. A name the runtime
    // cannot read as one is left out.
    void begin(const NodeMakers* makers, Iterator text, const std::vector<ExprInput>& inputList)
    {
        makers_ = makers;
        text_ = text;
        inputs.clear();
        depth_ = 0;
        for (const ExprInput& input : inputList) {
            if (!input.name.empty() && input.name.find_first_of(NameDelimiters) == std::string::npos
                && !inputs.find(input.name)) {
                inputs.add(input.name, makers->makeInput(input));
            }
        }
    }

    // Lets go of the input nodes; the tree keeps those it uses.
    void end()
    {
        inputs.clear();
        makers_ = nullptr;
    }

private:
    const NodeMakers& makers() const { return *makers_; }

    // A negation while its text is read: the plain and the negated reading so far, and whether a
    // sum follows the products.
    struct NegationState {
        AnyNode plain;
        AnyNode negated;
        bool sum = false;
    };
    template <class Context>
    static NegationState& negationState(Context& context)
    {
        return boost::fusion::at_c<0>(context.locals);
    }

    struct Assign {
        template <class Context>
        void operator()(const AnyNode& node, Context& context, bool&) const
        {
            ruleValue(context) = node;
        }
    };
    struct Constant {
        const Grammar* grammar;
        template <class Range, class Context>
        void operator()(const Range& text, Context& context, bool&) const
        {
            ruleValue(context) = grammar->makers().makeConstant(numberValue(text));
        }
    };
    // The runtime reads a minus sign as part of the number after it where a blank other than a
    // space stands before the sign; elsewhere it is a negation.
    struct SignedNumber {
        const Grammar* grammar;
        template <class Range, class Context>
        void operator()(const Range& number, Context& context, bool& pass) const
        {
            bool otherBlank = false;
            for (Iterator i = number.begin(); i != grammar->text_ && isCSpace(*(i - 1)); --i) {
                otherBlank = otherBlank || *(i - 1) != ' ';
            }
            if (otherBlank) {
                ruleValue(context) = grammar->makers().makeConstant(numberValue(number));
            } else {
                pass = false;
            }
        }
    };
    // Stores the node a maker made, or refuses when it made none.
    template <class Context>
    static void store(AnyNode node, Context& context, bool& pass)
    {
        if (node) {
            ruleValue(context) = std::move(node);
        } else {
            pass = false;
        }
    }
    struct Call {
        const Grammar* grammar;
        template <class Context>
        void operator()(FuncDesc<void>& call, Context& context, bool& pass) const
        {
            store(grammar->makers().makeCall(call), context, pass);
        }
    };
    // The value so far is the left operand; the new node replaces it.
    struct Binary {
        const Grammar* grammar;
        BinaryOperator op;
        template <class Context>
        void operator()(const AnyNode& rhs, Context& context, bool& pass) const
        {
            store(grammar->makers().makeBinary(op, ruleValue(context), rhs), context, pass);
        }
    };
    // A minus sign directly before digits: the number, and the negative number.
    struct NegateNumber {
        const Grammar* grammar;
        template <class Range, class Context>
        void operator()(const Range& number, Context& context, bool&) const
        {
            const float negative = numberValue(number);
            negationState(context) = {grammar->makers().makeConstant(-negative),
                                      grammar->makers().makeConstant(negative), false};
        }
    };
    struct NegateFirst {
        const Grammar* grammar;
        template <class Context>
        void operator()(const AnyNode& operand, Context& context, bool&) const
        {
            negationState(context) = {operand, grammar->makers().makeNegation(operand), false};
        }
    };
    // Extends the plain reading by `op rhs`; when refused, leaves the state and clears `pass`.
    static bool extendPlain(const NodeMakers& makers, NegationState& state, BinaryOperator op, const AnyNode& rhs,
                            bool& pass)
    {
        AnyNode plain = makers.makeBinary(op, state.plain, rhs);
        if (!plain) {
            pass = false;
            return false;
        }
        state.plain = std::move(plain);
        return true;
    }
    // A product or quotient of both readings; the plain one decides whether it is taken.
    struct Product {
        const Grammar* grammar;
        BinaryOperator op;
        template <class Context>
        void operator()(const AnyNode& rhs, Context& context, bool& pass) const
        {
            NegationState& state = negationState(context);
            if (extendPlain(grammar->makers(), state, op, rhs, pass) && state.negated) {
                state.negated = grammar->makers().makeBinary(op, state.negated, rhs);
            }
        }
    };
    struct Sum {
        const Grammar* grammar;
        BinaryOperator op;
        template <class Context>
        void operator()(const AnyNode& rhs, Context& context, bool& pass) const
        {
            NegationState& state = negationState(context);
            if (extendPlain(grammar->makers(), state, op, rhs, pass)) {
                state.sum = true;
            }
        }
    };
    struct FinishNegation {
        const Grammar* grammar;
        template <class Attribute, class Context>
        void operator()(const Attribute&, Context& context, bool& pass) const
        {
            NegationState& state = negationState(context);
            store(state.sum ? grammar->makers().makeNegation(state.plain) : state.negated, context, pass);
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
        void operator()(const AnyNode& node, Context& context, bool&) const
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
        void operator()(const AnyNode& node, Context& context, bool&) const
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

    qi::rule<Iterator, AnyNode(), Skipper> expression;
    qi::rule<Iterator, AnyNode(), Skipper> term;
    qi::rule<Iterator, AnyNode(), Skipper> factor;
    qi::rule<Iterator, AnyNode(), Skipper> factorBody;
    qi::rule<Iterator, AnyNode(), qi::locals<NegationState>, Skipper> negation;
    qi::rule<Iterator, FuncDesc<void>(), Skipper> call;
    qi::rule<Iterator, std::string(), Skipper> name;
    qi::rule<Iterator> numberText;
    qi::symbols<char, AnyNode> inputs;
    const NodeMakers* makers_ = nullptr;
    Iterator text_;
    int depth_ = 0;
};

} // namespace

AnyNode parseTree(std::string::const_iterator& first, std::string::const_iterator last, const NodeMakers& makers,
                  const std::vector<ExprInput>& inputs)
{
    // Building the rules costs more than most parses, so each thread keeps one grammar and gives
    // it the makers and inputs of every parse; a parse begun while that one is in use (from inside
    // a maker) builds its own.
    struct ThreadGrammar {
        Grammar grammar;
        bool busy = false;
    };
    thread_local ThreadGrammar shared;

    AnyNode root;
    const std::string::const_iterator start = first;
    bool matched = false;
    if (shared.busy) {
        Grammar grammar;
        grammar.begin(&makers, start, inputs);
        matched = qi::phrase_parse(first, last, grammar, ascii::space, root);
    } else {
        const auto lease = utils::scoped(
            [&] {
                shared.busy = true;
                shared.grammar.begin(&makers, start, inputs);
            },
            [&] {
                shared.grammar.end();
                shared.busy = false;
            });
        matched = qi::phrase_parse(first, last, shared.grammar, ascii::space, root);
    }
    if (!matched) {
        first = start;
        return nullptr;
    }
    if (first != last) {
        return nullptr;
    }
    return root;
}

} // namespace Plm::Expression
