// Unit paths: which unit names a parameter gets, outermost first, as the
// reader's cache works them out once per unit identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosting/CUnitPathCache.h"
#include "hosting/UnitList.h"

using Orvanta::CUnitPathCache;
using Orvanta::UnitList;
using Orvanta::Zoq::UnitInfo;

namespace {

struct Unit {
    int32_t id;
    int32_t parent;
    const char* name;
};

UnitList MakeList(std::initializer_list<Unit> units)
{
    UnitList list;
    for (const Unit& unit : units) {
        UnitInfo info;
        std::memset(&info, 0xAB, sizeof info);  // reserved bytes are not read
        info.unitId = unit.id;
        info.parentId = unit.parent;
        size_t n = std::strlen(unit.name);
        for (size_t i = 0; i < n; ++i) {
            info.unitName[i] = static_cast<char16_t>(unit.name[i]);
        }
        info.unitName[n] = 0;
        list.append(info);
    }
    return list;
}

// The names as 8-bit text; the tests' names are ASCII.
std::vector<std::string> Narrow(std::span<const std::u16string_view> path)
{
    std::vector<std::string> names;
    for (const std::u16string_view name : path) {
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

std::vector<std::string> PathOf(int32_t unitId, const UnitList& list)
{
    CUnitPathCache paths(list);
    return Narrow(paths.PathOf(unitId));
}

using Path = std::vector<std::string>;

TEST(UnitPath, NamesTheEnclosingUnitsButNeverTheRoot)
{
    UnitList list = MakeList({{0, -1, "Main"}, {1, 0, "Osc"}, {2, 1, "Shape"}});
    EXPECT_EQ(PathOf(2, list), (Path{"Osc", "Shape"}));
    EXPECT_EQ(PathOf(1, list), (Path{"Osc"}));
    EXPECT_EQ(PathOf(0, list), Path{});
    EXPECT_EQ(PathOf(-1, list), Path{});
    EXPECT_EQ(PathOf(7, list), Path{});
}

TEST(UnitPath, ListOrderDoesNotMatter)
{
    UnitList list = MakeList({{2, 1, "Shape"}, {1, 0, "Osc"}, {0, -1, "Main"}});
    EXPECT_EQ(PathOf(2, list), (Path{"Osc", "Shape"}));
}

TEST(UnitPath, EveryUnitCarryingTheIdentifierIsNamedWithItsOwnParents)
{
    // Each match puts its name, then its enclosing units, in front of what
    // the earlier matches put there.
    UnitList list =
        MakeList({{0, -1, "Main"}, {1, 0, "A"}, {2, 1, "B"}, {5, 2, "First"}, {3, 0, "C"}, {5, 3, "Second"}});
    EXPECT_EQ(PathOf(5, list), (Path{"C", "Second", "A", "B", "First"}));
}

TEST(UnitPath, ACycleEndsAfterAsManyLevelsAsTheListHasUnits)
{
    EXPECT_EQ(PathOf(1, MakeList({{1, 1, "Self"}})), (Path{"Self"}));
    EXPECT_EQ(PathOf(1, MakeList({{1, 2, "One"}, {2, 1, "Two"}})), (Path{"Two", "One"}));
    EXPECT_EQ(PathOf(3, MakeList({{1, 2, "One"}, {2, 1, "Two"}, {3, 1, "Three"}})), (Path{"Two", "One", "Three"}));
}

TEST(UnitPath, AChainAsLongAsTheListIsNotCut)
{
    // Parents that point to no unit at all end the walk by themselves.
    UnitList list = MakeList({{1, 9, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, 3, "D"}});
    EXPECT_EQ(PathOf(4, list), (Path{"A", "B", "C", "D"}));
}

// Asked again, in any order, a unit gives the path it gave the first time;
// identifiers far from 0 or below it are kept like small ones.
TEST(UnitPath, TheCacheAnswersEveryUnitAsTheFirstTime)
{
    UnitList list = MakeList({{0, -1, "Main"},
                              {1, 0, "Osc"},
                              {2, 1, "Shape"},
                              {5000, 0, "Far"},
                              {-7, 5000, "Neg"},
                              {1 << 30, -7, "Rooted"},
                              {5, 2, "First"},
                              {5, 5000, "Second"}});
    const std::vector<std::pair<int32_t, Path>> expected = {
        {2, {"Osc", "Shape"}},
        {-7, {"Far", "Neg"}},
        {5, {"Far", "Second", "Osc", "Shape", "First"}},
        {1 << 30, {}},
        {7, {}},
        {5000, {"Far"}},
        {0, {}},
        {-1, {}},
    };
    CUnitPathCache paths(list);
    for (int round = 0; round < 3; ++round) {
        for (const auto& [unitId, path] : expected) {
            EXPECT_EQ(Narrow(paths.PathOf(unitId)), path) << "unit " << unitId << ", round " << round;
            EXPECT_EQ(Narrow(paths.PathOf(unitId)), path) << "unit " << unitId << " twice in a row";
        }
    }
}

TEST(UnitPath, EmptyAndFullLengthNames)
{
    UnitList list;
    UnitInfo info{};
    info.unitId = 1;
    info.parentId = 0;
    for (char16_t& unit : info.unitName) {
        unit = u'x';
    }
    list.append(info);
    info.unitId = 2;
    info.parentId = 1;
    info.unitName[0] = 0;
    list.append(info);
    EXPECT_EQ(PathOf(2, list), (Path{std::string(128, 'x'), ""}));
}

}  // namespace
