// Readers fill one scratch record and append it again and again; the info
// file is written after the plug-in is gone. Both rely on records being deep
// copies.
#include "driver/ParameterIds.h"
#include "driver/SZOQiInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Checks that parameter and instrument records own their strings and vectors, and that a parameter
// id is the index plus an offset, added with 32-bit wraparound. The two copy tests change the
// source after push_back or assignment and then expect the old values in the copy. The id test
// looks at both ends of the range.
TEST(Records, AppendedCopiesDoNotFollowTheScratchRecord)
{
    SZOQiParameterInfo scratch;
    scratch.id = MakeParameterId(0);
    scratch.name = "Cutoff";
    scratch.unitNames = {"Voice", "Filter"};

    SZOQiInfo instrument;
    instrument.name = "Synth";
    instrument.parameters.push_back(scratch);
    scratch.id = MakeParameterId(1);
    scratch.name = "Resonance";
    scratch.unitNames[0] = "Changed";
    // Shifts the names by one, so the second record must read Outer, Changed, Filter while the
    // first still holds its two.
    scratch.unitNames.insert(scratch.unitNames.begin(), "Outer");
    instrument.parameters.push_back(scratch);

    SZOQiInfoList instruments;
    instruments.push_back(instrument);
    instrument.name = "Other";
    instrument.parameters[0].unitNames.clear();

    ASSERT_EQ(instruments.size(), 1u);
    const SZOQiInfo& kept = instruments[0];
    EXPECT_EQ(kept.name, "Synth");
    ASSERT_EQ(kept.parameters.size(), 2u);
    EXPECT_EQ(kept.parameters[0].id, 4201);
    EXPECT_EQ(kept.parameters[0].name, "Cutoff");
    EXPECT_EQ(kept.parameters[0].unitNames, (std::vector<std::string>{"Voice", "Filter"}));
    EXPECT_EQ(kept.parameters[1].id, 4202);
    EXPECT_EQ(kept.parameters[1].unitNames, (std::vector<std::string>{"Outer", "Changed", "Filter"}));
}

TEST(Records, CopyAssignmentIsDeep)
{
    SZOQiInfo source;
    source.name = "Synth";
    source.parameters.resize(1);
    source.parameters[0].unitNames = {"Voice"};
    SZOQiInfo target;
    target.name = "Old";
    target = source;
    source.parameters[0].unitNames[0] = "Changed";
    source.name.clear();
    EXPECT_EQ(target.name, "Synth");
    EXPECT_EQ(target.parameters[0].unitNames[0], "Voice");
}

TEST(Records, ParameterIdsWrapAndMeetTheLimit)
{
    EXPECT_EQ(MakeParameterId(kMaxParameterId - kParameterIdOffset), kMaxParameterId);
    // The id one past the limit must still fit, so the limit has to lie below the largest int32_t.
    EXPECT_GT(MakeParameterId(kMaxParameterId - kParameterIdOffset + 1), kMaxParameterId);
    EXPECT_EQ(MakeParameterId(-1), kParameterIdOffset - 1);  // all 32 bits set
    EXPECT_LT(MakeParameterId(std::numeric_limits<int32_t>::min()), 0);
    // Index 0 gives 4201, so the offset is 4201; the largest index passes the top and lands 4200
    // above the lowest value.
    EXPECT_EQ(MakeParameterId(std::numeric_limits<int32_t>::max()),
              std::numeric_limits<int32_t>::min() + kParameterIdOffset - 1);
}

}  // namespace
