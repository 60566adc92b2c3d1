/*
 * Converts between a parameter's stored int and the technician's text, choosing by the unit word
 * in the parameter's descriptor text. Lengths that have an axis are stored in nanometres, typed in
 * millimetres, or typed in motor steps scaled by that axis's step-size parameter on the device.
 * The device is fetched through the getter at each call, so results follow whichever device is
 * current. With no device, current values fall back to defaults and step sizes to 0.
 */
#include "machine/prmControl.h"

#include "machine/currentDevice.h"
#include "machine/machineParam.h"
#include "machine/qvrCommDev.h"
#include "machine/wstr.h"

#include <cmath>

namespace {

// Indices of "X Step Size" ... "Feeder Step Size".
constexpr int firstStepSizeIndex = 64;

// A typed number truncated to a whole one and bounded, so that the 64-bit
// arithmetic below cannot overflow (a bounded value is far outside any int
// result and is refused or shown as what it is).
std::int64_t wholeNumber(double value, double bound) {
    // Without this test, fmin would give the bound for NaN, and NaN would read as the largest
    // value.
    if (std::isnan(value))
        return 0;
    // Clamped first, then truncated toward zero: 3.9 gives 3, -3.9 gives -3, and 1e20 gives the
    // bound.
    return static_cast<std::int64_t>(std::trunc(std::fmax(-bound, std::fmin(bound, value))));
}

// Steps are whole ints; steps times a 32-bit step size then fits 64 bits.
std::int64_t wholeSteps(double value) {
    // The magnitude stays at most 2^31, so a product with any 32-bit step size stays within 2^62.
    return wholeNumber(value, 2147483648.0);
}

std::int64_t wholeNanometres(double value) {
    return wholeNumber(value, 1e15);
}

} // namespace

prmControl_t::prmControl_t() : getter_(&getCurrentDevice) {}

// A null getter falls back to the process's current device, so getDevice always has something to
// call.
prmControl_t::prmControl_t(deviceGetter_t getter) : getter_(getter != nullptr ? getter : &getCurrentDevice) {}

prmControl_t::~prmControl_t() = default;

qvrCommDev_t* prmControl_t::getDevice() const {
    return getter_();
}

std::wstring prmControl_t::description(const machineParam_t& param) {
    const std::wstring text = param.text();
    // For a text "a;b;c" the description is "b"; for "a;;c" or "a" it is the parameter's name.
    const std::size_t first = text.find(L';');
    if (first == std::wstring::npos)
        return param.name();
    const std::size_t second = text.find(L';', first + 1);
    const std::wstring described =
        text.substr(first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1);
    return described.empty() ? param.name() : described;
}

std::wstring prmControl_t::unitOf(const std::wstring& descriptorText) {
    const std::size_t first = descriptorText.find(L';');
    // Fewer than two ';' means there is no unit field; "a;b;u;x" and "a;b;u" both give "u".
    if (first == std::wstring::npos)
        return unitNumber;
    const std::size_t second = descriptorText.find(L';', first + 1);
    if (second == std::wstring::npos)
        return unitNumber;
    const std::size_t third = descriptorText.find(L';', second + 1);
    const std::wstring unit = descriptorText.substr(
        second + 1, third == std::wstring::npos ? std::wstring::npos : third - second - 1);
    return unit.empty() ? std::wstring(unitNumber) : unit;
}

std::wstring prmControl_t::unitOf(const machineParam_t& param) {
    return unitOf(std::wstring(param.text()));
}

bool prmControl_t::isNano(const machineParam_t& param) {
    return unitOf(param).find(unitNano) != std::wstring::npos;
}

std::wstring prmControl_t::formatParameter(const machineParam_t& param, std::int32_t value) const {
    if (value == currentValueMark) {
        qvrCommDev_t* device = getDevice();
        // With no device, the parameter's default is shown as the current value.
        value = device != nullptr ? device->getParamValue(param) : param.defaultValue();
    }
    return formatValue(unitOf(param), value);
}

double prmControl_t::parseValue(const machineParam_t& param, const std::wstring& text) {
    const std::wstring unit = unitOf(param);
    // Millimetres to nanometres: "2.5" gives 2500000.
    if (unit.starts_with(unitNano) && ::axisOfUnit(unit) >= 0)
        return ::parseNumber(text) * 1000000.0;
    if (unit == unitHex)
        return ::parseNumber(text);
    if (unit == unitMm3)
        return ::mm3ToValue(::parseNumber(text));
    // Seconds to milliseconds: "1.5" gives 1500.
    if (unit == unitMs)
        return ::parseNumber(text) * 1000.0;
    return ::parseNumber(text);
}

std::optional<std::int32_t> prmControl_t::parseValueToInt(const machineParam_t& param,
                                                          const std::wstring& text) {
    const std::wstring unit = unitOf(param);
    // mm^3 uses its own checked conversion, bypassing parseValue and the final truncation.
    if (unit == unitMm3)
        return mm3ToValueChecked(::parseNumber(text));
    // The hex text "0xffffffff" parses as 4294967295; the wrap below turns it into -1.
    double value = parseValue(param, text);
    // Hexadecimal values are shown as their 32 bits, so all 32 read back.
    if (unit == unitHex && value >= 2147483648.0 && value <= 4294967295.0)
        value -= 4294967296.0;
    // Truncation toward zero, with nothing returned when the value lies outside the int32 range.
    return truncateToInt32(value);
}

bool prmControl_t::setValue(const machineParam_t& param, std::int32_t value) const {
    qvrCommDev_t* device = getDevice();
    if (device == nullptr)
        return false;
    // A value equal to the device's current one is still sent, but is not marked as opened.
    return device->setParameter(param, value, value != device->getParamValue(param));
}

std::wstring prmControl_t::unitLabel(const machineParam_t& param) {
    const std::wstring unit = unitOf(param);
    const std::wstring label = unitLabelOf(unit);
    return label.empty() ? unit : L"[" + label + L"]";
}

std::int32_t prmControl_t::stepSize(int axis) const {
    // Only axes 0 to 4 have a step-size parameter.
    if (axis < 0 || axis > 4)
        return 0;
    qvrCommDev_t* device = getDevice();
    // The step sizes sit at consecutive indices, so axis 2 is parameter 66.
    const machineParam_t* param = parameterAt(firstStepSizeIndex + axis);
    if (device == nullptr || param == nullptr)
        return 0;
    return device->getParamValue(*param);
}

std::wstring prmControl_t::stepsTextToMmText(const machineParam_t& param, const std::wstring& text) const {
    const std::wstring unit = unitOf(param);
    const int axis = ::axisOfUnit(unit);
    if (!unit.starts_with(unitNano) || axis < 0)
        return text;
    // Typed steps are truncated and bounded, turned into nanometres with the axis's step size,
    // then divided by 1e6: 1000000 nm gives "1".
    const std::int64_t nanometres = stepsToNanoWith(stepSize(axis), wholeSteps(::parseNumber(text)));
    return toStr(static_cast<double>(nanometres) / 1000000.0);
}

std::wstring prmControl_t::mmTextToStepsText(const machineParam_t& param, const std::wstring& text) const {
    const std::wstring unit = unitOf(param);
    const int axis = ::axisOfUnit(unit);
    if (!unit.starts_with(unitNano) || axis < 0)
        return text;
    // Millimetres become nanometres, truncated and bounded at 1e15, before they are converted to
    // steps.
    const std::int64_t nanometres = wholeNanometres(::parseNumber(text) * 1000000.0);
    return toStr(static_cast<long long>(nanoToStepsWith(stepSize(axis), nanometres)));
}

double prmControl_t::stepsTextToValue(const machineParam_t& param, const std::wstring& text) const {
    const std::wstring unit = unitOf(param);
    const int axis = ::axisOfUnit(unit);
    if (!unit.starts_with(unitNano) || axis < 0)
        return parseValue(param, text);
    // The nanometres come back unchecked as a double; stepsTextToValueInt applies the int32 check.
    return static_cast<double>(stepsToNanoWith(stepSize(axis), wholeSteps(::parseNumber(text))));
}

std::optional<std::int32_t> prmControl_t::stepsTextToValueInt(const machineParam_t& param,
                                                              const std::wstring& text) const {
    const std::wstring unit = unitOf(param);
    const int axis = ::axisOfUnit(unit);
    // Other units take parseValueToInt, so the hex and mm^3 rules still apply to them.
    if (!unit.starts_with(unitNano) || axis < 0)
        return parseValueToInt(param, text);
    return truncateToInt32(stepsTextToValue(param, text));
}
