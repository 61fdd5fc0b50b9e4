-- Demo rows of the lift maintenance and installation windows in project 01001G: three maintenance
-- workers, two more lifts under the contracts' demo maintenance contract HT34-10 (three in all), an
-- installation contract with two earlier interim settlements paying 100 and 250, maintenance plan
-- rows over two months (one of them late, shown red), fund plan rows, and a maintenance record of
-- December with its two workers.

INSERT INTO base006 (MachID, ComID, ProjID, ClerkID, ClerkName, ProjGroupID, deptName) VALUES
  ('{6A7F0155-0000-4000-8000-000000000001}', '01', '01001G', 'YGW01', '周维保', 'WBZ01', '维保一班'),
  ('{6A7F0155-0000-4000-8000-000000000002}', '01', '01001G', 'YGW02', '吴维保', 'WBZ01', '维保一班'),
  ('{6A7F0155-0000-4000-8000-000000000003}', '01', '01001G', 'YGW03', '郑维保', 'WBZ02', '维保二班');

INSERT INTO Doc001 (ContractID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, CGComID, CGComName,
                    SignDate, TotalMoney, MachID, IsAudi, OperaterID, principal, ProjType) VALUES
  ('HT155-AZ', 'DTAZ-2026-001', '示范大厦电梯安装合同', '电梯安装合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2026-02-10', 480000, 'HT155-AZ', 1, '系统管理员', '赵强', '安装');

INSERT INTO doc0011 (ContractID, ComID, ProjID, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney, IsAudi) VALUES
  ('HT34-10', '01', '01001G', 2, 'DT-2', '1#货梯维保', '2.0t 1m/s', '台·年', 24000, 1, 24000, 1),
  ('HT34-10', '01', '01001G', 3, 'DT-3', '2#货梯维保', '2.0t 1m/s', '台·年', 24000, 1, 24000, 1),
  ('HT155-AZ', '01', '01001G', 1, 'AZ-01', '客梯安装', '1.0t', '台', 160000, 2, 320000, 1),
  ('HT155-AZ', '01', '01001G', 2, 'AZ-02', '货梯安装', '2.0t', '台', 160000, 1, 160000, 1);

-- Two earlier interim settlements of the installation contract, and a deleted one not counted.
INSERT INTO oper108 (MachID, BillNO, ComID, ProjID, OperType, CostID, ContractID, ContractNO, ContractName, CGComID, CGComName,
                     JSType, JSYear, JSMonth, JSDate, TotalMoney, RealyPay, IsAudi, isdelete, OperaterID, UpdateTime) VALUES
  ('OP155-1', 'NO.1', '01', '01001G', 1, '005', 'HT155-AZ', 'DTAZ-2026-001', '示范大厦电梯安装合同', 'GYS003', '北京城建混凝土有限公司',
   '安装费', 2026, 10, '2026-10-20', 100, 100, 1, 0, 'Admin', '2026-10-20'),
  ('OP155-2', 'NO.2', '01', '01001G', 1, '005', 'HT155-AZ', 'DTAZ-2026-001', '示范大厦电梯安装合同', 'GYS003', '北京城建混凝土有限公司',
   '安装费', 2026, 11, '2026-11-20', 250, 250, 0, 0, 'Admin', '2026-11-20'),
  ('OP155-3', 'NO.3', '01', '01001G', 1, '005', 'HT155-AZ', 'DTAZ-2026-001', '示范大厦电梯安装合同', 'GYS003', '北京城建混凝土有限公司',
   '安装费', 2026, 11, '2026-11-25', 999, 999, 0, 1, 'Admin', '2026-11-25');

INSERT INTO oper1081 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, SubProjID, SName, JSType, price, TotalMoney, RealyPay,
                      isdelete, OperaterID, UpdateTime) VALUES
  ('OP155-1-1', 'OP155-1', '01', '01001G', 'HT155-AZ', 1, 1, 'AZ-01', '客梯安装', '安装费', 160000, 320000, 100, 0, 'Admin', '2026-10-20'),
  ('OP155-2-1', 'OP155-2', '01', '01001G', 'HT155-AZ', 1, 1, 'AZ-01', '客梯安装', '安装费', 160000, 320000, 200, 0, 'Admin', '2026-11-20'),
  ('OP155-2-2', 'OP155-2', '01', '01001G', 'HT155-AZ', 1, 2, 'AZ-02', '货梯安装', '安装费', 160000, 160000, 50, 0, 'Admin', '2026-11-20'),
  ('OP155-2-3', 'OP155-2', '01', '01001G', 'HT155-AZ', 1, 3, 'AZ-02', '货梯安装', '安装费', 160000, 160000, 70, 1, 'Admin', '2026-11-21'),
  ('OP155-3-1', 'OP155-3', '01', '01001G', 'HT155-AZ', 1, 1, 'AZ-01', '客梯安装', '安装费', 160000, 320000, 999, 1, 'Admin', '2026-11-25');

-- Maintenance plan rows of November and December; the December visit of 3# is two days late.
INSERT INTO plan005 (MachID, ComID, ProjID, OperType, PlanYear, PlanMonth, PlanDate, zxUserName, CGComID, CGComName, ContractID,
                     ContractNO, ProjGroupName, deptid, DTName, sAddr, endTime, overdue, JSDate, JSYear, JSMonth, zxState, IsAudi,
                     OperaterID, UpdateTime) VALUES
  ('PL155-01', '01', '01001G', 1, 2026, 11, '2026-11-05', '周维保;吴维保;', 'GYS003', '北京城建混凝土有限公司', 'HT34-10',
   'DTWB-2024-001', '维保一班', '01', '1#客梯', '示范大厦A座', '2026-11-10', 0, '2026-11-05', 2026, 11, '已完成', 1, 'Admin', '2026-11-05'),
  ('PL155-02', '01', '01001G', 1, 2026, 11, '2026-11-12', '郑维保;', 'GYS003', '北京城建混凝土有限公司', 'HT34-10',
   'DTWB-2024-001', '维保二班', '01', '3#货梯', '示范大厦B座', '2026-11-15', 0, '2026-11-14', 2026, 11, '已完成', 0, 'Admin', '2026-11-14'),
  ('PL155-03', '01', '01001G', 1, 2026, 12, '2026-12-03', '周维保;', 'GYS003', '北京城建混凝土有限公司', 'HT34-10',
   'DTWB-2024-001', '维保一班', '01', '2#客梯', '示范大厦A座', '2026-12-08', 0, '2026-12-04', 2026, 12, '已完成', 0, 'Admin', '2026-12-04'),
  ('PL155-04', '01', '01001G', 1, 2026, 12, '2026-12-06', '郑维保;', 'GYS003', '北京城建混凝土有限公司', 'HT34-10',
   'DTWB-2024-001', '维保二班', '01', '3#货梯', '示范大厦B座', '2026-12-10', 2, '2026-12-12', 2026, 12, '超期', 0, 'Admin', '2026-12-12');

-- Fund receipt and payment plan rows.
INSERT INTO plan004 (MachID, ComID, ProjID, OperType, CGComID, CGComName, ContractNO, JSDate, JSYear, JSMonth, sType, PlanMoney,
                     RealMoney, sMemo, IsAudi, OperaterID, UpdateTime) VALUES
  ('ZJ155-01', '01', '01001G', 1, 'GYS003', '北京城建混凝土有限公司', 'DTWB-2024-001', '2026-11-28', 2026, 11, '收款', 18000, 18000,
   '维保费第四季度', 1, 'Admin', '2026-11-28'),
  ('ZJ155-02', '01', '01001G', 1, 'GYS003', '北京城建混凝土有限公司', 'DTAZ-2026-001', '2026-12-15', 2026, 12, '付款', 120000, 0,
   '安装进度款', 0, 'Admin', '2026-12-01');

-- A maintenance record of December with its lines and its two workers.
INSERT INTO WB003 (MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, JSDate, JSYear,
                   JSMonth, ZYDate, isjx, WBUserID, WBUserName, IsAudi, OperaterID, UpdateTime) VALUES
  ('WB155-01', 'NO.1', '01', '01001G', 1, 'HT34-10', 'DTWB-2024-001', '客梯维保合同', 'GYS003', '北京城建混凝土有限公司',
   '2026-12-04', 2026, 12, '2026-12-03', 1, 'YGW01;YGW02;', '周维保;吴维保;', 0, 'Admin', '2026-12-04');
INSERT INTO WB0031 (PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney,
                    WBContent, OperaterID, UpdateTime) VALUES
  ('WB155-01-1', 'WB155-01', '01', '01001G', 'HT34-10', 1, 1, 'DT-1', '1#客梯', '1.0t 2m/s', '台·年', 24000, 1, 24000, '半月保养',
   'Admin', '2026-12-04'),
  ('WB155-01-2', 'WB155-01', '01', '01001G', 'HT34-10', 1, 2, 'DT-2', '2#客梯', '1.0t 2m/s', '台·年', 24000, 1, 24000, '半月保养',
   'Admin', '2026-12-04');
INSERT INTO WbPerson (MachID, comid, ProjID, ContractID, BillMachID, UserID, UserName, DisCount, OperaterID, UpdateTime) VALUES
  ('WP155-01', '01', '01001G', 'HT34-10', 'WB155-01', 'YGW01', '周维保', 0.6, 'Admin', '2026-12-04'),
  ('WP155-02', '01', '01001G', 'HT34-10', 'WB155-01', 'YGW02', '吴维保', 0.4, 'Admin', '2026-12-04');
