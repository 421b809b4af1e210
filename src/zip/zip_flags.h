/*
 * A template keeps a set of enumeration members as bits of an unsigned word, and four
 * enumerations, each paired with a word width, define the option sets. Members are added and
 * removed one bit at a time, and Value hands the raw word out.
 */
#pragma once
// The binding's four option sets. Each set is a bit set whose bit number is the member's
// position in its enumeration, so a set's value is what a stored property holds.

#include <cstdint>
#include <initializer_list>

namespace compression {

template <typename Member, typename Word>
class FlagSet {
public:
    constexpr FlagSet() = default;
    constexpr FlagSet(std::initializer_list<Member> members) {
        for (Member member : members) Include(member);
    }
    // The word is taken unchecked, so bits that no member uses are kept and come back from Value.
    static constexpr FlagSet FromValue(Word value) {
        FlagSet set;
        set.bits_ = value;
        return set;
    }

    constexpr bool Contains(Member member) const { return (bits_ & Bit(member)) != 0; }
    constexpr void Include(Member member) { bits_ = static_cast<Word>(bits_ | Bit(member)); }
    constexpr void Exclude(Member member) { bits_ = static_cast<Word>(bits_ & ~Bit(member)); }
    constexpr Word Value() const { return bits_; }
    constexpr bool operator==(const FlagSet&) const = default;

private:
    // Member position n gives bit 1 << n, so ZSO_MINORCANCEL (position 1) is 2.
    static constexpr Word Bit(Member member) { return static_cast<Word>(Word{1} << static_cast<unsigned>(member)); }
    Word bits_ = 0;
};

// Sixteen members, at positions 0 to 15, fill the 16-bit word exactly; bDiagnostic is bit 15.
enum class TZipFlag : unsigned {
    RecurseFlag, PathForTempFlag, FixFlag, FixHarderFlag, IncludeVolumeFlag, DeleteOriginalFlag,
    GrowExistingFlag, NoDirectoryNamesFlag, AddCommentFlag, AfterDateFlag, OldAsLatestFlag,
    IncludeOnlyFollowingFlag, ExcludeFollowingFlag, NoDirectoryEntriesFlag, IncludeSysHiddenFlag, bDiagnostic
};
using TZipFlags = FlagSet<TZipFlag, std::uint16_t>;

enum class TZipFormat : unsigned {
    DosifyFlag, EncryptFlag, DontCompressTheseSuffixesFlag, ConvertLFtoCRLFFlag, QuietFlag
};
using TZipFormats = FlagSet<TZipFormat, std::uint8_t>;

// Seven members in an 8-bit word; MultiVolumeWord maps them onto the library's weights.
enum class TMultiVolFlag : unsigned { MV_USEMULTI, MV_FORMAT, MV_LOWDENSE, MV_WIPE, MV_SUBDIR, MV_SYSHIDE, MV_CDFIRST };
using TMultiVolFlags = FlagSet<TMultiVolFlag, std::uint8_t>;

// Its value goes to the record unchanged, so these positions are the library's bit order.
enum class TZipSubOption : unsigned {
    ZSO_RELATIVEPATH, ZSO_MINORCANCEL, ZSO_EXTERNALPROG, ZSO_EXTPROGCANCEL, ZSO_IGNORELONGNAMES, ZSO_MANGLELONGNAMES
};
using TZipSubOptions = FlagSet<TZipSubOption, std::uint8_t>;

}  // namespace compression
