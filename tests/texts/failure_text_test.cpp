/*
 * Checks that texts::FailureText and texts::FailureReason turn a platform::Error into the right
 * sentence, and that the reason alone leaves out the path where the error's own line already gives
 * it. A table of cases pairs each error with its full sentence and its bare reason. Separate tests
 * check two more things. First, Error::As retells a failure under a new operation and path but
 * keeps its kind and system code. Second, a TerminationError counts as a cancel whether it stands
 * alone or is the cause inside another Error.
 */
#include "texts/failure_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/error.h"
#include "platform/termination_watch.h"

namespace {

using platform::Error;
using platform::ErrorKind;
using platform::Operation;
using platform::Problem;

// ENOENT on POSIX and ERROR_FILE_NOT_FOUND on Windows: "not found" on both systems.
constexpr int kNotFoundCode = 2;
// Built at run time from the same code the errors carry, so the expected texts match whatever
// message this system gives for it.
const std::string kNotFound = platform::SystemErrorText(kNotFoundCode);

// One row of the table: name becomes the test's suffix, sentence is what FailureText must return,
// and reason is what FailureReason must return.
struct TextCase {
    const char* name;
    Error error;
    std::string sentence;
    std::string reason;  // without the name, for lines that give it themselves
};

// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class FailureText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FailureText, IsWrittenFromWhatFailed) {
    const TextCase& c = GetParam();
    EXPECT_EQ(texts::FailureText(c.error), c.sentence);
    EXPECT_EQ(texts::FailureReason(c.error), c.reason);
}

// The figures fill the text in order: in TwoFigures, 5242880 is the size and 4194304 the maximum.
// In Cause, the reason is the inner error's whole sentence. An Error made from a bare string gives
// that string back unchanged as both sentence and reason. The StartProgram row expects English.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureText,
    ::testing::Values(
        TextCase{"SystemRefusedAWrite", platform::SystemFailure(Operation::Write, "/b/BASE.GBK", kNotFoundCode),
                 "Não foi possível gravar /b/BASE.GBK: " + kNotFound, kNotFound},
        TextCase{"FileOpenedByItsName", platform::SystemFailure(Operation::OpenToRead, "/b/x.log", kNotFoundCode),
                 "\"/b/x.log\" não pode ser lido: " + kNotFound, "não pode ser lido: " + kNotFound},
        TextCase{"NotAPlainFile",
                 Error(Operation::OpenToRead, "/b/x", Problem::NotPlainFile, ErrorKind::AccessDenied,
                       {platform::FileTypeName(platform::FileType::Fifo)}),
                 "\"/b/x\" não é um arquivo comum (FIFO)", "não é um arquivo comum (FIFO)"},
        TextCase{"FeminineSubject",
                 Error(Operation::UseLock, "/b/.c.lock", Problem::OpenToOthers, ErrorKind::AccessDenied),
                 "a trava /b/.c.lock está aberta a outros usuários", "está aberta a outros usuários"},
        TextCase{"SharedObjectNotUsed",
                 Error(Operation::UseSharedObject, "/dev/shm/x", Problem::OtherUsersObject, ErrorKind::AccessDenied,
                       {"uid 65534"}),
                 "o objeto /dev/shm/x é de outro usuário (uid 65534); não foi usado", "é de outro usuário (uid 65534)"},
        TextCase{"TwoFigures",
                 Error(Operation::Read, "/h.log", Problem::TooLarge, ErrorKind::Other, {"5242880", "4194304"}),
                 "Não foi possível ler /h.log: tem 5242880 bytes; o máximo é 4194304",
                 "tem 5242880 bytes; o máximo é 4194304"},
        TextCase{"Cause",
                 Error(Operation::CreateRunLock, "/c.ini",
                       Error(Operation::UseLock, "/.c.ini.lock", Problem::IsLink, ErrorKind::AccessDenied)),
                 "Não foi possível criar a trava de execução de /c.ini: a trava /.c.ini.lock é um link simbólico",
                 "a trava /.c.ini.lock é um link simbólico"},
        TextCase{"WholeSentence", Error("O destino \"x\" não tem nome de arquivo."),
                 "O destino \"x\" não tem nome de arquivo.", "O destino \"x\" não tem nome de arquivo."},
        TextCase{"TheProgramsPeersSpeakEnglish",
                 platform::SystemFailure(Operation::StartProgram, "/usr/bin/gbak", kNotFoundCode),
                 "Cannot start /usr/bin/gbak: " + kNotFound, kNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure happened while opening /real/h.log, but it is retold as a read of /link/h.log. The
// sentence names the new operation and path, while Kind stays NotFound and SystemCode stays 2.
TEST(FailureText, ARetoldFailureKeepsItsReasonKindAndCode) {
    const Error opened = platform::SystemFailure(Operation::OpenToRead, "/real/h.log", kNotFoundCode);
    const Error read = opened.As(Operation::Read, "/link/h.log");
    EXPECT_EQ(texts::FailureText(read), "Não foi possível ler /link/h.log: " + kNotFound);
    EXPECT_EQ(read.Kind(), ErrorKind::NotFound);
    EXPECT_EQ(read.SystemCode(), kNotFoundCode);
}

TEST(FailureText, ACancelIsToldAsOne) {
    const platform::TerminationError cancel;
    EXPECT_EQ(cancel.Kind(), ErrorKind::Cancelled);
    // Passed through its std::exception base, so the cancel must be told as one even when the
    // caller holds only a standard exception.
    EXPECT_EQ(texts::FailureText(static_cast<const std::exception&>(cancel)),
              "a espera foi interrompida por um sinal de término");
}

TEST(FailureText, ACancelWrappedInAnotherFailureIsStillOne) {
    // A TerminationError as the cause makes the outer error a cancel; the system failure and the
    // plain runtime_error below must not count as one.
    const Error wrapped(Operation::CreateRunLock, "/c.ini", platform::TerminationError());
    EXPECT_TRUE(platform::IsCancel(wrapped));
    EXPECT_FALSE(platform::IsCancel(platform::SystemFailure(Operation::Write, "/b", kNotFoundCode)));
    EXPECT_FALSE(platform::IsCancel(std::runtime_error("a")));
}

}  // namespace
