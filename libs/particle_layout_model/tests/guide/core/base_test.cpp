#include "particle_layout_model/guide/core/base.h"

#include "particle_layout_model/testing/guide/guide_fixture.h"

#include <gtest/gtest.h>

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

} // namespace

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
