// Which further instances of the program the server's machine list starts.
// This program takes the list's first machine; every other machine number
// in the list gets one instance of its own, however often the list names it,
// up to maxProgramInstances in all, this one included. Each instance holds
// a connection, threads and its windows: a list that names a machine many
// times, or very many machines, must not start a copy for each entry.
#pragma once
#include "machine/machineHostIDname.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t maxProgramInstances = 16;

struct otherInstancesPlan_t {
    // The machine numbers to start an instance for, in list order.
    std::vector<std::int32_t> machineIDs;
    // Distinct machines of the list that the limit leaves without one.
    std::size_t leftOut = 0;
};

// Numbers that are not above 0 start nothing and are not counted: an
// instance started without a machine number would start all of these again.
otherInstancesPlan_t planOtherInstances(const std::vector<machineHostIDname_t>& machines);

// The box that names the machines left out (leftOut above 0).
std::wstring machinesLeftOutText(std::size_t leftOut);
