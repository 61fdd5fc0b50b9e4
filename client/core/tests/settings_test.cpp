/*
 * Checks the stored client settings by saving through a setter and reading back through the
 * matching getter, through the raw ini key, or from the bytes on disk. Each settings test works on
 * files in its own temporary directory, so nothing carries over between tests. The list
 * conversions are tested on their own as well, because combo histories are held as one line of
 * comma text.
 */
#include "veltrane/core/helpers/settings.h"

#include "veltrane/core/helpers/cipher.h"
#include "veltrane/os/gbk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane::core;

// Each row runs in both directions. A blank, comma or quote inside an item forces quotes around
// it, and inner quotes are doubled. A list holding one empty string becomes a pair of quotes,
// which keeps it distinct from the empty list.
TEST(CommaText, BothWays) {
    struct {
        QStringList list;
        const char* text;
    } cases[] = {
        {{"admin", "001"}, "admin,001"},
        {{QString::fromUtf8("张三"), QString::fromUtf8("李四")}, "张三,李四"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"say \"hi\"", "x,y"}, "\"say \"\"hi\"\"\",\"x,y\""},
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a,,b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListToCommaText(c.list).toStdString(), c.text);
        EXPECT_EQ(CommaTextToList(QString::fromUtf8(c.text)), c.list) << c.text;
    }
    // Unquoted blanks separate items too, as in every comma text the settings hold.
    EXPECT_EQ(CommaTextToList("a b, c"), (QStringList{"a", "b", "c"}));
    // A trailing comma opens one more, empty item.
    EXPECT_EQ(CommaTextToList("a,"), (QStringList{"a", ""}));
}

TEST(ClientSettings, FreshInstallationDefaults) {
    QTemporaryDir dir;
    ClientSettings s(dir.filePath("Client.ini"));
    EXPECT_EQ(s.serverHost(), "127.0.0.1");
    EXPECT_EQ(s.serverPort(), "10001");
    EXPECT_EQ(s.serverTime(), "60");
    EXPECT_FALSE(s.rememberPassword());
    EXPECT_TRUE(s.comboHistory("FrmLogin", "ComboBoxUserID", false).isEmpty());
    EXPECT_TRUE(s.printFooterOnEveryPage());
    EXPECT_EQ(s.treeMode(), 0);
    // The last argument is the width handed back while none is stored.
    EXPECT_EQ(s.gridColumnWidth(QString::fromUtf8("升级控制"), "DBGridEh1", "FileName", 88), 88);
    EXPECT_EQ(s.transPort(), "10001");
    EXPECT_EQ(s.transServer(), DefaultTransServer());
    WebSiteSettings w(dir.filePath("webSite.ini"));
    EXPECT_EQ(w.addr1(), DefaultWebAddress());
    // A bare host gets the file port appended.
    EXPECT_EQ(w.fileAddr("10.1.1.5"), "10.1.1.5:10008");
}

// The flag and the stored password are independent: clearing the flag leaves the cipher text
// readable with the same key.
TEST(ClientSettings, SwitchingRememberOffKeepsThePassword) {
    QTemporaryDir dir;
    ClientSettings s(dir.filePath("Client.ini"));
    QString key = RememberedPasswordKeyFrom("", "0123456789abcdef0123456789abcdef", "host");
    s.setRememberPassword(true);
    s.setStoredPassword(EncipherText("secret1", key));
    s.setRememberPassword(false);
    EXPECT_EQ(DecipherText(s.storedPassword(), key), "secret1");
    EXPECT_FALSE(s.rememberPassword());
}

TEST(ClientSettings, TwoUsersKeepSeparateLastProjects) {
    QTemporaryDir dir;
    QString path = dir.filePath("Client.ini");
    ClientSettings s(path);
    s.setLastProject(QString::fromUtf8("张三"), {"001G", "", "001G0001", "001"});
    s.setLastProject("admin", {"002G", "002G0003", "002G0003", "002"});
    EXPECT_EQ(s.lastProject(QString::fromUtf8("张三")).projId, "001G0001");
    // Saved as "admin" and found as "ADMIN", so the user name is matched without regard to case.
    EXPECT_EQ(s.lastProject("ADMIN").comId, "002");
    EXPECT_EQ(s.lastProject("nobody").projId, "");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    // Compared as raw bytes, which pins the GBK encoding, the CRLF line ends and the user name as
    // key prefix.
    EXPECT_TRUE(text.contains(veltrane::os::toGbk(QString::fromUtf8("张三ProjID=001G0001\r\n"))));
    EXPECT_TRUE(text.contains("adminSingleProjID=002G0003\r\n"));
}

TEST(ClientSettings, KeysBuiltFromNames) {
    QTemporaryDir dir;
    ClientSettings s(dir.filePath("Client.ini"));
    s.setComboHistory("FrmLogin", "ComboBoxUserID", false, {"admin", QString::fromUtf8("张三")});
    // The key is the form name and the combo name joined without a separator.
    EXPECT_EQ(s.ini().readString("myTComboBox", "FrmLoginComboBoxUserID"), QString::fromUtf8("admin,张三"));
    s.setComboHistory("FrmBill", "cbType", true, {"a b"});
    // A lone item with a blank must come back whole, not split into "a" and "b".
    EXPECT_EQ(s.comboHistory("FrmBill", "cbType", true), QStringList{"a b"});
    s.setComboHistory("FrmBill", "cbType", true, {"a b", "x", "c d"});
    EXPECT_EQ(s.comboHistory("FrmBill", "cbType", true), (QStringList{"a b", "x", "c d"}));
    s.setGridColumnWidth(QString::fromUtf8("升级控制"), "DBGridEh1", "FileName", 120);
    EXPECT_EQ(s.ini().readInteger("DBGRID", QString::fromUtf8("升级控制DBGridEh1FileName"), 0), 120);
    s.setHiddenColumns("001G", "FrmCellBill", QString::fromUtf8("材料入库单"), "0100");
    EXPECT_EQ(s.hiddenColumns("001G", "FrmCellBill", QString::fromUtf8("材料入库单")), "0100");
    // Written by raw key, so the getter alone is tested against the name it must build.
    s.ini().writeString("Flg_Page", QString::fromUtf8("Flg_PageFooter材料入库单"), QString::fromUtf8("第1页"));
    EXPECT_EQ(s.pageFooter(QString::fromUtf8("材料入库单")), QString::fromUtf8("第1页"));
    s.setQueryPanelHidden(QString::fromUtf8("材料月报"), true);
    EXPECT_TRUE(s.queryPanelHidden(QString::fromUtf8("材料月报")));
    s.setLoginList({"admin", "001"});
    EXPECT_EQ(s.loginList(), (QStringList{"admin", "001"}));
}
