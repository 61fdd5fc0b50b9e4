/*
 * Shows users and their groups on a read-only sheet, for all companies or for those whose ID
 * starts with the chosen one. FormCreate empties the company and runs the query at once.
 * btnQryExClick then loads the rows, blanks the repeated user data and fills the sheet, in that
 * order, because the sheet is filled from the already blanked dataset.
 */
#include "qxcx.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"

namespace veltrane::admin {

TFrmQXCX::TFrmQXCX(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellRep(env) {
    Caption = QStringLiteral("权限查询");
    CdsMaster.setProviderName(QStringLiteral("DSP_PickData"));
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("Rep权限查询.cll"));
    Sheet().ShowByName = true;
    // the company is chosen in the company window (".."), shown by its name; "清空" takes it back
    framework::ControlSet& c = Controls;
    ShowBox("EdtComName", "公司");
    ShowBox("BtnCom", "");
    c[QStringLiteral("EdtComName")].readOnly = true;
    c[QStringLiteral("BtnClearQryInfo")].onClick = [this] {
        BtnClearQryInfoClick();
        for (const char* name : {"EdtComID", "EdtComName"}) Controls.setText(QString::fromLatin1(name), QString());
    };
}

void TFrmQXCX::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    TFrmAncestorExCellRep::FormCreate();
    // every company's users until one is chosen
    for (const char* name : {"EdtComID", "EdtComName"}) Controls.setText(QString::fromLatin1(name), QString());
    btnQryExClick();
}

QString TFrmQXCX::QuerySql() const {
    // These are inner joins, so a user without a group gives no row at all.
    QString sql = QStringLiteral(
        "select distinct a.comid,c.comname,a.UserID,a.UserName,d.RoleName from sys001 a,sys030 b,base001 c,sys002 d where "
        "a.comid=b.comid and a.comid=c.comid and a.AutoID=b.UserID and b.roleid=d.roleid and a.comid=d.comid");
    const QString com = Controls.text(QStringLiteral("EdtComID")).trimmed();
    // Matches by prefix: 01 finds company 01 and also 0102.
    if (!com.isEmpty()) sql += QStringLiteral(" and a.ComID like ") + QuotedStr(com + QLatin1Char('%'));
    return sql + QStringLiteral(" order by a.comID,a.userid");
}

void TFrmQXCX::BlankRepeatedUsers(ClientDataSet& ds) {
    QString previous;
    bool first = true;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString user = ds.fieldByName(QStringLiteral("UserID")).asString();
        // Works only when a user's rows are adjacent, which the order in QuerySql provides. Users
        // A, A, B leave the second row with its group alone. The first flag keeps an empty UserID
        // in row one from matching the still empty previous.
        if (!first && user == previous) {
            ds.edit();
            for (const char* f : {"comname", "UserID", "UserName"}) ds.fieldByName(QString::fromLatin1(f)).clear();
            ds.post();
        }
        first = false;
        if (!user.isEmpty()) previous = user;
    }
    ds.first();
}

void TFrmQXCX::btnQryExClick() {
    Ctx().Server().openSql(CdsMaster, QuerySql());
    BlankRepeatedUsers(CdsMaster);
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateReadOnly);
}

}  // namespace veltrane::admin
