// Writes JSON text as the scanner's documents lay it out: two spaces of
// indentation, one member or element a line. A text need not be UTF-8
// (paths are bytes): its stray bytes are written as U+FFFD, so the output
// is always valid JSON.
//
// A long document is written in pieces: a piece written on its own (one
// plug-in's entry, while others are still being probed) is made by a writer
// that knows how deep it will stand, and goes into the document through
// Raw, laid out as if it had been written there. One object is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/prettywriter.h>

class CJsonWriter {
public:
    // A writer whose text stands `depth` levels deep in the document that
    // takes it: 0 for a document of its own, 2 for an element of an array
    // that is a member of the top object.
    explicit CJsonWriter(unsigned depth = 0);
    CJsonWriter(const CJsonWriter&) = delete;
    CJsonWriter& operator=(const CJsonWriter&) = delete;

    void StartObject() { writer.StartObject(); }
    void EndObject() { writer.EndObject(); }
    void StartArray() { writer.StartArray(); }
    void EndArray() { writer.EndArray(); }

    // A member's name; the scanner's names are plain ASCII.
    void Key(std::string_view name);

    void String(std::string_view text);
    void Int(int64_t number) { writer.Int64(number); }
    void Uint(uint64_t number) { writer.Uint64(number); }
    void Bool(bool value) { writer.Bool(value); }
    void Null() { writer.Null(); }

    // An object written by a writer made for this depth, taken whole.
    void RawObject(std::string_view text);

    // Hands over the text written since the last Take, leaving the writer
    // where it was in the document. Answers an empty text after Take.
    std::string Take();

private:
    // The output stream the writer needs: appends to `text`.
    struct SStringStream {
        using Ch = char;
        std::string* text;
        void Put(char c) { text->push_back(c); }
        void Flush() {}
    };

    std::string text;
    SStringStream stream{&text};
    rapidjson::PrettyWriter<SStringStream> writer{stream};
    size_t scaffold = 0;  // bytes at the start of `text` that only set the depth
};
