// Certificates, safety briefings and violations on the demo database: the lists, new records
// with pictures, soft delete, the staff flag after audits and revokes, batch entry, the person
// pick, attachments and the full view.

#include "admin_support.h"
#include "staffdocs/clerkdocs.h"
#include "veltrane/admin/photos.h"
#include "veltrane/core/session/runvars.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

// Opens the window of one kind of staff document in project 01001G. Certificates belong to one
// person, so that window needs a clerk; the other kinds are opened without one and list the
// project's records.
struct DocsFixture : AdminFixture {
    TFrmClerkDocs* w = nullptr;
    explicit DocsFixture(DocKind kind, const QString& clerk = QString(), const QString& name = QString()) {
        const DocVariant& v = DocVariantOf(kind);
        // Set before the window is opened, because the lists and the new records take the project
        // from the session.
        session.Record().ProjID = QStringLiteral("01001G");
        w = &open<TFrmClerkDocs>(QString::fromLatin1(v.className), QString::fromUtf8(v.caption), QString());
        if (!clerk.isEmpty()) {
            // The person is handed over through these members, and FormShow must run after they
            // are set so that the list is loaded for him.
            w->clerkid = clerk;
            w->clerkname = name;
            w->FormShow();
        }
    }
    dataset::Field& panel(const char* name) { return w->CdsMaster.fieldByName(QString::fromUtf8(name)); }
    QVariant db(const QString& sql) { return server.value(sql); }
    // Returns one column of the list in sorted order. ListsKeepTheTablesOrder therefore cannot use
    // it and reads the rows itself.
    QStringList column(const char* field) {
        QStringList out;
        const int col = w->ComClerkInfo.fieldByName(QString::fromLatin1(field)).index();
        for (int r = 0; r < w->ComClerkInfo.rowsShown(); ++r) out << w->ComClerkInfo.textAt(r, col);
        out.sort();
        return out;
    }
};

}  // namespace

// The lists keep the rows in the order the table holds them: a later row comes last, even when its
// number and date come first.
TEST(ClerkDocs, ListsKeepTheTablesOrder) {
    // The keys stand in the order the table holds the rows. The added row has the number A-000
    // and, where there is a date, the first day of 2020, so sorting by either would move it away
    // from the end.
    const struct {
        DocKind kind;
        const char* table;
        const char* insert;  // the columns and values of the later row
        std::vector<const char*> keys;
    } cases[] = {
        {DocKind::Certificates,
         "base006zs",
         "(machid, ComID, projid, ClerkID, ClerkName, zsbh, zsmc, isDelete) values ('ZS-LATER', '01', '01001G', 'R0001', '刘工', "
         "'A-000', 'A证', 0)",
         {"{6A7F0311-0000-4000-8000-000000000001}", "ZS-LATER"}},
        {DocKind::Briefings,
         "base006px",
         "(machid, ComID, projid, ClerkID, ClerkName, billno, jsdate, sMemo, isDelete) values ('PX-LATER', '01', '01001G', 'R0001', "
         "'刘工', 'A-000', '2020-01-01', 'A', 0)",
         {"{6A7F0312-0000-4000-8000-000000000001}", "{6A7F0312-0000-4000-8000-000000000002}", "PX-LATER"}},
        {DocKind::Violations,
         "base006wz",
         "(machid, ComID, projid, ClerkID, ClerkName, billno, jsdate, wzsm, isDelete) values ('WZ-LATER', '01', '01001G', 'R0002', "
         "'陈工', 'A-000', '2020-01-01', 'A', 0)",
         {"{6A7F0313-0000-4000-8000-000000000001}", "WZ-LATER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The name is passed for each kind, but the fixture ignores it when the clerk is empty.
        DocsFixture f(c.kind, c.kind == DocKind::Certificates ? QStringLiteral("R0001") : QString(), QStringLiteral("刘工"));
        // The row is added behind the window's back, so the list is queried again afterwards. The
        // table name is put in before the values are appended, which keeps a percent sign in them
        // from being taken as a placeholder.
        f.server.exec(QStringLiteral("insert into %1 ").arg(QString::fromLatin1(c.table)) + QString::fromUtf8(c.insert));
        f.click(QStringLiteral("btnQryEx"));
        QStringList keys;
        const int machid = f.w->ComClerkInfo.fieldByName(QStringLiteral("machid")).index();
        for (int r = 0; r < f.w->ComClerkInfo.rowsShown(); ++r) keys << f.w->ComClerkInfo.textAt(r, machid);
        QStringList want;
        for (const char* k : c.keys) want << QString::fromLatin1(k);
        EXPECT_EQ(keys, want);
    }
}

// Takes one certificate through its whole life: insert, picture, view, search and soft delete. Its
// number holds a quote and a percent sign, so each step that looks for it also tests how these are
// passed on.
TEST(ClerkCertificates, ListAddWithPictureAndSoftDelete) {
    QTemporaryDir dir;
    DocsFixture f(DocKind::Certificates, QStringLiteral("R0001"), QStringLiteral("刘工"));
    EXPECT_EQ(f.column("zsbh"), QStringList{QStringLiteral("ZS-2020-001")});
    EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("BtnUpload")));
    f.click(QStringLiteral("BtnInsert"));
    // The window fills in the person it was opened for, so the user does not pick one.
    EXPECT_EQ(f.panel("ClerkID").asString(), QStringLiteral("R0001"));
    EXPECT_EQ(f.panel("ClerkName").asString(), QStringLiteral("刘工"));
    f.panel("zsbh").setAsString(QStringLiteral("ZS-'9%"));
    f.panel("zsmc").setAsString(QStringLiteral("焊工证"));
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(dir.filePath(QStringLiteral("cert.jpg")), "PNG");  // a PNG under a JPEG name
    f.w->ChoosePictureFile = [&] { return dir.filePath(QStringLiteral("cert.jpg")); };
    f.click(QStringLiteral("Button1"));
    f.click(QStringLiteral("BtnApply"));
    // Sorted by character code, the quote comes before the digit 2, so the new number stands
    // first.
    EXPECT_EQ(f.column("zsbh"), (QStringList{QStringLiteral("ZS-'9%"), QStringLiteral("ZS-2020-001")}));
    const QByteArray stored = f.blob(QStringLiteral("select photo from base006zs where zsbh='ZS-''9%'"), QStringLiteral("photo"));
    EXPECT_TRUE(stored.startsWith("BM"));
    EXPECT_EQ(PictureOfField(stored).size(), QSize(640, 480));  // documents keep their size
    // The two fields joined: company 01 and project 01001G give 0101001G.
    EXPECT_EQ(f.db(QStringLiteral("select comid + projid from base006zs where zsbh='ZS-''9%'")).toString(), QStringLiteral("0101001G"));
    // the full view goes to a temporary file opened by the shell
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("zsbh"), QStringLiteral("ZS-'9%")));
    // The view takes the picture of the record in the panel, so the edit is opened first. It is
    // applied again below to leave the panel before the search.
    f.click(QStringLiteral("BtnEdit"));
    f.click(QStringLiteral("btnCK"));
    EXPECT_TRUE(f.w->ViewedFile.startsWith(QDir::tempPath()));
    EXPECT_TRUE(f.modals.contains(f.w->ViewedFile));
    EXPECT_TRUE(QFile::exists(f.w->ViewedFile));
    f.click(QStringLiteral("BtnApply"));
    // search: quotes and "%" are values
    f.w->Controls.setText(QStringLiteral("EdtSearch"), QStringLiteral("'9%"));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(f.column("zsbh"), QStringList{QStringLiteral("ZS-'9%")});
    // soft delete
    f.click(QStringLiteral("BtnDel"));
    EXPECT_EQ(f.w->ComClerkInfo.recordCount(), 1);
    // The row stays in the table with its mark set; the list leaves it out.
    EXPECT_EQ(f.db(QStringLiteral("select isdelete from base006zs where zsbh='ZS-''9%'")).toInt(), 1);
    // a missing person refuses the post without a message
    f.w->clerkid.clear();
    f.w->clerkname.clear();
    // The number of messages so far. It must not grow, as this refusal is silent.
    const size_t boxes = f.boxes.shown.size();
    f.click(QStringLiteral("BtnInsert"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.boxes.shown.size(), boxes);
    // The soft-deleted certificate still counts here. One was added in this test and the refused
    // post added none, so the other two come from the demo data.
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006zs")).toInt(), 3);
}

// The staff record carries a flag saying that the person has an audited briefing. An audit sets
// it, and a revoke clears it when no other audited briefing of that person remains.
TEST(ClerkBriefings, StaffFlagAfterAuditAndRevoke) {
    struct Case {
        const char* what;
        bool secondAudited;  // another audited briefing of the person
        int flagAfterRevoke;
    };
    const Case cases[] = {{"one audited briefing", false, 0}, {"two audited briefings", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocsFixture f(DocKind::Briefings);
        // Cleared first, so that the 1 found after the audit can come from nothing but the audit.
        f.server.exec(QStringLiteral("update base006 set isaq=0 where ClerkID='R0002'"));
        if (c.secondAudited)
            f.server.exec(
                QStringLiteral("insert into base006px (machid, ComID, projid, ClerkID, ClerkName, billno, isDelete, IsAudi) values "
                               "('m2','01','01001G','R0002','陈工','JD-9',0,1)"));
        f.click(QStringLiteral("btnQryEx"));
        ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("billno"), QStringLiteral("JD-002")));
        f.click(QStringLiteral("btnAudi"));
        EXPECT_EQ(f.db(QStringLiteral("select isaq from base006 where ClerkID='R0002'")).toInt(), 1);
        EXPECT_EQ(f.db(QStringLiteral("select IsAudi from base006px where billno='JD-002'")).toInt(), 1);
        f.click(QStringLiteral("BtnReAudi"));
        // With JD-9 still audited the flag stays at 1; without it the flag falls back to 0.
        EXPECT_EQ(f.db(QStringLiteral("select isaq from base006 where ClerkID='R0002'")).toInt(), c.flagAfterRevoke);
    }
}

// Follows briefings entered straight in the grid, then one entered in the panel with a picked
// person, and last the attachments.
TEST(ClerkBriefings, BatchEntryPickAndAttachments) {
    DocsFixture f(DocKind::Briefings);
    // The window was opened without a record type, which turns the staff register into a pick.
    // Here it shows no OK button.
    EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("btnOK")));
    EXPECT_EQ(f.column("billno"), (QStringList{QStringLiteral("JD-001"), QStringLiteral("JD-002")}));
    // two persons of one name: the first the server answers
    f.server.exec(
        QStringLiteral("insert into base006 (MachID, ComID, ProjID, ClerkID, ClerkName) values ('x1','01','01001G','R0009','陈工')"));
    // The number is asked from the server with the same kind of search by name, so the test does
    // not assume which of the two persons comes first.
    const QString first = f.db(QStringLiteral("select clerkid from base006 where clerkname='陈工'")).toString();
    // Batch entry makes the grid writable and shows the navigator "dbnvgr1", whose click saves the
    // row.
    f.click(QStringLiteral("btnEt"));
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("dbnvgr1")));
    EXPECT_FALSE(f.w->Controls[QStringLiteral("DBGEHMaster")].readOnly);
    struct Case {
        const char* name;
        QString message;  // empty: saved
    };
    // The window looks up the number by the name typed. An empty name is refused for the name
    // itself, an unknown one because no number was found.
    const Case cases[] = {
        {"", QStringLiteral("员工姓名不能为空！")}, {"无此人", QStringLiteral("员工编号不能为空！")}, {"陈工", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.w->ComClerkInfo.append();
        f.w->ComClerkInfo.fieldByName(QStringLiteral("ClerkName")).setAsString(QString::fromUtf8(c.name));
        f.w->ComClerkInfo.fieldByName(QStringLiteral("billno")).setAsString(QStringLiteral("JD-B"));
        f.click(QStringLiteral("dbnvgr1"));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(f.lastText(), c.message);
            // Throws away the refused row, so the next case starts from a clean append.
            f.w->ComClerkInfo.cancel();
        }
    }
    EXPECT_EQ(f.db(QStringLiteral("select ClerkID from base006px where billno='JD-B'")).toString(), first);
    // The three rows shared the number JD-B, so a count of one shows that neither refused row was
    // stored. The date and the project were not typed; the save filled them in.
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006px where billno='JD-B' and jsdate is not null and projid='01001G'")).toInt(),
              1);
    // a new briefing: today's date, the person picked from the staff window
    f.picks[QStringLiteral("TfrmComClerk")] = {QStringLiteral("R0001"), QStringLiteral("刘工")};
    // The window has its own copy of the environment, so the pick must be handed to it again.
    f.w->Env.pick = f.env.pick;
    f.click(QStringLiteral("BtnInsert"));
    // Compared with the fixture's clock and not the system's, so the test does not depend on the
    // day it runs.
    EXPECT_EQ(f.panel("jsdate").asDate(), f.now.date());
    f.click(QStringLiteral("BtnPickGroup"));
    EXPECT_EQ(f.panel("ClerkID").asString(), QStringLiteral("R0001"));
    f.panel("billno").setAsString(QStringLiteral("JD-N"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select ClerkName from base006px where billno='JD-N'")).toString(), QStringLiteral("刘工"));
    // one attachment folder for all briefings of the project group
    f.w->BtnUploadClick();
    EXPECT_TRUE(f.modals.contains(QStringLiteral("TFrmFileList")));
    // The filter for the attachments ends in the project, so the briefings of a project share one
    // folder. It is handed over as GBK bytes and converted back before it is compared.
    EXPECT_EQ(os::fromGbk(f.lastHanded().SqlVar), QStringLiteral("  BillID = '安全交底交底01001G'   "));
}

TEST(ClerkViolations, ListAuditAndAttachmentsPerRecord) {
    DocsFixture f(DocKind::Violations);
    EXPECT_EQ(f.column("billno"), QStringList{QStringLiteral("WZ-001")});
    // The list holds a single row, so it is the current one without a locate.
    f.click(QStringLiteral("btnAudi"));
    EXPECT_EQ(f.db(QStringLiteral("select IsAudi from base006wz where billno='WZ-001'")).toInt(), 1);
    EXPECT_EQ(f.db(QStringLiteral("select isaq from base006 where ClerkID='R0002'")).toInt(), 0);  // no staff flag here
    f.w->BtnUploadClick();
    // Here the filter ends in the record's own machid, which gives each violation its own
    // attachments.
    EXPECT_EQ(os::fromGbk(f.lastHanded().SqlVar), QStringLiteral("  BillID = '违章信息{6A7F0313-0000-4000-8000-000000000001}'   "));
    // a text file is no picture
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("a.jpg")));
    text.open(QIODevice::WriteOnly);
    text.write("text");
    text.close();
    f.click(QStringLiteral("BtnEdit"));
    f.w->ChoosePictureFile = [&] { return dir.filePath(QStringLiteral("a.jpg")); };
    f.click(QStringLiteral("Button1"));
    // The content decides, not the .jpg name, and the refusal reaches the user as a message.
    EXPECT_EQ(f.lastText(), kNotAPicture);
}
