// The legacy route's reader: probes one legacy plug-in and appends its
// instrument record to the driver's list.
//
// Called by the probe on its one thread. The reader borrows the record list
// and the listener; it owns the loaded plug-in between the phases of the
// describing form and lets it go at Close or when it ends. Failures are
// answered as result codes (driver/ResultCode.h), and told to the listener
// with their reason.
#pragma once

#include <memory>
#include <string>

#include "driver/SZOQiInfo.h"
#include "legacy/AEffect.h"
#include "legacy/CPluginLoader.h"
#include "legacy/ILegacyProbeListener.h"

class CZOQ2ParamFinder {
public:
    // `instruments` is borrowed; the reader only appends to it. May be null,
    // which every probe answers with code 4. `listener` is borrowed and may
    // be null.
    explicit CZOQ2ParamFinder(SZOQiInfoList* instruments, ILegacyProbeListener* listener = nullptr);
    // Lets a plug-in still loaded go, without sending a close request: only
    // a failure (an exception) leaves an instance open here.
    ~CZOQ2ParamFinder();
    CZOQ2ParamFinder(const CZOQ2ParamFinder&) = delete;
    CZOQ2ParamFinder& operator=(const CZOQ2ParamFinder&) = delete;

    // Probes the plug-in at `path`: loads it, creates its instance, checks
    // that it is a synthesizer and lists the bypass parameter and every
    // automatable parameter. Returns 0, 4, 5, 6, 7 or 8 (driver/ResultCode.h).
    // On 0 exactly one record has been appended, on every other code none.
    // Before it returns the instance has been closed (when one was opened)
    // and the bundle unloaded, so the record holds only copies.
    int LoadAndReadZOQ2(const std::string& path);

    // LoadAndReadZOQ2 in the phases of the describing form, which together
    // send the same requests in the same order:
    //
    // ReadInstrument probes as LoadAndReadZOQ2 does, but keeps the bundle
    // loaded, and on 8 (not a synthesizer) also keeps the instance open
    // without its close request.
    int ReadInstrument(const std::string& path);
    // After ReadInstrument answered 8: asks the open instance for its
    // parameters with an instrument's requests and tells the listener what
    // an instrument's record would hold; nothing is appended. Does nothing
    // without an open instance.
    void ReadEffectParameters();
    // Sends the close request to an instance still open, then unloads and
    // releases the bundle.
    void Close();

private:
    // Sends one request; the answer's low 32 bits, as a signed value.
    static int32_t Send(AEffect* effect, int32_t opcode, int32_t index, void* ptr);

    // Appends a record for every automatable parameter, in index order.
    static void ReadAutomatableParameters(AEffect* effect, SZOQiInfo* instrument, SZOQiParameterInfo* parameter);

    // The bypass parameter and every automatable one, told to the listener.
    SZOQiInfo ReadParameters();
    int Fail(int code, const char* step, const std::string& message);
    void Step(const char* step);

    SZOQiInfoList* instruments;
    ILegacyProbeListener* listener;
    std::unique_ptr<CPluginLoader> loader;
    AEffect* effect = nullptr;  // the open instance, until its close request
};
