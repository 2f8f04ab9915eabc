/*
 * Turns the parser's events into report records while holding no more than one plug-in entry.
 * `Read` feeds the file to `CDocumentEvents`, whose stack of `EWhere` says which container the
 * parser is in and whose `currentKey` says which member. A container start picks the child state
 * and prepares its record, a scalar goes to the handler for the state on top, and the end of a
 * plug-in entry hands the filled record to the caller. Whatever lies under a `Skip` state is
 * ignored. The first event to answer false ends the parse, with its message kept in `error`.
 */
#include "scanner/document/CScanDocumentReader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "scanner/document/ScanDocumentKeys.h"

namespace {

using json = nlohmann::json;

// Where in the document an event lies: the container it is in.
enum class EWhere {
    // No container is open; `At` answers this for an empty stack.
    Outside,
    Top,
    Folders,
    // Accepts only objects, each of which is then read in the `Skipped` state.
    SkippedList,
    Skipped,
    ExcludedList,
    Exclusion,
    Containment,
    Plugins,
    Plugin,
    Instruments,
    Instrument,
    Output,
    Classes,
    Class,  // a class of a component module, or a legacy plug-in's description
    Failure,
    Parameters,
    Parameter,
    UnitPath,
    Skip,  // a field the report does not show, or a parameter past the cut
    // A refusal from `Child`. It is never pushed on the stack: `Enter` answers false instead.
    Invalid,
};

using Scalar = std::variant<std::nullptr_t, bool, long long, double, std::string>;

// The text fields of a record, by their names in the document.
template <typename Record, size_t N>
using TextFields = std::array<std::pair<std::string_view, std::string Record::*>, N>;

// Receives the events of one document. It keeps a reference to the handler and a pointer to
// `scan`, so both must outlive it, and one instance serves one parse, since `stack`, `error` and
// `sawPlugins` are not reset.
class CDocumentEvents : public nlohmann::json_sax<json> {
public:
    CDocumentEvents(size_t kept, const CScanDocumentReader::PluginHandler& onPlugin, SReportScan* scan)
        : kept(kept), onPlugin(onPlugin), scan(scan)
    {}

    bool null() override { return Value(nullptr); }
    bool boolean(bool value) override { return Value(value); }
    bool number_integer(number_integer_t value) override { return Value(static_cast<long long>(value)); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // The parser reports non-negative integers here. 9223372036854775807 still fits a long
        // long; 9223372036854775808 becomes a double, which an integer field then refuses instead
        // of taking a wrapped negative number.
        return value > static_cast<number_unsigned_t>(LLONG_MAX) ? Value(static_cast<double>(value))
                                                                 : Value(static_cast<long long>(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return Value(value); }
    bool string(string_t& value) override { return Value(std::move(value)); }
    // JSON text cannot hold binary values, but the interface demands the method.
    bool binary(binary_t&) override { return Fail("binary data in a JSON document"); }
    bool start_object(std::size_t) override { return Enter(true); }
    bool key(string_t& name) override
    {
        // Stays in force until the next key, so the start of a container or a scalar can be
        // matched to its member. The first element of an array still sees the array's own name.
        currentKey = std::move(name);
        return true;
    }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(false); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // Reached for malformed text only. When a handler refuses an event the parser stops
        // without this call, so the handler's message is not overwritten.
        return Fail(std::string("not JSON: ") + e.what());
    }

    const std::string& Error() const { return error; }
    bool SawPlugins() const { return sawPlugins; }

private:
    EWhere At() const { return stack.empty() ? EWhere::Outside : stack.back(); }

    // Answers false so that a handler can return the call directly and thereby stop the parser.
    bool Fail(std::string message)
    {
        error = std::move(message);
        return false;
    }

    // The counterpart of `Fail` for `Child` and its helpers, which answer a state instead of a
    // bool.
    EWhere Invalid(const std::string& message)
    {
        Fail("not a scan document: " + message);
        return EWhere::Invalid;
    }

    // The container that starts inside `parent`.
    EWhere Child(EWhere parent, bool object)
    {
        switch (parent) {
        case EWhere::Outside:
            return object ? EWhere::Top : Invalid("not a JSON object");
        case EWhere::Top:
            return TopChild(object);
        case EWhere::SkippedList:
            return object ? EWhere::Skipped : Invalid("a skipped folder is not an object");
        case EWhere::ExcludedList:
            return object ? EWhere::Exclusion : Invalid("an exclusion is not an object");
        case EWhere::Plugins:
            return object ? EWhere::Plugin : Invalid("a plug-in entry is not an object");
        case EWhere::Plugin:
            return PluginChild(object);
        case EWhere::Instruments:
            return object ? EWhere::Instrument : Invalid("an instrument is not an object");
        case EWhere::Instrument:
            return Field(ScanKey::Instrument::kParameters, object, false, EWhere::Parameters);
        case EWhere::Classes:
            return object ? EWhere::Class : Invalid("a class is not an object");
        case EWhere::Class:
            // `Field` passes over any key but the one it is given, so the key has to be tested
            // here before a second candidate can be tried.
            if (currentKey == ScanKey::Class::kFailure) {
                return Field(ScanKey::Class::kFailure, object, true, EWhere::Failure);
            }
            return Field(ScanKey::Class::kParameters, object, false, EWhere::Parameters);
        case EWhere::Parameters:
            return object ? EWhere::Parameter : Invalid("a parameter is not an object");
        case EWhere::Parameter:
            return Field(ScanKey::Parameter::kUnitPath, object, false, EWhere::UnitPath);
        // Objects that hold only values now may gain containers later.
        case EWhere::Skipped:
        case EWhere::Exclusion:
        case EWhere::Containment:
        case EWhere::Skip:
            // `Enter` pushes this state at every depth, so that each nested end pops its own level
            // and not that of the container around it.
            return EWhere::Skip;
        // Folders, unit paths, output and failure hold scalars only, so a container in them is
        // refused even under an unknown key.
        default:
            return Invalid(Quoted() + " holds a container");
        }
    }

    EWhere PluginChild(bool object)
    {
        if (currentKey == ScanKey::Entry::kOutput) {
            return Field(ScanKey::Entry::kOutput, object, true, EWhere::Output);
        }
        if (currentKey == ScanKey::Entry::kClasses) {
            return Field(ScanKey::Entry::kClasses, object, false, EWhere::Classes);
        }
        // The description is read in the same state as an element of `classes`, so one set of
        // handlers fills both; `Started` tells them apart by the parent.
        if (currentKey == ScanKey::Entry::kDescription) {
            return Field(ScanKey::Entry::kDescription, object, true, EWhere::Class);
        }
        // The last candidate needs no test of its own: `Field` compares the key and answers `Skip`
        // when it is another one.
        return Field(ScanKey::Entry::kInstruments, object, false, EWhere::Instruments);
    }

    EWhere TopChild(bool object)
    {
        if (currentKey == ScanKey::Document::kFolders) {
            return Field(ScanKey::Document::kFolders, object, false, EWhere::Folders);
        }
        if (currentKey == ScanKey::Document::kSkippedFolders) {
            return Field(ScanKey::Document::kSkippedFolders, object, false, EWhere::SkippedList);
        }
        if (currentKey == ScanKey::Document::kExcluded) {
            return Field(ScanKey::Document::kExcluded, object, false, EWhere::ExcludedList);
        }
        if (currentKey == ScanKey::Document::kContainment) {
            return Field(ScanKey::Document::kContainment, object, true, EWhere::Containment);
        }
        return Field(ScanKey::Document::kPlugins, object, false, EWhere::Plugins);
    }

    // `then` when the current key is `name` and its container has the right
    // shape; another key's container is passed over.
    EWhere Field(std::string_view name, bool object, bool wantObject, EWhere then)
    {
        if (currentKey != name) {
            return EWhere::Skip;
        }
        // For example, `"plugins": {}` arrives with `object` true and `wantObject` false and is
        // refused, while an unknown key has already been passed over in either shape.
        if (object != wantObject) {
            return Invalid(Quoted() + (wantObject ? " is not an object" : " is not an array"));
        }
        return then;
    }

    bool Enter(bool object)
    {
        EWhere parent = At();
        EWhere child = Child(parent, object);
        if (child == EWhere::Invalid) {
            return false;
        }
        if (parent == EWhere::Parameters) {
            // Counted before the cut. With `kept` at 2 and five parameters, the list ends with two
            // records and the count at 5; the third to fifth are read as `Skip`, so none of their
            // fields can overwrite the second record.
            ++*listCount;
            if (list->size() < kept) {
                list->emplace_back();
            } else {
                child = EWhere::Skip;
            }
        }
        Started(parent, child);
        stack.push_back(child);
        return true;
    }

    // Creates the record that the container's values go into. The value handlers reach it through
    // `back()`, so it has to exist before the first value arrives.
    void Started(EWhere parent, EWhere container)
    {
        if (container == EWhere::Plugins) {
            sawPlugins = true;
        } else if (container == EWhere::Plugin) {
            // Clears the previous entry, so that a field absent from this one does not keep the
            // old value.
            plugin = SReportPlugin{};
        } else if (container == EWhere::Instrument) {
            plugin.instruments.emplace_back();
        } else if (container == EWhere::Class) {
            // Only a description lies directly in the plug-in entry; an element of `classes` has
            // the list as its parent.
            plugin.classes.emplace_back().legacy = parent == EWhere::Plugin;
        } else if (container == EWhere::Skipped) {
            scan->skippedFolders.emplace_back();
        } else if (container == EWhere::Exclusion) {
            scan->excluded.emplace_back();
        } else if (container == EWhere::Parameters && parent == EWhere::Instrument) {
            // These pointers hold while the array is open, because no instrument or class can be
            // added before it ends. The next one may move the vector's elements, and its own
            // parameters array sets the pointers anew.
            list = &plugin.instruments.back().parameters;
            listCount = &plugin.instruments.back().parameterCount;
        } else if (container == EWhere::Parameters) {
            // Set by the array itself, so a class with an empty parameter list counts as read too.
            plugin.classes.back().read = true;
            list = &plugin.classes.back().parameters;
            listCount = &plugin.classes.back().parameterCount;
        }
    }

    bool Leave()
    {
        // Taken before the pop, since the top of the stack afterwards is the parent.
        EWhere ended = At();
        stack.pop_back();
        if (ended != EWhere::Plugin) {
            return true;
        }
        // Null passes `TakeString` and leaves the field empty, so a null path or status is refused
        // here like an absent one.
        if (plugin.path.empty() || plugin.status.empty()) {
            return Fail("not a scan document: a plug-in entry without its path or status");
        }
        // The handler sees the record by reference, and the next entry overwrites it, so whatever
        // must last has to be copied during the call.
        onPlugin(plugin);
        return true;
    }

    // Taken by value, so that a handler can move a long text into its field.
    bool Value(Scalar value)
    {
        switch (At()) {
        case EWhere::Top:
            return TopValue(value);
        case EWhere::Folders:
            // The element is added before the value is looked at, so a null in the list becomes an
            // empty string.
            return TakeString(value, &scan->folders.emplace_back());
        case EWhere::Skipped:
            return SkippedValue(value);
        case EWhere::Exclusion:
            return ExclusionValue(value);
        case EWhere::Containment:
            return ContainmentValue(value);
        case EWhere::Plugin:
            return PluginValue(value);
        case EWhere::Instrument:
            return currentKey == ScanKey::Instrument::kName ? TakeString(value, &plugin.instruments.back().name) : true;
        case EWhere::Output:
            return OutputValue(value);
        case EWhere::Class:
            return ClassValue(value);
        case EWhere::Failure:
            return FailureValue(value);
        case EWhere::Parameter:
            return ParameterValue(value);
        case EWhere::UnitPath:
            // `list->back()` is the parameter being read: the unit path of one past the cut lies
            // under `Skip` and does not get here.
            return TakeString(value, &list->back().unitPath.emplace_back());
        case EWhere::Skip:
            return true;
        case EWhere::Outside:
            return Fail("not a scan document: not a JSON object");
        // The lists whose elements must be objects, for example a number standing directly in
        // `plugins`.
        default:
            return Fail("not a scan document: " + Quoted() + " holds a value where a container belongs");
        }
    }

    bool TopValue(Scalar& value)
    {
        static const TextFields<SReportScan, 2> kTexts = {{
            {ScanKey::Document::kScannerVersion, &SReportScan::scannerVersion},
            {ScanKey::Document::kProbe, &SReportScan::probe},
        }};
        if (std::string* text = TextField(kTexts, scan)) {
            return TakeString(value, text);
        }
        if (currentKey == ScanKey::Document::kFormatVersion) {
            return TakeInteger(value, &scan->formatVersion);
        }
        // Refused here to give a precise message. A scalar under another list's key is passed
        // over, and that list stays empty.
        return currentKey == ScanKey::Document::kPlugins ? Fail("not a scan document: \"plugins\" is not an array")
                                                         : true;
    }

    bool SkippedValue(Scalar& value)
    {
        static const TextFields<SSkippedFolder, 2> kTexts = {{
            {ScanKey::Skipped::kPath, &SSkippedFolder::path},
            {ScanKey::Skipped::kReason, &SSkippedFolder::reason},
        }};
        std::string* text = TextField(kTexts, &scan->skippedFolders.back());
        return text != nullptr ? TakeString(value, text) : true;
    }

    bool ExclusionValue(Scalar& value)
    {
        SExclusion& exclusion = scan->excluded.back();
        if (currentKey == ScanKey::Exclusion::kPattern) {
            return TakeString(value, &exclusion.pattern);
        }
        // A null pointer stands for a key that is not a counter, which is passed over.
        size_t* count = currentKey == ScanKey::Exclusion::kPlugins   ? &exclusion.plugins
                        : currentKey == ScanKey::Exclusion::kFolders ? &exclusion.folders
                                                                     : nullptr;
        if (count == nullptr) {
            return true;
        }
        // Starts at 0 so that null counts as none. A negative number is raised to 0 before the
        // cast, because -1 would turn into the largest `size_t`.
        long long number = 0;
        const bool taken = TakeInteger(value, &number);
        *count = static_cast<size_t>(std::max(number, 0LL));
        return taken;
    }

    bool ContainmentValue(Scalar& value)
    {
        static const TextFields<SReportScan, 5> kTexts = {{
            {ScanKey::Containment::kProcesses, &SReportScan::processes},
            {ScanKey::Containment::kNetwork, &SReportScan::network},
            {ScanKey::Containment::kFiles, &SReportScan::files},
            {ScanKey::Containment::kMemory, &SReportScan::memory},
            {ScanKey::Containment::kSyscalls, &SReportScan::syscalls},
        }};
        if (std::string* text = TextField(kTexts, scan)) {
            return TakeString(value, text);
        }
        return currentKey == ScanKey::Containment::kLandlock ? TakeInteger(value, &scan->landlock) : true;
    }

    bool PluginValue(Scalar& value)
    {
        static const TextFields<SReportPlugin, 7> kTexts = {{
            {ScanKey::Entry::kPath, &SReportPlugin::path},
            {ScanKey::Entry::kPathBytes, &SReportPlugin::pathBytes},
            {ScanKey::Entry::kKind, &SReportPlugin::kind},
            {ScanKey::Entry::kStatus, &SReportPlugin::status},
            {ScanKey::Entry::kSignal, &SReportPlugin::signal},
            {ScanKey::Entry::kLimit, &SReportPlugin::limit},
            {ScanKey::Entry::kError, &SReportPlugin::error},
        }};
        if (std::string* text = TextField(kTexts, &plugin)) {
            return TakeString(value, text);
        }
        if (currentKey == ScanKey::Entry::kExitCode) {
            return TakeInteger(value, &plugin.exitCode);
        }
        if (currentKey == ScanKey::Entry::kDurationMs) {
            return TakeInteger(value, &plugin.durationMs);
        }
        // Containers the report reads; a legacy plug-in's description may be null.
        if (currentKey == ScanKey::Entry::kOutput || currentKey == ScanKey::Entry::kInstruments ||
            currentKey == ScanKey::Entry::kClasses) {
            // Null is refused here as well: an entry without one of these has to leave the key
            // out.
            return WrongType(currentKey == ScanKey::Entry::kOutput ? "an object" : "an array");
        }
        if (currentKey == ScanKey::Entry::kDescription) {
            return std::holds_alternative<std::nullptr_t>(value) || WrongType("an object or null");
        }
        // `TakeBool` does not accept null, unlike the text and number fields above.
        return currentKey == ScanKey::Entry::kCached ? TakeBool(value, &plugin.cached) : true;
    }

    bool OutputValue(Scalar& value)
    {
        static const TextFields<SReportPlugin, 2> kTexts = {{
            {ScanKey::Output::kStdout, &SReportPlugin::standardOutput},
            {ScanKey::Output::kStderr, &SReportPlugin::standardError},
        }};
        std::string* text = TextField(kTexts, &plugin);
        return text != nullptr ? TakeString(value, text) : true;
    }

    // A legacy plug-in's category is a number: shown as one.
    bool ClassValue(Scalar& value)
    {
        static const TextFields<SReportPlugin::SClass, 4> kTexts = {{
            {ScanKey::Class::kId, &SReportPlugin::SClass::id},
            {ScanKey::Class::kSubCategories, &SReportPlugin::SClass::subCategories},
            {ScanKey::Class::kName, &SReportPlugin::SClass::name},
            {ScanKey::Class::kCategory, &SReportPlugin::SClass::category},
        }};
        SReportPlugin::SClass& described = plugin.classes.back();
        // Has to come before the table lookup, where `TakeString` would refuse a number. A
        // category of 2 is stored as the text `2`, while a text category goes on to the table.
        if (auto* number = std::get_if<long long>(&value); number && currentKey == ScanKey::Class::kCategory) {
            described.category = std::to_string(*number);
            return true;
        }
        if (std::string* text = TextField(kTexts, &described)) {
            return TakeString(value, text);
        }
        return currentKey == ScanKey::Class::kInstrument ? TakeBool(value, &described.instrument) : true;
    }

    bool FailureValue(Scalar& value)
    {
        static const TextFields<SReportPlugin::SClass, 2> kTexts = {{
            {ScanKey::Failure::kStep, &SReportPlugin::SClass::failureStep},
            {ScanKey::Failure::kError, &SReportPlugin::SClass::failure},
        }};
        std::string* text = TextField(kTexts, &plugin.classes.back());
        return text != nullptr ? TakeString(value, text) : true;
    }

    // The text field of `record` that the current key names, if any.
    template <typename Record, size_t N>
    std::string* TextField(const TextFields<Record, N>& fields, Record* record) const
    {
        // Each row pairs a key with a pointer to member, so the same search serves different
        // record types; `record->*member` is the field inside this record.
        for (const auto& [name, member] : fields) {
            if (currentKey == name) {
                return &(record->*member);
            }
        }
        return nullptr;
    }

    bool ParameterValue(Scalar& value)
    {
        SReportPlugin::SParameter& parameter = list->back();
        if (currentKey == ScanKey::Parameter::kId) {
            return TakeInteger(value, &parameter.id);
        }
        return currentKey == ScanKey::Parameter::kName ? TakeString(value, &parameter.name) : true;
    }

    // A string, or null where the document allows it (left empty).
    bool TakeString(Scalar& value, std::string* field)
    {
        if (auto* text = std::get_if<std::string>(&value)) {
            *field = std::move(*text);
            return true;
        }
        return std::holds_alternative<std::nullptr_t>(value) || WrongType("a string");
    }

    // Null leaves the optional untouched, so a field that was empty stays empty, as if the key
    // were absent. A number with a fraction arrives as a double and is refused.
    bool TakeInteger(const Scalar& value, std::optional<long long>* field)
    {
        if (auto* number = std::get_if<long long>(&value)) {
            *field = *number;
            return true;
        }
        return std::holds_alternative<std::nullptr_t>(value) || WrongType("an integer");
    }

    // An integer; null leaves the field as it was.
    bool TakeInteger(const Scalar& value, long long* field)
    {
        std::optional<long long> number;
        // `number` stays empty on null and on a wrong type, and the fallback below then writes the
        // field's own value back; `taken` tells the two cases apart.
        bool taken = TakeInteger(value, &number);
        *field = number.value_or(*field);
        return taken;
    }

    bool TakeBool(const Scalar& value, bool* field)
    {
        if (auto* flag = std::get_if<bool>(&value)) {
            *field = *flag;
            return true;
        }
        return WrongType("true or false");
    }

    bool WrongType(const char* what)
    {
        // While the entry's path has not been read, the message names the field alone.
        std::string where = plugin.path.empty() ? std::string() : " in the entry of " + plugin.path;
        return Fail("not a scan document: " + Quoted() + " is not " + what + where);
    }

    std::string Quoted() const { return "\"" + currentKey + "\""; }

    // The most parameters stored for one instrument or class; zero stores none and still counts
    // them.
    size_t kept;
    const CScanDocumentReader::PluginHandler& onPlugin;
    SReportScan* scan;
    // One state for each open container, the innermost last.
    std::vector<EWhere> stack;
    std::string currentKey;
    // The single entry held in memory, reused from one plug-in to the next.
    SReportPlugin plugin;
    // The parameters being read: an instrument's or a class's.
    std::vector<SReportPlugin::SParameter>* list = nullptr;
    // Belongs to the same owner as `list`; `Started` sets the two together.
    size_t* listCount = nullptr;
    std::string error;
    bool sawPlugins = false;
};

}  // namespace

CScanDocumentReader::CScanDocumentReader(size_t parametersKept) : parametersKept(parametersKept) {}

// Lists in `scan` are appended to, so the caller passes a fresh one. After a false it holds
// whatever was read before the fault.
bool CScanDocumentReader::Read(const std::filesystem::path& document, const PluginHandler& onPlugin, SReportScan* scan,
                               std::string* error) const
{
    std::ifstream in(document, std::ios::binary);
    if (!in) {
        *error = "cannot open " + document.string();
        return false;
    }
    CDocumentEvents events(parametersKept, onPlugin, scan);
    // The parser also demands the end of the input after the root object, so text following it
    // fails the parse.
    bool read = json::sax_parse(in, &events);
    if (!read) {
        *error = events.Error().empty() ? "cannot read " + document.string() : events.Error();
        return false;
    }
    // Checked last because the keys may come in any order: `{}` parses without an error and is
    // refused only here.
    if (!events.SawPlugins()) {
        *error = "not a scan document: it has no \"plugins\" array";
        return false;
    }
    return true;
}
