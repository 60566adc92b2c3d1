/*
 * Presents one tool's DZ Table Up length, which the tool table keeps in microns, as a parameter
 * whose values are nanometres and whose text is millimetres. Reads pick their source in this
 * order: typed text, a caller's word image, the device's current tool table, then the default
 * parameter table. factoryValue instead reads the factory block of the device's memory when the
 * embedded version is new enough. setValue changes the device's table and sends it, while
 * storeInArray edits only a caller's image. A tool number outside the table, or a length the field
 * cannot hold, is refused.
 */
#include "machine/dzTableUpParamHandle.h"

#include "machine/machineParam.h"
#include "machine/prmControl.h"
#include "machine/qvrCommDev.h"
#include "machine/toolInfo.h"
#include "machine/units.h"
#include "machine/wstr.h"

#include <vector>

namespace {

std::wstring millimetreText(std::int32_t nanometres) {
    // Nanometres to millimetres; for example, 2500000 gives the text of 2.5 followed by "mm".
    return toStr(nanometres / 1000000.0) + L"mm";
}

bool isToolNumber(int tool) {
    return tool >= 0 && tool < paramLayout::toolCount;
}

// The field keeps microns in 16 bits: a length it cannot hold would reach
// the machine cut to that width.
bool fieldHolds(std::int32_t nanometres) {
    return toolFieldRange(toolInfo_t::dzTableUp_e).holds(nanometres / 1000);
}

} // namespace

std::wstring dzTableUpParamHandle_t::name() const {
    return toolTypeName(tool_) + L" DZ Table Up";
}

std::wstring dzTableUpParamHandle_t::description() const {
    return L"Z delta between height sensor to work height of " + toolTypeName(tool_);
}

// currentValueMark stands for the live value, so it is resolved through valueFrom with no image
// and no text, which means the device's table or else the defaults.
std::wstring dzTableUpParamHandle_t::formatValue(std::int32_t value) const {
    if (value == currentValueMark)
        value = valueFrom(nullptr, L"");
    return millimetreText(value);
}

std::int32_t dzTableUpParamHandle_t::factoryValue() const {
    if (!isToolNumber(tool_))
        return 0;
    toolTable_t tools{};
    qvrCommDev_t* device = control_->getDevice();
    // Older embedded versions have no factory block, so the built-in defaults serve as the factory
    // values.
    if (device != nullptr && device->getMachineInfo().embeddedVersion() >= paramLayout::factoryBlockVersion) {
        std::vector<std::int32_t> memory(paramLayout::words);
        device->getParameterMemory(memory.data());
        // The factory copy of the tool table begins at factoryBlockWord in the memory, so the
        // table is read from that offset.
        readToolTable(std::span<const std::int32_t>(memory).subspan(paramLayout::factoryBlockWord),
                      tools.data());
    } else {
        readToolTable(getDefaultParameterTable(), tools.data());
    }
    // Microns back to nanometres, so the result is always a whole number of microns.
    return tools[tool_].dzTableUp() * 1000;
}

std::wstring dzTableUpParamHandle_t::formatFactoryValue() const {
    return millimetreText(factoryValue());
}

bool dzTableUpParamHandle_t::setFromText(const std::wstring& text) {
    const std::optional<std::int32_t> value = valueFromText(text);
    return value && setValue(*value);
}

bool dzTableUpParamHandle_t::setValue(std::int32_t value) {
    qvrCommDev_t* device = control_->getDevice();
    if (device == nullptr || !isToolNumber(tool_))
        return false;
    if (!fieldHolds(value))
        return false;
    toolTable_t tools{};
    // The whole table is read first so that the other tools' entries go back to the machine
    // unchanged.
    device->getToolTable(tools.data(), nullptr);
    // Integer division truncates toward zero: 1234567 nm is stored as 1234 microns and reads back
    // as 1234000.
    tools[tool_].setDzTableUp(value / 1000);
    // The result is the device's answer on sending and saving, so a refused send gives false.
    return device->sendToolTableAndSave(tools.data());
}

void dzTableUpParamHandle_t::storeInArray(std::span<std::int32_t> words, std::int32_t value) const {
    if (!isToolNumber(tool_))
        return;
    toolTable_t tools{};
    // Edits the caller's image in place; nothing reaches the device.
    readToolTable(words, tools.data());
    tools[tool_].setDzTableUp(value / 1000);
    writeToolTable(words, tools.data());
}

std::int32_t dzTableUpParamHandle_t::valueFrom(const std::int32_t* words, const std::wstring& text) const {
    // Text that does not parse, or that the field cannot hold, gives 0.
    if (!text.empty())
        return valueFromText(text).value_or(0);
    if (!isToolNumber(tool_))
        return 0;
    toolTable_t tools{};
    // An image is read as a full block of paramLayout::words words.
    if (words != nullptr) {
        readToolTable(std::span<const std::int32_t>(words, paramLayout::words), tools.data());
    } else if (qvrCommDev_t* device = control_->getDevice()) {
        device->getToolTable(tools.data(), nullptr);
    } else {
        readToolTable(getDefaultParameterTable(), tools.data());
    }
    return tools[tool_].dzTableUp() * 1000;
}

std::optional<std::int32_t> dzTableUpParamHandle_t::valueFromText(const std::wstring& text) const {
    // Read as every other length parameter reads its millimetres.
    const std::optional<std::int32_t> value = truncateToInt32(parseNumber(text) * 1000000.0);
    // Out-of-range lengths are refused here, so setFromText never reaches the device with them.
    if (!value || !fieldHolds(*value))
        return std::nullopt;
    return value;
}
