#pragma once
// THashList (unit GHash): text key to one pointer-sized value, chained over a prime number of
// buckets. Only adds, looks up and clears; the owner serialises access.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace serverlink {

// The base object class: what Ownership 2 destroys.
class TObject {
public:
    virtual ~TObject() = default;
};

class THashList;
using THashFreeEvent = std::function<void(THashList* sender, void* data)>;

struct THashRec {
    bool Used = false;
    std::string Key;
    void* Data = nullptr;
    THashRec* Next = nullptr;
};

class THashList {
public:
    // Ownership values: what Clear does with a stored value that is not none.
    static constexpr std::uint8_t kOwnNothing = 0;
    static constexpr std::uint8_t kOwnMemory = 1;   // std::free
    static constexpr std::uint8_t kOwnObject = 2;   // delete as TObject

    explicit THashList(int expectedSize);
    ~THashList();
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;

    void SetSize(int expectedSize);
    // Throws platform::Error "Duplicated item: " + key unless Duplicates is 1.
    void Add(std::string_view key, void* data);
    bool Find(std::string_view key, void*& data) const;
    void Clear();
    int HashOf(std::string_view key) const;

    // The one-at-a-time hash itself, before the bucket reduction.
    static std::uint32_t Hash(std::string_view key, bool caseInsensitive);
    // The prime bucket count for an expected number of keys.
    static int BucketCountFor(int expectedSize);

    int BucketCount() const { return bucketCount_; }
    int Count() const { return count_; }
    int Collisions() const { return collisions_; }

    THashFreeEvent OnFree;
    bool CaseInsensitive = false;
    std::uint8_t Ownership = kOwnNothing;
    std::uint8_t Duplicates = 0;

private:
    bool SameKey(std::string_view a, std::string_view b) const;

    std::vector<THashRec> buckets_;
    int bucketCount_ = 0;
    int collisions_ = 0;
    int count_ = 0;
};

}  // namespace serverlink
