#include "legacy/HostCallback.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace {

TEST(HostCallback, AnswersTheVersionRequestAndNothingElse)
{
    AEffect record{};
    char buffer[8] = {};
    struct Case {
        AEffect* effect;
        int32_t opcode;
        int32_t index;
        intptr_t value;
        void* ptr;
        float opt;
        intptr_t answer;
    };
    const Case cases[] = {
        {nullptr, 1, 0, 0, nullptr, 0.0f, 2400}, {&record, 1, -7, INTPTR_MAX, buffer, -1.5f, 2400},
        {nullptr, 0, 0, 0, nullptr, 0.0f, 0},    {&record, 2, 1, 1, buffer, 1.0f, 0},
        {nullptr, -1, 0, 0, nullptr, 0.0f, 0},   {nullptr, INT32_MAX, INT32_MIN, INTPTR_MIN, nullptr, 0.0f, 0},
        {nullptr, 2400, 0, 0, nullptr, 0.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostCallback(c.effect, c.opcode, c.index, c.value, c.ptr, c.opt), c.answer) << c.opcode;
    }
    intptr_t fromThread = -1;
    std::thread([&] { fromThread = HostCallback(nullptr, 1, 0, 0, nullptr, 0.0f); }).join();
    EXPECT_EQ(fromThread, 2400);
}

}  // namespace
