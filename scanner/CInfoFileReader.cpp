/*
 * Parses a line-based text into a list of instruments, each with a name and parameters, and each
 * parameter with an id, a name and unit names. ReadFile loads the bytes and hands them to Parse,
 * which resets the shared cursor (`rest` and `lineNumber`). The nested readers then take one line
 * at a time through NextLine, so the order of their calls is the format itself. The first failure
 * stores its message through Fail, and the false it answers travels up unchanged.
 */
#include "scanner/CInfoFileReader.h"

#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "driver/ParameterIds.h"

namespace {

// A line as the message shows it: printable, and short enough to read.
std::string Quote(std::string_view line)
{
    // A line of 45 bytes shows its first 40 and then "...", and "5\r" shows as "5?".
    constexpr size_t kShown = 40;
    std::string shown;
    for (char c : line.substr(0, kShown)) {
        unsigned char byte = static_cast<unsigned char>(c);
        shown += (byte >= 0x20 && byte <= 0x7E) ? c : '?';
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
    // "-" leaves no digits, "007" and "-007" fail on the leading zero, and "0" passes because it
    // is a single digit. "-0" needs its own test, as its digits alone look valid.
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

}  // namespace

bool CInfoFileReader::ReadFile(const std::filesystem::path& file, SZOQiInfoList* instruments)
{
    if (instruments == nullptr) {
        error = "no record list given";
        return false;
    }
    instruments->clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Fail("cannot open " + file.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return Fail("cannot read " + file.string());
    }
    // The temporary string lives until Parse returns, so the views taken into it hold during
    // parsing. An empty file arrives as an empty text, which Parse refuses.
    return Parse(content.str(), instruments);
}

bool CInfoFileReader::Parse(std::string_view text, SZOQiInfoList* instruments)
{
    error.clear();
    if (instruments == nullptr) {
        error = "no record list given";
        return false;
    }
    instruments->clear();
    rest = text;
    lineNumber = 0;
    if (text.empty()) {
        return Fail("the file is empty");
    }
    // With a line feed at the very end, NextLine can fail only once `rest` is empty, so an
    // unfinished last line cannot pass for a whole one.
    if (text.back() != '\n') {
        return Fail("the last line has no line feed: the file is cut short");
    }

    long long count = 0;
    if (!ReadNumber("instrument count", 1, INT_MAX, &count)) {
        return false;
    }
    // Collected apart, so that `instruments` stays empty unless the whole text is accepted.
    SZOQiInfoList read;
    // The count reserves no memory: a count of 2000000000 followed by two instruments fails at the
    // first missing line.
    for (long long i = 0; i < count; ++i) {
        SZOQiInfo instrument;
        if (!ReadInstrument(&instrument)) {
            return false;
        }
        read.push_back(std::move(instrument));
    }
    if (!rest.empty()) {
        return Fail("line " + std::to_string(lineNumber + 1) + ": text after the last instrument");
    }
    *instruments = std::move(read);
    return true;
}

bool CInfoFileReader::ReadInstrument(SZOQiInfo* instrument)
{
    long long count = 0;
    if (!ReadName("instrument name", &instrument->name) || !ReadNumber("parameter count", 0, INT_MAX, &count)) {
        return false;
    }
    for (long long i = 0; i < count; ++i) {
        SZOQiParameterInfo parameter;
        if (!ReadParameter(&parameter)) {
            return false;
        }
        instrument->parameters.push_back(std::move(parameter));
    }
    return true;
}

bool CInfoFileReader::ReadParameter(SZOQiParameterInfo* parameter)
{
    long long id = 0;
    long long units = 0;
    // The chain stops at the first failure, which keeps that reader's message and leaves the later
    // lines unread.
    if (!ReadNumber("parameter id", INT32_MIN, kMaxParameterId, &id) || !ReadName("parameter name", &parameter->name) ||
        !ReadNumber("unit count", 0, INT_MAX, &units)) {
        return false;
    }
    parameter->id = static_cast<int32_t>(id);
    for (long long i = 0; i < units; ++i) {
        std::string unit;
        if (!ReadName("unit name", &unit)) {
            return false;
        }
        parameter->unitNames.push_back(std::move(unit));
    }
    return true;
}

bool CInfoFileReader::NextLine(std::string_view* line)
{
    // An empty line is a valid result here: ReadName takes it as an empty name, while ReadNumber
    // refuses it.
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        return false;
    }
    *line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    ++lineNumber;
    return true;
}

// Checks the form before the range: "+5" is refused as not decimal, while "0" for the instrument
// count is decimal but below the lowest value, 1.
bool CInfoFileReader::ReadNumber(const char* what, long long lowest, long long highest, long long* number)
{
    std::string_view line;
    if (!NextLine(&line)) {
        return Fail("the file ends where the " + std::string(what) + " should be");
    }
    std::string at = "line " + std::to_string(lineNumber) + ": ";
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

bool CInfoFileReader::ReadName(const char* what, std::string* name)
{
    std::string_view line;
    if (!NextLine(&line)) {
        return Fail("the file ends where the " + std::string(what) + " should be");
    }
    for (char c : line) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            return Fail("line " + std::to_string(lineNumber) + ": the " + what +
                        " holds a byte outside printable ASCII");
        }
    }
    // Copies the bytes, because `line` is a view into the caller's text.
    name->assign(line);
    return true;
}

bool CInfoFileReader::Fail(const std::string& message)
{
    error = message;
    return false;
}
