/*
 * Reads and writes named registry values as text under a root and key path, through the platform
 * registry layer. Integers take the same text path: regWriteInt renders them with toStr, and
 * regReadInt parses the stored text back. Reads fall back to the caller's default, and a failed
 * write leaves its error code in the last error.
 */
#include "machine/registryUtils.h"

#include "machine/wstr.h"
#include "platform/codePage.h"
#include "platform/lastError.h"
#include "platform/registry.h"

#include <locale>
#include <sstream>

namespace {

// The buffer the value is read into; longer data do not fit.
constexpr std::size_t valueBufferBytes = 1024;

}  // namespace

std::wstring regReadString(const std::wstring& keyPath, const std::wstring& valueName,
                           const std::wstring& defaultText, HKEY root)
{
    // When the key cannot be opened, the default is returned without querying the value.
    if (registryOpenKey(root, keyPath) != ERROR_SUCCESS)
        return defaultText;
    registryValue_t value;
    if (registryQueryValue(root, keyPath, valueName, value) != ERROR_SUCCESS)
        return defaultText;
    // Data of exactly 1024 bytes still pass this check, while 1026 bytes give the default.
    if (value.data.size() > valueBufferBytes)
        return defaultText;
    // UTF-16LE units up to the first zero; data without a terminator end
    // with the buffer.
    std::u16string units;
    // Bytes are paired little-endian, so 'A',0,'B',0,0,0 gives "AB". An odd last byte has no
    // partner and is skipped, because i + 1 must stay inside the data.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
        if (unit == 0)
            break;
        units += unit;
    }
    return utf16ToWide(units);
}

bool regWriteString(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& text,
                    HKEY root)
{
    DWORD result = registryCreateKey(root, keyPath);
    // The value is set only when the key step succeeded; otherwise result keeps that step's error,
    // which is what reaches setLastError.
    if (result == ERROR_SUCCESS) {
        registryValue_t value;
        value.type = REG_SZ;
        value.data = registryTextData(text);
        result = registrySetValue(root, keyPath, valueName, value);
    }
    if (result == ERROR_SUCCESS)
        return true;
    // For whoever says why the setting was not kept.
    setLastError(result);
    return false;
}

bool regWriteInt(const std::wstring& keyPath, const std::wstring& valueName, int value, HKEY root)
{
    return regWriteString(keyPath, valueName, toStr(value), root);
}

int regReadInt(const std::wstring& keyPath, const std::wstring& valueName, int defaultValue, HKEY root)
{
    // The default goes in as text, so a missing value parses back to defaultValue itself. The
    // classic locale keeps digit grouping out of the read; " 12x" reads 12, while "x12" fails and
    // gives the default.
    std::wistringstream in(regReadString(keyPath, valueName, toStr(defaultValue), root));
    in.imbue(std::locale::classic());
    int value = 0;
    if (!(in >> value))
        return defaultValue;
    return value;
}

DWORD regDeleteValue(const std::wstring& keyPath, const std::wstring& valueName, HKEY root)
{
    // A key that cannot be opened returns its open error, and no delete is tried.
    DWORD result = registryOpenKey(root, keyPath);
    if (result != ERROR_SUCCESS)
        return result;
    return registryDeleteValue(root, keyPath, valueName);
}
