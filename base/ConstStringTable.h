// UTF-16 forms of constant 8-bit texts, made once and kept for the run.
#pragma once

namespace Orvanta {

// A process-wide table that turns constant texts (by their address) and
// single characters into UTF-16; each byte becomes the code unit of its
// unsigned value (0xE9 becomes 0x00E9). The singleton is made on first use,
// safely from any thread, and ends at program exit, freeing every copy.
// The lookups themselves take no lock: one thread at a time.
class ConstStringTable {
public:
    static ConstStringTable* instance();

    // The table's UTF-16 copy of `text`, made on the first request for this
    // address: equal texts at different addresses get different copies.
    // `text` must live, unchanged, for the whole run (a literal). The copy
    // belongs to the table and stays valid until program exit. A null text
    // reads as the empty text.
    const char16_t* getString(const char* text) const;
    // The UTF-16 code unit of one character.
    char16_t getString(char character) const;

    ConstStringTable(const ConstStringTable&) = delete;
    ConstStringTable& operator=(const ConstStringTable&) = delete;

private:
    ConstStringTable();
    ~ConstStringTable();
};

// The empty text in UTF-16. Every unit that includes this header has its
// own pair, set at start-up to the table's copy of the empty text.
[[maybe_unused]] static const char16_t* kEmptyString = ConstStringTable::instance()->getString("");
[[maybe_unused]] static const char16_t* kEmptyString16 = ConstStringTable::instance()->getString("");

}  // namespace Orvanta
