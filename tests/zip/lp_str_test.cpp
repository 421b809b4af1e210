/*
 * Tests TLPStr, a text holder that is either variable, keeping an exact copy of any length, or
 * fixed to a buffer size that cuts longer texts to that size minus one for the terminator. SetSize
 * switches between the two kinds, and Clear keeps a fixed buffer. Text can also be read from and
 * written to streams, either as plain text or in a length-prefixed form. Assigning one holder to
 * another reports an error instead of copying.
 */
#include "zip/lp_str.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "zip/show_zip_error.h"

using compression::TLPStr;

namespace {

// Size 5 leaves room for four characters and the terminator, so "0123456789" is held as "0123".
TEST(TLPStr, FixedHolderCutsLongerTexts) {
    TLPStr holder(5);
    EXPECT_TRUE(holder.Fixed());
    holder.SetText("0123456789");
    EXPECT_STREQ(holder.Text(), "0123");
    EXPECT_EQ(holder.Size(), 5);
    const char* buffer = holder.Text();
    holder.Clear();  // a fixed holder keeps its buffer
    EXPECT_EQ(holder.Text(), buffer);
    EXPECT_STREQ(holder.Text(), "");
}

TEST(TLPStr, VariableHolderKeepsExactCopies) {
    TLPStr holder;
    EXPECT_FALSE(holder.Fixed());
    // A new variable holder holds no text at all, so Text() is null rather than an empty string.
    EXPECT_EQ(holder.Text(), nullptr);
    holder.SetText("a somewhat longer text");
    EXPECT_STREQ(holder.Text(), "a somewhat longer text");
    // Size counts the terminator: the 22 characters above give 23, and "short" then gives 6.
    EXPECT_EQ(holder.Size(), 23);
    holder.SetText("short");
    EXPECT_STREQ(holder.Text(), "short");
    EXPECT_EQ(holder.Size(), 6);
    holder.SetText(nullptr);
    EXPECT_EQ(holder.Text(), nullptr);
}

TEST(TLPStr, SetSizeFixesAndCuts) {
    TLPStr holder;
    holder.SetText("abcdefgh");
    holder.SetSize(4);
    EXPECT_TRUE(holder.Fixed());
    EXPECT_STREQ(holder.Text(), "abc");
    // Enlarging the buffer keeps the cut text; the characters lost at size 4 do not come back.
    holder.SetSize(32);
    EXPECT_STREQ(holder.Text(), "abc");
    holder.SetText("0123456789");
    EXPECT_STREQ(holder.Text(), "0123456789");
    // Size zero makes the holder variable again, so the next text is not cut at 32.
    holder.SetSize(0);
    EXPECT_FALSE(holder.Fixed());
    holder.SetText("again a variable copy, longer than thirty-two bytes");
    EXPECT_STREQ(holder.Text(), "again a variable copy, longer than thirty-two bytes");
}

TEST(TLPStr, GetTextCopiesIntoNewOrCallersBlock) {
    TLPStr holder;
    // With no text, GetText() still returns an owned empty string; given a caller's block of 8, it
    // copies 7 characters and the terminator and returns that block.
    EXPECT_STREQ(holder.GetText().get(), "");
    holder.SetText("D:\\copias\\BASE.GBK");
    EXPECT_STREQ(holder.GetText().get(), "D:\\copias\\BASE.GBK");
    char block[8];
    EXPECT_EQ(holder.GetText(block, sizeof block), block);
    EXPECT_STREQ(block, "D:\\copi");
}

TEST(TLPStr, LoadFromStreamReadsUpToItsRoom) {
    TLPStr variable;
    std::istringstream text("line one\nline two");
    variable.LoadFromStream(text);
    EXPECT_STREQ(variable.Text(), "line one\nline two");

    TLPStr fixed(8);
    fixed.SetText("old");
    std::istringstream fits("1234567");
    fixed.LoadFromStream(fits);
    EXPECT_STREQ(fixed.Text(), "1234567");
    // An 8-byte fixed holder takes a 7-character line, but 8 characters throw "Line too long" and
    // leave the previous text in place.
    std::istringstream fills("12345678");
    try {
        fixed.LoadFromStream(fills);
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "Line too long");
    }
    EXPECT_STREQ(fixed.Text(), "1234567");

    // A variable holder accepts up to 32767 characters from a stream; 32768 throws.
    std::istringstream justFits(std::string(32767, 'x'));
    variable.LoadFromStream(justFits);
    EXPECT_EQ(std::string(variable.Text()).size(), 32767u);
    std::istringstream tooLong(std::string(32768, 'x'));
    EXPECT_THROW(variable.LoadFromStream(tooLong), platform::Error);
}

TEST(TLPStr, SaveToStreamWritesTheTextAlone) {
    TLPStr holder;
    std::ostringstream none;
    holder.SaveToStream(none);
    // With no text, nothing is written, not even a terminator.
    EXPECT_EQ(none.str(), "");
    holder.SetText("abc");
    std::ostringstream out;
    holder.SaveToStream(out);
    EXPECT_EQ(out.str(), "abc");
}

TEST(TLPStr, StreamedPropertyRoundTrips) {
    TLPStr holder;
    EXPECT_FALSE(holder.StoresStreamedText());
    holder.SetText("abc");
    EXPECT_TRUE(holder.StoresStreamedText());
    EXPECT_STREQ(TLPStr::kStreamedPropertyName, "PChar");
    std::ostringstream out;
    holder.WriteStreamedText(out);
    EXPECT_EQ(out.str(), std::string("\x0a\x04\x00\x00\x00" "abc\x00", 9));

    TLPStr read;
    read.SetText("to be replaced");
    std::istringstream in(out.str());
    read.ReadStreamedText(in);
    EXPECT_STREQ(read.Text(), "abc");

    std::istringstream empty(std::string("\x0a\x00\x00\x00\x00", 5));
    read.ReadStreamedText(empty);
    EXPECT_EQ(read.Text(), nullptr);

    // A length that the stream cannot back is an error, not a huge allocation.
    std::istringstream cut(std::string("\x0a\xff\xff\xff\x7f" "ab", 7));
    EXPECT_THROW(read.ReadStreamedText(cut), platform::Error);
}

TEST(TLPStr, AssigningAHolderShowsTheErrorAndChangesNothing) {
    std::vector<std::string> shown;
    compression::SetZipErrorHandler([&](const std::string& text) { shown.push_back(text); });
    TLPStr holder;
    holder.SetText("kept");
    TLPStr other;
    other.SetText("other");
    // Assignment reports through the zip error handler and copies nothing.
    holder = other;
    // The handler is global, so it is reset before the checks; otherwise later tests would push
    // into this vector.
    compression::SetZipErrorHandler(nullptr);
    EXPECT_STREQ(holder.Text(), "kept");
    EXPECT_EQ(shown, std::vector<std::string>{"Cannot Directly assign a value to type LPSTR.  Use SetText"});
}

}  // namespace
