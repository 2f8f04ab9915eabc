// The component object model: the slot each operation takes, the
// identifiers, the probe objects' queries and counts, and FUnknownPtr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "hosting/CInfoFileSink.h"
#include "hosting/CParameterInfoFinder.h"
#include "hosting/CZOQ3ParamFinder.h"
#include "hosting/FUnknownPtr.h"
#include "hosting/IComponent.h"
#include "hosting/IEditController.h"
#include "hosting/IPlugProvider.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/ITest.h"
#include "hosting/ITestResult.h"
#include "hosting/IUnitInfo.h"
#include "hosting/InterfaceIds.h"
#include "hosting/OtherInterfaces.h"
#include "hosting/PlugProvider.h"

using namespace Orvanta;
using namespace Orvanta::Zoq;

namespace {

// The table slot of a virtual operation. With the Itanium C++ ABI a pointer
// to a virtual member holds 1 + the operation's byte offset in the table.
template <class M>
int SlotOf(M member)
{
    // Mirrors the two words of a member pointer under that ABI: the function or table offset, then
    // the adjustment of this.
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    // The copy below takes the bytes as they are, so an ABI with member pointers of another size
    // must stop the build here.
    static_assert(sizeof member == sizeof raw);
    std::memcpy(&raw, &member, sizeof raw);
    // The low bit marks a virtual operation. With 8-byte pointers a raw value of 33 gives (33 - 1)
    // / 8 = slot 4. A member that is not virtual gives -1, which matches no expected slot.
    return (raw.pointer & 1) != 0 ? static_cast<int>((raw.pointer - 1) / sizeof(void*)) : -1;
}

// Modules built separately call these operations by table position, not by name. Adding, removing
// or moving a virtual operation shifts the ones after it, and a call then reaches the wrong
// function without any compile error.
TEST(ObjectModel, OperationsTakeTheirSlots)
{
    EXPECT_EQ(SlotOf(&FUnknown::queryInterface), 0);
    EXPECT_EQ(SlotOf(&FUnknown::addRef), 1);
    EXPECT_EQ(SlotOf(&FUnknown::release), 2);
    // The root interface takes slots 0 to 2, so the operations an interface adds start at 3. Gaps
    // in the expected numbers, such as 3 and 5 here, are slots this test does not check.
    EXPECT_EQ(SlotOf(&IPluginFactory2::numberOfClasses), 4);
    EXPECT_EQ(SlotOf(&IPluginFactory2::instantiateClass), 6);
    EXPECT_EQ(SlotOf(&IPluginFactory2::extendedClassInfoAt), 7);
    EXPECT_EQ(SlotOf(&IComponent::initialiseWithContext), 3);
    EXPECT_EQ(SlotOf(&IComponent::shutDown), 4);
    EXPECT_EQ(SlotOf(&IComponent::fetchControllerClassId), 5);
    EXPECT_EQ(SlotOf(&IEditController::initialiseWithContext), 3);
    EXPECT_EQ(SlotOf(&IEditController::shutDown), 4);
    EXPECT_EQ(SlotOf(&IEditController::numberOfParameters), 8);
    EXPECT_EQ(SlotOf(&IEditController::parameterInfoAt), 9);
    EXPECT_EQ(SlotOf(&IUnitInfo::numberOfUnits), 3);
    EXPECT_EQ(SlotOf(&IUnitInfo::unitInfoAt), 4);
    EXPECT_EQ(SlotOf(&IPlugProvider::getComponent), 3);
    EXPECT_EQ(SlotOf(&IPlugProvider::getController), 4);
    EXPECT_EQ(SlotOf(&IPlugProvider::releasePlugIn), 5);
    EXPECT_EQ(SlotOf(&ITest::setup), 3);
    EXPECT_EQ(SlotOf(&ITest::run), 4);
    EXPECT_EQ(SlotOf(&ITest::teardown), 5);
    EXPECT_EQ(SlotOf(&ITest::getDescription), 6);
    EXPECT_EQ(SlotOf(&ITestResult::addErrorMessage), 3);
    EXPECT_EQ(SlotOf(&ITestResult::addMessage), 4);
}

TEST(ObjectModel, IdentifiersAreMadeFromTheirConstantsBeforeMain)
{
    struct Row {
        const FUID& member;
        const char* constant;
    };
    // Each row refers to the live static member, not a copy, so the test sees what static
    // initialisation left in it.
    const Row rows[] = {
        {IPlugProvider::iid, IPlugProvider_iid},
        {IUnitData::iid, IUnitData_iid},
        {IProgramListData::iid, IProgramListData_iid},
        {IUnitInfo::iid, IUnitInfo_iid},
        {IUnitHandler::iid, IUnitHandler_iid},
        {IEditControllerHostEditing::iid, IEditControllerHostEditing_iid},
        {IMidiMapping::iid, IMidiMapping_iid},
        {IEditController2::iid, IEditController2_iid},
        {IEditController::iid, IEditController_iid},
        {IComponentHandler2::iid, IComponentHandler2_iid},
        {IComponentHandler::iid, IComponentHandler_iid},
        {ITestFactory::iid, ITestFactory_iid},
        {ITestSuite::iid, ITestSuite_iid},
        {ITestResult::iid, ITestResult_iid},
        {ITest::iid, ITest_iid},
        {IAudioPresentationLatency::iid, IAudioPresentationLatency_iid},
        {IAudioProcessor::iid, IAudioProcessor_iid},
        {IComponent::iid, IComponent_iid},
        {IPluginFactory3::iid, IPluginFactory3_iid},
        {IPluginFactory2::iid, IPluginFactory2_iid},
        {IPluginFactory::iid, IPluginFactory_iid},
        {IPluginBase::iid, IPluginBase_iid},
        {FUnknown::iid, FUnknown_iid},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Identifiers may contain zero bytes, so all 16 are compared as memory; a string
        // comparison would stop at the first zero.
        EXPECT_EQ(std::memcmp(rows[i].member.data, rows[i].constant, 16), 0) << "row " << i;
        // Starting j below i compares each pair once, 253 pairs for the 23 rows. It catches a
        // constant pasted under two names, which the check against the row's own constant would
        // pass.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(std::memcmp(rows[i].member.data, rows[j].member.data, 16), 0) << i << " and " << j;
        }
    }
    // The rows only compare a member with its own constant, so an error in the constant would go
    // unseen. These literals are independent of it.
    const unsigned char unknownBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(FUnknown::iid.data, unknownBytes, 16), 0);
    EXPECT_EQ(IComponent::iid.getLong1(), 0xE831FF31u);
    EXPECT_EQ(IComponent::iid.getLong4(), 0x25697802u);
}

// The probe's three kinds of object, each with the interface it answers.
struct ProbeObject {
    const char* name;
    FUnknown* object;
    const FUID& own;
};

// Holds one object of each kind, each starting with a count of 1. A test must give back every
// reference it takes, because the destructor expects its release to be the last one.
class ProbeObjects : public ::testing::Test {
protected:
    ProbeObjects()
    {
        PClassInfo2 info{};
        // The null factory is enough because a provider that is not persistent makes no instance
        // in its constructor.
        provider = new PlugProvider(nullptr, info, false);
        test = new CParameterInfoFinder(nullptr, &sink, "Synth");
        // This one belongs to the unique_ptr and not to its count; a release that answers 0 does
        // not destroy it.
        scan = std::make_unique<CZOQ3ParamFinder>(&sink);
    }
    ~ProbeObjects() override
    {
        // An answer other than 0 means that the test left a reference behind or a query added one
        // too many.
        EXPECT_EQ(provider->release(), 0u);
        EXPECT_EQ(test->release(), 0u);
    }

    std::vector<ProbeObject> All()
    {
        return {{"PlugProvider", provider, IPlugProvider::iid},
                {"CParameterInfoFinder", test, ITest::iid},
                {"CZOQ3ParamFinder", scan.get(), ITestResult::iid}};
    }

    // Declared first so that it is destroyed last; the test and scan objects were given its
    // address.
    CInfoFileSink sink;
    PlugProvider* provider;
    CParameterInfoFinder* test;
    std::unique_ptr<CZOQ3ParamFinder> scan;
};

TEST_F(ProbeObjects, AnswerTheRootAndTheirOwnInterfaceWithAReference)
{
    for (const ProbeObject& probe : All()) {
        for (const FUID* asked : {&FUnknown::iid, &probe.own}) {
            void* answer = nullptr;
            EXPECT_EQ(probe.object->queryInterface(asked->data, &answer), kResultOk) << probe.name;
            // Both identifiers must lead to the same address. The cast from void* adjusts nothing,
            // so this also requires the object's own interface to start where its root does.
            EXPECT_EQ(static_cast<FUnknown*>(answer), probe.object) << probe.name;
            // The query raised the count to 2, so giving its reference back answers 1.
            EXPECT_EQ(probe.object->release(), 1u) << probe.name;
        }
    }
}

TEST_F(ProbeObjects, RefuseEveryOtherIdentifierWithoutAReference)
{
    TUID nearMiss;
    for (const ProbeObject& probe : All()) {
        std::memcpy(nearMiss, probe.own.data, 16);
        // Flipping one bit of the last byte leaves the other 15 bytes equal, so a comparison that
        // stops early would wrongly accept it.
        nearMiss[15] = static_cast<char>(nearMiss[15] ^ 1);
        for (const char* asked : {IPluginBase::iid.data, IComponent::iid.data, static_cast<const char*>(nearMiss)}) {
            // Starts as a pointer that is not null, so the null found afterwards must have been
            // written by the refusing query.
            void* answer = this;
            EXPECT_EQ(probe.object->queryInterface(asked, &answer), kNoInterface) << probe.name;
            EXPECT_EQ(answer, nullptr) << probe.name;
            // An answer of 2 proves the count was still 1 after the refusal; the release below
            // restores it.
            EXPECT_EQ(probe.object->addRef(), 2u) << probe.name;
            EXPECT_EQ(probe.object->release(), 1u) << probe.name;
        }
    }
}

TEST_F(ProbeObjects, ReleaseAnswersTheRemainingCount)
{
    // The count goes from 1 to 3 here, so the two releases answer 2 and 1 and the fixture keeps
    // the last reference.
    provider->addRef();
    provider->addRef();
    EXPECT_EQ(provider->release(), 2u);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count is not known to the analyzer; one is still held
    EXPECT_EQ(provider->release(), 1u);
}

// Plug-in threads release references at the same time. Every decrement
// answers its own count, so the answers of all releases together are each
// count from the highest down to 1 exactly once; a count read again after
// the decrement would give some answers twice and miss others.
TEST_F(ProbeObjects, ConcurrentReleasesEachAnswerTheirOwnCount)
{
    constexpr int kThreads = 8;
    constexpr int kReleasesPerThread = 4000;
    constexpr int kAdded = kThreads * kReleasesPerThread;
    for (const ProbeObject& probe : All()) {
        for (int i = 0; i < kAdded; ++i) {
            probe.object->addRef();
        }
        // Each thread writes only to its own list, so recording the answers needs no lock that
        // would put the releases in sequence.
        std::vector<std::vector<uint32_t>> answers(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Room is set aside before the latch so that no allocation interrupts the loop and
                // thins out the overlap between threads.
                answers[t].reserve(kReleasesPerThread);
                // Holds each thread until all 8 have arrived; otherwise the early ones could
                // finish before the last is even created.
                start.arrive_and_wait();
                for (int i = 0; i < kReleasesPerThread; ++i) {
                    answers[t].push_back(probe.object->release());
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        std::vector<uint32_t> all;
        for (const auto& some : answers) {
            all.insert(all.end(), some.begin(), some.end());
        }
        std::sort(all.begin(), all.end());
        // The count starts at 1 + 32000 = 32001, so the first release answers 32000 and the last
        // answers 1. Sorted, the answers must be 1 to 32000.
        std::vector<uint32_t> expected(kAdded);
        std::iota(expected.begin(), expected.end(), 1u);
        // Must stop the test on a difference, since the mismatch below takes no end for the
        // expected list and would read past it.
        ASSERT_EQ(all.size(), expected.size());
        const auto differ = std::mismatch(all.begin(), all.end(), expected.begin());
        // The message is evaluated only on failure, so the end iterator is not dereferenced when
        // all match. With answers 1, 1, 3 the first difference is at the second place and 2 is
        // named.
        EXPECT_TRUE(differ.first == all.end()) << probe.name << ": no release answered " << *differ.second;
        EXPECT_EQ(probe.object->addRef(), 2u) << probe.name;  // the creator's reference is left
        EXPECT_EQ(probe.object->release(), 1u) << probe.name;
    }
}

TEST(ObjectModel, LastReleaseOfATestDestroysItAndReleasesItsProvider)
{
    PClassInfo2 info{};
    auto* provider = new PlugProvider(nullptr, info, false);
    CInfoFileSink sink;
    auto* test = new CParameterInfoFinder(provider, &sink, "Synth");
    EXPECT_EQ(provider->addRef(), 3u);  // creator, test, this check
    // Destroying the test drops its reference to the provider, from 3 to 2, so the next two
    // releases answer 1 and 0. A test that kept its reference would make them 2 and 1.
    EXPECT_EQ(test->release(), 0u);
    EXPECT_EQ(provider->release(), 1u);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count is not known to the analyzer; one is still held
    EXPECT_EQ(provider->release(), 0u);
}

TEST(ObjectModel, ScanObjectIsTheHostContextAndOutlivesExtraReleases)
{
    CInfoFileSink sink;
    CZOQ3ParamFinder scan(&sink);
    // Constructing the scan object is enough to make it the global context.
    EXPECT_EQ(gStandardPluginContext, &scan);
    for (int i = 0; i < 5; ++i) {
        // The first release takes the count to 0 and the others must stay there. The object lives
        // on the stack, so a release must neither wrap the count nor delete it.
        EXPECT_EQ(scan.release(), 0u);
    }
    void* answer = nullptr;
    EXPECT_EQ(scan.queryInterface(ITestResult::iid.data, &answer), kResultOk);
    EXPECT_EQ(answer, static_cast<ITestResult*>(&scan));
    scan.addMessage(u"kept nowhere");
    scan.addErrorMessage(u"kept nowhere");
}

// An object that answers queries as told and counts what it was asked.
class Scripted : public FUnknown {
public:
    Scripted(bool accepts, void* writes) : accepts(accepts), writes(writes) {}
    ZoqResult queryInterface(const TUID, void** obj) override
    {
        ++queries;
        *obj = accepts ? this : writes;
        // The result follows accepts alone, while a refusal still stores writes in the caller's
        // pointer.
        return accepts ? kResultOk : kNoInterface;
    }
    // The fixed answers keep no count and free nothing, as the tests put these objects on the
    // stack.
    uint32_t addRef() override { return 1; }
    uint32_t release() override
    {
        ++releases;
        return 1;
    }

    bool accepts;
    void* writes;
    int queries = 0;
    int releases = 0;
};

TEST(ObjectModel, FUnknownPtrHoldsWhatTheQueryGave)
{
    {
        FUnknownPtr<IUnitInfo> none(nullptr);
        EXPECT_EQ(none.get(), nullptr);
    }

    // The refusal leaves an address that is not null and points at no object. The holder must go
    // by the result: keeping this pointer would make its destructor call release through it.
    Scripted refusing(false, reinterpret_cast<void*>(0x10));
    {
        FUnknownPtr<IUnitInfo> held(&refusing);
        EXPECT_EQ(held.get(), nullptr);
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(refusing.queries, 1);
    // A refused query gives no reference, so there is none to give back to the object that was
    // asked.
    EXPECT_EQ(refusing.releases, 0);

    Scripted accepting(true, nullptr);
    {
        FUnknownPtr<IUnitInfo> held(&accepting);
        // Only addresses are compared, because the object is not really an IUnitInfo. No operation
        // beyond the three of the root may be called through the held pointer.
        EXPECT_EQ(static_cast<void*>(held.get()), static_cast<void*>(&accepting));
    }
    // Leaving the block gives back the one reference the query handed out; the holder takes no
    // further reference.
    EXPECT_EQ(accepting.releases, 1);
}

}  // namespace
