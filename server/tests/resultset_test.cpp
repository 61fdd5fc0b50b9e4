// Result sets describe their columns from the schema, so that a data packet can be built from them.
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/query.h"

#include <gtest/gtest.h>

using namespace veltrane::server;

namespace {

// One demo database serves the tests that query it. It is opened at the first call and kept until
// the program ends; they only select from it, so their order does not matter.
Database& db() {
    static std::unique_ptr<Database> d = openDemoDatabase();
    return *d;
}

// Throws for an unknown name, which fails the test instead of reading an empty optional. The
// reference points into rs, so rs must outlive it.
const ColumnInfo& col(const ResultSet& rs, const char* name) {
    auto i = rs.columnIndex(name);
    if (!i) throw std::out_of_range(name);
    return rs.columns[*i];
}

}  // namespace

TEST(ResultSet, TableColumnsCarryTheirSchema) {
    ResultSet rs = openQuery(db(), "select * from base002 where ProjID = '01001G'");
    ASSERT_EQ(rs.rows.size(), 1u);
    const ColumnInfo& proj = col(rs, "ProjID");
    EXPECT_EQ(proj.kind, FieldKind::Text);
    // Taken from the declared VARCHAR(50), not from the six characters of the value.
    EXPECT_EQ(proj.width, 50);
    EXPECT_TRUE(proj.inPrimaryKey);
    EXPECT_FALSE(proj.nullable);
    EXPECT_EQ(proj.table, "base002");
    EXPECT_EQ(proj.declaredType, "VARCHAR(50)");
    EXPECT_TRUE(col(rs, "AID").autoIncrement);
    EXPECT_EQ(col(rs, "AID").kind, FieldKind::Integer);
    EXPECT_EQ(col(rs, "BeginTime").kind, FieldKind::DateTime);
    EXPECT_EQ(valueText(rs.at(0, "BeginTime")), "2023-03-01");
    EXPECT_EQ(col(rs, "TotalMoney").kind, FieldKind::Float);
    EXPECT_EQ(col(rs, "地上层数").kind, FieldKind::SmallInt);
    EXPECT_EQ(col(rs, "IsLock").kind, FieldKind::Boolean);
    // Boolean is only the described kind; the value itself is held as a 64-bit integer, and
    // std::get would throw for another type.
    EXPECT_EQ(std::get<std::int64_t>(rs.at(0, "IsLock")), 0);
    EXPECT_TRUE(col(rs, "ProjName").nullable);
    EXPECT_FALSE(col(rs, "ProjName").inPrimaryKey);
}

// Renaming and joining must not lose a column's origin: C still leads back to ComID of base001, by
// the table's real name and not its alias a.
TEST(ResultSet, AliasesJoinsAndRowidKeys) {
    ResultSet rs = openQuery(db(),
                             "select a.ComID as C, b.ProjName, s.AID from base001 a join base002 b on a.ComID = b.ComID, Sys007 s "
                             "where b.ProjID = '01001G' and s.sNo = '01' and s.sType = '工程结构'");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(col(rs, "C").table, "base001");
    EXPECT_EQ(col(rs, "C").originColumn, "ComID");
    EXPECT_TRUE(col(rs, "C").inPrimaryKey);
    EXPECT_EQ(col(rs, "ProjName").table, "base002");
    EXPECT_EQ(col(rs, "ProjName").width, 255);
    EXPECT_TRUE(col(rs, "AID").inPrimaryKey);
    EXPECT_TRUE(col(rs, "AID").autoIncrement);  // INTEGER PRIMARY KEY AUTOINCREMENT
}

// A computed column has no schema to describe it, so its kind and width follow from the values in
// the result.
TEST(ResultSet, ComputedColumnsAreDescribedFromTheirValues) {
    ResultSet rs = openQuery(
        db(), "select count(*) as n, ComID + '-' + ComName as label, 1.5 as f, null as nothing from base001 group by ComID, ComName");
    EXPECT_EQ(col(rs, "n").kind, FieldKind::Integer);
    EXPECT_EQ(col(rs, "label").kind, FieldKind::Text);
    // The width counts bytes, not characters, and fits the longest label: in UTF-8 that is 6 + 14
    // * 3 = 48 bytes for 20 characters.
    EXPECT_EQ(col(rs, "label").width, static_cast<int>(std::string("0101C-示范建设集团第一工程有限公司").size()));
    EXPECT_TRUE(col(rs, "label").table.empty());
    EXPECT_EQ(col(rs, "f").kind, FieldKind::Float);
    // With nothing but NULL there is no value to judge by, and the column falls back to Text.
    EXPECT_EQ(col(rs, "nothing").kind, FieldKind::Text);
    EXPECT_TRUE(isNull(rs.at(0, "nothing")));
}

// Without rows the kinds can come only from the schema, so RegTime must still be a DateTime.
TEST(ResultSet, EmptyResultIsStillDescribed) {
    ResultSet rs = openQuery(db(), "select ComID, RegTime from base001 where 1 = 0");
    EXPECT_TRUE(rs.rows.empty());
    ASSERT_EQ(rs.columns.size(), 2u);
    EXPECT_EQ(rs.columns[1].kind, FieldKind::DateTime);
}

TEST(ResultSet, DeclaredTypesAreRead) {
    struct T {
        const char* decl;
        FieldKind kind;
        int width, precision, scale;
        bool identity;
    };
    // Numbers that do not apply stay 0. The money type states none and gets 19 and 4;
    // nvarchar(max) has no fixed width and becomes a Memo, not a Text; an empty declaration gives
    // Unknown. Type names are read in either letter case.
    for (const T& t : {T{"VARCHAR(40)", FieldKind::Text, 40, 0, 0, false}, T{"nvarchar(max)", FieldKind::Memo, 0, 0, 0, false},
                       T{"DECIMAL(18,2)", FieldKind::Decimal, 0, 18, 2, false}, T{"money", FieldKind::Decimal, 0, 19, 4, false},
                       T{"INTEGER IDENTITY", FieldKind::Integer, 0, 0, 0, true}, T{"SMALLINT", FieldKind::SmallInt, 0, 0, 0, false},
                       T{"BIT", FieldKind::Boolean, 0, 0, 0, false}, T{"DATETIME", FieldKind::DateTime, 0, 0, 0, false},
                       T{"DATE", FieldKind::Date, 0, 0, 0, false}, T{"IMAGE", FieldKind::Blob, 0, 0, 0, false},
                       T{"TEXT", FieldKind::Memo, 0, 0, 0, false}, T{"", FieldKind::Unknown, 0, 0, 0, false}}) {
        DeclaredType d = parseDeclaredType(t.decl);
        // The declaration is printed with each failure, since the rows share one loop.
        EXPECT_EQ(d.kind, t.kind) << t.decl;
        EXPECT_EQ(d.width, t.width) << t.decl;
        EXPECT_EQ(d.precision, t.precision) << t.decl;
        EXPECT_EQ(d.scale, t.scale) << t.decl;
        EXPECT_EQ(d.identity, t.identity) << t.decl;
    }
}
