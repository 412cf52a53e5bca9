#include "output/number_text.h"

#include <cstring>
#include <limits>

#include "output/console.h"
#include "output/oplog.h"

namespace {

// Digit value of c in any base up to 16, or 16 when c is no digit at all. Works on the byte
// value so that the signedness of char does not matter.
unsigned DigitValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 16;
}

bool HasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// Whole-text conversion with overflow detection; false when a character is no digit of the
// base or the value does not fit 64 bits.
bool ReadWholeNumber(const char* digits, unsigned base, std::uint64_t* value) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t result = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        unsigned d = DigitValue(*p);
        if (d >= base) return false;
        if (result > (kMax - d) / base) return false;
        result = result * base + d;
    }
    *value = result;
    return true;
}

}  // namespace

std::uint64_t simple_strtoul(const char* text, const char** end, unsigned base) {
    if (text == nullptr) {
        LOG_ERR("The variable cp is nullptr!\n");
        if (end != nullptr) *end = nullptr;
        return 0;
    }
    const char* cp = text;
    if (base == 0) {
        if (HasHexPrefix(cp) && DigitValue(cp[2]) < 16) {
            base = 16;
            cp += 2;
        } else {
            base = 10;
            if (*cp == '0') ++cp;
        }
    } else if (base == 16 && HasHexPrefix(cp) && DigitValue(cp[2]) < 16) {
        cp += 2;
    }
    std::uint64_t result = 0;
    for (;;) {
        unsigned d = DigitValue(*cp);
        if (d >= base) break;
        result = result * base + d;  // wraps by design of the unsigned type
        ++cp;
    }
    if (end != nullptr) *end = cp;
    return result;
}

int validpara(const char* text, std::uint64_t* value) {
    if (text == nullptr || value == nullptr) return -1;
    bool ok = HasHexPrefix(text) ? ReadWholeNumber(text + 2, 16, value) : ReadWholeNumber(text, 10, value);
    return ok ? 0 : -1;
}

int validparaFormat(const char* text, std::uint64_t* value) {
    if (text == nullptr) return -1;
    if (strnlen(text, kFormatParameterMaxLength + 1) > kFormatParameterMaxLength) return -1;
    return validpara(text, value);
}

int validparaforchs(const char* text, std::uint64_t* value) {
    if (text == nullptr) {
        LOG_ERR("The variable buf is nullptr!\n");
        return -1;
    }
    if (value == nullptr) return -1;
    if (!HasHexPrefix(text) || !ReadWholeNumber(text + 2, 16, value)) {
        ConsolePrint("CHS format error! please input Hex :0x....\n");
        return -1;
    }
    return 0;
}
