-- Demo contracts of project 01001G: one of every type with lines and payment terms, a fund plan,
-- control materials approved at the second level, executors, and the contract windows as system
-- objects with the rights of the group "项目人员".

INSERT INTO Doc001 (ContractID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, CGComID, CGComName,
                    SignDate, TotalMoney, MachID, IsAudi, OperaterID, principal, ProjType) VALUES
  ('HT34-01', 'GCHT-2024-001', '示范大厦施工总承包合同', '建设施工合同', '01', '01001G', '示范大厦工程', 'JS001',
   '示范置业有限公司', '2024-01-10', 86000000, 'HT34-01', 1, '系统管理员', '王建国', '总承包'),
  ('HT34-02', 'GCFB-2024-001', '幕墙工程分包合同', '工程分包合同', '01', '01001G', '示范大厦工程', 'GYS001',
   '北京宏达劳务有限公司', '2024-02-15', 2400000, 'HT34-02', 0, '系统管理员', '李明', '专业分包'),
  ('HT34-03', 'ZCHT-2024-001', '钢管扣件租赁合同', '材料租赁合同', '01', '01001G', '示范大厦工程', 'GYS004',
   '京津机械租赁有限公司', '2024-02-20', 360000, 'HT34-03', 0, '系统管理员', '李明', '租赁'),
  ('HT34-04', 'SBZL-2024-001', '施工电梯租赁合同', '设备租赁合同', '01', '01001G', '示范大厦工程', 'GYS004',
   '京津机械租赁有限公司', '2024-02-22', 280000, 'HT34-04', 0, '系统管理员', '李明', '租赁'),
  ('HT34-05', 'LWFB-2024-001', '二次结构劳务分包合同', '劳务分包合同', '01', '01001G', '示范大厦工程', 'GYS001',
   '北京宏达劳务有限公司', '2024-03-01', 1200000, 'HT34-05', 0, '系统管理员', '李明', '劳务'),
  ('HT34-06', 'SBAZ-2024-001', '空调机组安装合同', '设备安装合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2024-03-05', 520000, 'HT34-06', 0, '系统管理员', '赵强', '安装'),
  ('HT34-07', 'HTSR-2024-001', '示范大厦合同收入', '施工合同收入', '01', '01001G', '示范大厦工程', 'JS001',
   '示范置业有限公司', '2024-01-10', 86000000, 'HT34-07', 0, '系统管理员', '王建国', '收入'),
  ('HT34-08', 'sbcgHT-2024-001', '变配电设备采购合同', '设备采购合同', '01', '01001G', '示范大厦工程', 'GYS002',
   '河北钢铁贸易有限公司', '2024-03-08', 950000, 'HT34-08', 0, '系统管理员', '赵强', '采购'),
  ('HT34-09', 'DTAZ-2024-001', '客梯安装合同', '电梯安装合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2024-03-10', 640000, 'HT34-09', 0, '系统管理员', '赵强', '安装'),
  ('HT34-10', 'DTWB-2024-001', '客梯维保合同', '电梯维保合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2024-03-12', 96000, 'HT34-10', 0, '系统管理员', '赵强', '维保'),
  ('HT34-11', 'DTGZ-2024-001', '货梯改造合同', '电梯改造合同', '01', '01001G', '示范大厦工程', 'GYS003',
   '北京城建混凝土有限公司', '2024-03-14', 180000, 'HT34-11', 0, '系统管理员', '赵强', '改造'),
  ('HT34-12', 'AZFB-2024-001', '电梯安装劳务分包合同', '安装分包合同', '01', '01001G', '示范大厦工程', 'GYS001',
   '北京宏达劳务有限公司', '2024-03-16', 150000, 'HT34-12', 0, '系统管理员', '赵强', '分包'),
  ('HT34-13', 'XMHT-2024-001', '示范大厦项目管理目标责任书', '项目管理合同', '01', '01001G', '示范大厦工程', 'XMB01',
   '示范大厦项目部', '2024-01-15', 3000000, 'HT34-13', 0, '系统管理员', '王建国', '管理'),
  ('HT34-14', 'CBJHS-2024-001', '示范大厦成本计划书', '成本计划书', '01', '01001G', '示范大厦工程', 'XMB01',
   '示范大厦项目部', '2024-01-20', 78000000, 'HT34-14', 0, '系统管理员', '王建国', '成本'),
  ('HT34-15', 'CBJHBG-2024-001', '成本计划变更一', '成本计划变更', '01', '01001G', '示范大厦工程', 'XMB01',
   '示范大厦项目部', '2024-04-01', 500000, 'HT34-15', 0, '系统管理员', '王建国', '成本'),
  ('HT34-16', 'SGZZFA-2024-001', '主体结构施工组织设计', '施工组织方案', '01', '01001G', '示范大厦工程', 'XMB01',
   '示范大厦项目部', '2024-01-25', 1, 'HT34-16', 0, '系统管理员', '王建国', '方案'),
  ('HT34-17', 'CLHT-2024-001', '防水卷材采购合同', '材料采购合同', '01', '01001G', '示范大厦工程', 'GYS002',
   '河北钢铁贸易有限公司', '2024-03-20', 114000, 'HT34-17', 0, '系统管理员', '赵强', '采购'),
  ('HT34-18', 'BZKP-2024-001', '一季度班组考评', '班组考评', '01', '01001G', '示范大厦工程', 'GYS001',
   '北京宏达劳务有限公司', '2024-03-31', 1, 'HT34-18', 0, '系统管理员', '赵强', '考评');

UPDATE Doc001 SET JLDW = '京诚监理有限公司', SJDW = '北方建筑设计院', SGDW = '示范建设集团有限公司', JSDW = '示范置业有限公司'
WHERE ContractID IN ('HT34-13', 'HT34-14', 'HT34-15', 'HT34-16');
UPDATE Doc001 SET WBUserID = 'YG001;YG002;', ProjMgr = '张伟;王芳;' WHERE ContractID = 'HT34-10';

INSERT INTO doc0011 (ContractID, ComID, ProjID, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney, OtherExp,
                     IsAudi1, kzl, kzj, SMemo) VALUES
  ('HT34-01', '01', '01001G', 1, '', '土建工程', '', '项', 52000000, 1, 52000000, 0, 0, 0, 0, ''),
  ('HT34-01', '01', '01001G', 2, '', '安装工程', '', '项', 34000000, 1, 34000000, 0, 0, 0, 0, ''),
  ('HT34-02', '01', '01001G', 1, '', '玻璃幕墙', '6+12A+6', 'm2', 800, 3000, 2400000, 0, 0, 0, 0, ''),
  ('HT34-03', '01', '01001G', 1, '', '钢管', 'Φ48×3.5', 't·天', 4, 90000, 360000, 0, 0, 0, 0, ''),
  ('HT34-04', '01', '01001G', 1, '', '施工电梯', 'SC200/200', '台·月', 14000, 20, 280000, 0, 0, 0, 0, ''),
  ('HT34-05', '01', '01001G', 1, '', '砌体劳务', '', 'm3', 150, 8000, 1200000, 0, 0, 0, 0, ''),
  ('HT34-06', '01', '01001G', 1, '', '空调机组安装', '', '台', 26000, 20, 520000, 0, 0, 0, 0, ''),
  ('HT34-07', '01', '01001G', 1, '', '合同收入', '', '项', 86000000, 1, 86000000, 0, 0, 0, 0, ''),
  ('HT34-08', '01', '01001G', 1, '', '变压器', 'SCB11-1000', '台', 475000, 2, 950000, 0, 0, 0, 0, ''),
  ('HT34-09', '01', '01001G', 1, '', '客梯安装', '1.6t', '台', 160000, 4, 640000, 0, 0, 0, 0, ''),
  ('HT34-10', '01', '01001G', 1, '', '客梯维保', '', '台·年', 24000, 4, 96000, 0, 0, 0, 0, ''),
  ('HT34-11', '01', '01001G', 1, '', '货梯改造', '', '台', 90000, 2, 180000, 0, 0, 0, 0, ''),
  ('HT34-12', '01', '01001G', 1, '', '导轨安装', '', '台', 37500, 4, 150000, 0, 0, 0, 0, ''),
  ('HT34-17', '01', '01001G', 1, '0401001', '防水卷材', 'SBS 4mm', 'm2', 38, 3000, 114000, 200, 0, 6000, 38, '');

INSERT INTO doc0016 (ContractID, ContractNO, ComID, ProjID, IsAudi, actNum, Feetype, CostID, CostName, tjEndDate,
                     TotalMoney1, DisCount, TotalMoney, decPay, JSType, sje) VALUES
  ('HT34-02', 'GCFB-2024-001', '01', '01001G', 0, 1, '预付款', '005', '进场费', '2024-03-01', 2400000, 0.1, 240000, 0, '支出', 240000),
  ('HT34-02', 'GCFB-2024-001', '01', '01001G', 0, 2, '进度款', '005', '劳务费', '2024-06-30', 2400000, 0.6, 1440000, 0, '支出', 0),
  ('HT34-09', 'DTAZ-2024-001', '01', '01001G', 0, 1, '预付款', '005', '进场费', '2024-04-01', 640000, 0.3, 192000, 0, '支出', 192000),
  ('HT34-09', 'DTAZ-2024-001', '01', '01001G', 0, 2, '结算款', '005', '安装费', '2024-12-31', 640000, 0.65, 416000, 0, '支出', 0),
  ('HT34-10', 'DTWB-2024-001', '01', '01001G', 0, 1, '进度款', '005', '维保费', '2024-06-30', 96000, 0.5, 48000, 0, '支出', 0);

INSERT INTO jh001 (ContractID, MachID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, SignDate,
                   TotalMoney, principal, IsAudi, OperaterID) VALUES
  ('JH34-01', 'JH34-01', 'zjjh-2024-001', '2024年3月资金计划', '资金计划', '01', '01001G', '示范大厦工程', '2024-03-25',
   1680000, '王建国', 0, '系统管理员');

INSERT INTO jh0011 (ContractID, ComID, ProjID, pxno, CGComID, CGComName, sName, zjxz, htje, ljjzje, ljqkje, sjfkbl,
                    qkje, jhzfje, ljzfje, zfdate, audije) VALUES
  ('JH34-01', '01', '01001G', 1, 'GYS001', '北京宏达劳务有限公司', '北京宏达劳务有限公司', '劳务款', 3600000, 1500000,
   600000, 0.6, 600000, 500000, 900000, '2024-03-30', 500000),
  ('JH34-01', '01', '01001G', 2, 'GYS002', '河北钢铁贸易有限公司', '河北钢铁贸易有限公司', '材料款', 5314000, 2000000,
   800000, 0.6, 800000, 1180000, 1200000, '2024-03-30', 1180000);

UPDATE Ctl0011 SET isaudi2 = 1 WHERE MachID IN ('CTL-0001', 'CTL-0002', 'CTL-0003', 'CTL-0005');

INSERT INTO doc0019 (MachID, comid, ProjID, ContractID, UserID, UserName) VALUES
  ('WB34-01', '01', '01001G', 'HT34-10', 'YG001', '张伟'),
  ('WB34-02', '01', '01001G', 'HT34-10', 'YG002', '王芳');

INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('HT34', '', '合同管理', '', 1, '', 0, 0, '合同管理', 0),
  ('HT3401', 'TFrmContractInfoList', '工程合同列表', 'HT34', 1, 'TFrmContractInfoList', 0, 0, '工程合同列表', 0),
  ('HT3402', 'TFrmContractInfoMD', '建设施工合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '建设施工合同', 0),
  ('HT3403', 'TFrmContractInfoMD', '工程分包合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '工程分包合同', 0),
  ('HT3404', 'TFrmContractInfoMD', '周材租赁合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '周材租赁合同', 0),
  ('HT3405', 'TFrmContractInfoMD', '设备租赁合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '设备租赁合同', 0),
  ('HT3406', 'TFrmContractInfoMD', '劳务分包合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '劳务分包合同', 0),
  ('HT3407', 'TFrmContractInfoMD', '设备安装合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '设备安装合同', 0),
  ('HT3408', 'TFrmContractInfoMD', '施工合同收入', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '施工合同收入', 0),
  ('HT3409', 'TFrmContractInfoMD', '设备采购合同', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '设备采购合同', 0),
  ('HT3410', 'TFrmContractInfoInstall', '电梯安装合同', 'HT34', 1, 'TFrmContractInfoInstall', 1, 0, '电梯安装合同', 0),
  ('HT3411', 'TFrmContractInfoInstall', '电梯维保合同', 'HT34', 1, 'TFrmContractInfoInstall', 1, 0, '电梯维保合同', 0),
  ('HT3412', 'TFrmContractInfoInstall', '电梯改造合同', 'HT34', 1, 'TFrmContractInfoInstall', 1, 0, '电梯改造合同', 0),
  ('HT3413', 'TFrmContractInfoInstall', '安装分包合同', 'HT34', 1, 'TFrmContractInfoInstall', 1, 0, '安装分包合同', 0),
  ('HT3414', 'TFrmContractInfoMD', '资金计划', 'HT34', 1, 'TFrmContractInfoMD', 1, 0, '资金计划', 0),
  ('HT3415', 'TFrmContractInfoSingle', '项目管理合同', 'HT34', 1, 'TFrmContractInfoSingle', 1, 0, '项目管理合同', 0),
  ('HT3416', 'TFrmContractInfoSingle', '成本计划书', 'HT34', 1, 'TFrmContractInfoSingle', 1, 0, '成本计划书', 0),
  ('HT3417', 'TFrmContractInfoSingle', '成本计划变更', 'HT34', 1, 'TFrmContractInfoSingle', 1, 0, '成本计划变更', 0),
  ('HT3418', 'TFrmContractInfoSingle', '施工方案', 'HT34', 1, 'TFrmContractInfoSingle', 1, 0, '施工方案', 0),
  ('HT3419', 'TFrmContractStockInfo', '材料采购合同', 'HT34', 1, 'TFrmContractStockInfo', 1, 0, '材料采购合同', 0),
  ('HT3420', 'TFrmContractExec', '合同执行', 'HT34', 1, 'TFrmContractExec', 0, 0, '合同执行', 0),
  ('HT3421', 'TFrmContractPersonSet', '合同执行人员', 'HT34', 1, 'TFrmContractPersonSet', 0, 0, '合同执行人员', 0);

-- The group "项目人员" keeps contracts (no deleting, no audit) and sees the list and the view.
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '001', objectid, '1', '1', '0', '1', '1', '0', '0', '0', '1', '1', '' FROM Sys005 WHERE objectid LIKE 'HT34%';
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '001' AND ObjectID LIKE 'HT34%';
