#pragma once
// TLPStr: one zero-terminated 8-bit text handed to the zip library by address. A fixed holder
// keeps its capacity and cuts longer texts; a variable one holds an exact copy of each text.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace compression {

class TLPStr {
public:
    // 0 makes a variable-size holder; any other size a fixed one of that capacity.
    explicit TLPStr(std::uint16_t initialSize = 0);
    TLPStr(const TLPStr&) = delete;
    // The component owns its holders: assigning one shows the binding's error and changes nothing.
    TLPStr& operator=(const TLPStr&);

    void Clear();
    // Null clears the holder.
    void SetText(const char* value);
    // The text in a new block (an empty text when there is none).
    std::unique_ptr<char[]> GetText() const;
    // The text in the caller's block of the given capacity, cut to fit; returns destination.
    char* GetText(char* destination, std::size_t capacity) const;
    // The buffer with the text, or null when the holder has none.
    const char* Text() const { return buffer_.get(); }
    void SetSize(std::uint16_t size);
    std::uint16_t Size() const { return size_; }
    bool Fixed() const { return fixed_; }

    // One read of the stream, up to the holder's room; "Line too long" when the room is filled.
    void LoadFromStream(std::istream& stream);
    // The text without its terminating zero.
    void SaveToStream(std::ostream& stream) const;

    // Form streaming: the holder's property, stored only when its text is not empty, as one byte
    // 10, a 32-bit length with the zero counted, and the text with its zero.
    static constexpr const char* kStreamedPropertyName = "PChar";
    bool StoresStreamedText() const;
    void WriteStreamedText(std::ostream& stream) const;
    void ReadStreamedText(std::istream& stream);

private:
    std::unique_ptr<char[]> buffer_;
    std::uint16_t size_ = 0;
    bool fixed_ = false;
};

}  // namespace compression
