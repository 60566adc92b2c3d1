// For the life of the object, the process reads and writes numbers as a
// comma-decimal locale does: the C++ global locale gets ',' as its decimal
// sign and '.' as its thousands separator, and the C library's numbers
// follow a German locale when the system has one. Code that reads a typed
// number by the locale instead of by its own rule then shows it. The
// previous locales come back at destruction.
#pragma once
#include <locale>
#include <string>

class commaDecimalLocale_t {
public:
    commaDecimalLocale_t();
    ~commaDecimalLocale_t();
    commaDecimalLocale_t(const commaDecimalLocale_t&) = delete;
    commaDecimalLocale_t& operator=(const commaDecimalLocale_t&) = delete;

private:
    std::locale previous_;
    std::string previousNumeric_;
};
