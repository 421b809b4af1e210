/*
 * Recognizes dated copies by name, with a stamp that must be a real date and time, and reads their
 * stamp and archive number back out. It also recognizes a failed backup: the destination's name,
 * or one of its dated copies, followed by the failed-backup suffix and a stamp. DatedCopyStamp and
 * DatedCopyNumber take a name that IsDatedCopy accepts and check nothing themselves.
 */
#include "app/destinations/dated_copies.h"

#include <algorithm>

#include "platform/path_rules.h"

namespace app {
namespace {

constexpr std::size_t kStampDigits = 12;

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Plain digits only, with no sign or overflow check; the callers here pass the parts of a stamp or
// an archive number.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// "yyyymmddhhnn" naming a moment that exists.
bool IsStamp(std::string_view stamp) {
    if (stamp.size() != kStampDigits || !AllDigits(stamp)) return false;
    int year = Number(stamp.substr(0, 4)), month = Number(stamp.substr(4, 2)), day = Number(stamp.substr(6, 2));
    int hour = Number(stamp.substr(8, 2)), minute = Number(stamp.substr(10, 2));
    // February allows 29 here; the leap test below then rejects it in a year not divisible by 4,
    // or divisible by 100 but not by 400.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day < 29 || leap;
}

// "-1" to "-10" and the archive's extension.
bool IsArchiveTail(std::string_view tail) {
    for (std::string_view extension : {".ZIP", ".CAB"}) {
        if (tail.size() <= extension.size() + 1 || tail.substr(tail.size() - extension.size()) != extension) continue;
        std::string_view number = tail.substr(1, tail.size() - extension.size() - 1);
        if (tail[0] != '-' || number.empty() || number.size() > 2 || !AllDigits(number) || number[0] == '0') continue;
        int value = Number(number);
        if (value >= 1 && value <= 10) return true;
    }
    return false;
}

// Where a dated copy's stamp begins: after the destination's name less its extension, and "_".
std::size_t StampStart(std::string_view destinationName) {
    // For "BASE.FBK" this gives 8 - 4 + 1 = 5, the index just after "BASE_".
    return destinationName.size() - platform::ExtractFileExt(destinationName).size() + 1;
}

}  // namespace

bool IsDatedCopy(std::string_view name, std::string_view destinationName) {
    std::string extension = platform::ExtractFileExt(destinationName);
    std::string_view base = destinationName.substr(0, destinationName.size() - extension.size());
    std::string_view prefixEnd = "_";
    if (name.size() < base.size() + prefixEnd.size() + kStampDigits || name.substr(0, base.size()) != base ||
        name.substr(base.size(), 1) != prefixEnd)
        return false;
    if (!IsStamp(name.substr(base.size() + 1, kStampDigits))) return false;
    std::string_view tail = name.substr(base.size() + 1 + kStampDigits);
    return tail == extension || IsArchiveTail(tail);
}

std::string_view DatedCopyStamp(std::string_view name, std::string_view destinationName) {
    return name.substr(StampStart(destinationName), kStampDigits);
}

int DatedCopyNumber(std::string_view name, std::string_view destinationName) {
    // After the stamp: the destination's extension (it starts with "."), or "-N" and the archive's.
    std::string_view tail = name.substr(StampStart(destinationName) + kStampDigits);
    // An unpacked copy's tail is the extension and gives 0; "-7.ZIP" gives the digits before the
    // first dot, 7.
    if (tail.empty() || tail.front() != '-') return 0;
    return Number(tail.substr(1, tail.find('.') - 1));
}

bool IsFailedBackup(std::string_view name, std::string_view destinationName) {
    // The last occurrence of the suffix is used, and what follows it must be exactly one valid
    // stamp and nothing more.
    const std::size_t at = name.rfind(kFailedBackupSuffix);
    if (at == std::string_view::npos || !IsStamp(name.substr(at + kFailedBackupSuffix.size()))) return false;
    const std::string_view backup = name.substr(0, at);
    // The part before the suffix must be the destination's name itself or one of its dated copies.
    return backup == destinationName || IsDatedCopy(backup, destinationName);
}

}  // namespace app
