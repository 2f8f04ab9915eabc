// UString operations with any capacities, sizes and sources. Every buffer,
// source and destination is a heap block of exactly its stated size, so a
// step past a bound is caught by the sanitizers; beside the real buffer the
// target keeps a model of what each operation must leave in it and compares
// the two after every step.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/UString.h"
#include "fuzz/FuzzSupport.h"

using Orvanta::UString;

namespace {

using Units = std::vector<char16_t>;

// The model's text length: up to the first 0, bounded by the capacity when
// it is not negative (a negative-capacity buffer always holds a 0).
int32_t ModelLength(const Units& units, int32_t capacity)
{
    int32_t n = 0;
    while ((capacity < 0 || n < capacity) && units[static_cast<size_t>(n)] != 0) {
        ++n;
    }
    return n;
}

template <typename Source>
void ModelCopyIn(Units& units, size_t at, const Source& source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        units[at + static_cast<size_t>(i)] = static_cast<char16_t>(source[static_cast<size_t>(i)]);
        if (source[static_cast<size_t>(i)] == 0) {
            break;
        }
    }
}

int32_t Clamp(int32_t size, int32_t room)
{
    return size >= 0 && size < room ? size : room;
}

class Session {
public:
    Session(zoqfuzz::FuzzInput& input) : in(input)
    {
        capacity = static_cast<int32_t>(in.Value<int16_t>()) % 600;
        // A negative capacity reads up to the terminator, so its buffer ends in one.
        const size_t units = capacity > 0 ? static_cast<size_t>(capacity) : capacity < 0 ? 1 + in.Byte() : 0;
        model.assign(units, 0);
        for (size_t i = 0; i + 1 < units || (capacity > 0 && i < units); ++i) {
            model[i] = in.Value<char16_t>();
        }
        // Capacity 0 gets a block of no elements: any touch of it is caught.
        buffer = new char16_t[units];
        std::copy(model.begin(), model.end(), buffer);
    }
    ~Session() { delete[] buffer; }

    void Step()
    {
        UString view(buffer, capacity);
        switch (in.Byte() % 9) {
        case 0:
            ZOQ_FUZZ_CHECK(view.getLength() == (capacity == 0 ? 0 : ModelLength(model, capacity)));
            break;
        case 1:
            CopyOut(view, true);
            break;
        case 2:
            CopyOut(view, false);
            break;
        case 3:
            FromAscii(view);
            break;
        case 4:
            AssignOrAppend(view, false);
            break;
        case 5:
            AssignOrAppend(view, true);
            break;
        case 6:
            PrintInt(view);
            break;
        case 7:
            PrintFloat(view);
            break;
        case 8:
            Scan(view);
            break;
        }
        ZOQ_FUZZ_CHECK(std::equal(model.begin(), model.end(), buffer));
    }

private:
    size_t units() const { return model.size(); }
    bool writable() const { return capacity >= 1; }

    void CopyOut(const UString& view, bool wide)
    {
        const int32_t size = 1 + in.Byte() % 300;
        Units expected(static_cast<size_t>(size), 0x5A5A);
        const int32_t count = capacity >= 0 && capacity < size ? capacity : size;
        ModelCopyIn(expected, 0, model, count);
        expected[static_cast<size_t>(size - 1)] = 0;
        if (wide) {
            std::vector<char16_t> destination(static_cast<size_t>(size), 0x5A5A);
            view.copyTo(destination.data(), size);
            ZOQ_FUZZ_CHECK(Units(destination.begin(), destination.end()) == expected);
        } else {
            std::vector<char> destination(static_cast<size_t>(size), 0x5A);
            view.toAscii(destination.data(), size);
            for (size_t i = 0; i < destination.size(); ++i) {
                const char16_t unit = expected[i] == 0x5A5A ? 0x5A : expected[i];
                ZOQ_FUZZ_CHECK(static_cast<unsigned char>(destination[i]) == (unit & 0xFF));
            }
        }
    }

    // A size of -1 reads up to the terminator, which the source then has;
    // otherwise the source is a block of exactly `size` elements (never a
    // null pointer, which would read as the empty text).
    template <typename Element>
    std::vector<Element> Source(int32_t* size, std::unique_ptr<Element[]>* block)
    {
        *size = static_cast<int32_t>(in.Byte() % 200) - 1;
        const size_t n = *size >= 0 ? static_cast<size_t>(*size) : in.Byte() % 200;
        std::vector<Element> source(n + (*size < 0 ? 1 : 0), 0);
        for (size_t i = 0; i < n; ++i) {
            source[i] = in.Value<Element>();
        }
        block->reset(new Element[source.size()]);
        std::copy(source.begin(), source.end(), block->get());
        return source;
    }

    void FromAscii(UString& view)
    {
        int32_t size = 0;
        std::unique_ptr<char[]> block;
        const std::vector<char> source = Source<char>(&size, &block);
        std::vector<char16_t> widened;
        for (char byte : source) {
            widened.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(byte))));
        }
        view.fromAscii(block.get(), size);
        if (!writable()) {
            return;
        }
        ModelCopyIn(model, 0, widened, Clamp(size, capacity));
        model.back() = 0;
    }

    void AssignOrAppend(UString& view, bool append)
    {
        int32_t size = 0;
        std::unique_ptr<char16_t[]> block;
        const std::vector<char16_t> source = Source<char16_t>(&size, &block);
        if (append) {
            view.append(block.get(), size);
        } else {
            view.assign(block.get(), size);
        }
        if (!writable()) {
            return;
        }
        const int32_t at = append ? ModelLength(model, capacity) : 0;
        ModelCopyIn(model, static_cast<size_t>(at), source, Clamp(size, capacity - at));
        model.back() = 0;
    }

    void ModelPrint(const std::string& text)
    {
        std::fill(model.begin(), model.end(), 0);
        for (size_t i = 0; i < text.size() && i < model.size(); ++i) {
            model[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        }
    }

    void PrintInt(UString& view)
    {
        const auto value = in.Value<int64_t>();
        const bool printed = view.printInt(value);
        ZOQ_FUZZ_CHECK(printed == writable());
        if (!writable()) {
            return;
        }
        ModelPrint(std::to_string(static_cast<long long>(value)));
        // With room for the text and its terminator the number reads back.
        int64_t back = value ^ 1;
        if (static_cast<int32_t>(std::to_string(static_cast<long long>(value)).size()) < capacity) {
            ZOQ_FUZZ_CHECK(view.scanInt(back) && back == value);
        }
    }

    // The precision is the caller's; a few hundred digits cover every
    // clamping case without timing the C library's formatter.
    void PrintFloat(UString& view)
    {
        const auto value = in.Value<double>();
        const int32_t precision = static_cast<int32_t>(in.Byte() % 64) - 4;
        const bool printed = view.printFloat(value, precision);
        ZOQ_FUZZ_CHECK(printed == writable());
        if (!writable()) {
            return;
        }
        // At most 309 integer digits, a sign, a point and 59 decimals.
        char text[512];
        std::snprintf(text, sizeof text, "%.*lf", static_cast<int>(precision), value);
        ModelPrint(text);
    }

    void Scan(const UString& view)
    {
        int64_t integer = 0;
        double real = 0;
        ZOQ_FUZZ_CHECK(view.scanInt(integer));
        ZOQ_FUZZ_CHECK(view.scanFloat(real));
    }

    zoqfuzz::FuzzInput& in;
    int32_t capacity = 0;
    Units model;
    char16_t* buffer = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zoqfuzz::FuzzInput input(data, size);
    Session session(input);
    for (int steps = 0; steps < 64 && input.Remaining() > 0; ++steps) {
        session.Step();
    }
    return 0;
}
