#include "particle_layout_model/guide/core/base.h"

#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;

namespace {

// Two part classes that count their destructions, block removals and syncs.
struct Counters {
    int destroyed = 0;
    int removed = 0;
    int synced = 0;
};

class PartA : public ReflectableBase {
public:
    PartA(EmitterGuide& guide, Counters& counters)
        : ReflectableBase(guide)
        , counters(&counters)
    {
    }
    ~PartA() override { ++counters->destroyed; }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override { ++counters->removed; }
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& /*saver*/) const override {}
    void syncReflection(const Base& /*source*/) override { ++counters->synced; }
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override
    {
        return std::make_unique<PartA>(guide, *counters);
    }

    Counters* counters;
};

class PartB final : public PartA {
public:
    using PartA::PartA;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override
    {
        return std::make_unique<PartB>(guide, *counters);
    }
};

// A part without blocks or a stored body.
class StubPart : public Base {
public:
    explicit StubPart(EmitterGuide& guide)
        : Base(guide)
    {
    }

    bool isValid() const override { return true; }
    void readFromEmitter() override {}
    void writeToEmitter() override {}
    void removeBlocks() override {}
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& /*saver*/) const override {}
    void syncReflection(const Base& /*source*/) override {}
};

// A part that holds no parts and logs the events and value requests it receives.
class Leaf final : public StubPart {
public:
    Leaf(EmitterGuide& guide, std::string name, std::vector<std::string>& log)
        : StubPart(guide)
        , name(std::move(name))
        , log(&log)
    {
    }

    void onEvent(const Event& /*event*/) override { log->push_back("event " + name); }
    void collectValues(std::vector<Value*>& values) const override
    {
        log->push_back("values " + name);
        values.push_back(nullptr);
    }

    std::string name;
    std::vector<std::string>* log;
};

// A part that holds parts and leaves events and values to the default walks.
class Holder final : public StubPart {
public:
    using StubPart::StubPart;

    void forEachPart(const PartVisitor& visit) const override { visitParts(visit, first, missing, nested, last); }

    std::unique_ptr<Leaf> first;
    std::unique_ptr<Leaf> missing;
    std::unique_ptr<Holder> nested;
    std::unique_ptr<Leaf> last;
};

class Ping final : public Event {
};

} // namespace

TEST(GuideParts, EventsAndValuesGoThroughThePartsThatAreThereInOrder)
{
    GuideFixture f;
    std::vector<std::string> log;
    Holder holder(f.guide());
    holder.first = std::make_unique<Leaf>(f.guide(), "first", log);
    holder.nested = std::make_unique<Holder>(f.guide());
    holder.nested->first = std::make_unique<Leaf>(f.guide(), "inner", log);
    holder.last = std::make_unique<Leaf>(f.guide(), "last", log);

    holder.onEvent(Ping());
    EXPECT_EQ(log, (std::vector<std::string>{"event first", "event inner", "event last"}));

    log.clear();
    std::vector<Value*> values;
    holder.collectValues(values);
    EXPECT_EQ(log, (std::vector<std::string>{"values first", "values inner", "values last"}));
    EXPECT_EQ(values.size(), 3u);

    // A part without parts receives nothing more and lists no value.
    log.clear();
    values.clear();
    Holder empty(f.guide());
    empty.onEvent(Ping());
    empty.collectValues(values);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(values.empty());
}

TEST(GuideParts, SyncingAPartReplacesItByTheSourcesClassOrEmptiesIt)
{
    GuideFixture source;
    GuideFixture target;
    Counters counters;
    const PartB sourcePart(source.guide(), counters);
    std::unique_ptr<PartA> member = std::make_unique<PartA>(target.guide(), counters);

    // Another dynamic class: a new empty part of the source's class for the target guide, the
    // old one destroyed without removing its blocks, then the sync.
    syncPart(member, static_cast<const PartA*>(&sourcePart), target.guide());
    ASSERT_NE(dynamic_cast<PartB*>(member.get()), nullptr);
    EXPECT_EQ(&member->guide(), &target.guide());
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(counters.removed, 0);
    EXPECT_EQ(counters.synced, 1);

    // The same class: kept and synced.
    PartA* kept = member.get();
    syncPart(member, static_cast<const PartA*>(&sourcePart), target.guide());
    EXPECT_EQ(member.get(), kept);
    EXPECT_EQ(counters.synced, 2);

    // No source part: the member empties.
    syncPart(member, static_cast<const PartA*>(nullptr), target.guide());
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(counters.destroyed, 2);
    EXPECT_EQ(counters.removed, 0);
}
