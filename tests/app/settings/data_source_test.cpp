#include "app/settings/data_source.h"

#include <gtest/gtest.h>

#include "app/settings/data_source_tokens.h"

namespace {

struct DefinitionCase {
    const char* definition;
    const char* path;
    const char* user;
    const char* password;
    const char* codePage;
    const char* type;
};

void PrintTo(const DefinitionCase& c, std::ostream* out) { *out << c.definition; }

class ParseDataSourceTest : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(ParseDataSourceTest, SplitsPathAndProperties) {
    const auto& c = GetParam();
    auto parsed = app::ParseDataSource(c.definition);
    EXPECT_EQ(parsed.databasePath, c.path);
    EXPECT_EQ(parsed.user, c.user);
    EXPECT_EQ(parsed.password, c.password);
    EXPECT_EQ(parsed.codePage, c.codePage);
    EXPECT_EQ(parsed.databaseType, c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, ParseDataSourceTest,
    ::testing::Values(
        DefinitionCase{"C:\\data\\BASE.GDB, DBTYPE=IB6, USER=SYSDBA, PASS=xyz, CODEPAGE=WIN1252", "C:\\data\\BASE.GDB",
                       "SYSDBA", "xyz", "WIN1252", "IB6"},
        DefinitionCase{"/srv/db/BASE.FDB", "/srv/db/BASE.FDB", "", "", "", ""},  // no comma: all of it
        DefinitionCase{"", "", "", "", "", ""},
        // Keys in any case, blanks around "=".
        DefinitionCase{"srv:/db/x.fdb , user = maria", "srv:/db/x.fdb ", "maria", "", "", ""},
        // A leading comma leaves the path empty until the next comma, which then starts it.
        DefinitionCase{",a,b", ",a", "", "", "", ""},
        DefinitionCase{",only", ",only", "", "", "", ""},
        // Commas inside quotes or comments do not end the path.
        DefinitionCase{"'C:\\a,b\\x.gdb', USER=u", "'C:\\a,b\\x.gdb'", "u", "", "", ""},
        DefinitionCase{"\"/a,b/x.fdb\" {c,d}, PASS=p", "\"/a,b/x.fdb\" {c,d}", "", "p", "", ""},
        // A key joined to its value by a colon is one word, not a key.
        DefinitionCase{"/x.fdb, USER:ana, PASS=p", "/x.fdb", "", "p", "", ""},
        // A key given twice keeps its last value.
        DefinitionCase{"/x.fdb, USER=a, USER=b", "/x.fdb", "b", "", "", ""},
        // A comma right after another is not examined.
        DefinitionCase{"/x.fdb, FOO, USER=a", "/x.fdb", "a", "", "", ""},
        DefinitionCase{"/x.fdb, FOO,, USER=a", "/x.fdb", "", "", "", ""},
        DefinitionCase{"/x.fdb,,USER=a", "/x.fdb", "", "", "", ""},
        // Ends without a value: nothing assigned, nothing read past the end.
        DefinitionCase{"/x.fdb, USER=", "/x.fdb", "", "", "", ""},
        DefinitionCase{"/x.fdb, USER", "/x.fdb", "", "", "", ""},
        DefinitionCase{"/x.fdb,", "/x.fdb", "", "", "", ""},
        // Quoted values give their inner text; an open quote ends the cutting.
        DefinitionCase{"/x.fdb, PASS=\"a b\"", "/x.fdb", "", "a b", "", ""},
        DefinitionCase{"/x.fdb, PASS='abc", "/x.fdb", "", "", "", ""}));

TEST(ScanTokens, KindsAndPositions) {
    auto tokens = app::ScanTokens("a1 = +12.5x, 0x1F $ff $g 'q' <> >= || // note\n{ {n} } 0.");
    std::vector<std::string> texts;
    for (const auto& t : tokens) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a1", "=", "+12.5", "x", ",", "0x1F", "$ff", "$g", "q", "<>", ">=",
                                               "||", "// note\n", " {n} ", "0."}));
    EXPECT_EQ(tokens[2].kind, app::TokenKind::Number);
    EXPECT_EQ(tokens[4].position, 11u);
    EXPECT_EQ(tokens[8].kind, app::TokenKind::Quoted);
    EXPECT_EQ(tokens[13].kind, app::TokenKind::Comment);
}

TEST(ScanTokens, SignBelongsToTheNumberOnlyAfterAnOperator) {
    auto afterWord = app::ScanTokens("a +1");
    ASSERT_EQ(afterWord.size(), 3u);
    EXPECT_EQ(afterWord[1].text, "+");
    auto afterParen = app::ScanTokens("(+1");
    ASSERT_EQ(afterParen.size(), 2u);
    EXPECT_EQ(afterParen[1].text, "+1");
}

TEST(ScanTokens, SingleQuoteStopsAtALineBreakKeepingItsMark) {
    auto tokens = app::ScanTokens("'abc\nd");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, "'abc");
    EXPECT_EQ(tokens[1].text, "d");
    EXPECT_TRUE(app::ScanTokens("x // open").size() == 1);
    EXPECT_TRUE(app::ScanTokens("x {open {x}").size() == 1);
    EXPECT_TRUE(app::ScanTokens("x $").size() == 1);
}

}  // namespace
