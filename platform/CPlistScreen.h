// Looks at the bytes of a property list before the parser does, and refuses
// the shapes that would make the parser, or freeing what it built, run
// without bound: containers nested deeper than kMaxDepth, and a binary list
// whose objects, each reference followed as the parser follows it, come to
// more than kMaxValues values. The parser recurses on the nesting, so a list
// nested a hundred thousand deep would overflow the stack of whoever reads
// it: the scanner's own process while it looks for bundles.
//
// The XML form is scanned as XML is tokenised (comments, processing
// instructions, the document type and CDATA sections are passed over; every
// other tag opens or closes an element), and markup that a parser might
// split otherwise is refused, since a parser that fails has built, and
// frees, what came before; the binary form is walked from its root through
// its object table with a stack of its own, never recursing.
// No value is read: only the shape. Called by InfoPlist; holds no state, any
// thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CPlistScreen {
public:
    // Arrays and dictionaries within one another, the outermost counting
    // one. An information list nests a handful deep.
    static constexpr size_t kMaxDepth = 32;
    // The values a binary list comes to, its keys included, where an object
    // referred to twice counts twice (the parser makes a copy for each).
    static constexpr size_t kMaxValues = size_t{1} << 20;

    // True when `bytes` may be handed to the parser: an XML list of plain
    // markup nested at most kMaxDepth deep, or a binary one ("bplist00"
    // first) whose object table can be followed from its root within both
    // bounds. False, with `error` saying why ("nested deeper than 32
    // levels", say), otherwise. What is refused for its form alone (markup
    // that is not plain, a binary table that cannot be followed) is nothing
    // the parser could read either.
    static bool Check(std::string_view bytes, std::string* error);
};
