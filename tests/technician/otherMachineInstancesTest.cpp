// Which instances the server's machine list starts: one per further
// distinct machine number, none for this program's own, at most 16 in all
// with this one; the box names the machines left out.
#include "technician/otherMachineInstances.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

// Gives one machine entry per id, in list order; every field but the id is the same, so only the
// ids decide the plan.
std::vector<machineHostIDname_t> listOf(const std::vector<std::int32_t>& ids)
{
    std::vector<machineHostIDname_t> machines;
    for (const std::int32_t id : ids)
        machines.emplace_back(L"localhost", id, L"Printer", 0, 0);
    return machines;
}

// Gives the ids first to last inclusive, e.g. numbers(2, 16) is the 15 ids 2 to 16.
std::vector<std::int32_t> numbers(std::int32_t first, std::int32_t last)
{
    std::vector<std::int32_t> ids(static_cast<std::size_t>(last - first + 1));
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// Takes a by value, so the caller's list is left as it was; b goes after a.
std::vector<std::int32_t> join(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(OtherMachineInstances, OnePerFurtherDistinctMachineUpToSixteenInAll)
{
    struct case_t {
        const char* what;
        std::vector<std::int32_t> ids;
        std::vector<std::int32_t> started;
        std::size_t leftOut;
    };
    // The first id is this program's own. With numbers(1, 17), ids 2 to 16 start (15, plus this
    // one makes 16) and 17 is left out, so leftOut is 1; with 60 ids, 60 - 16 = 44. Repeated ids
    // add to neither list.
    const case_t cases[] = {
        {"empty list", {}, {}, 0},
        {"only this machine", {3}, {}, 0},
        {"this machine again and again, then two", join(join({7}, std::vector<std::int32_t>(20, 7)), {101, 102, 101}),
         {101, 102}, 0},
        {"the first number later in the list", {5, 6, 5, 6}, {6}, 0},
        {"numbers not above 0", {3, 0, 12, -5}, {12}, 0},
        {"16 machines", numbers(1, 16), numbers(2, 16), 0},
        {"17 machines", numbers(1, 17), numbers(2, 16), 1},
        {"60 machines", numbers(1, 60), numbers(2, 16), 44},
        {"16 machines, then one of them 16,000 times", join(numbers(1, 16), std::vector<std::int32_t>(16000, 9)), numbers(2, 16),
         0},
        {"16,000 entries of one machine", std::vector<std::int32_t>(16000, 7), {}, 0},
    };
    for (const case_t& c : cases) {
        const otherInstancesPlan_t plan = planOtherInstances(listOf(c.ids));
        // Streaming what puts the case's name on any failing check.
        EXPECT_EQ(plan.machineIDs, c.started) << c.what;
        EXPECT_EQ(plan.leftOut, c.leftOut) << c.what;
    }
}

TEST(OtherMachineInstances, TheBoxNamesTheMachinesLeftOut)
{
    EXPECT_EQ(machinesLeftOutText(44), L"Only 16 machines can be opened at a time. 44 machines were not opened.");
    // A count of 1 takes the singular "machine was".
    EXPECT_EQ(machinesLeftOutText(1), L"Only 16 machines can be opened at a time. 1 machine was not opened.");
}
