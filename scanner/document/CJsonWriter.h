// Writes JSON text as the scanner's documents lay it out: two spaces of
// indentation, one member or element a line. A text need not be UTF-8
// (paths are bytes): its stray bytes are written as U+FFFD, so the output
// is always valid JSON.
//
// A long document is written in pieces: a piece written on its own (one
// plug-in's entry, while others are still being probed) is made by a writer
// that knows how deep it will stand, and goes into the document through
// RawObject, laid out as if it had been written there. A writer given a
// sink hands its text over in pieces of about kPieceBytes while it writes,
// so that a piece as large as a plug-in with millions of parameters is never
// held whole. A writer made for one line (ELayout::OneLine) writes the same
// text without its line breaks and indentation, for a stream of one object
// a line. One object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <rapidjson/prettywriter.h>

class CJsonWriter {
public:
    // Takes the pieces of a writer's text, in order; may throw, which the
    // writer's call passes on.
    using Sink = std::function<void(std::string_view piece)>;

    // The size from which a writer with a sink hands its text over.
    static constexpr size_t kPieceBytes = size_t{64} * 1024;

    // How the text is laid out: indented, one member or element a line, or
    // all of it on one line.
    enum class ELayout {
        Indented,
        OneLine
    };

    // A writer whose text stands `depth` levels deep in the document that
    // takes it: 0 for a document of its own, 2 for an element of an array
    // that is a member of the top object. With a `sink`, the text written so
    // far goes to it whenever an object or an array ends and kPieceBytes
    // have gathered; Take answers the rest.
    explicit CJsonWriter(unsigned depth = 0, Sink sink = {}, ELayout layout = ELayout::Indented);
    CJsonWriter(const CJsonWriter&) = delete;
    CJsonWriter& operator=(const CJsonWriter&) = delete;

    void StartObject() { writer.StartObject(); }
    void EndObject()
    {
        writer.EndObject();
        HandOverWhenFull();
    }
    void StartArray() { writer.StartArray(); }
    void EndArray()
    {
        writer.EndArray();
        HandOverWhenFull();
    }

    // Whether `text` is UTF-8 as it stands, so that String writes it
    // unchanged.
    static bool IsUtf8(std::string_view text);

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
    void HandOverWhenFull();
    void Flatten(std::string* piece);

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
    Sink sink;
    bool oneLine = false;
    bool inIndent = false;  // OneLine: the last piece ended in a line break or its indentation
};
