/*
 * Builds the paths of one machine's log files under the data root plus its ID and appends stamped
 * lines to them. Each append that starts from a time first checks enabled_ and calls
 * ensureFolders, then formats a line and hands it to appendLine, which narrows it to ASCII.
 * openModelLog picks a free file name from the model and the time and writes its first line; the
 * caller keeps the returned path for appendModel. writeEmbeddedVersion reads the stored number
 * first and rewrites the file only when it differs.
 */
#include "standins/wendaro/simMachineLogs.h"

#include "machine/fileUtils.h"
#include "machine/globalNames.h"
#include "machine/longnameStream.h"
#include "machine/textFileIo.h"
#include "machine/textUtils.h"
#include "machine/timeTexts.h"
#include "machine/wstr.h"
#include "platform/identity.h"


namespace {

// Pads 0 to 9 with a leading zero, so 7 gives "07" and 12 gives "12"; other values, negatives
// included, come out as toStr writes them.
std::wstring twoDigits(int value) { return value >= 0 && value < 10 ? L"0" + toStr(value) : toStr(value); }

// The logs page reads through the code page; anything outside ASCII
// could read back differently, so it never gets there.
std::string asciiOf(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : (c == L'\t' ? ' ' : '?');
    return out;
}

// A model name as a file title: letters, digits, '-', '_' and '.' kept.
std::wstring fileTitleOf(const std::wstring& name)
{
    std::wstring out;
    for (wchar_t c : name) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_' || c == L'.';
        out += plain ? c : L'_';
    }
    // Each other character becomes '_', so "my part" gives "my_part" and a name of only such
    // characters still gives underscores; only an empty name becomes "Model".
    return out.empty() ? std::wstring(L"Model") : out;
}

}  // namespace

simMachineLogs_t::simMachineLogs_t(std::wstring dataRoot, std::uint32_t machineID)
    : dataRoot_(std::move(dataRoot)), machineID_(machineID)
{
}

std::wstring simMachineLogs_t::machineFolder() const { return dataRoot_ + L"/" + toStr(machineID_); }

std::wstring simMachineLogs_t::dailyLogPath(std::time_t when) const
{
    std::tm local{};
    // An empty path makes appendLine write nothing and return false.
    if (!localTime(when, local))
        return std::wstring();
    return machineFolder() + L"/" + dailyLogsFolderName + L"/" + formatDayMonYear(local) + L".LOG";
}

std::wstring simMachineLogs_t::briefLogPath() const { return machineFolder() + L"/" + machineReportFileName; }

std::wstring simMachineLogs_t::embeddedVersionPath() const
{
    return machineFolder() + L"/" + settingsFolderName + L"/" + embeddedVersionFileName;
}

std::wstring simMachineLogs_t::clockText(std::time_t when)
{
    std::tm local{};
    if (!localTime(when, local))
        return L"00:00:00";
    return twoDigits(local.tm_hour) + L":" + twoDigits(local.tm_min) + L":" + twoDigits(local.tm_sec);
}

bool simMachineLogs_t::ensureFolders() const
{
    // One level at a time, as the platform creates folders; existing ones
    // are fine.
    const std::wstring folder = machineFolder();
    // The result judges only the machine folder; a subfolder that could not be made shows up later
    // as a failed append.
    if (!fileExists(dataRoot_))
        createFolder(dataRoot_);
    createFolder(folder);
    createFolder(folder + L"/" + dailyLogsFolderName);
    createFolder(folder + L"/" + modelsLogsFolderName);
    createFolder(folder + L"/" + settingsFolderName);
    return fileExists(folder);
}

bool simMachineLogs_t::appendLine(const std::wstring& path, const std::wstring& text)
{
    if (path.empty())
        return false;
    // Whole or not at all, so that the logs page never shows a cut line
    // with the next one glued to it; text mode: the line feed goes out as
    // CR LF.
    return appendTextFile(path, asciiOf(text) + '\n');
}

bool simMachineLogs_t::appendDaily(std::time_t when, const std::wstring& text)
{
    if (!enabled_ || !ensureFolders())
        return false;
    // The file name and the clock text come from the same time, so a line stamped 23:59:59 lands
    // in that day's file.
    return appendLine(dailyLogPath(when), clockText(when) + L" " + text);
}

bool simMachineLogs_t::appendBrief(std::time_t when, const std::wstring& text)
{
    if (!enabled_ || !ensureFolders())
        return false;
    return appendLine(briefLogPath(), formatDate(when) + L" " + clockText(when) + L" -> " + text);
}

std::wstring simMachineLogs_t::openModelLog(std::time_t when, const std::wstring& modelName,
                                            const std::wstring& firstLine)
{
    if (!enabled_ || !ensureFolders())
        return std::wstring();
    std::tm local{};
    if (!localTime(when, local))
        return std::wstring();
    // For example "Part A" at 14:05 gives "Part_A_", the day text, "_1405".
    const std::wstring base = machineFolder() + L"/" + modelsLogsFolderName + L"/" + fileTitleOf(modelName) + L"_" +
                              formatDayMonYear(local) + L"_" + twoDigits(local.tm_hour) + twoDigits(local.tm_min);
    const std::wstring path = getFreeFileName(base, L"log", 100);
    // A name that is already taken is never appended to; the open fails with an empty path
    // instead.
    if (fileExists(path) || !appendLine(path, firstLine))
        return std::wstring();
    return path;
}

bool simMachineLogs_t::appendModel(const std::wstring& path, const std::wstring& text)
{
    // No ensureFolders here: the folder exists since openModelLog made it, and a failed open's
    // empty path returns false.
    if (!enabled_ || path.empty())
        return false;
    return appendLine(path, text);
}

bool simMachineLogs_t::writeEmbeddedVersion(std::uint16_t version)
{
    if (!enabled_ || !ensureFolders())
        return false;
    const std::wstring path = embeddedVersionPath();
    {
        basic_longname_ifstream<char> in(path);
        unsigned stored = 0;
        // The block closes the stream before the file is replaced; a missing file, a non-number or
        // another number all fall through to the rewrite.
        if (in.is_open() && (in >> stored) && stored == version)
            return true;
    }
    // The version in decimal on one line, e.g. 312 gives "312\n".
    return replaceTextFile(path, wstrToStr(toStr(version)) + "\n");
}
