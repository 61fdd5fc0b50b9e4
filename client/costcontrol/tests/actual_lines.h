#pragma once
// Bill lines of the actual-cost tests on the demo project 01001G (April 2024): a material issue, a
// subcontract bill and a labour-team bill of a counterparty whose name holds an apostrophe. The
// tests add them themselves, so the demo counts other modules' tests rely on stay as they are.

#include <QString>
#include <QStringList>

namespace veltrane::costcontrol::test {

inline const QString kActualCostLines = QStringLiteral(R"SQL(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID,
                     CGComName, CostID, OperaterID, UpdateTime, IsAudi) VALUES
  ('1{DEMO-CK-0200}', 'NO.200', '01', '01001G', 1, 0, '自购', 2024, 4, '2024-04-08', 'GYS002', '河北钢铁贸易有限公司',
   '002', '系统管理员', '2024-04-08', 1);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, IsAudi) VALUES
  ('1{DEMO-CK-0200-1}', '1{DEMO-CK-0200}', '01', '01001G', 1, 'GYS002', '002', '202001001001', '螺纹钢',
   'HRB400 Φ12', 't', 4300, 20, 86000, -20, '自购', 1);
INSERT INTO Oper008 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, JSYear, JSMonth, JSDate, JSType, OperType,
                     CostID, ContractNO, OperaterID, UpdateTime, IsAudi) VALUES
  ('FB200-01', 'NO.FB-200', '01', '01001G', '示范大厦工程', 'CG005', '华夏幕墙分包有限公司', 2024, 4, '2024-04-18', '合同范围内', 1,
   '005', 'FB-2024-200', 'zhangsan', '2024-04-18', 1);
INSERT INTO Oper0081 (PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheType, TheUnit, Price, Total, TotalMoney, JSType,
                      IsAudi, OperaterID, UpdateTime) VALUES
  ('FB200-01-L1', 'FB200-01', '01', '01001G', 1, 'QDBH-003', '玻璃幕墙安装', '隐框', 'm2', 320, 150, 48000, '合同范围内', 1,
   'zhangsan', '2024-04-18');
INSERT INTO oper009 (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth,
                     JSDate, JSType, OperType, CostID, ContractNO, sMemo, OperaterID, UpdateTime, IsAudi) VALUES
  ('SF200-01', 'NO.SF-200', '01', '01001G', '示范大厦工程', 'CG200', 'O''Brien劳务有限公司', 'BZ002', '木工班组', '李木', 2024, 4,
   '2024-04-25', '成控工程', 1, '001', 'LWFB-2024-200', '四月模板收方', 'zhangsan', '2024-04-25', 1);
INSERT INTO oper0091 (PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheUnit, Price, Total, TotalMoney, DisCount, JSType,
                      IsAudi, OperaterID, UpdateTime) VALUES
  ('SF200-01-L1', 'SF200-01', '01', '01001G', 1, 'QDBH-004', '模板支设', '工日', 300, 100, 30000, 100, '合同范围内', 1, 'zhangsan',
   '2024-04-25');
)SQL");

// The same, one statement at a time (for the in-process database of the unit tests).
inline QStringList ActualCostStatements() {
    QStringList out;
    for (const QString& st : kActualCostLines.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        if (!st.trimmed().isEmpty()) out << st;
    return out;
}

inline const QString kDropActualCostLines = QStringLiteral(
    "delete from Oper0021 where MachID='1{DEMO-CK-0200}'; delete from Oper002 where MachID='1{DEMO-CK-0200}'; "
    "delete from Oper0081 where MachID='FB200-01'; delete from Oper008 where MachID='FB200-01'; "
    "delete from oper0091 where MachID='SF200-01'; delete from oper009 where MachID='SF200-01'");

}  // namespace veltrane::costcontrol::test
