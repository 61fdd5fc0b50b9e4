-- Demo rows of the hire of turnover materials and equipment in project 01001G (accounting months
-- run from the 26th to the 25th):
-- - turnover materials: 1000 clamps hired from 京城模板租赁站 (CG003) on 2024-02-10, 200 returned with
--   10 lost on 2024-03-10; 500 m of tube hired from 宏远机械设备租赁公司 (CG005) on 2024-03-01;
-- - 500 clamps bought into store room KF100 and 300 issued to team BZ001 (for amortisation), and an
--   amortisation bill of 100 clamps;
-- - the equipment register of the group: the tower crane JX01 with its anchorage JX01001 below it and
--   the site lift JX02; the crane hired from CG005 on 2024-02-01, the lift hired on 2024-02-05 and
--   returned on 2024-03-15.
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
                     StoreRoomID, StoreRoomName, ProjGroupID, ProjGroupName, OperaterID, UpdateTime, IsAudi) VALUES
  ('1{DEMO-ZL-0150}', 'NO.150', '01', '01001G', 4, '合同范围内', 2024, 2, '2024-02-10', 'CG003', '京城模板租赁站', '004',
   NULL, NULL, NULL, NULL, '系统管理员', '2024-02-10', 0),
  ('1{DEMO-HZ-0150}', 'NO.150', '01', '01001G', 5, '还租', 2024, 3, '2024-03-10', 'CG003', '京城模板租赁站', '004',
   NULL, NULL, NULL, NULL, '系统管理员', '2024-03-10', 0),
  ('2{DEMO-ZL-0151}', 'NO.151', '01', '01001G', 4, '合同范围内', 2024, 3, '2024-03-01', 'CG005', '宏远机械设备租赁公司', '004',
   NULL, NULL, NULL, NULL, '系统管理员', '2024-03-01', 0),
  ('6{DEMO-RK-0150}', 'NO.150', '01', '01001G', 0, '自购', 2024, 2, '2024-02-12', 'CG002', '华北建材贸易有限公司', '002',
   'KF100', '一号库房', NULL, NULL, '系统管理员', '2024-02-12', 0),
  ('3{DEMO-CK-0150}', 'NO.150', '01', '01001G', 1, '生产耗用', 2024, 2, '2024-02-15', 'CG002', '华北建材贸易有限公司', '002',
   'KF100', '一号库房', 'BZ001', '钢筋班组', '系统管理员', '2024-02-15', 0),
  ('1{DEMO-TX-0150}', 'NO.150', '01', '01001G', 7, '周材摊销', 2024, 3, '2024-03-20', 'CG002', '华北建材贸易有限公司', '004',
   'KF100', '一号库房', NULL, NULL, '系统管理员', '2024-03-20', 0);

INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, LossTotal, TotalTime, JSType, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-ZL-0150-1}', '1{DEMO-ZL-0150}', '01', '01001G', 4, 'CG003', '004', '204001001002', '扣件', '直角', '个', 0.01,
   1000, 10, 1000, NULL, NULL, '周材租赁', '2024-02-10', NULL, 0),
  ('1{DEMO-HZ-0150-1}', '1{DEMO-HZ-0150}', '01', '01001G', 5, 'CG003', '004', '204001001002', '扣件', '直角', '个', 0.01,
   200, 2, -210, 10, NULL, '周材还租', '2024-02-10', '2024-03-10', 0),
  ('1{DEMO-ZL-0151-1}', '2{DEMO-ZL-0151}', '01', '01001G', 4, 'CG005', '004', '204001001001', '钢管', 'Φ48×3.5', 'm', 0.02,
   500, 10, 500, NULL, NULL, '周材租赁', '2024-03-01', NULL, 0),
  ('1{DEMO-RK-0150-1}', '6{DEMO-RK-0150}', '01', '01001G', 0, 'CG002', '002', '204001001002', '扣件', '直角', '个', 5,
   500, 2500, 500, NULL, NULL, '自购', NULL, NULL, 0),
  ('1{DEMO-CK-0150-1}', '3{DEMO-CK-0150}', '01', '01001G', 1, 'CG002', '002', '204001001002', '扣件', '直角', '个', 5,
   300, 1500, -300, NULL, NULL, '生产耗用', NULL, NULL, 0),
  ('1{DEMO-TX-0150-1}', '1{DEMO-TX-0150}', '01', '01001G', 7, 'CG002', '004', '204001001002', '扣件', '直角', '个', 5,
   100, 500, 0, NULL, 0.2, '周材摊销', NULL, NULL, 0);

INSERT INTO base009 (ComID, ProjID, FacilityID, ParentID, sName, TheType, theUnit, TheClass, CGComID, CGComName, jcrq,
                     现在价值, 负责人, 设备状态, CheckMonth, CheckDate, Price, Total, IsAudi, isLock, isDelete, OperaterID,
                     UpdateTime) VALUES
  ('01', '01001G', 'JX01', '', '塔式起重机', 'QTZ80', '台', '租赁', 'CG005', '宏远机械设备租赁公司', '2024-02-01', 0,
   '赵工', '正常', 5, 20, 300, 1, 0, 0, 0, '系统管理员', '2024-02-01'),
  ('01', '01001G', 'JX01001', 'JX01', '附着装置', 'QTZ80-FZ', '套', '租赁', 'CG005', '宏远机械设备租赁公司', '2024-02-01', 0,
   '赵工', '正常', 5, 20, 20, 2, 0, 0, 0, '系统管理员', '2024-02-01'),
  ('01', '01001G', 'JX02', '', '施工电梯', 'SC200', '台', '租赁', 'CG005', '宏远机械设备租赁公司', '2024-02-05', 0,
   '赵工', '正常', 6, 1, 150, 1, 0, 0, 0, '系统管理员', '2024-02-05');
-- The register numbers issued so far: JX01001 below JX01.
INSERT INTO Sys006 (sName, ComID, ProjID, BeginID, CurID, iStep, MLength, EndID, BegBZ, EndBZ) VALUES
  ('设备编号JX01', '01', '01001G', 1, 2, 1, 3, 0, '', '');

INSERT INTO Oper003 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
                     OperaterID, UpdateTime, IsAudi, IsLock, isDelete) VALUES
  ('1{DEMO-SBZL-0150}', 'NO.150', '01', '01001G', 0, '机械费', 2024, 2, '2024-02-05', 'CG005', '宏远机械设备租赁公司', '003',
   '系统管理员', '2024-02-05', 0, 0, 0),
  ('1{DEMO-SBHZ-0150}', '001', '01', '01001G', 1, '机械费', 2024, 3, '2024-03-15', 'CG005', '宏远机械设备租赁公司', '003',
   '系统管理员', '2024-03-15', 0, 0, 0);
INSERT INTO Oper0031 (PKID, MachID, ComID, ProjID, OperType, CGComID, JSType, FacilityID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-SBZL-0150-1}', '1{DEMO-SBZL-0150}', '01', '01001G', 0, 'CG005', '机械费', 'JX01', '塔式起重机', 'QTZ80', '台', 300,
   1, NULL, 1, '2024-02-01', NULL, 0),
  ('2{DEMO-SBZL-0150-2}', '1{DEMO-SBZL-0150}', '01', '01001G', 0, 'CG005', '机械费', 'JX02', '施工电梯', 'SC200', '台', 150,
   1, NULL, 1, '2024-02-05', NULL, 0),
  ('1{DEMO-SBHZ-0150-1}', '1{DEMO-SBHZ-0150}', '01', '01001G', 1, 'CG005', '机械费', 'JX02', '施工电梯', 'SC200', '台', 150,
   1, NULL, -1, '2024-02-05', '2024-03-15', 0);

-- The equipment bill that the contract demo made before these columns existed gets its kind on the
-- line, the cost account and the signed quantity, like every bill of the windows.
UPDATE Oper0031 SET OperType = (SELECT b.OperType FROM Oper003 b WHERE b.MachID = Oper0031.MachID),
                    CGComID = (SELECT b.CGComID FROM Oper003 b WHERE b.MachID = Oper0031.MachID),
                    JSType = '机械费', IsAudi = 0
WHERE OperType IS NULL;
UPDATE Oper0031 SET SycTotal = CASE OperType WHEN 0 THEN Total WHEN 1 THEN -Total ELSE 0 END WHERE SycTotal IS NULL;
UPDATE Oper003 SET CostID = '003', JSType = '机械费', IsAudi = 0, IsLock = 0, isDelete = 0 WHERE CostID IS NULL;
