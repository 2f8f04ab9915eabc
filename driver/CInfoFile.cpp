/*
 * Turns instrument records into the info file's line text and reads such text back. Writing cleans
 * the names, lays the records out in a CInfoFileText and sends that to an output file, or returns
 * it as a string. Reading goes line by line through one LineReader, with each count saying how
 * many entries follow, and reports what it finds to a visitor. Filling a record list and merely
 * checking a text are the same parse with different visitors. The first mismatch stops the parse
 * and leaves its message in the object's error.
 */
#include "driver/CInfoFile.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <vector>

#include "driver/CInfoFileText.h"
#include "driver/ParameterIds.h"
#include "platform/COutputFile.h"

namespace {

// Names are cleaned in place first, as the records' callers rely on.
void AddRecords(CInfoFileText& text, SZOQiInfoList& instruments)
{
    for (SZOQiInfo& instrument : instruments) {
        CInfoFile::ReplaceUnusableLetters(&instrument.name);
        text.BeginInstrument(instrument.name);
        for (SZOQiParameterInfo& parameter : instrument.parameters) {
            CInfoFile::ReplaceUnusableLetters(&parameter.name);
            text.BeginParameter(parameter.id);
            text.NameLine(parameter.name);
            // The count goes ahead of the unit names because the reader has no other sign of where
            // they end: a parameter in two units gives id, name, 2 and then two name lines.
            text.NumberLine(static_cast<long long>(parameter.unitNames.size()));
            for (std::string& unit : parameter.unitNames) {
                CInfoFile::ReplaceUnusableLetters(&unit);
                text.NameLine(unit);
            }
        }
    }
}

// A line as a message shows it: printable, and short enough to read.
std::string Quote(std::string_view line)
{
    // A line of 45 letters is shown as its first 40 and three dots; one of exactly 40 is shown
    // whole.
    constexpr size_t kShown = 40;
    std::string shown;
    for (char c : line.substr(0, kShown)) {
        shown += CInfoFile::IsUsableLetter(static_cast<unsigned char>(c)) ? c : '?';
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
    // "0", "-5" and "120" pass; "", "-", "007", "-07", "+5" and "-0" do not. Size is not looked at
    // here, so a number of any length can pass.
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
    // `error` is written through on failure and must not be null; the text must outlive the reader
    // and the names it gives out.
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
        // A failed conversion leaves `value` at 0, which may well lie within the limits, so the
        // status is tested as well as the range.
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
        // An empty line passes as an empty name, since there is no letter to refuse.
        for (char c : line) {
            if (!CInfoFile::IsUsableLetter(static_cast<unsigned char>(c))) {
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
        // Steps over the line feed too. The number goes up only once a line is taken, so messages
        // about its content name that very line, counted from 1.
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
    // The caller lends one vector for the whole parse, so its memory is reused; a visitor must
    // copy the names it wants to keep past its call.
    units.clear();
    // Nothing is reserved from the count: a short file that claims 2000000000 units just fails at
    // the first line it lacks.
    for (long long i = 0; i < unitCount; ++i) {
        std::string_view unit;
        if (!lines.ReadName("unit name", &unit)) {
            return false;
        }
        units.push_back(unit);
    }
    // Sent only after the last unit name is read, so a visitor never sees half a parameter.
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
    // Sent before the parameters are read: if a later line is bad, the visitor has been told of
    // `count` parameters but received fewer.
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
        // back() needs a record to exist; ReadInstrument reports the instrument before its
        // parameters, which ensures that.
        SZOQiParameterInfo& parameter = records->back().parameters.emplace_back();
        parameter.id = id;
        parameter.name = name;
        // The views point into the parsed text; assigning them makes strings of the record's own.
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
    // Having nothing to write counts as success, and no file is opened, so one already at `path`
    // stays as it is.
    if (instruments == nullptr || instruments->empty()) {
        return true;
    }
    CInfoFileText text;
    AddRecords(text, *instruments);
    return Write(path, text);
}

bool CInfoFile::Write(const std::string& path, const CInfoFileText& text)
{
    if (text.Empty()) {
        return true;
    }
    COutputFile output;
    if (!output.Open(path)) {
        return false;
    }
    // Commit is reached only when the whole text has been written; a failed write abandons the
    // output instead.
    if (!text.WriteTo(output)) {
        output.Abandon();
        return false;
    }
    return output.Commit();
}

// The names in the caller's list are cleaned here as well, just as when writing to a file.
std::string CInfoFile::Format(SZOQiInfoList* instruments)
{
    if (instruments == nullptr) {
        return {};
    }
    CInfoFileText text;
    AddRecords(text, *instruments);
    return text.Text();
}

void CInfoFile::ReplaceUnusableLetters(std::string* text)
{
    if (!text) {
        return;
    }
    // Letters are replaced one for one, so the length of the text stays the same.
    for (char& c : *text) {
        c = CleanLetter(c);
    }
}

bool CInfoFile::Parse(std::string_view text, IInfoFileVisitor& visitor)
{
    error.clear();
    if (text.empty()) {
        return Fail("the file is empty");
    }
    // Tested before any event is sent. Without it a cut could pass unseen in a number, as a last
    // line of 12 shortened to 1 is still a decimal.
    if (text.back() != '\n') {
        return Fail("the last line has no line feed: the file is cut short");
    }
    LineReader lines(text, &error);
    long long count = 0;
    // At least one instrument is required, which fits Write making no file for an empty list.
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
    // Emptied first and filled only on success, so after a failed parse the caller holds an empty
    // list, not a partial one.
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
    // Runs the full parse and keeps only the verdict and the error text.
    IgnoringVisitor ignoring;
    return Parse(text, ignoring);
}

bool CInfoFile::Fail(const std::string& message)
{
    error = message;
    return false;
}
