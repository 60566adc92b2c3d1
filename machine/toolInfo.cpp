/*
 * Packs and unpacks the 10-byte tool records, and the table of them inside a parameter image. Each
 * record keeps only its raw bytes; accessors decode fields from fixed offsets, and getField,
 * storeField, toolFieldName and toolFieldRange dispatch on the same field index. The setField pair
 * compares the value, logs a change line and only then stores it. readToolTable and writeToolTable
 * move the whole table between the image and the records in one copy.
 */
#include "machine/toolInfo.h"

#include "machine/machineParam.h"
#include "machine/paramImage.h"
#include "machine/qvrCommDev.h"
#include "machine/textFileIo.h"
#include "machine/textUtils.h"
#include "machine/timeTexts.h"
#include "machine/wstr.h"

#include <ctime>

toolInfo_t toolInfo_t::fromBytes(const std::uint8_t* bytes10) {
    // bytes10 must hold size bytes. They are copied unchanged, so every bit, known or not,
    // survives a round trip through toBytes.
    toolInfo_t tool;
    for (int i = 0; i < size; ++i)
        tool.bytes_[i] = bytes10[i];
    return tool;
}

void toolInfo_t::toBytes(std::uint8_t* bytes10) const {
    for (int i = 0; i < size; ++i)
        bytes10[i] = bytes_[i];
}

void toolInfo_t::setLocation(int n) {
    // Bits 6 and 7 are kept and the low six replaced: flags 0xC5 with n 70 (0x46) become 0xC6,
    // because the 64 of n is dropped.
    bytes_[0] = static_cast<std::uint8_t>((bytes_[0] & 0xC0) | (n & 0x3F));
}

void toolInfo_t::setActive(bool on) {
    bytes_[0] = static_cast<std::uint8_t>(on ? bytes_[0] | 0x80 : bytes_[0] & ~0x80);
}

void toolInfo_t::setSensorUsed(bool on) {
    bytes_[0] = static_cast<std::uint8_t>(on ? bytes_[0] | 0x40 : bytes_[0] & ~0x40);
}

int toolInfo_t::getField(int index) const {
    // The 16-bit fields come back signed: bytes 0x18, 0xFC at a field's offset read as -1000.
    switch (index) {
    case location_e:
        return location();
    case dzPenUpDown_e:
        return dzPenUpDown();
    case dzTableUp_e:
        return dzTableUp();
    case active_e:
        return isActive() ? 1 : 0;
    case sensorUsed_e:
        return isSensorUsed() ? 1 : 0;
    case speed_e:
        return speed();
    case diameter_e:
        return diameter();
    case refillLength_e:
        return refillLength();
    case refillTime_e:
        return refillTime();
    default:
        return 0;
    }
}

void toolInfo_t::storeField(int index, int value) {
    // The value is written without comparing or logging and is cut to the field's width; an
    // unknown index changes nothing.
    switch (index) {
    case location_e:
        setLocation(value);
        break;
    case dzPenUpDown_e:
        setDzPenUpDown(value);
        break;
    case dzTableUp_e:
        setDzTableUp(value);
        break;
    case active_e:
        setActive(value != 0);
        break;
    case sensorUsed_e:
        setSensorUsed(value != 0);
        break;
    case speed_e:
        setSpeed(value);
        break;
    case diameter_e:
        setDiameter(value);
        break;
    case refillLength_e:
        setRefillLength(value);
        break;
    case refillTime_e:
        setRefillTime(value);
        break;
    default:
        break;
    }
}

void toolInfo_t::setField(qvrCommDev_t* device, int toolNumber, int index, int value) {
    // An unchanged value is neither logged nor stored, so repeated sets add no log lines.
    if (value == getField(index))
        return;
    // Logging must come before storing, because changeLine reads the old value through getField;
    // in the other order the line would show the new value as both old and new.
    logChange(device, toolNumber, index, value);
    storeField(index, value);
}

void toolInfo_t::setFieldLogged(const std::wstring& updatesPath, int toolNumber, int index, int value) {
    if (value == getField(index))
        return;
    // An empty path skips only the log line; the value is still stored, and the append's result is
    // not checked.
    if (!updatesPath.empty())
        logChangeTo(updatesPath, toolNumber, index, value);
    storeField(index, value);
}

void toolInfo_t::logChange(qvrCommDev_t* device, int toolNumber, int index, int newValue) const {
    // When device is null, no line is written; otherwise the path comes from the device itself.
    if (device != nullptr)
        device->appendToLog(device->getUpdatesPath(), changeLine(toolNumber, index, newValue));
}

bool toolInfo_t::logChangeTo(const std::wstring& updatesPath, int toolNumber, int index, int newValue) const {
    return appendTextFile(updatesPath, changeLine(toolNumber, index, newValue));
}

std::string toolInfo_t::changeLine(int toolNumber, int index, int newValue) const {
    // The time is read once, so the date and the time in the line belong to the same instant.
    const std::time_t now = std::time(nullptr);
    wstr_t line;
    // For example, tool 3 with its diameter changed from 10 to 12 gives "<date> <time> -> Tool #3,
    // diameter (detziMM) has changed from 10 to 12" followed by a newline.
    line << formatDate(now) << L" " << formatTime(now) << L" -> " << L"Tool #" << toolNumber << L", "
         << toolFieldName(index) << L" has changed from " << getField(index) << L" to " << newValue << L"\n";
    return wstrToStr(line);
}

toolFieldRange_t toolFieldRange(int index) {
    // An unknown index returns the default range, lowest 1 above highest 0, so holds refuses every
    // value.
    switch (index) {
    case toolInfo_t::location_e:
        return {0, 0x3F};
    case toolInfo_t::dzPenUpDown_e:
    case toolInfo_t::dzTableUp_e:
    case toolInfo_t::speed_e:
        return {-32768, 32767};
    case toolInfo_t::active_e:
    case toolInfo_t::sensorUsed_e:
        return {0, 1};
    case toolInfo_t::diameter_e:
    case toolInfo_t::refillLength_e:
    case toolInfo_t::refillTime_e:
        return {0, 255};
    default:
        return {};
    }
}

std::wstring toolFieldName(int index) {
    switch (index) {
    case toolInfo_t::location_e:
        return L"location";
    case toolInfo_t::dzPenUpDown_e:
        return L"dzPenUpDown (microns)";
    case toolInfo_t::dzTableUp_e:
        return L"dzTableUp (microns)";
    case toolInfo_t::active_e:
        return L"active";
    case toolInfo_t::sensorUsed_e:
        return L"sensor used";
    case toolInfo_t::speed_e:
        return L"speed";
    case toolInfo_t::diameter_e:
        return L"diameter (detziMM)";
    case toolInfo_t::refillLength_e:
        return L"refill length (detziMeter)";
    case toolInfo_t::refillTime_e:
        return L"refill time (secs)";
    default:
        return L"";
    }
}

std::wstring toolTypeName(int toolNumber) {
    switch (toolNumber) {
    case 0:
        return L"Cutting Knife";
    case 4:
        return L"AG mini (1mm)";
    case 5:
        return L"AG midi (3mm)";
    case 6:
        return L"AG maxi (6mm)";
    case 7:
        return L"AG maxi 2 (6mm)";
    case 9:
        return L"Trim Knife";
    case 1:
    case 2:
    case 3:
    case 8:
    case 10:
    case 11:
        return L"Unused Tool";
    default:
        return L"---Error---";
    }
}

void readToolTable(std::span<const std::int32_t> image, toolInfo_t* out12) {
    // The table is copied out of the image in one piece, and record t then starts t*10 bytes in,
    // so tool 3's record is bytes 30 to 39. out12 needs room for paramLayout::toolCount records.
    std::uint8_t bytes[paramLayout::toolTableBytes];
    paramImage::copyOut(image, paramLayout::toolTableByte, bytes, sizeof bytes);
    for (int t = 0; t < paramLayout::toolCount; ++t)
        out12[t] = toolInfo_t::fromBytes(bytes + t * toolInfo_t::size);
}

void writeToolTable(std::span<std::int32_t> image, const toolInfo_t* tools12) {
    // All records are packed into the local buffer first, then placed into the image at
    // toolTableByte with a single copyIn.
    std::uint8_t bytes[paramLayout::toolTableBytes];
    for (int t = 0; t < paramLayout::toolCount; ++t)
        tools12[t].toBytes(bytes + t * toolInfo_t::size);
    paramImage::copyIn(image, paramLayout::toolTableByte, bytes, sizeof bytes);
}
