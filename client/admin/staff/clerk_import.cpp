/*
 * Gives the framework's spreadsheet wizard its staff wording: a fixed table pairs wizard items
 * with captions and staff fields, and the constructor shows just those items.
 */
#include "clerk_import.h"

namespace veltrane::admin {

const std::vector<ClerkImportChoice>& ClerkImportChoices() {
    static const std::vector<ClerkImportChoice> choices = {
        {"pmiSubProjID", "员工编号", "clerkID"},
        {"pmiSubProjName", "姓名", "clerkName"},
        {"pmiStandardNO", "身份证号", "sfID"},
        {"pmiSubProjUnit", "性别", "sex"},
        {"pmiResID", "电话", "tel"},
        {"pmiResName", "银行名称", "bankname"},
        {"pmiResType", "银行卡号", "acctno"},
    };
    return choices;
}

TFrmDRSJclerk::TFrmDRSJclerk(const framework::ModuleContext& context, QWidget* parent) : TFrmDRSJAnc(context, parent) {
    setWindowTitle(QStringLiteral("导入人员"));
    std::vector<std::pair<QString, QString>> items;
    // Two of the three members are handed over; captions hold Chinese text and so need UTF-8
    // decoding.
    for (const ClerkImportChoice& c : ClerkImportChoices()) items.emplace_back(QString::fromLatin1(c.item), QString::fromUtf8(c.caption));
    ShowOnlyItems(items);
}

}  // namespace veltrane::admin
