#include "driver/CInfoFile.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "driver/ParameterIds.h"
#include "platform/COutputFile.h"

namespace {

// The bytes a name may hold in the file.
bool IsUsableLetter(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// Lines are collected in memory, and handed to the C library a block at a
// time when they go to a file: formatting each line through the stream costs
// more than reading the parameters on a large module, and a block at a time
// keeps a large file out of the probe's memory.
class LineWriter {
public:
    // Into `text` alone, when `file` is null; `text` then holds every line.
    LineWriter(std::string* text, std::FILE* file) : buffer(*text), file(file) {}

    void Number(long long number)
    {
        char digits[24];
        const auto converted = std::to_chars(digits, digits + sizeof digits, number);
        buffer.append(digits, converted.ptr);
        EndLine();
    }

    // Written from the string's own length, so a name of any size goes out whole.
    void Text(const std::string& text)
    {
        buffer += text;
        EndLine();
    }

    // Writes what is left; false when any write failed.
    bool Finish()
    {
        Flush();
        return written;
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

    void EndLine()
    {
        buffer += '\n';
        if (buffer.size() >= kBlockSize) {
            Flush();
        }
    }

    void Flush()
    {
        if (file == nullptr) {
            return;
        }
        written = written && std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
        buffer.clear();
    }

    std::string& buffer;
    std::FILE* file;
    bool written = true;
};

void WriteRecords(LineWriter& lines, SZOQiInfoList& instruments)
{
    lines.Number(static_cast<long long>(instruments.size()));
    for (SZOQiInfo& instrument : instruments) {
        CInfoFile::ReplaceUnusableLetters(&instrument.name);
        lines.Text(instrument.name);
        lines.Number(static_cast<long long>(instrument.parameters.size()));
        for (SZOQiParameterInfo& parameter : instrument.parameters) {
            CInfoFile::ReplaceUnusableLetters(&parameter.name);
            lines.Number(parameter.id);
            lines.Text(parameter.name);
            lines.Number(static_cast<long long>(parameter.unitNames.size()));
            for (std::string& unit : parameter.unitNames) {
                CInfoFile::ReplaceUnusableLetters(&unit);
                lines.Text(unit);
            }
        }
    }
}

// A line as a message shows it: printable, and short enough to read.
std::string Quote(std::string_view line)
{
    constexpr size_t kShown = 40;
    std::string shown;
    for (char c : line.substr(0, kShown)) {
        shown += IsUsableLetter(static_cast<unsigned char>(c)) ? c : '?';
    }
    if (line.size() > kShown) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

// The writer formats numbers as "%d": an optional minus sign, then digits
// without leading zeros, and no "-0".
bool IsDecimal(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0') || text == "-0") {
        return false;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Reads the text one line at a time and keeps the line number for the
// messages. Each read answers false with `error` set when the line is not
// what the format puts there.
class LineReader {
public:
    LineReader(std::string_view text, std::string* error) : rest(text), error(error) {}

    bool AtEnd() const { return rest.empty(); }
    unsigned long LineNumber() const { return lineNumber; }

    bool ReadNumber(const char* what, long long lowest, long long highest, long long* number)
    {
        std::string_view line;
        if (!NextLine(what, &line)) {
            return false;
        }
        const std::string at = "line " + std::to_string(lineNumber) + ": ";
        if (!IsDecimal(line)) {
            return Fail(at + "expected the " + what + " as a decimal number, found " + Quote(line));
        }
        // A number too long for the conversion is out of range like any other.
        long long value = 0;
        auto [end, status] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (status != std::errc() || end != line.data() + line.size() || value < lowest || value > highest) {
            return Fail(at + "the " + what + " " + Quote(line) + " is out of range");
        }
        *number = value;
        return true;
    }

    bool ReadName(const char* what, std::string_view* name)
    {
        std::string_view line;
        if (!NextLine(what, &line)) {
            return false;
        }
        for (char c : line) {
            if (!IsUsableLetter(static_cast<unsigned char>(c))) {
                return Fail("line " + std::to_string(lineNumber) + ": the " + what +
                            " holds a byte outside printable ASCII");
            }
        }
        *name = line;
        return true;
    }

private:
    bool NextLine(const char* what, std::string_view* line)
    {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return Fail("the file ends where the " + std::string(what) + " should be");
        }
        *line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        ++lineNumber;
        return true;
    }

    bool Fail(const std::string& message)
    {
        *error = message;
        return false;
    }

    std::string_view rest;  // the text not yet read
    unsigned long lineNumber = 0;
    std::string* error;
};

bool ReadParameter(LineReader& lines, std::vector<std::string_view>& units, IInfoFileVisitor& visitor)
{
    long long id = 0;
    long long unitCount = 0;
    std::string_view name;
    if (!lines.ReadNumber("parameter id", INT32_MIN, kMaxParameterId, &id) ||
        !lines.ReadName("parameter name", &name) || !lines.ReadNumber("unit count", 0, INT_MAX, &unitCount)) {
        return false;
    }
    units.clear();
    for (long long i = 0; i < unitCount; ++i) {
        std::string_view unit;
        if (!lines.ReadName("unit name", &unit)) {
            return false;
        }
        units.push_back(unit);
    }
    visitor.OnParameter(static_cast<int32_t>(id), name, units);
    return true;
}

bool ReadInstrument(LineReader& lines, std::vector<std::string_view>& units, IInfoFileVisitor& visitor)
{
    std::string_view name;
    long long count = 0;
    if (!lines.ReadName("instrument name", &name) || !lines.ReadNumber("parameter count", 0, INT_MAX, &count)) {
        return false;
    }
    visitor.OnInstrument(name, static_cast<int>(count));
    for (long long i = 0; i < count; ++i) {
        if (!ReadParameter(lines, units, visitor)) {
            return false;
        }
    }
    return true;
}

// Builds the records of a file from its events.
class RecordBuilder final : public IInfoFileVisitor {
public:
    explicit RecordBuilder(SZOQiInfoList* records) : records(records) {}

    void OnInstrument(std::string_view name, int) override
    {
        SZOQiInfo& instrument = records->emplace_back();
        instrument.name = name;
    }

    void OnParameter(int32_t id, std::string_view name, std::span<const std::string_view> unitNames) override
    {
        SZOQiParameterInfo& parameter = records->back().parameters.emplace_back();
        parameter.id = id;
        parameter.name = name;
        parameter.unitNames.assign(unitNames.begin(), unitNames.end());
    }

private:
    SZOQiInfoList* records;
};

class IgnoringVisitor final : public IInfoFileVisitor {
public:
    void OnInstrument(std::string_view, int) override {}
    void OnParameter(int32_t, std::string_view, std::span<const std::string_view>) override {}
};

}  // namespace

bool CInfoFile::Write(const std::string& path, SZOQiInfoList* instruments)
{
    if (instruments == nullptr || instruments->empty()) {
        return true;
    }
    COutputFile output;
    if (!output.Open(path)) {
        return false;
    }
    std::string block;
    LineWriter lines(&block, output.Stream());
    WriteRecords(lines, *instruments);
    if (!lines.Finish()) {
        output.Abandon();
        return false;
    }
    return output.Commit();
}

std::string CInfoFile::Format(SZOQiInfoList* instruments)
{
    std::string text;
    if (instruments == nullptr || instruments->empty()) {
        return text;
    }
    LineWriter lines(&text, nullptr);
    WriteRecords(lines, *instruments);
    lines.Finish();
    return text;
}

void CInfoFile::ReplaceUnusableLetters(std::string* text)
{
    if (!text) {
        return;
    }
    for (char& c : *text) {
        if (!IsUsableLetter(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
}

bool CInfoFile::Parse(std::string_view text, IInfoFileVisitor& visitor)
{
    error.clear();
    if (text.empty()) {
        return Fail("the file is empty");
    }
    if (text.back() != '\n') {
        return Fail("the last line has no line feed: the file is cut short");
    }
    LineReader lines(text, &error);
    long long count = 0;
    if (!lines.ReadNumber("instrument count", 1, INT_MAX, &count)) {
        return false;
    }
    std::vector<std::string_view> units;
    for (long long i = 0; i < count; ++i) {
        if (!ReadInstrument(lines, units, visitor)) {
            return false;
        }
    }
    if (!lines.AtEnd()) {
        return Fail("line " + std::to_string(lines.LineNumber() + 1) + ": text after the last instrument");
    }
    return true;
}

bool CInfoFile::Parse(std::string_view text, SZOQiInfoList* instruments)
{
    error.clear();
    if (instruments == nullptr) {
        return Fail("no record list given");
    }
    instruments->clear();
    SZOQiInfoList read;
    RecordBuilder builder(&read);
    if (!Parse(text, builder)) {
        return false;
    }
    *instruments = std::move(read);
    return true;
}

bool CInfoFile::Check(std::string_view text)
{
    IgnoringVisitor ignoring;
    return Parse(text, ignoring);
}

bool CInfoFile::ReadText(const std::filesystem::path& file, std::string* text)
{
    error.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Fail("cannot open " + file.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return Fail("cannot read " + file.string());
    }
    *text = std::move(content).str();
    return true;
}

bool CInfoFile::ReadFile(const std::filesystem::path& file, SZOQiInfoList* instruments)
{
    if (instruments == nullptr) {
        return Fail("no record list given");
    }
    instruments->clear();
    std::string text;
    return ReadText(file, &text) && Parse(text, instruments);
}

bool CInfoFile::Fail(const std::string& message)
{
    error = message;
    return false;
}
