/*
 * Maps text keys to one pointer-sized value, kept in a vector of prime-count bucket heads with
 * heap-allocated overflow records chained from each used head. Add and Find pick a bucket through
 * HashOf, which reduces the one-at-a-time hash, then walk the chain comparing keys with SameKey.
 * CaseInsensitive changes both the hash and the comparison, so it must be set before keys are
 * added or later lookups search other buckets. Clear hands every value to OnFree, releases it as
 * Ownership says, and leaves fresh empty heads.
 */
#include "serverlink/hash_list.h"

#include <cmath>
#include <cstdlib>

#include "platform/error.h"

namespace serverlink {
namespace {

bool IsPrime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// Comparer 0: exact equality.
bool ExactEqual(std::string_view a, std::string_view b) { return a == b; }

// Comparer 1: same length, a-z taken as A-Z, every other byte exact.
bool AsciiCaseEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(static_cast<unsigned char>(a[i])) != UpperAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

THashList::THashList(int expectedSize) { SetSize(expectedSize); }

THashList::~THashList() { Clear(); }

int THashList::BucketCountFor(int expectedSize) {
    // Example: expectedSize 10 gives lround(12.0) = 12, and the loop stops at the prime 13; a size
    // of 0 or less climbs to 2, so there are always at least two buckets.
    int n = static_cast<int>(std::lround(expectedSize * 1.2));
    while (!IsPrime(n)) ++n;
    return n;
}

void THashList::SetSize(int expectedSize) {
    // Clearing first walks the old chains while the old heads are still in place.
    Clear();
    bucketCount_ = BucketCountFor(expectedSize);
    buckets_.assign(static_cast<std::size_t>(bucketCount_), THashRec{});
}

std::uint32_t THashList::Hash(std::string_view key, bool caseInsensitive) {
    std::uint32_t h = 0;
    for (char c : key) {
        unsigned char b = static_cast<unsigned char>(c);
        if (caseInsensitive) b = UpperAscii(b);
        h += b;
        h += h << 10;
        h ^= h >> 6;
    }
    // These final mixing steps run only in case-insensitive mode, so an all-upper-case key hashes
    // differently in the two modes.
    if (caseInsensitive) {
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
    }
    return h;
}

int THashList::HashOf(std::string_view key) const {
    auto h = static_cast<std::int32_t>(Hash(key, CaseInsensitive));
    // Example: with 13 buckets, h = -7 gives -7 % 13 = -7, which abs turns into bucket 7.
    return std::abs(h % bucketCount_);  // the remainder carries the sign of h
}

bool THashList::SameKey(std::string_view a, std::string_view b) const {
    return CaseInsensitive ? AsciiCaseEqual(a, b) : ExactEqual(a, b);
}

void THashList::Add(std::string_view key, void* data) {
    THashRec& head = buckets_[static_cast<std::size_t>(HashOf(key))];
    if (!head.Used) {
        head.Key = std::string(key);
        head.Data = data;
        head.Used = true;
        ++count_;
        return;
    }
    // This counts every add that lands on a used head, including one rejected below as a
    // duplicate.
    ++collisions_;
    for (THashRec* record = &head;; record = record->Next) {
        if (SameKey(record->Key, key)) {
            // Duplicates 1 keeps the first value and drops the new one silently.
            if (Duplicates == 1) return;
            throw platform::Error("Duplicated item: " + std::string(key));
        }
        if (!record->Next) {
            record->Next = new THashRec{true, std::string(key), data, nullptr};
            ++count_;
            return;
        }
    }
}

bool THashList::Find(std::string_view key, void*& data) const {
    if (bucketCount_ <= 0) return false;
    const THashRec& head = buckets_[static_cast<std::size_t>(HashOf(key))];
    // A head is filled before anything is chained to it, so a free head means an empty bucket.
    if (!head.Used) return false;
    for (const THashRec* record = &head; record; record = record->Next) {
        if (SameKey(record->Key, key)) {
            data = record->Data;
            return true;
        }
    }
    return false;
}

void THashList::Clear() {
    // The no-op default lets the loop call OnFree without a null check.
    if (!OnFree) OnFree = [](THashList*, void*) {};
    count_ = 0;
    collisions_ = 0;
    for (THashRec& head : buckets_) {
        THashRec* record = &head;
        while (record) {
            THashRec* next = record->Next;
            OnFree(this, record->Data);  // also for free heads, whose value is none
            if (record->Data) {
                if (Ownership == kOwnMemory) std::free(record->Data);
                else if (Ownership == kOwnObject) delete static_cast<TObject*>(record->Data);
            }
            // Heads belong to the vector; only chained records were allocated with new.
            if (record != &head) delete record;
            record = next;
        }
    }
    buckets_.clear();
    buckets_.assign(static_cast<std::size_t>(bucketCount_), THashRec{});
}

}  // namespace serverlink
