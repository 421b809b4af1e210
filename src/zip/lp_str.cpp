/*
 * Holds zero-terminated text in a heap buffer in one of two modes. A fixed holder keeps its
 * buffer, cuts texts to size_ - 1 characters and blanks the buffer on Clear. A variable holder
 * frees the buffer on Clear and takes an exact copy on each SetText. SetSize reallocates and turns
 * the holder fixed, keeping as much old text as fits. The stream methods either read raw bytes
 * into the holder, or write and read the text behind a five-byte header of a marker and a
 * little-endian 32-bit length.
 */
#include "zip/lp_str.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <string>

#include "platform/error.h"
#include "zip/show_zip_error.h"

namespace compression {
namespace {

// A variable holder's reading room.
constexpr std::size_t kVariableRoom = 32768;
constexpr char kStreamedTextMarker = 10;
// 65535, the largest capacity the 16-bit size_ can record.
constexpr std::size_t kLargestSize = std::numeric_limits<std::uint16_t>::max();

// Appends its own zero, so the source need not be terminated at length.
std::unique_ptr<char[]> CopyOf(const char* text, std::size_t length) {
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

TLPStr::TLPStr(std::uint16_t initialSize) : fixed_(initialSize != 0) {
    if (initialSize != 0) SetSize(initialSize);
}

TLPStr& TLPStr::operator=(const TLPStr&) {
    ShowZipError("Cannot Directly assign a value to type LPSTR.  Use SetText");
    return *this;
}

// A fixed holder keeps its block and capacity and only empties the text; otherwise the block is
// freed.
void TLPStr::Clear() {
    if (fixed_ && buffer_) {
        buffer_[0] = '\0';
        return;
    }
    buffer_.reset();
}

void TLPStr::SetText(const char* value) {
    Clear();
    if (!value) return;
    std::size_t length = std::strlen(value);
    // No block after Clear means a variable holder, which gets an exact copy.
    if (!buffer_) {
        buffer_ = CopyOf(value, length);
        // The capacity field is 16 bits wide; a longer text still lives whole in the buffer.
        size_ = static_cast<std::uint16_t>(std::min<std::size_t>(length + 1, kLargestSize));
        return;
    }
    // A fixed holder cuts the text: with size_ 8, "backup.zip" keeps "backup." (7 characters) and
    // the zero.
    std::size_t kept = std::min<std::size_t>(length, size_ - 1u);
    std::memcpy(buffer_.get(), value, kept);
    buffer_[kept] = '\0';
}

std::unique_ptr<char[]> TLPStr::GetText() const {
    // make_unique value-initialises the two chars to zero, so the caller gets an empty text.
    if (!buffer_) return std::make_unique<char[]>(2);
    return CopyOf(buffer_.get(), std::strlen(buffer_.get()));
}

char* TLPStr::GetText(char* destination, std::size_t capacity) const {
    // Capacity 0 leaves destination untouched, with not even a zero written.
    if (capacity == 0) return destination;
    std::size_t length = buffer_ ? std::min(std::strlen(buffer_.get()), capacity - 1) : 0;
    if (length > 0) std::memcpy(destination, buffer_.get(), length);
    destination[length] = '\0';
    return destination;
}

void TLPStr::SetSize(std::uint16_t size) {
    // The same nonzero size only marks the holder fixed, without reallocating.
    if (size == size_ && size != 0) {
        fixed_ = true;
        return;
    }
    // Size 0 turns the holder variable but keeps its block and size_; the next Clear frees them.
    if (size == 0) {
        fixed_ = false;
        return;
    }
    std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
    // On allocation failure the holder keeps its block, size and mode.
    if (!block) return;
    block[0] = '\0';
    if (buffer_) {
        std::size_t kept = std::min<std::size_t>(std::strlen(buffer_.get()), size - 1u);
        std::memcpy(block.get(), buffer_.get(), kept);
        block[kept] = '\0';
    }
    buffer_ = std::move(block);
    size_ = size;
    fixed_ = true;
}

void TLPStr::LoadFromStream(std::istream& stream) {
    // Filling the whole room means the text may go on, so it throws. A fixed holder of 8 accepts a
    // 7-byte read and refuses an 8-byte one.
    std::size_t room = fixed_ ? size_ : kVariableRoom;
    std::string text(room, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(room));
    auto count = static_cast<std::size_t>(stream.gcount());
    // A short read sets failbit with eofbit; leaving only eofbit lets the caller see the end
    // without a failed stream.
    if (stream.eof()) stream.clear(std::ios::eofbit);
    if (count >= room) throw platform::Error("Line too long");
    text.resize(count);
    SetText(text.c_str());
}

void TLPStr::SaveToStream(std::ostream& stream) const {
    if (buffer_) stream.write(buffer_.get(), static_cast<std::streamsize>(std::strlen(buffer_.get())));
}

bool TLPStr::StoresStreamedText() const { return buffer_ && buffer_[0] != '\0'; }

void TLPStr::WriteStreamedText(std::ostream& stream) const {
    std::size_t length = buffer_ ? std::strlen(buffer_.get()) : 0;
    // The counted length includes the zero, so an empty text is written as length 1.
    auto counted = static_cast<std::uint32_t>(length + 1);
    char header[5] = {kStreamedTextMarker, static_cast<char>(counted & 0xFF), static_cast<char>((counted >> 8) & 0xFF),
                      static_cast<char>((counted >> 16) & 0xFF), static_cast<char>((counted >> 24) & 0xFF)};
    stream.write(header, sizeof header);
    if (length > 0) stream.write(buffer_.get(), static_cast<std::streamsize>(length));
    stream.put('\0');
}

void TLPStr::ReadStreamedText(std::istream& stream) {
    Clear();
    unsigned char header[5] = {};
    if (!stream.read(reinterpret_cast<char*>(header), sizeof header)) throw platform::Error("Stream read error");
    // Little-endian length; the marker byte in header[0] is not checked.
    std::uint32_t length = header[1] | (header[2] << 8) | (header[3] << 16) | (std::uint32_t{header[4]} << 24);
    if (length == 0) return;
    // Read in steps, so that a damaged length cannot ask for more memory than the stream holds.
    std::string text;
    char chunk[65536];
    while (text.size() < length) {
        // Each step asks for at most 64 KiB.
        std::size_t wanted = std::min<std::size_t>(sizeof chunk, length - text.size());
        if (!stream.read(chunk, static_cast<std::streamsize>(wanted))) throw platform::Error("Stream read error");
        text.append(chunk, wanted);
    }
    // The counted zero is read into text; c_str and SetText stop at the first zero.
    SetText(text.c_str());
}

}  // namespace compression
