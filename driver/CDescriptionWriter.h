// The probe's description of a plug-in, written by
// `zoqiinfo --describe DESCRIPTION_PATH PLUGIN_PATH OUTPUT_PATH` beside the
// info file, and read by the scanner. This header owns the format.
//
// Text of one JSON object per line, UTF-8, each line ended by "\n" and
// handed to the system as soon as it is made, so a probe that dies keeps
// every line before: a reader takes the complete lines and ignores a last
// line without its "\n". Every object may gain fields later, and lines of
// kinds not listed here may appear: readers ignore fields and lines they do
// not know. The lines, in the order they come:
//
//   {"description":1,"kind":"component"|"legacy"}
//       First, always. The kind is the route the plug-in's path takes.
//   {"step":"<step>"}
//       Before the plug-in's code runs for a step outside the reading of a
//       class: a probe that dies after this line died in that step.
//       Legacy: "load" (the executable and its initialisers), "instance"
//       (the entry), "open", "category", "close". Component: "load",
//       "entry" (the module entry), "factory" (GetPluginFactory),
//       "classes" (the class list), "exit" (the factory's release, the
//       module's exit and its finalisers).
//   {"class":INDEX,"id":"<32 hex digits>","category":"...",
//    "subCategories":"...","name":"...","instrument":true|false}
//       Component: one line per class the factory lists, in listing order,
//       as soon as it is listed, before any instance is made. The id is
//       the class identifier in its plain text form (upper-case hex digits,
//       byte 0 first); subCategories is empty where the factory gives none.
//   {"category":N,"name":"..."}
//       Legacy: the category answer as a number (2 is a synthesizer), and
//       the instrument name the info file would use, as the plug-in wrote
//       it (the bundle's own name, else the path's base name).
//   {"reading":INDEX}
//       Before a class (legacy: INDEX 0, the one instance) is read; a
//       probe that dies after this line died in that class.
//   {"parameters":INDEX,"list":[{"id":ID,"name":"...","units":["outermost",
//    ...,"innermost"]},...]}
//       After: the parameters the info file lists for an instrument, the
//       same ids and unit paths in the same order (legacy: the bypass
//       parameter first, then the automatable ones; units always empty).
//   {"failed":INDEX,"step":"<step>","error":"<one line>"}
//       Instead, where the class could not be read. Steps: "component" (the
//       factory made no component), "controller" (no edit controller),
//       "parameters" (a negative unit or parameter count), "exception"
//       (the code of a class that is no instrument, or of a legacy plug-in
//       that is no synthesizer, threw while it was read).
//   {"error":"<one line>","step":"<step>"}
//       Why the probe wrote no info file: the line it also prints on its
//       standard error, without "zoqiinfo: ". Steps: those of the step
//       lines ("classes" also where no instrument class could be read, or
//       none is listed), and "arguments" (an empty path), "name" (a name
//       rule answered), "route" (no extension), "entry" (legacy: no entry is
//       exported), "instance" (legacy: the entry made none), "category"
//       (legacy: no synthesizer), "write" (the info file could not be
//       written). A result of 8 (no instrument) comes with one too.
//   {"result":CODE}
//       Once every instrument class is read and the info file is written
//       (or decided not written): the result code of the two-argument form.
//       The classes of the audio-module category that are no instrument
//       (component), and the parameters of a legacy plug-in that is no
//       synthesizer, are read only after this line, with the same requests
//       as an instrument's: a probe that dies there, or calls exit() there
//       (exit status 11), has written its info file and its result already,
//       and they stand.
//   {"end":true}
//       Last: the probe ended by itself, its exit status is the result.
//
// Names are as the plug-in wrote them, in UTF-8: UTF-16 converted exactly
// (an unpaired surrogate becomes U+FFFD), 8-bit text kept where it is valid
// UTF-8, each byte that is not replaced with U+FFFD. The info file's names
// stay cleaned as they are.
//
// A line that is not JSON stands only where a list handed over in pieces
// was cut short by a failure the probe survived; readers skip it like any
// line they cannot read.
//
// Made and used by the probe on its one thread; owns its file. A write that
// fails ends the writing (later lines are dropped) and is kept in Error();
// it never changes the probe's result.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "hosting/PClassInfo2.h"
#include "platform/CLineFile.h"

class CDescriptionWriter {
public:
    // Creates or empties the file at `path`. False, with `error` saying why,
    // when it cannot be opened.
    bool Open(const std::string& path, std::string* error);

    // Why a write failed; empty while every line was written.
    const std::string& Error() const { return error; }

    void Begin(bool component);
    void Step(const char* step);
    void Class(int32_t index, const Orvanta::PClassInfo2& info, bool instrument);
    void Legacy(int32_t category, std::string_view name);
    void Reading(int32_t index);

    // The parameters line of the class of the last Reading line, made in
    // pieces: one Parameter call per parameter, `name` in UTF-8 and `units`
    // a JSON array made by AppendUnits, then EndParameters writes it, or
    // DropParameters forgets it (a class that failed while it was read).
    // `streamed`: the line may be handed to the file in pieces of about
    // kPieceBytes while it is made, which keeps a list of millions in little
    // memory; only for a list that cannot be dropped (an instrument's, of
    // which a failure ends the probe). Otherwise it is held whole.
    static constexpr size_t kPieceBytes = size_t{64} * 1024;
    void BeginParameters(bool streamed);
    // `name` must be valid UTF-8 (Utf8Parameter) or any 8-bit text
    // (Parameter, which makes it valid).
    void Parameter(int32_t id, std::string_view name, std::string_view units);
    void Utf8Parameter(int32_t id, std::string_view name, std::string_view units);
    void EndParameters();
    void DropParameters();

    // A JSON array of the UTF-8 texts `names` (a container of string views
    // or strings), outermost first, appended to `units`.
    template <typename Names>
    static void AppendUnits(const Names& names, std::string* units);

    void Failed(int32_t index, const char* step, std::string_view message);
    void Failure(const char* step, std::string_view message);
    void Result(int code);
    void End();

private:
    // The library's writer, which also takes a parameter object whole: its
    // id, its name (valid UTF-8) and its unit path, already JSON, made once
    // for many parameters.
    struct SJson : rapidjson::Writer<rapidjson::StringBuffer> {
        using Writer::Writer;
        void Parameter(int32_t id, std::string_view name, std::string_view units);

    private:
        void Put(std::string_view text) { std::memcpy(os_->Push(text.size()), text.data(), text.size()); }
    };

    // Appends `text` (8-bit, of any encoding) as a JSON string.
    static void String(SJson& json, std::string_view text);
    // `text` (8-bit, of any encoding) as valid UTF-8: itself, or its valid
    // form made in `made`.
    static std::string_view ValidUtf8(std::string_view text, std::string* made);
    void ParameterObject(int32_t id, std::string_view name, std::string_view units, bool valid);
    void Start();
    void WriteLine();
    void Write(std::string_view text);

    CLineFile file;
    rapidjson::StringBuffer buffer;
    SJson json;
    int32_t reading = 0;  // the index of the last Reading line
    bool inParameters = false;
    bool streamed = false;    // the parameters line may be handed over in pieces
    bool handedOver = false;  // a piece of the line being made is in the file

    std::string error;
};

template <typename Names>
void CDescriptionWriter::AppendUnits(const Names& names, std::string* units)
{
    rapidjson::StringBuffer text;
    SJson array(text);
    array.StartArray();
    for (const auto& name : names) {
        String(array, name);
    }
    array.EndArray();
    units->append(text.GetString(), text.GetSize());
}
