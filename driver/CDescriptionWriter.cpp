/*
 * Builds each line of the description in one memory buffer and hands it to the file when it is
 * complete. Start empties the buffer and opens an object, the public method adds its fields, and
 * WriteLine closes and writes it. The parameters line alone spans several calls, from
 * BeginParameters through the parameter calls to EndParameters, and three flags track how far it
 * has come. The first write error is kept and silences later writes, while the calls themselves go
 * on as before.
 */
#include "driver/CDescriptionWriter.h"

#include <cstring>

#include "base/FUID.h"
#include "base/FieldText.h"
#include "platform/Utf8.h"

namespace {

// A parameter object's text between its values.
constexpr std::string_view kIdOpening = "{\"id\":";
constexpr std::string_view kNameKey = ",\"name\":";
constexpr std::string_view kUnitsKey = ",\"units\":";
constexpr std::string_view kClosing = "}";

}  // namespace

// The object as the library's writer would make it member by member, made
// as one value: each of the tens of thousands of parameters a module may
// list then costs two thirds of the instructions.
void CDescriptionWriter::SJson::Parameter(int32_t id, std::string_view name, std::string_view units)
{
    // Prefix puts the comma between array elements and counts the object as one value, so no
    // nesting level is opened for it. Id 7, name Gain and units [] give
    // {"id":7,"name":"Gain","units":[]}.
    Prefix(rapidjson::kObjectType);
    Put(kIdOpening);
    WriteInt(id);
    Put(kNameKey);
    WriteString(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    Put(kUnitsKey);
    Put(units);
    Put(kClosing);
    EndValue(true);
}

bool CDescriptionWriter::Open(const std::string& path, std::string* openError)
{
    return file.Open(path, openError);
}

void CDescriptionWriter::Begin(bool component)
{
    Start();
    json.Key("description");
    json.Int(1);
    json.Key("kind");
    json.String(component ? "component" : "legacy");
    WriteLine();
}

void CDescriptionWriter::Step(const char* step)
{
    Start();
    json.Key("step");
    json.String(step);
    WriteLine();
}

void CDescriptionWriter::Class(int32_t index, const Orvanta::PClassInfo2& info, bool instrument)
{
    // Room for 32 hex digits and the closing null.
    char id[33];
    Orvanta::FUID(info.classId).toString(id);
    Start();
    json.Key("class");
    json.Int(index);
    json.Key("id");
    json.String(id);
    json.Key("category");
    String(json, FieldText(info.category));
    json.Key("subCategories");
    String(json, FieldText(info.subCategories));
    json.Key("name");
    String(json, FieldText(info.className));
    json.Key("instrument");
    json.Bool(instrument);
    WriteLine();
}

void CDescriptionWriter::Legacy(int32_t category, std::string_view name)
{
    Start();
    json.Key("category");
    json.Int(category);
    json.Key("name");
    String(json, name);
    WriteLine();
}

void CDescriptionWriter::Reading(int32_t index)
{
    // Kept for BeginParameters, which takes its index from here.
    reading = index;
    Start();
    json.Key("reading");
    json.Int(index);
    WriteLine();
}

void CDescriptionWriter::BeginParameters(bool streamedList)
{
    // Start comes before the flags are set: it drops a parameters line still open and resets them.
    Start();
    inParameters = true;
    streamed = streamedList;
    json.Key("parameters");
    json.Int(reading);
    json.Key("list");
    json.StartArray();
}

void CDescriptionWriter::Parameter(int32_t id, std::string_view name, std::string_view units)
{
    ParameterObject(id, name, units, false);
}

void CDescriptionWriter::Utf8Parameter(int32_t id, std::string_view name, std::string_view units)
{
    ParameterObject(id, name, units, true);
}

void CDescriptionWriter::ParameterObject(int32_t id, std::string_view name, std::string_view units, bool valid)
{
    // With no parameters line open, as after a Failed line cut it short, the parameter is ignored.
    if (!inParameters) {
        return;
    }
    if (valid) {
        json.Parameter(id, name, units);
    } else {
        std::string made;
        json.Parameter(id, ValidUtf8(name, &made), units);
    }
    // Only the buffer is emptied; the JSON writer keeps its nesting and comma state, so the next
    // object carries on the same array. The check follows a whole parameter, so a piece never ends
    // inside one.
    if (streamed && buffer.GetSize() >= kPieceBytes) {
        Write(std::string_view(buffer.GetString(), buffer.GetSize()));
        handedOver = true;
        buffer.Clear();
    }
}

void CDescriptionWriter::EndParameters()
{
    if (!inParameters) {
        return;
    }
    json.EndArray();
    WriteLine();
}

void CDescriptionWriter::DropParameters()
{
    if (handedOver) {
        // What stands of the line is ended, so the next line is whole.
        Write("\n");
    }
    // A line held whole has left nothing in the file; its text in the buffer goes with the next
    // Start.
    inParameters = false;
    streamed = false;
    handedOver = false;
}

void CDescriptionWriter::Failed(int32_t index, const char* step, std::string_view message)
{
    Start();
    json.Key("failed");
    json.Int(index);
    json.Key("step");
    json.String(step);
    json.Key("error");
    String(json, message);
    WriteLine();
}

void CDescriptionWriter::Failure(const char* step, std::string_view message)
{
    Start();
    json.Key("error");
    String(json, message);
    json.Key("step");
    json.String(step);
    WriteLine();
}

void CDescriptionWriter::Result(int code)
{
    Start();
    json.Key("result");
    json.Int(code);
    WriteLine();
}

void CDescriptionWriter::End()
{
    Start();
    json.Key("end");
    json.Bool(true);
    WriteLine();
}

void CDescriptionWriter::String(SJson& writer, std::string_view text)
{
    // The view may point into `made`, so `made` must live until the string is written.
    std::string made;
    const std::string_view valid = ValidUtf8(text, &made);
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// Most text is valid UTF-8 already and is used as it is; other text is
// made valid in `made`.
std::string_view CDescriptionWriter::ValidUtf8(std::string_view text, std::string* made)
{
    if (IsUtf8(text)) {
        return text;
    }
    AppendValidUtf8(text, *made);
    return *made;
}

// Every line is one object; a line begun while another was being made
// (a parameters line the class never finished) replaces it.
void CDescriptionWriter::Start()
{
    if (inParameters) {
        DropParameters();
    }
    buffer.Clear();
    // Reset also forgets the nesting of an unfinished line, which would otherwise put the new
    // object inside its list.
    json.Reset(buffer);
    json.StartObject();
}

void CDescriptionWriter::WriteLine()
{
    json.EndObject();
    // Cleared before the early return, so a line that cannot be written still counts as ended.
    inParameters = false;
    streamed = false;
    handedOver = false;
    if (!file.IsOpen() || !error.empty()) {
        return;
    }
    // An empty Error() means success, so a failure that brings no text gets one here.
    if (!file.WriteLine(std::string_view(buffer.GetString(), buffer.GetSize()), &error) && error.empty()) {
        error = "a line could not be written";
    }
}

void CDescriptionWriter::Write(std::string_view text)
{
    if (!file.IsOpen() || !error.empty()) {
        return;
    }
    if (!file.Write(text, &error) && error.empty()) {
        error = "a line could not be written";
    }
}
