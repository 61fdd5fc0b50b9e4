// The designer: its template password setting, its document (open, protect, save back in the
// template form) and its window driven headless.
#include "bill_fixture.h"
#include "designer_window.h"
#include "gui_app.h"
#include "template_password.h"
#include "veltrane/sheet/template_file.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrane::sheet;
using namespace veltrane::celldesign;

namespace {

struct CipherCase {
    std::string plain;
    // Eight digits for the length, then 32 for each block of 16 bytes: 17 characters need two
    // blocks, so 8 + 2 * 32 = 72.
    int digits;
};

class TextCipher : public ::testing::TestWithParam<CipherCase> {};

// The length stands unenciphered in front, as four bytes with the lowest first, so 17 characters
// begin with 11000000. Deciphering needs it to drop the filling of the last block.
TEST_P(TextCipher, RoundTripsWithTheLengthInFront) {
    const auto& k = GetParam();
    const QString hex = encipherText(k.plain, "key");
    EXPECT_EQ(hex.size(), k.digits);
    const uint32_t n = static_cast<uint32_t>(k.plain.size());
    EXPECT_EQ(hex.left(8), QStringLiteral("%1%2%3%4")
                               .arg(n & 0xFF, 2, 16, QChar(u'0'))
                               .arg((n >> 8) & 0xFF, 2, 16, QChar(u'0'))
                               .arg((n >> 16) & 0xFF, 2, 16, QChar(u'0'))
                               .arg(n >> 24, 2, 16, QChar(u'0'))
                               .toUpper());
    EXPECT_EQ(decipherText(hex, "key").value(), k.plain);
    // Hexadecimal digits are accepted in either case, although enciphering writes capitals.
    EXPECT_EQ(decipherText(hex.toLower(), "key").value(), k.plain);
}

// Lengths inside a block, exactly one block and one character more. A full block of 16 gets no
// extra block, as 40 digits show.
INSTANTIATE_TEST_SUITE_P(Lengths, TextCipher,
                         ::testing::Values(CipherCase{"a", 40}, CipherCase{"abcde", 40}, CipherCase{"0123456789abcdef", 40},
                                           CipherCase{"0123456789abcdefg", 72}));

TEST(TemplatePassword, IsASettingWithTheClientsDefault) {
    QTemporaryDir dir;
    // without a settings file: the built-in enciphered password under its key
    const auto def = templatePassword(dir.path());
    // Stops the test here when there is no value, since the next line dereferences it.
    ASSERT_TRUE(def.has_value());
    EXPECT_EQ(*def, decipherText(kDefaultEncipheredPassword, kDefaultPasswordKey).value());
    // a key cut at 32 characters gives the same result as the long one
    EXPECT_EQ(encipherText("pw", std::string(40, 'k')), encipherText("pw", std::string(32, 'k')));
    {
        // The braces matter: QSettings writes its changes to disk at the latest when it is
        // destroyed, and templatePassword reads the file right after.
        QSettings ini(dir.filePath("CellDesign.ini"), QSettings::IniFormat);
        ini.setValue("Template/Password", encipherText("site-secret", "k2"));
        ini.setValue("Template/Key", "k2");
    }
    EXPECT_EQ(templatePassword(dir.path()).value(), "site-secret");
    // Five digits do not even fill the eight of the length.
    EXPECT_FALSE(decipherText("12345", "k").has_value());         // cut block
    EXPECT_FALSE(decipherText("0100000041zz", "k").has_value());  // not hexadecimal
}

// Gives each test its own temporary directory, removed afterwards, and a bill template file to
// open in it.
class Designer : public ::testing::Test {
protected:
    // Qt widgets cannot be built without an application object, so it is fetched before each test
    // body.
    void SetUp() override { veltrane::sheet::testing::guiApp(); }
    QTemporaryDir dir;
    // An empty password leaves the template unprotected. The check is an EXPECT because ASSERT
    // macros only work in functions that return void.
    QString writeTemplateFile(const std::string& password) {
        SheetModel m = veltrane::sheet::testing::makeBillTemplate();
        if (!password.empty()) m.setPassword(password);
        const QString path = dir.filePath("入库单.cll");
        QString error;
        EXPECT_TRUE(writeFileAtomically(path, writeTemplate(m), &error));
        return path;
    }
};

TEST_F(Designer, OpensAProtectedTemplateWithTheKnownPasswordAndSavesItBack) {
    const QString path = writeTemplateFile("tpl");
    TCellGA ga;
    DesignerDocument doc(&ga);
    // No askPassword is set in this test, so the file can open only through this list.
    doc.knownPasswords = {"tpl"};
    ASSERT_TRUE(doc.open(path).ok());
    EXPECT_EQ(doc.form(), DesignerDocument::Form::Template);
    // Loading the content must not count as an edit.
    EXPECT_FALSE(doc.isModified());
    // Column 4, row 2 is the fixture's cell that already has a note and a button. Only the note is
    // given a new text here.
    ga.setSelection(4, 2, 4, 2);
    doc.setNoteWithButton(QStringLiteral("库房"));
    EXPECT_TRUE(doc.isModified());
    QString error;
    ASSERT_TRUE(doc.save(&error)) << error.toStdString();
    EXPECT_FALSE(doc.isModified());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    EXPECT_TRUE(looksLikeTemplate(stored));  // written back scrambled
    SheetModel back;
    // A wrong password must fail on the saved bytes; otherwise saving would have dropped the
    // protection unnoticed.
    EXPECT_EQ(readTemplate(stored, "other", &back).status, OpenStatus::WrongPassword);  // still protected
    ASSERT_TRUE(readTemplate(stored, "tpl", &back).ok());
    EXPECT_EQ(back.note(4, 2, 0), "库房");
    EXPECT_EQ(back.buttonCaption(4, 2, 0), ">>");
}

TEST_F(Designer, AsksForAPasswordTheSettingsDoNotKnow) {
    const QString path = writeTemplateFile("typed");
    TCellGA ga;
    DesignerDocument doc(&ga);
    doc.knownPasswords = {"tpl"};
    // open() repeats the question after a wrong answer. Each call takes the next entry, so a third
    // question would run past the end of the list; the count of 2 below shows that it stops at the
    // right one.
    std::vector<std::string> answers = {"wrong", "typed"};
    int asked = 0;
    doc.askPassword = [&]() -> std::optional<std::string> { return answers[static_cast<size_t>(asked++)]; };
    EXPECT_TRUE(doc.open(path).ok());
    EXPECT_EQ(asked, 2);
    // cancelling the question opens nothing
    TCellGA ga2;
    DesignerDocument doc2(&ga2);
    // nullopt stands for a cancelled question. The document must then keep its empty path and the
    // control its old workbook, which the row count taken before makes visible.
    doc2.askPassword = []() -> std::optional<std::string> { return std::nullopt; };
    const int rowsBefore = ga2.rowCount(0);
    OpenResult r = doc2.open(path);
    EXPECT_EQ(r.status, OpenStatus::WrongPassword);
    EXPECT_EQ(ga2.rowCount(0), rowsBefore);
    EXPECT_TRUE(doc2.path().isEmpty());
}

TEST_F(Designer, ToolsActOnTheSelection) {
    TCellGA ga;
    DesignerDocument doc(&ga);
    doc.newWorkbook(40, 12);
    // The arguments are first column, first row, last column, last row: this is B3:D3. Several
    // cells make the name a range, while the single cell E5 further down does not.
    ga.setSelection(2, 3, 4, 3);
    EXPECT_TRUE(doc.defineNameAtSelection("M_ProjGroupName"));
    const NamedRange* n = ga.model().findName("M_ProjGroupName");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->isRange);
    doc.mergeSelection();
    CellRange m;
    // C3 is the middle of the merge, so this also shows that covered cells find it.
    EXPECT_TRUE(ga.model().mergeAt(3, 3, 0, &m));
    ga.setSelection(5, 5, 5, 5);
    EXPECT_TRUE(doc.defineNameAtSelection("_RecordEnd_"));
    EXPECT_FALSE(ga.model().findName("_RecordEnd_")->isRange);
    // A space is not allowed in a name.
    EXPECT_FALSE(doc.defineNameAtSelection("bad name"));
    // The first call makes the cell read-only, the second returns it to free input.
    doc.toggleReadOnly();
    EXPECT_EQ(ga.getCellInput(5, 5, 0), kInputReadOnly);
    doc.toggleReadOnly();
    EXPECT_EQ(ga.getCellInput(5, 5, 0), kInputAny1);
    // Three selected rows insert three rows: 40 + 3 = 43. They go in at row 6, so the name on row
    // 5 stays where it is.
    ga.setSelection(1, 6, 1, 8);
    doc.insertRowsAtSelection();
    EXPECT_EQ(ga.rowCount(0), 43);
    EXPECT_EQ(ga.model().findName("_RecordEnd_")->row1, 5);
}

TEST_F(Designer, TheWindowEditsNamesAndLayoutAndWritesTheTemplate) {
    const QString path = writeTemplateFile("");
    DesignerWindow win(dir.path());
    QStringList messages;
    // Messages are collected here, so the test can check that defining the name raised none.
    win.showMessage = [&](const QString& m) { messages << m; };
    win.show();
    ASSERT_TRUE(win.openFile(path));
    TCellGA& ga = win.control();
    EXPECT_TRUE(ga.designMode());

    // a name from the prefix box and the name box
    ga.moveToCell(6, 2);
    // The full name is the prefix followed by the name box: M_ and StoreRoomName.
    win.findChild<QComboBox*>("edtQZ")->setCurrentText("M_");
    win.findChild<QComboBox*>("edtName")->setCurrentText("StoreRoomName");
    win.findChild<QPushButton*>("btnDefVar")->click();
    EXPECT_TRUE(messages.isEmpty());
    const NamedRange* n = ga.model().findName("M_StoreRoomName");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->col1, 6);

    // layout tools
    ga.setSelection(5, 8, 7, 8);
    win.action("actMerge")->trigger();
    win.action("actBorderAll")->trigger();
    win.action("actBold")->trigger();
    // One selected row inserts one, and the fixture has 10, so 11 follow.
    ga.setSelection(2, 10, 2, 10);
    win.action("actInsertRows")->trigger();
    EXPECT_EQ(ga.rowCount(0), 11);

    // a formula typed in the content box
    ga.moveToCell(8, 9);
    auto* content = win.findChild<QLineEdit*>("ContentEdit");
    // Setting the text does not send returnPressed, so the signal is emitted by hand. The formula
    // is stored without the leading equals sign.
    content->setText("=SUM(E3:E6)*2");
    emit content->returnPressed();
    EXPECT_EQ(ga.getFormula(8, 9, 0), "SUM(E3:E6)*2");

    ASSERT_TRUE(win.saveFile());
    // The checks run on a model read back from disk, so they cover what was stored and not just
    // what the window holds.
    SheetModel back;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(readTemplate(f.readAll(), "", &back).ok());
    EXPECT_NE(back.findName("M_StoreRoomName"), nullptr);
    CellRange m;
    // F8 lies inside the merge E8:G8, so the range found must begin at column 5.
    ASSERT_TRUE(back.mergeAt(6, 8, 0, &m));
    EXPECT_EQ(m.col1, 5);
    EXPECT_EQ(back.style(5, 8, 0).border[kBorderTop], kBorderThin);
    // F8 is covered by the merge but still bold: the tool formats the whole selection, not only
    // the anchor.
    EXPECT_TRUE(back.style(6, 8, 0).bold());
    EXPECT_EQ(back.formula(8, 9, 0), "SUM(E3:E6)*2");
    EXPECT_EQ(back.rowCount(0), 11);
    win.close();
}

TEST_F(Designer, ADamagedFileShowsAMessageAndKeepsTheOpenWorkbook) {
    const QString path = dir.filePath("bad.cll");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xF1\xE4\xEB\xEB garbage that is not a template", 40));
    }
    DesignerWindow win(dir.path());
    QStringList messages;
    win.showMessage = [&](const QString& m) { messages << m; };
    // Content set before the failed open would vanish if the window replaced its workbook too
    // early.
    win.control().setCellString(1, 1, 0, "mine");
    EXPECT_FALSE(win.openFile(path));
    // Stops here unless there is exactly one message, since the next line reads it.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("损坏")));
    EXPECT_EQ(win.control().getCellString(1, 1, 0), "mine");
    EXPECT_TRUE(win.document().path().isEmpty());
}

}  // namespace
