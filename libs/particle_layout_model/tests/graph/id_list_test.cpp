/*
 * Exercises IdList as a live view over a uuid vector that it reaches by pointer and does not own.
 * The tests replace the vector's contents directly, then call the list, which works on whatever
 * the vector holds at that moment. Ids are built from single letters, so a whole list can be given
 * and compared as a string. Objects come from a resolver callback that looks them up in a map and
 * counts its calls.
 */
#include "particle_layout_model/graph/id_list.h"

#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Plm;
using boost::uuids::uuid;

namespace {

// The letter fills the first byte and the other fifteen stay zero, so equal letters give equal
// ids.
uuid id(char name)
{
    uuid result{};
    result.data[0] = static_cast<uint8_t>(name);
    return result;
}

std::vector<uuid> ids(const std::string& names)
{
    std::vector<uuid> result;
    for (char c : names) {
        result.push_back(id(c));
    }
    return result;
}

std::string names(const std::vector<uuid>& list)
{
    std::string result;
    for (const uuid& u : list) {
        result += static_cast<char>(u.data[0]);
    }
    return result;
}

// The resolver captures this and the list keeps the vector's address, so both depend on the
// fixture staying where it is. The map's at() throws for an id without an object.
struct ListFixture : testing::Test {
    std::vector<uuid> vector;
    std::map<uuid, std::string> objects{{id('A'), "a"}, {id('B'), "b"}, {id('C'), "c"}, {id('X'), "x"}};
    int resolves = 0;
    IdList<std::string> list{&vector, [this](const uuid& key) -> std::string& {
                                 ++resolves;
                                 return objects.at(key);
                             }};
};

} // namespace

TEST_F(ListFixture, LookupsAndResolving)
{
    vector = ids("ABC");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.indexOf(id('C')), 2u);
    EXPECT_EQ(list.indexOf(id('X')), 3u); // not held: the size
    EXPECT_FALSE(list.find(id('X')));
    EXPECT_EQ(list.find(id('B')), 1u);
    EXPECT_EQ(list.get(1), "b");
    EXPECT_EQ(list.findObject(id('C')), &objects[id('C')]);
    // Earlier lookups have already raised the counter, so it is compared with this value and not
    // with zero.
    const int before = resolves;
    EXPECT_EQ(list.findObject(id('X')), nullptr);
    EXPECT_EQ(resolves, before); // the resolver is not asked for an id the list lacks

    // An empty resolver is accepted at construction and fails only when an object is asked for.
    IdList<std::string> unresolved(&vector, {});
    EXPECT_THROW(unresolved.get(0), std::bad_function_call);
}

TEST_F(ListFixture, MovesAndInsertions)
{
    struct Case {
        const char* start;
        std::function<void(IdList<std::string>&)> change;
        const char* result;
    };
    // The target of move is the index in the finished list: move(0, 2) takes A out of ABC, leaving
    // BC, and puts it at 2, giving BCA. In moveAfter, none means the front, and an id used as its
    // own anchor stays put.
    const std::vector<Case> cases{
        {"ABC", [](auto& l) { l.move(1, 1); }, "ABC"},
        {"ABC", [](auto& l) { l.move(0, 2); }, "BCA"},
        {"ABC", [](auto& l) { l.move(2, 0); }, "CAB"},
        {"ABC", [](auto& l) { l.move(5, 0); }, "ABC"}, // out of range: nothing
        {"ABC", [](auto& l) { l.moveAfter(2, boost::none); }, "CAB"},
        {"ABC", [](auto& l) { l.moveAfter(1, id('B')); }, "ABC"},
        {"ABC", [](auto& l) { l.moveAfter(0, id('C')); }, "BCA"},
        {"ABC", [](auto& l) { l.moveAfter(2, id('A')); }, "ACB"},
        {"ABC", [](auto& l) { l.moveAfter(0, id('X')); }, "ABC"}, // unknown anchor: nothing
        {"AB", [](auto& l) { l.appendUnique(id('A')); }, "AB"},
        {"AB", [](auto& l) { l.appendUnique(id('C')); }, "ABC"},
        {"ABC", [](auto& l) { l.retainIf([](const uuid&) { return false; }); }, ""},
        {"ABCA", [](auto& l) { l.retainIf([](const uuid& u) { return u != id('A'); }); }, "BC"},
    };
    for (const Case& c : cases) {
        vector = ids(c.start);
        c.change(list);
        EXPECT_EQ(names(vector), c.result) << c.start << " -> " << c.result;
    }
}

TEST_F(ListFixture, RetainIfOnAnEmptyListAsksNothing)
{
    int calls = 0;
    list.retainIf([&calls](const uuid&) {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 0);
    vector = ids("AB");
    // The list needs ids here, because an empty predicate throws only once it is called.
    EXPECT_THROW(list.retainIf({}), std::bad_function_call);
}

TEST_F(ListFixture, SortByKeyMovesOnlyKeyedIds)
{
    const std::map<char, uint32_t> keys{{'A', 2}, {'B', 0}, {'C', 1}, {'D', 1}};
    const IdListBase::KeyFunction key = [&keys](const uuid& u) -> boost::optional<uint32_t> {
        const auto it = keys.find(static_cast<char>(u.data[0]));
        return it == keys.end() ? boost::none : boost::optional<uint32_t>(it->second);
    };
    // Keyed ids are sorted among the slots they already occupy. In AXBC those are 0, 2 and 3,
    // which receive B, C and A, while X keeps slot 1. D and C share key 1, so DCB becomes BDC with
    // D still ahead of C.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"AXBC", "BXCA"}, {"XYZ", "XYZ"}, {"", ""}, {"CB", "BC"}, {"DCB", "BDC"}, {"AXYB", "BXYA"},
    };
    for (const auto& [start, result] : cases) {
        vector = ids(start);
        list.sortByKey(key);
        EXPECT_EQ(names(vector), result) << start;
    }
}
