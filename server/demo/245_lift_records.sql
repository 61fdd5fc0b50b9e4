-- Demo rows of the lift maintenance windows that had none: the first maintenance report and urgent
-- repair task of project 01001G (not yet audited: their windows audit them with 审核 and store it
-- with 保存), and the lease settlement of the construction lift dated within its accounting period.

-- A maintenance report and an urgent repair task of December under the maintenance contract HT34-10,
-- each with its lift.
INSERT INTO WB002 (MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, JSDate, JSYear,
                   JSMonth, ZYDate, isjx, WBUserID, WBUserName, IsAudi, OperaterID, UpdateTime) VALUES
  ('WB245-02', 'NO.1', '01', '01001G', 1, 'HT34-10', 'DTWB-2024-001', '客梯维保合同', 'GYS003', '北京城建混凝土有限公司',
   '2026-12-08', 2026, 12, '2026-12-07', 1, 'YGW03;', '郑维保;', 0, 'Admin', '2026-12-08');
INSERT INTO WB0021 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Total, WBContent,
                    OperaterID, UpdateTime) VALUES
  ('WB245-02-1', 'WB245-02', '01', '01001G', 'HT34-10', 1, 1, 'DT-3', '2#货梯维保', '2.0t 1m/s', '台·年', 1, '季度保养',
   'Admin', '2026-12-08');
INSERT INTO WB001 (MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, JSDate, JSYear,
                   JSMonth, ZYDate, isjx, WBUserID, WBUserName, IsAudi, OperaterID, UpdateTime) VALUES
  ('WB245-01', 'NO.1', '01', '01001G', 1, 'HT34-10', 'DTWB-2024-001', '客梯维保合同', 'GYS003', '北京城建混凝土有限公司',
   '2026-12-11', 2026, 12, '2026-12-11', 1, 'YGW01;', '周维保;', 0, 'Admin', '2026-12-11');
INSERT INTO WB0011 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Total, WBContent,
                    OperaterID, UpdateTime) VALUES
  ('WB245-01-1', 'WB245-01', '01', '01001G', 'HT34-10', 1, 1, 'DT-2', '1#货梯维保', '2.0t 1m/s', '台·年', 1, '困人急修',
   'Admin', '2026-12-11');

-- The lease settlement SB-2024-001 of the construction lift was dated 29 March under March: in the
-- accounting periods of the 26th to the 25th that day opens April, so the bill could not be saved
-- again. It is dated the last day of March's period.
UPDATE Oper003 SET JSDate = '2024-03-25' WHERE MachID = 'SB34-01';
