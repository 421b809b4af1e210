// Both archive formats behind the one interface: the run tells them apart only by the kind it
// chose, and they fail the same way.

#include "app/archive_format.h"

#include "app_fixture.h"
#include "platform/error.h"

using testing_support::WriteFile;

namespace app_testing {
namespace {

class ArchiveFormats : public AppFixture, public ::testing::WithParamInterface<app::ArchiveKind> {
protected:
    void SetUp() override { WriteFile(Path("copias/BASE.GBK"), "backup of BASE.GBK\n"); }
    // A null server-files pointer means the archive is asked to hold the backup alone.
    app::ArchiveJob Job(const std::string& archive) {
        return app::ArchiveJob{archive, archive, Path("copias/BASE.GBK"), nullptr, messages, *indicator};
    }
    // Member initializers run after AppFixture's constructor, so indicators already exists here.
    std::unique_ptr<app::BusyIndicator> indicator = indicators.ShowBusyIndicator("");
    std::unique_ptr<app::ArchiveFormat> format = app::ArchiveFormatFor(GetParam());
    std::vector<std::string> leftOut;
};

TEST_P(ArchiveFormats, PackAndReadBack) {
    const std::string archive = Path(std::string("copias/BASE-1") + format->Extension());
    format->Pack(Job(archive), leftOut);
    EXPECT_TRUE(leftOut.empty());
    EXPECT_NO_THROW(format->ReadBack(archive, Path("copias/BASE.GBK")));
}

TEST_P(ArchiveFormats, AnArchiveThatCannotBeMadeThrows) {
    // nao-existe is never created, so the archive cannot be opened for writing.
    EXPECT_THROW(format->Pack(Job(Path("nao-existe/BASE-1.ARC")), leftOut), platform::Error);
}

TEST_P(ArchiveFormats, AFileThatIsNoArchiveFailsItsReadBack) {
    WriteFile(Path("copias/BASE-1.ARC"), "no archive at all");
    EXPECT_THROW(format->ReadBack(Path("copias/BASE-1.ARC"), Path("copias/BASE.GBK")), platform::Error);
}

// Names each instance ZIP or CAB.
INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormats, ::testing::Values(app::ArchiveKind::Zip, app::ArchiveKind::Cabinet),
                         [](const auto& info) { return std::string(info.param == app::ArchiveKind::Zip ? "ZIP" : "CAB"); });

}  // namespace
}  // namespace app_testing
