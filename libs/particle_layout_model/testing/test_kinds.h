/*
 * Supplies minimal blocks, owners and compilers, so that graph and export code can be tested
 * without the real block kinds. The owners log the reports they receive, and the blocks have fixed
 * connectors and simple answers that a test can predict or set. The system compiler makes an
 * emitter compiler for an emitter, runs it and notes the emitter; the blocks then add themselves
 * and their inputs to the chains it builds. The add helpers hand a block to an emitter and return
 * a reference for further set-up.
 */
#pragma once

// Small block kinds and owners for the tests of the categories, the emitter and the compilers.

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/graph/block_owner.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_old.h"
#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/reflection/reflection_sources.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace PlmTest {

// Records what its blocks report.
class TestOwner : public Plm::BlockOwner {
public:
    // The null answers leave a block with this owner without a resource, an effect or an emitter
    // above it.
    Plm::ProjectResource* resource() const override { return nullptr; }
    Plm::SystemResource* systemResource() const override { return nullptr; }
    Plm::Emitter* emitter() const override { return nullptr; }
    // One entry per report, in order of arrival, so a test can check the number of reports as well
    // as their depth.
    void onBlockChanged(bool deep) override { changes.push_back(deep); }
    bool isReflected(const Plm::Block& block) const override { return reflected.count(block.id()) != 0; }

    std::vector<bool> changes;
    // Filled by the test: a block counts as reflected once its id is in here.
    std::set<boost::uuids::uuid> reflected;
};

// Records what its emitter reports.
class TestEmitterOwner : public Plm::EmitterOwner {
public:
    Plm::ProjectResource* resource() const override { return nullptr; }
    Plm::SystemResource* systemResource() const override { return nullptr; }
    // Flags are kept one by one and not merged, so repeated reports stay visible.
    void notifyChanged(int flag) override { flags.push_back(flag); }
    bool isReflected(const Plm::Emitter&) const override { return false; }

    std::vector<int> flags;
};

// A function kind with float inputs 0 .. n-1 and the float output 100; its export answer is set
// per block. A float property "gain" stands for the kinds' properties.
class TestFunc final : public Plm::BlockFunc {
    // Defined first: the members below use its deduced type.
    static const auto& propList()
    {
        // One list for all blocks of the class, built on first use; it names the member and its
        // default, and the constructors, saving, loading and reflection all go through it.
        static const Plm::PropList list(Plm::propField("gain", &TestFunc::gain_, 1.0f));
        return list;
    }

public:
    static constexpr int32_t OutputKey = 100;

    explicit TestFunc(int inputs = 1)
        : inputs_(inputs)
    {
        propList().initialise(*this);
        // Reads inputs_, which the initialiser list has already set. The class is final, so the
        // call from the constructor reaches this class's version.
        updateConnectors();
    }
    // Leaves the property to loadBody. The number of inputs stays at its default of 1, since
    // saveBody does not write it.
    explicit TestFunc(LoadTag tag)
        : BlockFunc(tag)
    {
    }
    explicit TestFunc(const TestFunc& other)
        : BlockFunc(other)
        , inputs_(other.inputs_)
    {
        // gain_ is built for this block by its own initialiser, and the list then brings over the
        // other's value. The test switches are not copied: a clone starts with accepted true,
        // checks 0 and failSave false.
        propList().copy(*this, other);
    }

    static const utils::HashedString& staticFactoryName()
    {
        static const utils::HashedString name("test_func");
        return name;
    }

    void updateConnectors() override
    {
        // With two inputs this gives the input keys 0 and 1 and then the output key 100; the
        // output's key does not move when the number of inputs changes.
        std::vector<Plm::Connector> connectors;
        for (int i = 0; i < inputs_; ++i) {
            connectors.push_back(Plm::inputConnector(Plm::EnumConnectorType::Float, i));
        }
        connectors.push_back(Plm::outputConnector(Plm::EnumConnectorType::Float, OutputKey));
        setConnectors(connectors);
    }
    bool checkExport(Plm::EmitterExportValidityChecker&) const override
    {
        // Counted before the answer and also for a refusal, so a test can tell how often the block
        // was asked. The method is const, hence the mutable counter.
        ++checks;
        return accepted;
    }
    void writeExport(Plm::EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const Plm::ReflectionSources& sources) override
    {
        BlockFunc::syncReflection(sources);
        Plm::mergeReflectedProps(*this, sources, propList());
    }
    std::unique_ptr<Plm::Block> clone() const override { return std::make_unique<TestFunc>(*this); }
    void saveBody(Sl::Saver& saver) const override
    {
        // Thrown before the base class writes, so none of this block's body reaches the saver.
        if (failSave) {
            throw std::runtime_error("test_func refuses to save");
        }
        BlockFunc::saveBody(saver);
        Sl::SaverGroup group("test_func", saver, 0);
        propList().save(*this, saver);
    }
    void loadBody(Sl::Loader& loader) override
    {
        // Reads in the order saveBody writes: the base body, then the group, then the properties
        // in it. A change to one has to be made in the other.
        BlockFunc::loadBody(loader);
        Sl::LoaderGroup group(loader, 0);
        propList().load(*this, loader);
    }

    Plm::Prop<float>& gain() { return gain_; }

    bool accepted = true;
    mutable int checks = 0;
    // Makes every save of the block throw, as a save that fails midway.
    bool failSave = false;

private:
    int inputs_ = 1;
    Plm::Prop<float> gain_{*this};
};

// A parameter with the float input 0 and the float output 1: its input, then itself, in the
// init, init burst and update chains.
class TestParam final : public Plm::BlockParam {
public:
    TestParam() { updateConnectors(); }

    void updateConnectors() override
    {
        setConnectors({Plm::inputConnector(Plm::EnumConnectorType::Float, 0),
                       Plm::outputConnector(Plm::EnumConnectorType::Float, 1)});
    }
    void compileInit(Plm::ExportChainBuilder& init, Plm::ExportChainBuilder& initBurst) const override
    {
        // The two chains are built independently: each builder is cleared of its visiting state
        // first, so that the walk through the inputs starts afresh for it. The inputs go in before
        // the block, as their results must exist when its operation runs.
        for (Plm::ExportChainBuilder* builder : {&init, &initBurst}) {
            builder->clearVisiting();
            compileInputs(*builder, &Block::compileForInit);
            builder->addOperation(*this, 0);
        }
    }
    void compileUpdate(Plm::ExportChainBuilder& update) const override
    {
        update.clearVisiting();
        // The same walk as for init, but the inputs are asked through compileForUpdate, so they
        // add what they need to the update chain.
        compileInputs(update, &Block::compileForUpdate);
        update.addOperation(*this, 0);
    }
    bool checkExport(Plm::EmitterExportValidityChecker&) const override { return true; }
    void writeExport(Plm::EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override
    {
        static const utils::HashedString name("test_param");
        return name;
    }
    void syncReflection(const Plm::ReflectionSources&) override {}
    // Makes a new block instead of a copy, so nothing that was set on this one carries over; the
    // constructor builds the same connectors again.
    std::unique_ptr<Plm::Block> clone() const override { return std::make_unique<TestParam>(); }
    // Nothing is written here and loadBody reads nothing, so the two stay in step.
    void saveBody(Sl::Saver&) const override {}
    void loadBody(Sl::Loader&) override {}
};

// A terminator with the float input 0.
class TestTerminator final : public Plm::BlockTerminator {
public:
    TestTerminator() { updateConnectors(); }

    void updateConnectors() override { setConnectors({Plm::inputConnector(Plm::EnumConnectorType::Float, 0)}); }
    bool checkExport(Plm::EmitterExportValidityChecker&) const override { return true; }
    void writeExport(Plm::EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override
    {
        static const utils::HashedString name("test_terminator");
        return name;
    }
    void syncReflection(const Plm::ReflectionSources&) override {}
    std::unique_ptr<Plm::Block> clone() const override { return std::make_unique<TestTerminator>(); }
    void saveBody(Sl::Saver&) const override {}
    void loadBody(Sl::Loader&) override {}
};

// A constructor of a given mesh kind with a texture, the exportable flag and, when asked, the
// float input 0.
class TestConstruct final : public Plm::BlockConstruct {
public:
    TestConstruct(int kind, std::string texture, bool exportable = true, bool withInput = false)
        : kind_(kind)
        , texture_(std::move(texture))
        , exportable_(exportable)
        , withInput_(withInput)
    {
        // Has to come after the members are set, because withInput_ decides on the connectors.
        updateConnectors();
    }

    bool isExportable() const override { return exportable_; }
    std::string texture() const override { return texture_; }
    bool isSameKind(const Plm::BlockConstruct& other) const override
    {
        const auto* test = dynamic_cast<const TestConstruct*>(&other);
        // Compares the kind number alone: two blocks of kind 1 with different textures are the
        // same kind. A constructor of another class fails the cast and gives false.
        return test && test->kind_ == kind_;
    }
    // The kind is stored in one byte, so it should stay within 0 to 255: 256 would be written as
    // 0, although isSameKind still tells the two apart.
    void writeMeshFactory(Sl::Saver& saver) const override { saver.writeUInt8("mesh_factory", static_cast<uint8_t>(kind_)); }
    void updateConnectors() override
    {
        // Both vectors are spelled out because a braced list cannot be an operand of the
        // conditional operator.
        setConnectors(withInput_ ? std::vector<Plm::Connector>{Plm::inputConnector(Plm::EnumConnectorType::Float, 0)}
                                 : std::vector<Plm::Connector>{});
    }
    // Independent of exportable_, which is reported through isExportable alone.
    bool checkExport(Plm::EmitterExportValidityChecker&) const override { return true; }
    void writeExport(Plm::EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override
    {
        static const utils::HashedString name("test_construct");
        return name;
    }
    void syncReflection(const Plm::ReflectionSources&) override {}
    std::unique_ptr<Plm::Block> clone() const override
    {
        // Passes all four settings on, so the clone has the same kind, texture, flag and
        // connectors.
        return std::make_unique<TestConstruct>(kind_, texture_, exportable_, withInput_);
    }
    void saveBody(Sl::Saver&) const override {}
    void loadBody(Sl::Loader&) override {}

private:
    int kind_;
    std::string texture_;
    bool exportable_;
    bool withInput_;
};

// The chain-building emitter compiler with the base answers; refusals come from the test kinds.
class TestEmitterCompiler : public Plm::EmitterExportCompilerOld {
public:
    using EmitterExportCompilerOld::EmitterExportCompilerOld;
};

// Makes test compilers for the emitters and keeps a list of those compiled, so a test can check
// which were compiled and in what order.
class TestSystemCompiler : public Plm::SystemExportCompiler {
public:
    using SystemExportCompiler::SystemExportCompiler;

    std::shared_ptr<Plm::EmitterExportCompilerBase> createEmitterCompiler(Plm::Emitter& emitter) override
    {
        auto compiler = std::make_shared<TestEmitterCompiler>(*this, emitter);
        // The compiler is returned already run. The emitter is noted after that, so one whose
        // compilation throws does not appear in the list.
        compiler->compile();
        compiled.push_back(&emitter);
        return compiler;
    }

    std::vector<const Plm::Emitter*> compiled;
};

// Adds the block to the emitter and returns it.
template <typename T>
T& add(Plm::Emitter& emitter, std::unique_ptr<T> block)
{
    // The reference is taken while the pointer still holds the block; afterwards the emitter owns
    // it, and the reference is good for as long as the block exists.
    T& added = *block;
    emitter.addBlock(std::move(block));
    return added;
}

// T must be named in the call, as the arguments do not give it: add<TestFunc>(emitter, 2) makes a
// block with two inputs. The inner call names no T, so it goes to the overload above, which
// deduces it from the pointer.
template <typename T, typename... Args>
T& add(Plm::Emitter& emitter, Args&&... args)
{
    return add(emitter, std::make_unique<T>(std::forward<Args>(args)...));
}

} // namespace PlmTest
