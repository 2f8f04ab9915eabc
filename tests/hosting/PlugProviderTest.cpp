// Setting up and ending a component and its controller through the plug
// provider, against the test module loaded in this process.
#include <gtest/gtest.h>

#include <memory>

#include "ComponentFixture.h"
#include "TestSupport.h"
#include "hosting/CInfoFileSink.h"
#include "hosting/CZOQ3ParamFinder.h"
#include "hosting/PlugProvider.h"
#include "hosting/ZoqModule.h"

using namespace zoqtest;
using namespace Orvanta;
using json = nlohmann::json;

namespace {

// Drives PlugProvider through making, initialising and ending plug-in objects, and judges it by
// the log the test module writes. Small helpers build a json description of the module's classes;
// the fixture turns it into a bundle, loads it and creates a provider for the last class listed.
// Tests fetch the component and then the controller, hand both back, and compare counts or
// positions of log lines. The provider has to be released before the module is unloaded, and only
// then is the log checked for leftovers.
const json kController = {{"cid", "Ctl"}, {"kind", "controller"}, {"category", "Component Controller Class"}};

json Separate(json component = json::object(), json controller = kController)
{
    component["cid"] = "Syn";
    component["name"] = "Syn";
    component["controllerClass"] = "Ctl";
    // Writes the fixed controller keys over the argument but leaves its other keys, so a caller
    // can pass just {"initialiseResult": 1} and still get a complete controller class.
    controller.update(kController, true);
    // The component goes last because the tests create their provider from the last class in the
    // factory.
    return {{"classes", json::array({controller, component})}};
}

json One(const json& cls)
{
    return {{"classes", json::array({cls})}};
}

json Own(json component = json::object())
{
    component["cid"] = "Own";
    component["name"] = "Own";
    // Makes one object answer both as component and as controller.
    component["ownController"] = true;
    return {{"classes", json::array({component})}};
}

// One loaded test module, its last class ready to be made, and the scan
// object as host context.
class Provider : public ::testing::Test {
protected:
    void Open(const json& config)
    {
        bundle = MakeComponentModule(dir / "Module.zoq3", config);
        module = std::make_unique<ZoqModule>(bundle.c_str());
        ASSERT_TRUE(module->isValid());
        int32_t last = module->factory->numberOfClasses() - 1;
        // A factory without classes would give -1, which is no index to ask for.
        ASSERT_GE(last, 0);
        PClassInfo2 info{};
        module->factory->extendedClassInfoAt(last, &info);
        // The persistent flag is read here, so a derived fixture must set it before Open is
        // called.
        provider = new PlugProvider(module->factory, info, persistent);
    }

    void TearDown() override
    {
        // Null when Open stopped early or when the test released the provider itself.
        if (provider != nullptr) {
            EXPECT_EQ(provider->release(), 0u);
        }
        // Comes after the provider's release, since ending the plug-in objects runs code that
        // lives in the module.
        module.reset();
        // A test that never called Open has no bundle and so no log to check.
        if (!bundle.empty()) {
            EXPECT_EQ(Log().Leftovers(), "");
            // The scan object starts at 1, so this addRef answers 2 only if the plug-in gave back
            // each reference it took to the host context.
            EXPECT_EQ(scan.addRef(), 2u) << "host context references given back";
        }
    }

    // Gives a fresh reading on each call; a log kept in a variable does not show later lines, so
    // tests call this again after each step.
    ModuleLog Log() const { return ModuleLog(bundle); }

    // The log lines from the first one that begins with `from`.
    std::vector<std::string> LinesFrom(const std::string& from) const
    {
        std::vector<std::string> lines = Log().lines();
        // Searching backwards from position 0 can match only at the start of the line. If no line
        // matches, start is the end and the result is empty.
        auto start =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(from, 0) == 0; });
        return {start, lines.end()};
    }

    CInfoFileSink sink;
    // No test passes this on: its constructor installs it as the host context that plug-ins
    // receive.
    CZOQ3ParamFinder scan{&sink};
    TempDir dir;
    std::filesystem::path bundle;
    std::unique_ptr<ZoqModule> module;
    PlugProvider* provider = nullptr;
    bool persistent = false;
};

TEST_F(Provider, OwnControllerIsMadeAndInitialisedOnceShutDownOnceAndReleasedTwice)
{
    Open(Own());
    Zoq::IComponent* component = provider->getComponent();
    Zoq::IEditController* controller = provider->getController();
    ASSERT_NE(component, nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(Log().starting("instantiate ").size(), 1u);
    EXPECT_EQ(Log().starting("initialise ").size(), 1u);
    // The component already answered the controller interface, so its controller class is not
    // asked for.
    EXPECT_TRUE(Log().starting("fetchControllerClassId").empty());
    EXPECT_EQ(Log().starting("create component:Own#1").size(), 1u);
    EXPECT_EQ(Log().starting("create controller").size(), 0u) << "the controller is the component";

    EXPECT_EQ(provider->releasePlugIn(component, controller), kResultOk);
    // Component and controller are two references to one object, so it is shut down once and then
    // released twice, to 1 and to 0. The context reference goes back during the shutdown.
    EXPECT_EQ(LinesFrom("shutDown"), (std::vector<std::string>{
                                         "shutDown component:Own#1",
                                         "context release 1",
                                         "release component:Own#1 1",
                                         "release component:Own#1 0",
                                         "destroy component:Own#1",
                                     }));
    // Asking after the end must not bring a new instance to life.
    EXPECT_EQ(provider->getController(), nullptr);
}

TEST_F(Provider, SeparateControllerIsMadeAfterTheComponentAndEndedAfterIt)
{
    Open(Separate());
    Zoq::IComponent* component = provider->getComponent();
    Zoq::IEditController* controller = provider->getController();
    ASSERT_NE(component, nullptr);
    ASSERT_NE(controller, nullptr);
    ModuleLog log = Log();
    std::vector<int> order = {
        log.position("instantiate Syn IComponent 0"),
        log.position("initialise component:Syn#1 context 0"),
        log.position("fetchControllerClassId component:Syn#1 0"),
        log.position("instantiate Ctl IEditController 0"),
        log.position("initialise controller:Ctl#2 context 0"),
    };
    // Once the positions are in order, a first one of at least 0 means that none of the five is
    // negative.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) && order.front() >= 0) << ::testing::PrintToString(order);
    EXPECT_EQ(log.starting("context query ITestResult 0").size(), 2u) << "both got the scan object";

    provider->releasePlugIn(component, controller);
    log = Log();
    // These three checks fix the ending order: both objects are shut down before the component's
    // last release, and the component is destroyed before the controller's last release.
    EXPECT_LT(log.position("shutDown component:Syn#1"), log.position("shutDown controller:Ctl#2"));
    EXPECT_LT(log.position("shutDown controller:Ctl#2"), log.position("release component:Syn#1 0"));
    EXPECT_LT(log.position("destroy component:Syn#1"), log.position("release controller:Ctl#2 0"));
    EXPECT_EQ(provider->getController(), nullptr);
}

TEST_F(Provider, ControllerIdentifierOfZeroBytesMeansNoController)
{
    // Names no controller class and does not set ownController, so neither way of finding a
    // controller applies.
    Open(One({{"cid", "Syn"}, {"name", "Syn"}}));
    Zoq::IComponent* component = provider->getComponent();
    EXPECT_NE(component, nullptr);
    EXPECT_EQ(provider->getController(), nullptr);
    EXPECT_TRUE(Log().starting("instantiate Ctl").empty());
    provider->releasePlugIn(component, nullptr);
}

TEST_F(Provider, RefusedCallsLeaveNothingBehindWhateverThePlugInWrote)
{
    // The component is made but refuses the controller interface after
    // writing a pointer; the controller class refuses to be made likewise.
    json controller = kController;
    controller["instantiateResult"] = 3;
    controller["writeOnRefusal"] = true;
    Open(Separate({{"writeOnRefusal", true}}, controller));
    Zoq::IComponent* component = provider->getComponent();
    EXPECT_NE(component, nullptr);
    // Both refusals wrote a pointer, so null here shows that the provider goes by the result of a
    // call and not by what was written.
    EXPECT_EQ(provider->getController(), nullptr);
    provider->releasePlugIn(component, nullptr);
    EXPECT_TRUE(Log().starting("unexpected").empty());
}

TEST_F(Provider, ComponentThatCannotBeMadeGivesNothingToEnd)
{
    Open(One({{"cid", "Syn"}, {"instantiateResult", 2}, {"writeOnRefusal", true}}));
    EXPECT_EQ(provider->getComponent(), nullptr);
    EXPECT_EQ(provider->getController(), nullptr);
    // Handing back two nulls is valid and succeeds, so a caller needs no special path when nothing
    // was made.
    EXPECT_EQ(provider->releasePlugIn(nullptr, nullptr), kResultOk);
    EXPECT_EQ(Log().starting("create ").size(), 1u);  // the factory only
}

TEST_F(Provider, SetUpAnswersWhetherTheLastInitialisationSucceeded)
{
    struct Case {
        json config;
        bool expected;
    };
    // The last initialisation decides. With a separate controller, a component that fails to
    // initialise still gives true if the controller succeeds, and the reverse gives false. A
    // component that is not made leaves nothing to initialise, so the answer is false.
    const Case cases[] = {
        {Own(), true},
        {Own({{"initialiseResult", 1}}), false},
        {Separate({{"initialiseResult", 1}}), true},
        {Separate({}, {{"initialiseResult", 1}}), false},
        {One({{"cid", "Syn"}, {"instantiateResult", 1}}), false},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        auto path = MakeComponentModule(caseDir / "Case.zoq3", c.config);
        {
            // The inner block unloads the module before its log is read, while the directory
            // outside it still exists.
            ZoqModule caseModule(path.c_str());
            PClassInfo2 info{};
            caseModule.factory->extendedClassInfoAt(caseModule.factory->numberOfClasses() - 1, &info);
            auto* caseProvider = new PlugProvider(caseModule.factory, info, false);
            EXPECT_EQ(caseProvider->setupPlugin(), c.expected) << c.config.dump();
            // Called for the failed cases as well: whatever was made before the failure must still
            // be ended, as the leftovers check confirms.
            caseProvider->terminatePlugin();
            caseProvider->release();
        }
        EXPECT_EQ(ModuleLog(path).Leftovers(), "") << c.config.dump();
    }
}

TEST_F(Provider, ASecondGetComponentHandsOutTheLiveInstance)
{
    Open(Own());
    Zoq::IComponent* first = provider->getComponent();
    Zoq::IComponent* second = provider->getComponent();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Log().starting("instantiate ").size(), 1u);
    // The second call added a reference of its own. It is given back separately because
    // releasePlugIn accounts for just one.
    second->release();
    provider->releasePlugIn(first, nullptr);
}

class PersistentProvider : public Provider {
protected:
    PersistentProvider() { persistent = true; }
};

TEST_F(PersistentProvider, OneInstanceLivesAsLongAsTheProvider)
{
    Open(Separate());
    EXPECT_EQ(Log().starting("initialise ").size(), 2u) << "set up by the constructor";
    // The second round shows that handing the objects back did not end them: the two instantiate
    // lines counted afterwards cover both rounds.
    for (int round = 0; round < 2; ++round) {
        Zoq::IComponent* component = provider->getComponent();
        Zoq::IEditController* controller = provider->getController();
        ASSERT_NE(component, nullptr);
        ASSERT_NE(controller, nullptr);
        provider->releasePlugIn(component, controller);
    }
    EXPECT_EQ(Log().starting("instantiate ").size(), 2u);
    EXPECT_TRUE(Log().starting("shutDown").empty());
    EXPECT_EQ(provider->release(), 0u);
    // The provider is gone, so TearDown must not release it again.
    provider = nullptr;
    // One line each for the component and the controller, written only when the provider itself
    // ended.
    EXPECT_EQ(Log().starting("shutDown").size(), 2u);
}

}  // namespace
