// Reads the description the probe writes of a plug-in (zoqiinfo --describe):
// text of one JSON object a line, written and flushed line by line as the
// probe goes, so that a probe that dies leaves every line before. Lines:
//
//   {"description":1,"kind":"component"|"legacy"}                      first
//   {"step":"..."}                            the probe begins a step outside the classes
//   {"class":I,"id":"...","category":"...","subCategories":"...","name":"...","instrument":B}
//   {"category":N,"name":"..."}                                          legacy
//   {"reading":I}                             the probe begins class I's parameters
//   {"parameters":I,"list":[{"id":N,"name":"...","units":["outer",...]},...]}
//   {"failed":I,"step":"...","error":"..."}   ... or could not read them
//   {"error":"...","step":"..."}              the plug-in as a whole could not be read
//   {"result":CODE}                           the result code, once the instruments are read
//   {"end":true}                              last
//
// The probe's own header (driver/CDescriptionWriter.h) owns the format;
// this is the scanner's reading of it. Only complete lines count: a last line without its line feed is one the
// probe did not finish. Fields and lines this reader does not know are
// passed over, so that a later probe may add them.
// Threads: [any thread]; the reader holds no state.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/document/SPluginDescription.h"

class CDescriptionReader {
public:
    // The version of the lines this reader reads, as the header gives it.
    static constexpr long long kVersion = 1;

    // The deepest a line's arrays and objects may lie within one another,
    // the line's own object counting one; a deeper line is no line of a
    // description (the probe's nest four deep) and is not read further.
    static constexpr size_t kMaxNesting = 64;

    // One parameter of a listed class: its identifier, its name and the
    // names of the units that hold it, outermost first.
    using ParameterHandler =
        std::function<void(long long id, std::string_view name, const std::vector<std::string>& unitPath)>;

    // Outlines the description `text` into `outline` (empty before) and
    // answers how many bytes at its start hold the lines that were read:
    // every complete line up to the first that is no line of a description
    // (not a JSON object, not UTF-8, nested deeper than kMaxNesting, a field
    // this reader knows of the wrong type, a first line that is not the
    // header), of which `error` then
    // says what is wrong, naming its line; empty when none is. Every list
    // of parameters is checked, so that ReadParameters cannot fail on the
    // lines answered. Throws std::bad_alloc when memory runs out.
    static size_t Outline(std::string_view text, SPluginDescription* outline, std::string* error);

    // Hands the parameters listed on the line at `offset` of `text` (an
    // offset that Outline gave, into the same text) to `onParameter`, in
    // their order. False, with `error` set, when that is no line of
    // parameters; an exception of `onParameter` ends the reading and
    // reaches the caller.
    static bool ReadParameters(std::string_view text, size_t offset, const ParameterHandler& onParameter,
                               std::string* error);
};
