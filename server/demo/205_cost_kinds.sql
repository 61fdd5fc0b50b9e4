-- Cost lines of the demo project 01001G of the kinds the actual cost gathers beside the labour,
-- material and subcontract bills: a turnover-material amortisation (March) and hire settlement
-- (April), equipment hire settlements of March and April, and an other-expense bill of April. The
-- amortised material is one of the catalogue's, so extracting the project's materials finds nothing new.
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
                     OperaterID, UpdateTime, IsAudi) VALUES
  ('1{DEMO-YJ-0205}', 'NO.205', '01', '01001G', 6, '周材月结', 2024, 4, '2024-04-25', 'CG206', '顺达周转材料租赁站', '004',
   '系统管理员', '2024-04-25', 1),
  ('1{DEMO-TX-0205}', 'NO.205', '01', '01001G', 7, '周材摊销', 2024, 3, '2024-03-31', 'CG206', '顺达周转材料租赁站', '004',
   '系统管理员', '2024-03-31', 1);
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit,
                      Price, Total, TotalMoney, SycTotal, JSType, TotalTime, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-YJ-0205-1}', '1{DEMO-YJ-0205}', '01', '01001G', 6, 'CG206', '004', '204001001001', '钢管', 'Φ48×3.5', 'm',
   0.03, 10000, 9300, 0, '周材月结', 31, '2024-03-26', '2024-04-25', 1),
  ('1{DEMO-TX-0205-1}', '1{DEMO-TX-0205}', '01', '01001G', 7, 'CG206', '004', '204001001001', '钢管', 'Φ48×3.5', 'm',
   0.54, 10000, 5400, 0, '周材摊销', NULL, NULL, NULL, 1);
INSERT INTO Oper003 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
                     OperaterID, UpdateTime, IsAudi, IsLock, isDelete) VALUES
  ('1{DEMO-SBYJ-0205}', 'NO.205', '01', '01001G', 3, '机械费', 2024, 3, '2024-03-31', 'CG207', '京北塔吊租赁有限公司', '003',
   '系统管理员', '2024-03-31', 1, 0, 0),
  ('2{DEMO-SBYJ-0206}', 'NO.206', '01', '01001G', 3, '机械费', 2024, 4, '2024-04-30', 'CG207', '京北塔吊租赁有限公司', '003',
   '系统管理员', '2024-04-30', 1, 0, 0);
INSERT INTO Oper0031 (PKID, MachID, ComID, ProjID, OperType, CGComID, JSType, FacilityID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, TotalTime, BeginTime, EndTime, IsAudi) VALUES
  ('1{DEMO-SBYJ-0205-1}', '1{DEMO-SBYJ-0205}', '01', '01001G', 3, 'CG207', '机械费', 'JX205', '塔式起重机', 'QTZ125', '台',
   400, 31, 12400, 1, 31, '2024-03-01', '2024-03-31', 1),
  ('2{DEMO-SBYJ-0206-1}', '2{DEMO-SBYJ-0206}', '01', '01001G', 3, 'CG207', '机械费', 'JX205', '塔式起重机', 'QTZ125', '台',
   400, 30, 12000, 1, 30, '2024-04-01', '2024-04-30', 1);
INSERT INTO Oper004 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, JSYear, JSMonth, JSDate) VALUES
  ('QT205-01', '01', '01001G', 0, 'QT-2024-205', 'CG208', '朝阳区供电服务站', 2024, 4, '2024-04-20');
INSERT INTO Oper0041 (PKID, MachID, ComID, ProjID, CostID, sName, TotalMoney) VALUES
  ('QT205-01-1', 'QT205-01', '01', '01001G', '011', '临时水电费', 6800),
  ('QT205-01-2', 'QT205-01', '01', '01001G', '012', '管理人员差旅费', 3200);
