// The design panel of a sheet window, headless: "模板" shows it with the window's datasets, a
// name is defined at the current cell and the template is saved.
#include "binder_support.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/sheetforms/template_panel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;

TEST(TemplatePanelWindow, TemplateButtonShowsThePanelAndANameIsDefinedAndSaved) {
    BillFixture f;
    f.master.setName(QStringLiteral("CdsMaster"));
    f.detail.setName(QStringLiteral("CdsDetail"));
    f.show();
    // The designer program is replaced by a stub before the window is made, so no step below can
    // start a real one.
    f.binder->Editor().DesignerProgram = [] { return QString(); };
    BoundSheetWindow window(*f.binder);
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();

    TemplatePanel* panel = window.Panel();
    ASSERT_NE(panel, nullptr);
    // The panel exists as soon as the window does but stays hidden until the "模板" action. The
    // align action is hidden too, and appears only after the template is loaded further down.
    EXPECT_FALSE(panel->isVisible());
    auto* align = window.findChild<QAction*>(QStringLiteral("btnAlignLeft"));
    ASSERT_NE(align, nullptr);
    EXPECT_FALSE(align->isVisible());

    window.Action(QStringLiteral("模板"))->trigger();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_TRUE(f.boxes.last().text.startsWith(QStringLiteral("注意:修改模板")));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), 200);
    // the footer box stays at the sheet's top right, clear of the panel
    QApplication::processEvents();
    auto* footerBox = window.findChild<QCheckBox*>(QStringLiteral("chkBWPrint"));
    ASSERT_NE(footerBox, nullptr);
    EXPECT_LT(footerBox->geometry().right(), panel->geometry().left());
    auto* tables = panel->findChild<QComboBox*>(QStringLiteral("cbbTableName"));
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->count(), 2);
    // The list does not follow the order of naming: the master was named first, yet the detail
    // stands at index 0. That is why index 1 is chosen below to get the master's fields.
    EXPECT_EQ(tables->itemText(0), QStringLiteral("CdsDetail"));
    EXPECT_EQ(tables->itemText(1), QStringLiteral("CdsMaster"));
    auto* save = panel->findChild<QPushButton*>(QStringLiteral("Tlbtnlbtn1SaveCell"));
    ASSERT_NE(save, nullptr);
    // Showing the panel is not enough to save. The button is checked again after the load click,
    // which is what enables it.
    EXPECT_FALSE(save->isEnabled());

    // the fields of the chosen table
    tables->setCurrentIndex(1);
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("lstFieldname"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->findItems(QStringLiteral("BillNo"), Qt::MatchExactly).isEmpty());

    // "重新打开表单" (OK), then a name at the current cell
    f.boxes.answers = {core::IDOK};
    // The answer is queued before the click because the box is asked, and answered, while the
    // click is still being handled.
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("TlbtnLoadCell")), Qt::LeftButton);
    EXPECT_TRUE(panel->findChild<QCheckBox*>(QStringLiteral("ChkBMB"))->isChecked());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(align->isVisible());
    // The current cell decides where the name lands, so it is moved first. Column 6, row 4 is the
    // pair LocateName has to return.
    f.ga().moveToCell(6, 4);
    auto* prefix = panel->findChild<QComboBox*>(QStringLiteral("edtQZ"));
    auto* name = panel->findChild<QComboBox*>(QStringLiteral("edtName"));
    ASSERT_TRUE(prefix && name);
    EXPECT_EQ(prefix->currentText(), QStringLiteral("M_"));
    // Only the bare name is typed. With the prefix "M_" in front, the defined name becomes
    // "M_Checker".
    name->setEditText(QStringLiteral("Checker"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("btndefVar")), Qt::LeftButton);
    int c = 0, r = 0;
    ASSERT_TRUE(f.binder->LocateName(QStringLiteral("M_Checker"), &c, &r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(6, 4));

    // Earlier boxes are dropped so that the empty list after the click proves the save itself
    // showed none.
    f.boxes.shown.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(f.boxes.shown.empty());
    // The template is read back from disk rather than from the binder, which would know the name
    // even if nothing had been written.
    QFile file(f.formPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    sheet::SheetModel saved;
    ASSERT_TRUE(sheet::readTemplate(file.readAll(), DefaultTemplatePassword(), &saved).ok());
    EXPECT_NE(saved.findName(QStringLiteral("M_Checker")), nullptr);

    // "模板" again hides the panel
    window.Action(QStringLiteral("模板"))->trigger();
    EXPECT_FALSE(panel->isVisible());
}
