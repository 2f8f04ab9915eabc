// Hears what the readers tell about one probe (ILegacyProbeListener,
// IModuleProbeListener) and what the probe itself decides, writes it to the
// description when the probe describes (CDescriptionWriter), and keeps why
// the probe failed, for the one line it prints on its standard error.
//
// Made by the probe (CZOQiInfoFinder) for one run, used on its one thread.
// Borrows the description writer (null when the probe does not describe).
// Throws std::bad_alloc when memory runs out, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/CDescriptionWriter.h"
#include "hosting/IModuleProbeListener.h"
#include "legacy/ILegacyProbeListener.h"

class CProbeListener final : public ILegacyProbeListener, public Orvanta::IModuleProbeListener {
public:
    explicit CProbeListener(CDescriptionWriter* description) : description(description) {}

    // Both readers.
    void OnStep(const char* step) override;
    void OnFailure(const char* step, const std::string& message) override;

    // The legacy reader.
    void OnCategory(int32_t category, const std::string& name) override;
    void OnReading() override;
    void OnParameters(const SZOQiInfo& record) override;

    // The component reader.
    void OnClass(int32_t index, const Orvanta::PClassInfo2& info, bool instrument, bool audioModule) override;
    void OnReading(int32_t index) override;
    void OnClassFailure(int32_t index, const char* step, const std::string& message) override;

    // The result is settled: `code`, and whether an info file was written.
    // Makes the reason of a failure (every code but 0 and 2, and 0 without
    // an info file, where no instrument class could be read) and writes
    // the result line.
    void Settle(int code, bool wroteFile);

    // Why the probe failed, in one line without the program's name; empty
    // when it did not (or before Settle).
    const std::string& Reason() const { return reason; }

    // `text` fit for one line: valid UTF-8, every control character a
    // space.
    static std::string OneLine(std::string_view text);

private:
    CDescriptionWriter* description;
    std::string failure;       // the first failure of the plug-in as a whole
    std::string classFailure;  // the first failure of a class, with its name
    int32_t failedClasses = 0;
    std::unordered_map<int32_t, std::string> classNames;  // of the classes that are read
    std::string reason;
    bool settled = false;
};
