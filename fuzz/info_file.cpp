// The info file on both sides. Mode 0: any bytes go to the reader; whatever
// it accepts must be exactly what the writer writes for the records it read,
// so the reader takes nothing the writer could not have made, and the check
// alone must agree with it. Mode
// 1: records made from the bytes (any names, ids, counts) go through the
// writer and back through the reader, and must come back as the writer
// cleaned them.
#include <cstdint>
#include <string>

#include "driver/CInfoFile.h"
#include "driver/ParameterIds.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTempDir.h"

namespace {

bool SameRecords(const SZOQiInfoList& a, const SZOQiInfoList& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].parameters.size() != b[i].parameters.size()) {
            return false;
        }
        for (size_t j = 0; j < a[i].parameters.size(); ++j) {
            const auto& p = a[i].parameters[j];
            const auto& q = b[i].parameters[j];
            if (p.id != q.id || p.name != q.name || p.unitNames != q.unitNames) {
                return false;
            }
        }
    }
    return true;
}

std::string Write(const SZOQiInfoList& records, SZOQiInfoList* cleaned)
{
    const auto file = zoqfuzz::TempDir() / "info.txt";
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    *cleaned = records;
    ZOQ_FUZZ_CHECK(CInfoFile::Write(file.string(), cleaned));
    return zoqfuzz::ReadBytes(file);
}

void ReaderTakesOnlyWhatTheWriterWrites(const std::string& text)
{
    CInfoFile reader;
    SZOQiInfoList records;
    const bool parsed = reader.Parse(text, &records);
    ZOQ_FUZZ_CHECK(CInfoFile().Check(text) == parsed);
    if (!parsed) {
        ZOQ_FUZZ_CHECK(records.empty() && !reader.Error().empty());
        return;
    }
    SZOQiInfoList cleaned;
    ZOQ_FUZZ_CHECK(Write(records, &cleaned) == text);
    ZOQ_FUZZ_CHECK(SameRecords(cleaned, records));
}

SZOQiInfoList MakeRecords(zoqfuzz::FuzzInput& in)
{
    SZOQiInfoList records(1 + in.Byte() % 4);
    for (auto& record : records) {
        record.name = in.Bytes(300);
        record.parameters.resize(in.Byte() % 8);
        for (auto& parameter : record.parameters) {
            // Ids above the limit are never kept by the readers of plug-ins.
            parameter.id = in.Value<int32_t>();
            if (parameter.id > kMaxParameterId) {
                parameter.id = kBypassParameterId;
            }
            parameter.name = in.Bytes(300);
            parameter.unitNames.resize(in.Byte() % 4);
            for (auto& unit : parameter.unitNames) {
                unit = in.Bytes(300);
            }
        }
    }
    return records;
}

void WrittenRecordsReadBack(zoqfuzz::FuzzInput& in)
{
    SZOQiInfoList cleaned;
    const std::string text = Write(MakeRecords(in), &cleaned);
    CInfoFile reader;
    SZOQiInfoList read;
    ZOQ_FUZZ_CHECK(reader.Parse(text, &read));
    ZOQ_FUZZ_CHECK(SameRecords(read, cleaned));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zoqfuzz::FuzzInput input(data, size);
    if (input.Byte() & 1) {
        WrittenRecordsReadBack(input);
    } else {
        ReaderTakesOnlyWhatTheWriterWrites(input.Rest());
    }
    return 0;
}
