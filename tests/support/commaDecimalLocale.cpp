/*
 * Installs a comma-decimal C++ global locale and, where the system has one, a German LC_NUMERIC.
 * The constructor saves both previous settings and the destructor restores them.
 */
#include "tests/support/commaDecimalLocale.h"

#include <clocale>

namespace {

template <typename char_t>
class commaNumpunct_t : public std::numpunct<char_t> {
protected:
    char_t do_decimal_point() const override { return static_cast<char_t>(','); }
    char_t do_thousands_sep() const override { return static_cast<char_t>('.'); }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

// std::locale::global returns the locale it replaces, which is how previous_ gets the old global.
// Both the char and wchar_t facets are replaced, so wide streams are affected as well.
commaDecimalLocale_t::commaDecimalLocale_t()
    : previous_(std::locale::global(std::locale(std::locale(std::locale::classic(), new commaNumpunct_t<char>),
                                                new commaNumpunct_t<wchar_t>)))
{
    // A null name only queries. The result is copied into a string because the pointer setlocale
    // returns may be overwritten by the next call.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    previousNumeric_ = numeric != nullptr ? numeric : "C";
    // Where the system has none of these, the C library keeps its locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;
}

commaDecimalLocale_t::~commaDecimalLocale_t()
{
    std::setlocale(LC_NUMERIC, previousNumeric_.c_str());
    std::locale::global(previous_);
}
