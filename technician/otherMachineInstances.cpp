/*
 * Plans the extra program instances from the server's machine list and words the notice about the
 * machines left out.
 */
#include "technician/otherMachineInstances.h"

#include "machine/wstr.h"

#include <unordered_set>

otherInstancesPlan_t planOtherInstances(const std::vector<machineHostIDname_t>& machines)
{
    otherInstancesPlan_t plan;
    if (machines.empty())
        return plan;
    // The first machine is this program's own, so seeding it as seen skips its repeats too.
    std::unordered_set<std::int32_t> seen{machines.front().machineID};
    for (std::size_t i = 1; i < machines.size(); ++i) {
        const std::int32_t id = machines[i].machineID;
        if (id <= 0 || !seen.insert(id).second)
            continue;
        // The + 1 counts this instance: with 16 allowed, at most 15 numbers are planned.
        if (plan.machineIDs.size() + 1 < maxProgramInstances)
            plan.machineIDs.push_back(id);
        else
            ++plan.leftOut;
    }
    return plan;
}

std::wstring machinesLeftOutText(std::size_t leftOut)
{
    return L"Only " + toStr(maxProgramInstances) + L" machines can be opened at a time. " + toStr(leftOut) +
           (leftOut == 1 ? L" machine was not opened." : L" machines were not opened.");
}
