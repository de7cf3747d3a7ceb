// SPDX-License-Identifier: MIT
// :NAME parameters to positional markers: what counts as a parameter and what is text of the statement.
#include "platform/SqlParameters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using sorvelin::db::detail::ParseSql;

struct ParameterCase {
    const char* sql; // UTF-8
    const char* positional;
    std::vector<const char*> names;
    std::vector<qsizetype> marker;
};

void PrintTo(const ParameterCase& c, std::ostream* os)
{
    *os << c.sql;
}

class SqlParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(SqlParameters, shouldMarkParametersAndLeaveTheRestAsWritten)
{
    const ParameterCase& c = GetParam();
    const auto parsed = ParseSql(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.positional, QByteArray(c.positional));
    QStringList names;
    for (const char* name : c.names)
        names.append(QString::fromUtf8(name));
    EXPECT_EQ(parsed.names, names);
    EXPECT_EQ(parsed.marker, c.marker);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlParameters,
    ::testing::Values(
        ParameterCase{"SELECT 1 FROM RDB$DATABASE", "SELECT 1 FROM RDB$DATABASE", {}, {}},
        // one value per name, whatever its case; names in order of first use
        ParameterCase{"WHERE A=:ID AND B=:id", "WHERE A=? AND B=?", {"ID"}, {0, 0}},
        ParameterCase{"VALUES (:b, :A, :B)", "VALUES (?, ?, ?)", {"B", "A"}, {0, 1, 0}},
        ParameterCase{"WHERE X=:_A$1", "WHERE X=?", {"_A$1"}, {0}},
        ParameterCase{"WHERE X=:şube", "WHERE X=?", {"ŞUBE"}, {0}},
        ParameterCase{"WHERE X=:1 OR Y=:", "WHERE X=:1 OR Y=:", {}, {}},
        // literals and quoted identifiers, a doubled quote staying inside
        ParameterCase{"SELECT ':X', 'it''s :W' FROM T WHERE A=:A",
                      "SELECT ':X', 'it''s :W' FROM T WHERE A=?",
                      {"A"},
                      {0}},
        ParameterCase{"SELECT \"A:B\" FROM T WHERE C=:C", "SELECT \"A:B\" FROM T WHERE C=?", {"C"}, {0}},
        ParameterCase{"SELECT 'ğ:X' FROM T", "SELECT 'ğ:X' FROM T", {}, {}},
        ParameterCase{"WHERE A=':X", "WHERE A=':X", {}, {}},
        // Firebird's q'...' literals, with paired and with plain delimiters
        ParameterCase{"SELECT q'{it's :X}', :A", "SELECT q'{it's :X}', ?", {"A"}, {0}},
        ParameterCase{"SELECT Q'!:X!', :A", "SELECT Q'!:X!', ?", {"A"}, {0}},
        ParameterCase{"SELECT q'(:X", "SELECT q'(:X", {}, {}},
        // comments, closed and not
        ParameterCase{"WHERE A=:A -- :Z\n AND B=:B", "WHERE A=? -- :Z\n AND B=?", {"A", "B"}, {0, 1}},
        ParameterCase{"WHERE /* :Y */ A=:A", "WHERE /* :Y */ A=?", {"A"}, {0}},
        ParameterCase{"WHERE A=:A /* :Y", "WHERE A=? /* :Y", {"A"}, {0}}));

} // namespace
