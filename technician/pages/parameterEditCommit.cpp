#include "technician/pages/parameterEditCommit.h"

#include "machine/baseParamHandle.h"
#include "technician/typedNumber.h"

parameterEditCommit_t decideParameterEdit(const baseParamHandle_t& row, std::int32_t currentValue,
                                          const std::wstring& typed)
{
    parameterEditCommit_t commit;
    // A value beyond 32 bits would reach the machine wrapped.
    const std::optional<std::int32_t> typedValue = row.valueFromText(typed);
    if (!typedValue)
        return commit;
    // Only one number counts, with at most the unit the list shows after the
    // value: '1,5' or '12abc' would otherwise write 1 or 12.
    if (!isNumberWithUnit(typed, unitAfterNumber(row.formatValue(*typedValue))))
        return commit;
    const std::int32_t newValue = row.valueFrom(nullptr, typed);
    if (!row.isChanged(currentValue, newValue)) {
        commit.action = parameterEditCommit_t::close_e;
        return commit;
    }
    commit.action = parameterEditCommit_t::ask_e;
    commit.question = L"Change value of " + row.name() + L" from " + row.formatValue(currentValue) + L" to " +
                      row.formatValue(newValue) + L"?";
    return commit;
}
