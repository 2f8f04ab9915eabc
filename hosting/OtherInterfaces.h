// Interfaces of the component model that the probe never asks for and never
// calls. They are declared only so that each carries its identifier; their
// operations are deliberately left out, so nothing can call them.
#pragma once

#include "hosting/FUnknown.h"
#include "hosting/IPluginFactory2.h"

namespace Orvanta {

class ITestFactory : public FUnknown {
public:
    static const FUID iid;
};

class ITestSuite : public FUnknown {
public:
    static const FUID iid;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static const FUID iid;
};

}  // namespace Orvanta

namespace Orvanta::Zoq {

class IUnitData : public FUnknown {
public:
    static const FUID iid;
};

class IProgramListData : public FUnknown {
public:
    static const FUID iid;
};

class IUnitHandler : public FUnknown {
public:
    static const FUID iid;
};

class IEditControllerHostEditing : public FUnknown {
public:
    static const FUID iid;
};

class IMidiMapping : public FUnknown {
public:
    static const FUID iid;
};

class IEditController2 : public FUnknown {
public:
    static const FUID iid;
};

class IComponentHandler2 : public FUnknown {
public:
    static const FUID iid;
};

class IComponentHandler : public FUnknown {
public:
    static const FUID iid;
};

class IAudioPresentationLatency : public FUnknown {
public:
    static const FUID iid;
};

class IAudioProcessor : public FUnknown {
public:
    static const FUID iid;
};

}  // namespace Orvanta::Zoq
