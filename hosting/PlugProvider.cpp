/*
 * Makes one plug-in class's component and edit controller through the factory, lends them out with
 * counted references, and shuts them down again. A persistent provider sets the pair up in its
 * constructor and keeps it until destruction; any other sets it up in getComponent and ends it in
 * releasePlugIn, so getController yields an object only between those two calls. The provider
 * holds references of its own, apart from those it hands out.
 */
#include "hosting/PlugProvider.h"

#include <cstring>

#include "hosting/FUnknownPtr.h"

namespace Orvanta {

PlugProvider::PlugProvider(IPluginFactory2* factory, PClassInfo2 classInfo, bool persistentPlugIn)
    : persistentPlugIn(persistentPlugIn), factory(factory), classInfo(classInfo)
{
    if (persistentPlugIn) {
        setupPlugin();
    }
}

PlugProvider::~PlugProvider()
{
    terminatePlugin();
}

Zoq::IComponent* PlugProvider::getComponent()
{
    // A second call before releasePlugIn hands out the live instance again
    // instead of setting up over it, which would lose it.
    if (!persistentPlugIn && component == nullptr) {
        setupPlugin();
    }
    if (component != nullptr) {
        component->addRef();
    }
    return component;
}

Zoq::IEditController* PlugProvider::getController()
{
    if (controller != nullptr) {
        controller->addRef();
    }
    return controller;
}

ZoqResult PlugProvider::releasePlugIn(Zoq::IComponent* givenComponent, Zoq::IEditController* givenController)
{
    // The caller's references go back first while the provider still holds its own, so the plug-in
    // is alive for the shutDown that terminatePlugin sends.
    if (givenComponent != nullptr) {
        givenComponent->release();
    }
    if (givenController != nullptr) {
        givenController->release();
    }
    if (!persistentPlugIn) {
        terminatePlugin();
    }
    return kResultOk;
}

bool PlugProvider::setupPlugin()
{
    FUnknown* context = gStandardPluginContext;
    void* made = nullptr;
    failure.clear();
    if (factory == nullptr) {
        failure = "no factory to make the component";
        return false;
    }
    // A refusing plug-in may have written into the out-pointer; only an
    // accepted call's object is kept.
    const ZoqResult result = factory->instantiateClass(classInfo.classId, Zoq::IComponent::iid.data, &made);
    if (result != kResultOk || made == nullptr) {
        failure = "the factory made no component: instantiateClass answered " + std::to_string(result) +
                  (result == kResultOk ? " without an object" : "");
        return false;
    }
    component = static_cast<Zoq::IComponent*>(made);
    bool ok = component->initialiseWithContext(context) == kResultOk;

    void* ownController = nullptr;
    // A component that is its own controller is one object held by two references, 1 from the
    // factory and 1 added by this query, matched by the two releases in terminatePlugin. It is
    // already initialised, so that step is not repeated.
    if (component->queryInterface(Zoq::IEditController::iid.data, &ownController) == kResultOk) {
        controller = static_cast<Zoq::IEditController*>(ownController);
        return ok;
    }
    return setupController(context, ok);
}

// Makes and initialises the separate controller the component names, if any.
bool PlugProvider::setupController(FUnknown* context, bool ok)
{
    FUID controllerClassId;
    const ZoqResult fetched = component->fetchControllerClassId(controllerClassId.data);
    // Having no controller does not fail the setup: the component's own result stands, and
    // `failure` explains why getController will answer null.
    if (fetched != kResultOk || !controllerClassId.isValid()) {
        failure = "the component is no edit controller and names none: fetchControllerClassId answered " +
                  std::to_string(fetched) + (fetched == kResultOk ? " with an empty identifier" : "");
        return ok;
    }
    void* made = nullptr;
    const ZoqResult result = factory->instantiateClass(controllerClassId.data, Zoq::IEditController::iid.data, &made);
    if (result != kResultOk || made == nullptr) {
        char classId[33];
        controllerClassId.toString(classId);
        failure = std::string("the factory made no edit controller of class ") + classId +
                  ": instantiateClass answered " + std::to_string(result) +
                  (result == kResultOk ? " without an object" : "");
        return ok;
    }
    controller = static_cast<Zoq::IEditController*>(made);
    return controller->initialiseWithContext(context) == kResultOk;
}

void PlugProvider::terminatePlugin()
{
    bool isOwnController = false;
    if (component != nullptr) {
        {
            // The query comes before shutDown, while the component is still in use, and the block
            // gives its temporary reference back before the shutdown starts.
            FUnknownPtr<Zoq::IEditController> asController(component);
            isOwnController = static_cast<bool>(asController);
        }
        component->shutDown();
    }
    // When both pointers lead to one object, this call would shut it down a second time.
    if (controller != nullptr && !isOwnController) {
        controller->shutDown();
    }
    if (component != nullptr) {
        component->release();
        // Clearing the pointer lets getComponent set up a fresh instance and makes a repeated
        // call, such as the destructor's after releasePlugIn, do nothing.
        component = nullptr;
    }
    if (controller != nullptr) {
        controller->release();
        controller = nullptr;
    }
}

}  // namespace Orvanta
