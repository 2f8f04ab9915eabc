/*
 * Reads a probe's description, a text with one JSON object per line, in two passes that share one
 * parser. Outline sends each finished line through CLineEvents, which keeps the line's plain
 * members, and then through COutliner, which tells from those members what the line says and
 * records it in the SPluginDescription; of a parameter list it notes just the line's offset.
 * ReadParameters later parses that one line again and hands each parameter to a handler. Lines
 * build on each other: the header comes first, and a class or legacy line has to precede the lines
 * about its parameters.
 */
#include "scanner/document/CDescriptionReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <variant>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {

using Scalar = std::variant<std::nullptr_t, bool, long long, double, std::string>;

// Where in a line an event lies: the container it is in.
enum class EWhere {
    Outside,
    Line,       // the line's object
    List,       // its "list" of parameters
    Parameter,  // one of them
    Units,      // that parameter's "units"
    Skip,       // a container this reader does not know
};

// The members of a line this reader knows.
bool IsKnown(std::string_view key)
{
    // COutliner sees no plain member that is missing here, so a new one it is to look up must be
    // added. "list" and "units" are containers, which Child recognises instead.
    static constexpr std::string_view kKnown[] = {
        "description", "kind",   "class",      "id",   "category", "subCategories", "name", "instrument",
        "reading",     "failed", "parameters", "step", "error",    "result",        "end",
    };
    return std::find(std::begin(kKnown), std::end(kKnown), key) != std::end(kKnown);
}

// The members of one line that are not containers; the parameters of its
// list, if any, go to the handler as they are read.
class CLineEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CLineEvents> {
public:
    // With a null handler the parameters are still checked in full, just not handed on. The
    // pointer is kept, so the handler has to outlive the parse.
    explicit CLineEvents(const CDescriptionReader::ParameterHandler* onParameter) : onParameter(onParameter) {}

    bool Null() { return Value(nullptr); }
    bool Bool(bool value) { return Value(value); }
    bool Int(int value) { return Value(static_cast<long long>(value)); }
    bool Uint(unsigned value) { return Value(static_cast<long long>(value)); }
    bool Int64(int64_t value) { return Value(static_cast<long long>(value)); }
    bool Uint64(uint64_t value)
    {
        // A number above LLONG_MAX becomes a double instead of wrapping to a negative one. An id
        // of 9223372036854775808 is thus refused as not an integer.
        return value > static_cast<uint64_t>(LLONG_MAX) ? Value(static_cast<double>(value))
                                                        : Value(static_cast<long long>(value));
    }
    bool Double(double value) { return Value(value); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return Value(std::string(text, length)); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // One string serves all depths: a value or container is judged right after its own key,
        // and when a nested container has ended, the next member sets the key anew.
        key.assign(text, length);
        return true;
    }
    bool StartObject() { return Enter(true); }
    bool EndObject(rapidjson::SizeType) { return Leave(); }
    bool StartArray() { return Enter(false); }
    bool EndArray(rapidjson::SizeType) { return Leave(); }

    const std::map<std::string, Scalar, std::less<>>& Scalars() const { return scalars; }
    bool HasList() const { return hasList; }
    const std::string& Error() const { return error; }

private:
    EWhere At() const { return stack.empty() ? EWhere::Outside : stack.back(); }

    bool Fail(std::string message)
    {
        // Returning false from an event makes the parser stop, and ParseLine then prefers this
        // message to the parser's own.
        error = std::move(message);
        return false;
    }

    EWhere Child(EWhere parent, bool object)
    {
        // Tells what a container opening inside `parent` is. The line {"parameters": 0, "list":
        // [{"id": 1, "name": "Cutoff", "units": ["Voice"]}]} passes through Line, List, Parameter
        // and Units. Where the shape is wrong, Fail records the message and Skip is a mere
        // placeholder, since Enter stops on the error.
        switch (parent) {
        case EWhere::Outside:
            return object ? EWhere::Line : (Fail("not a JSON object"), EWhere::Skip);
        case EWhere::Line:
            if (key != "list") {
                return EWhere::Skip;
            }
            hasList = !object;
            return object ? (Fail("\"list\" is not an array"), EWhere::Skip) : EWhere::List;
        case EWhere::List:
            return object ? EWhere::Parameter : (Fail("a parameter is not an object"), EWhere::Skip);
        case EWhere::Parameter:
            if (key != "units") {
                return EWhere::Skip;
            }
            return object ? (Fail("a parameter's \"units\" is not an array"), EWhere::Skip) : EWhere::Units;
        case EWhere::Units:
            Fail("a unit is not a string");
            return EWhere::Skip;
        // Whatever lies inside an unknown container is skipped too, so a "list" nested in one is
        // not taken for the line's own.
        case EWhere::Skip:
            return EWhere::Skip;
        }
        return EWhere::Skip;
    }

    bool Enter(bool object)
    {
        // Every level costs this reader an entry and the parser one of its
        // own; a line of the probe nests four deep.
        if (stack.size() >= CDescriptionReader::kMaxNesting) {
            return Fail("nested deeper than " + std::to_string(CDescriptionReader::kMaxNesting) + " levels");
        }
        EWhere child = Child(At(), object);
        if (!error.empty()) {
            return false;
        }
        if (child == EWhere::Parameter) {
            // Starts from empty, or a parameter without an id or name would pass with those of the
            // one before it.
            parameter = SParameter{};
        }
        stack.push_back(child);
        return true;
    }

    bool Leave()
    {
        // The parser reports an end just for a container whose start it reported, so the stack
        // holds at least one entry here.
        EWhere ended = At();
        stack.pop_back();
        if (ended != EWhere::Parameter) {
            return true;
        }
        // Checked at the end of the object because its members may come in any order. "units" may
        // be missing; the path is then empty.
        if (!parameter.id || !parameter.named) {
            return Fail("a parameter without its id or name");
        }
        // The name and units passed here are overwritten when the next parameter starts, so a
        // handler has to copy what it wants to keep.
        if (onParameter != nullptr) {
            (*onParameter)(*parameter.id, parameter.name, parameter.units);
        }
        return true;
    }

    bool Value(Scalar value)
    {
        switch (At()) {
        case EWhere::Line:
            // Only the members a line is read by are kept: a line of
            // countless others costs no memory.
            if (IsKnown(key)) {
                // When a member is repeated in one line, the last value stands: "end": false
                // followed by "end": true reads as true.
                scalars.insert_or_assign(key, std::move(value));
            }
            return true;
        case EWhere::List:
            return Fail("a parameter is not an object");
        case EWhere::Parameter:
            return ParameterValue(value);
        case EWhere::Units:
            // Kept only for a handler: checking a list holds nothing of it.
            if (auto* text = std::get_if<std::string>(&value)) {
                if (onParameter != nullptr) {
                    parameter.units.push_back(std::move(*text));
                }
                return true;
            }
            return Fail("a unit is not a string");
        case EWhere::Skip:
            return true;
        // A line that is a bare value, such as 42, ends up here.
        case EWhere::Outside:
            break;
        }
        return Fail("not a JSON object");
    }

    bool ParameterValue(Scalar& value)
    {
        if (key == "id") {
            auto* number = std::get_if<long long>(&value);
            parameter.id = number != nullptr ? std::optional<long long>(*number) : std::nullopt;
            return number != nullptr || Fail("a parameter's \"id\" is not an integer");
        }
        if (key == "name") {
            auto* text = std::get_if<std::string>(&value);
            parameter.named = text != nullptr;
            if (text != nullptr) {
                parameter.name = std::move(*text);
            }
            return text != nullptr || Fail("a parameter's \"name\" is not a string");
        }
        // Other plain members of a parameter are ignored; a "units" that arrives here is no array
        // and is refused.
        return key != "units" || Fail("a parameter's \"units\" is not an array");
    }

    struct SParameter {
        std::optional<long long> id;
        bool named = false;
        std::string name;
        std::vector<std::string> units;
    };

    const CDescriptionReader::ParameterHandler* onParameter;
    std::vector<EWhere> stack;
    std::string key;
    std::map<std::string, Scalar, std::less<>> scalars;
    bool hasList = false;
    SParameter parameter;
    std::string error;
};

// Parses the line `line` (without its line feed); false, with `error`, when
// it is not one JSON object.
bool ParseLine(std::string_view line, CLineEvents* events, std::string* error)
{
    // The stream reads `line` in place and by its length, since the text has a line feed there and
    // no NUL.
    rapidjson::MemoryStream in(line.data(), line.size());
    rapidjson::Reader reader;
    // Iterative: the parser's own stack is on the heap, whatever the line.
    rapidjson::ParseResult parsed =
        reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(in, *events);
    // When an event handler stopped the parse, the parser's own code says no more than that, so
    // the handler's message goes first. Offsets count from 0 and the message from 1.
    if (!parsed) {
        *error = !events->Error().empty() ? events->Error()
                                          : std::string("not JSON: ") + rapidjson::GetParseError_En(parsed.Code()) +
                                                " at byte " + std::to_string(parsed.Offset() + 1);
        return false;
    }
    // The parser stops at a NUL byte as at the end of the text.
    if (in.Tell() != line.size()) {
        *error = "not JSON: a NUL byte at byte " + std::to_string(in.Tell() + 1);
        return false;
    }
    return true;
}

// What one line says, into the outline it belongs to.
class COutliner {
public:
    explicit COutliner(SPluginDescription* outline) : outline(outline) {}

    // Takes the line at `offset` whose members are `line`; false, with
    // `error`, when it is no line of a description.
    bool Take(const CLineEvents& line, size_t offset, std::string* error)
    {
        // Has, Field and Fail work through these two pointers. They are set anew for each line, as
        // the members they point to last no longer than that line.
        fields = &line.Scalars();
        failure = error;
        // The order of these tests decides, since kinds of lines share members. A class line also
        // has "category", so "class" is asked first; {"failed": 3, "step": "create", "error": "x"}
        // has to reach Failed, not Failure; and an "error" line may carry a "step".
        if (Has("description")) {
            return Header();
        }
        if (!outline->begun) {
            return Fail("the description does not begin with its header");
        }
        if (Has("class")) {
            return Class();
        }
        if (Has("parameters")) {
            return Listed(line.HasList(), offset);
        }
        if (Has("failed")) {
            return Failed();
        }
        if (Has("reading")) {
            return Reading();
        }
        if (Has("result")) {
            return Result();
        }
        if (Has("end")) {
            return End();
        }
        if (Has("category")) {
            return Legacy();
        }
        if (Has("error")) {
            return Failure();
        }
        if (Has("step")) {
            return Step();
        }
        return true;  // a line of a later probe
    }

private:
    bool Fail(std::string message)
    {
        *failure = std::move(message);
        return false;
    }

    bool Has(std::string_view name) const { return fields->find(name) != fields->end(); }

    // The member `name` as a T, or `fallback` when the line has none and
    // `fallback` is given. False, with the failure, when it is of another
    // type or missing without a fallback.
    template <typename T>
    bool Field(std::string_view name, T* value, std::optional<T> fallback = std::nullopt)
    {
        auto found = fields->find(name);
        // The fallback is for a missing member alone. One that is there as null, such as
        // "subCategories": null, is of the wrong type and fails the line.
        if (found == fields->end() && fallback) {
            *value = *fallback;
            return true;
        }
        // Types are not converted: 1.0 arrives as a double and is refused where an integer is
        // wanted.
        const T* typed = found == fields->end() ? nullptr : std::get_if<T>(&found->second);
        if (typed == nullptr) {
            constexpr const char* kType = std::is_same_v<T, bool>        ? "true or false"
                                          : std::is_same_v<T, long long> ? "an integer"
                                                                         : "a string";
            // Built piece by piece: GCC 12's optimiser misreads the one
            // expression as an overlapping copy.
            std::string why = "\"";
            why += name;
            why += found == fields->end() ? "\" is missing" : "\" is not ";
            why += found == fields->end() ? "" : kType;
            return Fail(why);
        }
        *value = *typed;
        return true;
    }

    bool TakeIndex(std::string_view name, long long* index)
    {
        if (!Field(name, index)) {
            return false;
        }
        if (*index >= 0) {
            return true;
        }
        // Built piece by piece: GCC 12's optimiser misreads the one
        // expression as an overlapping copy.
        std::string why = "\"";
        why += name;
        why += "\" is negative";
        return Fail(why);
    }

    bool Header()
    {
        long long version = 0;
        std::string kind;
        if (!Field("description", &version) || !Field("kind", &kind)) {
            return false;
        }
        if (outline->begun) {
            return Fail("a second header");
        }
        // The version is compared before the kind, so a description of another version with a kind
        // unknown here is reported by its version.
        if (version != CDescriptionReader::kVersion) {
            return Fail("a description of version " + std::to_string(version) + ", which this scanner does not read");
        }
        if (kind != "component" && kind != "legacy") {
            return Fail("a description of the unknown kind \"" + kind + "\"");
        }
        outline->begun = true;
        outline->kind = std::move(kind);
        return true;
    }

    bool Class()
    {
        if (outline->kind != "component") {
            return true;  // a line for the other kind
        }
        // Filled as a local value first, so that a line with a bad member adds no half-read class
        // to the outline.
        SPluginDescription::SClass described;
        if (!TakeIndex("class", &described.index) || !Field("id", &described.id) ||
            !Field("category", &described.category) ||
            !Field("subCategories", &described.subCategories, std::optional<std::string>("")) ||
            !Field("name", &described.name) || !Field("instrument", &described.instrument)) {
            return false;
        }
        // The size before the push is the new class's position. emplace keeps the first entry: if
        // two classes carry index 4, both are listed, but lines about index 4 go to the first.
        // Positions are stored, not pointers, because a growing vector moves its elements.
        byIndex.emplace(described.index, outline->classes.size());
        outline->classes.push_back(std::move(described));
        return true;
    }

    bool Legacy()
    {
        if (outline->kind != "legacy") {
            return true;
        }
        SPluginDescription::SLegacy described;
        if (!Field("category", &described.category) || !Field("name", &described.name)) {
            return false;
        }
        // The first legacy line stands; replacing it would also lose the parameters already noted
        // in it.
        if (!outline->legacy) {
            outline->legacy = std::move(described);
        }
        return true;
    }

    // The parameters a line names by `index`; null for a class not listed.
    SPluginDescription::SParameters* Of(long long index)
    {
        // A legacy plug-in has a single set of parameters, so the index in the line does not
        // matter. The pointer answered for a class holds until the next class is added.
        if (outline->legacy) {
            return &outline->legacy->parameters;
        }
        auto found = byIndex.find(index);
        return found == byIndex.end() ? nullptr : &outline->classes[found->second].parameters;
    }

    bool Failure()
    {
        SPluginDescription::SFailure why;
        if (!Field("error", &why.error) || !Field("step", &why.step, std::optional<std::string>(""))) {
            return false;
        }
        // Here the latest line wins, unlike the failure of a parameter list, where the first one
        // stays.
        outline->failure = std::move(why);
        return true;
    }

    bool Step() { return Field("step", &outline->lastStep); }

    bool Reading()
    {
        long long index = 0;
        if (!TakeIndex("reading", &index)) {
            return false;
        }
        // Forgets the step from before this reading, so a step found here afterwards was announced
        // after the reading began.
        outline->lastStep.clear();
        if (SPluginDescription::SParameters* parameters = Of(index)) {
            parameters->begun = true;
            // Once set, the flag stays: reading, result, reading leaves it true, while a reading
            // that first comes after the result leaves it false.
            parameters->begunBeforeResult = parameters->begunBeforeResult || !outline->result;
            outline->lastBegun = index;
        }
        return true;
    }

    bool Listed(bool hasList, size_t offset)
    {
        long long index = 0;
        if (!TakeIndex("parameters", &index)) {
            return false;
        }
        if (!hasList) {
            return Fail("a list of parameters without its \"list\"");
        }
        SPluginDescription::SParameters* parameters = Of(index);
        // The first outcome for a class stands, be it a list or a failure. After "failed" for
        // class 2, a later list for class 2 is passed over and its line stays unset. A class that
        // was not listed is passed over without an error.
        if (parameters != nullptr && !parameters->line && !parameters->failure) {
            parameters->line = offset;
        }
        return true;
    }

    bool Failed()
    {
        long long index = 0;
        SPluginDescription::SFailure why;
        if (!TakeIndex("failed", &index) || !Field("step", &why.step, std::optional<std::string>("")) ||
            !Field("error", &why.error, std::optional<std::string>(""))) {
            return false;
        }
        SPluginDescription::SParameters* parameters = Of(index);
        // The counterpart of the test in Listed: together they keep a set of parameters from
        // having both a line and a failure.
        if (parameters != nullptr && !parameters->line && !parameters->failure) {
            parameters->failure = std::move(why);
        }
        return true;
    }

    bool Result()
    {
        long long code = 0;
        if (!Field("result", &code)) {
            return false;
        }
        if (code < 0 || code > 255) {
            return Fail("a result code of " + std::to_string(code) + ", which no exit status can carry");
        }
        // A later result does not replace the first, which is also the one that Reading measures
        // "before the result" by.
        if (!outline->result) {
            outline->result = static_cast<int>(code);
        }
        return true;
    }

    bool End()
    {
        bool ended = false;
        if (!Field("end", &ended)) {
            return false;
        }
        // A later "end": false cannot undo an end already seen.
        outline->ended = outline->ended || ended;
        return true;
    }

    SPluginDescription* outline;
    std::unordered_map<long long, size_t> byIndex;  // the first class listed with each index
    const std::map<std::string, Scalar, std::less<>>* fields = nullptr;
    std::string* failure = nullptr;
};

bool IsBlank(std::string_view line)
{
    // The carriage return counts as blank, so an empty line that ends in CR LF is passed over too.
    // Such lines still count in the line numbers of messages.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

size_t CDescriptionReader::Outline(std::string_view text, SPluginDescription* outline, std::string* error)
{
    // Cleared first because the return value alone does not tell an unfinished last line from a
    // refused one: both answer the offset where that line starts, and only the refused one sets
    // `error`.
    error->clear();
    COutliner outliner(outline);
    size_t start = 0;
    for (size_t number = 1;; ++number) {
        // For "A\nB\nC", with A and B valid lines, `start` goes from 0 to 2 to 4, and 4 is
        // answered: C has no line feed and is not parsed.
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return start;  // the rest is a line the probe did not finish
        }
        const std::string_view line = text.substr(start, end - start);
        // New for each line, so that no member or list of one line is seen in the next.
        CLineEvents events(nullptr);
        std::string why;
        // A blank line is neither parsed nor taken. When a line is refused, what the lines before
        // it said stays in the outline.
        if (!IsBlank(line) && (!ParseLine(line, &events, &why) || !outliner.Take(events, start, &why))) {
            *error = "line " + std::to_string(number) + ": " + why;
            return start;
        }
        start = end + 1;
    }
}

bool CDescriptionReader::ReadParameters(std::string_view text, size_t offset, const ParameterHandler& onParameter,
                                        std::string* error)
{
    if (offset >= text.size()) {
        *error = "no line at byte " + std::to_string(offset) + " of the description";
        return false;
    }
    const size_t end = text.find('\n', offset);
    // With offset 100 and the next line feed at 180 the line is 80 bytes long; without a line feed
    // it runs to the end of the text.
    const std::string_view line = text.substr(offset, end == std::string_view::npos ? end : end - offset);
    CLineEvents events(&onParameter);
    // The handler is called during the parse, so it may already have received parameters when this
    // answers false.
    if (!ParseLine(line, &events, error)) {
        return false;
    }
    // Catches an offset that leads to a line of another sort, such as a class line, which parses
    // well but holds no list.
    if (events.Scalars().find("parameters") == events.Scalars().end() || !events.HasList()) {
        *error = "the line at byte " + std::to_string(offset) + " of the description lists no parameters";
        return false;
    }
    return true;
}
