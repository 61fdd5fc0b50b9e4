/*
 * Checks two ways of reading a field as text: FieldText and its trimming variant, and
 * CurrentFieldText, which answers empty whenever HasCurrentRecord is false. Both tests load the
 * same two rows through fill and then move, filter or append to change which record is current.
 * Missing data of whatever kind comes back as an empty string, not as an error.
 */
#include "veltrane/core/helpers/fieldtext.h"

#include "memory_datasets.h"

#include <gtest/gtest.h>

using namespace veltrane;
using core::CurrentFieldText;
using core::FieldText;
using core::HasCurrentRecord;
using core::TrimmedFieldText;

namespace {

// Two rows; the second has no name (null) and a padded code.
void fill(dataset::ClientDataSet& ds) {
    // Leaves the dataset open on its first row: the tests read "01" straight afterwards without
    // moving.
    core::test::Fill(
        ds, {QStringLiteral("Code"), QStringLiteral("sName"), QStringLiteral("Done:b")},
        {{QStringLiteral("01"), QStringLiteral("钢筋"), QStringLiteral("1")}, {QStringLiteral(" 02 "), QVariant(), QStringLiteral("0")}});
}

}  // namespace

TEST(FieldText, ReadsTheCurrentRecordAndAnswersEmptyForAMissingOrNullField) {
    dataset::ClientDataSet ds;
    fill(ds);
    EXPECT_EQ(FieldText(ds, "code"), QStringLiteral("01"));  // names match ignoring case
    EXPECT_EQ(FieldText(ds, QStringLiteral("sName")), QString::fromUtf8("钢筋"));
    EXPECT_EQ(FieldText(ds, "NoSuchField"), QString());
    EXPECT_EQ(FieldText(ds, QString()), QString());
    // The cast gives the null a dataset pointer type, which selects the pointer form of FieldText.
    EXPECT_EQ(FieldText(static_cast<const dataset::ClientDataSet*>(nullptr), QStringLiteral("Code")), QString());
    ds.next();
    EXPECT_EQ(FieldText(ds, "sName"), QString());
    EXPECT_EQ(FieldText(ds, "Code"), QStringLiteral(" 02 "));
    // FieldText keeps the padding of " 02 "; the blanks go only through this variant.
    EXPECT_EQ(TrimmedFieldText(ds, "Code"), QStringLiteral("02"));
}

TEST(CurrentFieldText, IsEmptyWithoutACurrentRecord) {
    dataset::ClientDataSet ds;
    EXPECT_FALSE(HasCurrentRecord(&ds));
    EXPECT_FALSE(HasCurrentRecord(nullptr));
    EXPECT_EQ(CurrentFieldText(nullptr, QStringLiteral("Code")), QString());
    EXPECT_EQ(CurrentFieldText(ds, QStringLiteral("Code")), QString());  // closed

    fill(ds);
    EXPECT_TRUE(HasCurrentRecord(&ds));
    EXPECT_EQ(CurrentFieldText(ds, QStringLiteral("Code")), QStringLiteral("01"));

    // Filtered down to no row: the fields stay, but no record is current.
    ds.setFilter(QStringLiteral("Code = 'none'"));
    // The codes are "01" and " 02 ", so the filter matches neither row while the dataset stays
    // open, unlike the closed case above.
    ds.setFiltered(true);
    EXPECT_FALSE(HasCurrentRecord(&ds));
    EXPECT_EQ(CurrentFieldText(ds, QStringLiteral("Code")), QString());

    // A record being inserted into the empty view is current.
    ds.append();
    // Nothing is posted before the reads below, so the text must come from the record still being
    // edited.
    ds.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("03"));
    EXPECT_TRUE(HasCurrentRecord(&ds));
    EXPECT_EQ(CurrentFieldText(&ds, QStringLiteral("Code")), QStringLiteral("03"));
}
