// Building the store's SQL texts without the locale. It may call canvora/base, canvora/filters and SQLite: no GL.
#include "SqlFormat.h"

#include <charconv>
#include <cstdio>

// Expands SQL templates in a single left-to-right pass, appending literal text and converted
// values to one growing string. FormatSql takes its arguments in order and uses FormatFixed6 for
// "%f", while SqlWithParameters needs no values and leaves the numbers to be bound later.
std::string FormatFixed6(double value) {
    char buf[400]; // the largest double in fixed notation has 309 digits before the point
    // A sign, 309 digits, the point and six decimals make at most 317 characters, so the buffer
    // always suffices.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

std::string FormatSql(std::string_view format, std::initializer_list<SqlArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        char conversion = format[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Only the "%" is copied here; the next round copies the letter, so "%d" without an
        // argument left stays "%d".
        if ((conversion != 'd' && conversion != 'f' && conversion != 's') || arg == args.end()) {
            out += c; // not a conversion of ours: keep the text
            continue;
        }
        ++i;
        // The argument is used up even when its type does not fit, which keeps later ones aligned;
        // a text under "%d" gives 0.
        const SqlArg& a = *arg++;
        if (conversion == 'd') {
            char buf[24];
            int64_t v = std::holds_alternative<int64_t>(a) ? std::get<int64_t>(a) : 0;
            auto res = std::to_chars(buf, buf + sizeof buf, v);
            out.append(buf, res.ptr);
        } else if (conversion == 'f') {
            double v = std::holds_alternative<double>(a) ? std::get<double>(a)
                       : std::holds_alternative<int64_t>(a) ? static_cast<double>(std::get<int64_t>(a))
                                                            : 0.0;
            out += FormatFixed6(v);
        } else {
            if (std::holds_alternative<std::string_view>(a))
                out += std::get<std::string_view>(a);
        }
    }
    return out;
}

// "a=%d AND b=%d" becomes "a=? AND b=?"; "%f", "%s" and "%%" stay as written.
std::string SqlWithParameters(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            out += '?';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}
