// Turns one class of a component module's factory into a working component
// and edit controller, initialised with the host context, and shuts them
// down and releases them again.
#pragma once

#include <string>

#include "hosting/IPlugProvider.h"
#include "hosting/IPluginFactory2.h"
#include "hosting/PClassInfo2.h"
#include "hosting/TOwnInterface.h"

namespace Orvanta {

class PlugProvider final : public TOwnInterface<IPlugProvider, PlugProvider> {
public:
    // `factory` is borrowed and must stay usable while plug-ins are set up.
    // With `persistentPlugIn` false, each getComponent sets an instance up
    // and each releasePlugIn ends it; with true, one instance lives as long
    // as the provider.
    PlugProvider(IPluginFactory2* factory, PClassInfo2 classInfo, bool persistentPlugIn);

    // IPlugProvider
    Zoq::IComponent* getComponent() override;
    Zoq::IEditController* getController() override;
    ZoqResult releasePlugIn(Zoq::IComponent* component, Zoq::IEditController* controller) override;

    // FUnknown (TOwnInterface): answers FUnknown and IPlugProvider. The last
    // release destroys the provider, which ends whatever is still set up.

    // Creates, connects and initialises component and controller. False when
    // no component was made, else whether the last initialisation succeeded.
    bool setupPlugin();
    // Shuts component and controller down and releases them.
    void terminatePlugin();

    // Why the last setupPlugin made no component, or made it without a
    // controller, in one line; empty when it made both.
    const std::string& setupFailure() const { return failure; }
    // Whether a controller is set up now.
    bool hasController() const { return controller != nullptr; }

private:
    friend class TOwnInterface<IPlugProvider, PlugProvider>;
    ~PlugProvider();

    bool setupController(FUnknown* context, bool ok);

    Zoq::IComponent* component = nullptr;
    Zoq::IEditController* controller = nullptr;
    bool persistentPlugIn;
    IPluginFactory2* factory;
    PClassInfo2 classInfo;
    std::string failure;  // see setupFailure
};

}  // namespace Orvanta
