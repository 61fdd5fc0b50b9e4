-- Measured output demo on project 01001G: bill items of both unit works in the bid (Base130)
-- and drawing (Base230) budgets, enterprise-quota items (base033) of the second unit; December
-- 2025 and January 2026 rows of the measured output by quota (Cost001), by enterprise quota (Cost020, the second
-- unit work) and by the owner's bill (Cost010), one of them audited; a few links of the targets to
-- the material lines of the material bills (Link001) and to bill items (Link002).

INSERT INTO Base130 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,iType,CostID) VALUES
  ('QD130-2001','01','01001G002P',0,'010101002','010101002','挖基础土方','m3','',1,860,28.5,24510.0,9.2,0,15.1,4.2,7912.0,0,12986.0,3612.0,0,''),
  ('QD130-2002','01','01001G002P',0,'010501001','010501001','垫层混凝土','m3','',2,64,410,26240,62,318,8,22,3968,20352,512,1408,0,''),
  ('QD130-2003','01','01001G002P',0,'011001001','011001001','屋面卷材防水','m2','',3,1500,46,69000,9,33,0.5,3.5,13500,49500,750.0,5250.0,0,'');
INSERT INTO Base230 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,iType,CostID) VALUES
  ('QD230-1001','01','01001G001P',0,'010101001','010101001','平整场地','m2','',1,1250,3.4,4250.0,1.0,1.9,0.18,0.32,1250.0,2375.0,225.0,400.0,0,''),
  ('QD230-1002','01','01001G001P',0,'010401003','010401003','实心砖墙','m3','',2,90,415,37350,125,228,20,42,11250,20520,1800,3780,0,''),
  ('QD230-2001','01','01001G002P',0,'010101002','010101002','挖基础土方','m3','',3,900,28,25200,9,0,15,4,8100,0,13500,3600,0,'');
INSERT INTO base033 (MachID,ComID,ProjID,SubProjID,ParentID,SubProjName,TheUnit,EasyID,StandardNO,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,IsCS) VALUES
  ('QY033-2001','01','01001G002P','1-1','','人工挖土方','m3','','1-1',860,26,22360,18,2,4,2,15480,1720,3440,1720,0),
  ('QY033-2002','01','01001G002P','5-1','','C15混凝土垫层','m3','','5-1',64,395,25280,60,300,10,25,3840,19200,640,1600,0),
  ('QY033-2003','01','01001G002P','4-10','','M5混合砂浆砌砖墙','m3','','4-10',86,398,34228,118,240,12,28,10148,20640,1032,2408,0),
  ('QY033-2004','01','01001G002P','13-1','','综合脚手架','m2','','13-1',2400,18,43200,6,10,1,1,14400,24000,2400,2400,1),
  ('QY033-2005','01','01001G002P','9-20','','卷材防水','m2','','9-20',1500,45,67500,9,33,0.5,2.5,13500,49500,750.0,3750.0,0);
INSERT INTO Cost001 (MachID,ComID,ProjID,GProjID,JSYear,JSMonth,JSDate,JSType,SName,TheUnit,SubProjID,StandardNO,Price,AllTotal,Total,TotalMoney,CurTotal,CurTotalMoney,IsAudi,ProjDept,BudgetDept,ProjMgr) VALUES
  ('{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}','01','01001G001P','01001G',2025,12,'2025-12-25','1','平整场地','m2','010101001','010101001',3.5,1200,300,1050.0,280,980.0,1,'项目部','预算部','李经理'),
  ('{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}','01','01001G001P','01001G',2025,12,'2025-12-25','1','实心砖墙','m3','010401003','010401003',420,86,20,8400,18,7560,0,'项目部','预算部','李经理'),
  ('{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}','01','01001G001P','01001G',2026,1,'2026-01-25','1','平整场地','m2','010101001','010101001',3.5,1200,400,1400.0,390,1365.0,0,'项目部','预算部','李经理'),
  ('{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}','01','01001G001P','01001G',2026,1,'2026-01-25','1','实心砖墙','m3','010401003','010401003',420,86,30,12600,28,11760,0,'项目部','预算部','李经理'),
  ('QD130-2001','01','01001G002P','01001G',2026,1,'2026-01-25','1','挖基础土方','m3','010101002','010101002',28.5,860,200,5700.0,180,5130.0,0,'项目部','预算部','李经理');
INSERT INTO Cost010 (MachID,ComID,ProjID,GProjID,JSYear,JSMonth,JSDate,JSType,SName,TheUnit,SubProjID,StandardNO,Price,AllTotal,Total,TotalMoney,CurTotal,CurTotalMoney,IsAudi,ProjDept,BudgetDept,ProjMgr) VALUES
  ('{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}','01','01001G001P','01001G',2025,12,'2025-12-25','1','平整场地','m2','010101001','010101001',3.5,1200,300,1050.0,280,980.0,1,'项目部','预算部','李经理'),
  ('{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}','01','01001G001P','01001G',2025,12,'2025-12-25','1','实心砖墙','m3','010401003','010401003',420,86,20,8400,18,7560,0,'项目部','预算部','李经理'),
  ('{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}','01','01001G001P','01001G',2026,1,'2026-01-25','1','平整场地','m2','010101001','010101001',3.5,1200,400,1400.0,390,1365.0,0,'项目部','预算部','李经理'),
  ('{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}','01','01001G001P','01001G',2026,1,'2026-01-25','1','实心砖墙','m3','010401003','010401003',420,86,30,12600,28,11760,0,'项目部','预算部','李经理'),
  ('QD130-2001','01','01001G002P','01001G',2026,1,'2026-01-25','1','挖基础土方','m3','010101002','010101002',28.5,860,200,5700.0,180,5130.0,0,'项目部','预算部','李经理');
INSERT INTO Cost020 (MachID,ComID,ProjID,GProjID,JSYear,JSMonth,JSDate,JSType,SName,TheUnit,SubProjID,StandardNO,Price,AllTotal,Total,TotalMoney,CurTotal,CurTotalMoney,IsAudi,ProjDept,BudgetDept,ProjMgr,AccuTotal) VALUES
  ('QY033-2001','01','01001G002P','01001G',2025,12,'2025-12-25','1','人工挖土方','m3','1-1','1-1',26,860,172,4472,172,4472,1,'项目部','预算部','李经理',172),
  ('QY033-2002','01','01001G002P','01001G',2025,12,'2025-12-25','1','C15混凝土垫层','m3','5-1','5-1',395,64,13,5135,13,5135,0,'项目部','预算部','李经理',13),
  ('QY033-2003','01','01001G002P','01001G',2025,12,'2025-12-25','1','M5混合砂浆砌砖墙','m3','4-10','4-10',398,86,17,6766,17,6766,0,'项目部','预算部','李经理',17),
  ('QY033-2001','01','01001G002P','01001G',2026,1,'2026-01-25','1','人工挖土方','m3','1-1','1-1',26,860,258,6708,258,6708,0,'项目部','预算部','李经理',430),
  ('QY033-2002','01','01001G002P','01001G',2026,1,'2026-01-25','1','C15混凝土垫层','m3','5-1','5-1',395,64,19,7505,19,7505,0,'项目部','预算部','李经理',32),
  ('QY033-2003','01','01001G002P','01001G',2026,1,'2026-01-25','1','M5混合砂浆砌砖墙','m3','4-10','4-10',398,86,26,10348,26,10348,0,'项目部','预算部','李经理',43),
  ('QY033-2004','01','01001G002P','01001G',2026,1,'2026-01-25','1','综合脚手架','m2','13-1','13-1',18,2400,720,12960,720,12960,0,'项目部','预算部','李经理',720),
  ('QY033-2005','01','01001G002P','01001G',2026,1,'2026-01-25','1','卷材防水','m2','9-20','9-20',45,1500,450,20250,450,20250,0,'项目部','预算部','李经理',450);
-- the scaffolding is a measure item, as in the budget
UPDATE Cost020 SET iscs = 1 WHERE MachID = 'QY033-2004';

-- the accumulated quantities of the demo months, as the month procedure leaves them
UPDATE Cost001 SET AccuTotal = (SELECT sum(c.CurTotal) FROM Cost001 c WHERE c.MachID = Cost001.MachID
                                AND c.JSYear * 100 + c.JSMonth <= Cost001.JSYear * 100 + Cost001.JSMonth);
UPDATE Cost001 SET HaveFinish = AccuTotal;
UPDATE Cost010 SET AccuTotal = (SELECT sum(c.CurTotal) FROM Cost010 c WHERE c.MachID = Cost010.MachID
                                AND c.JSYear * 100 + c.JSMonth <= Cost010.JSYear * 100 + Cost010.JSMonth);
UPDATE Cost010 SET HaveFinish = AccuTotal;

INSERT INTO Link001 (MachID, ComID, ProjID, ctlID, iType, sID, sName) VALUES
  ('{DEMO-LINK1-0001}', '01', '01001G', '0401001', 2, '202001002001', '普通硅酸盐水泥[t]');
INSERT INTO Link002 (MachID, ComID, ProjID, ctlid, itype, sid, sName, ysl, ysj, yse) VALUES
  ('{DEMO-LINK2-0001}', '01', '01001G', 'QDBH-003', 15, '010101001', '平整场地[m2]', 1250, 3.4, 4250),
  ('{DEMO-LINK2-0002}', '01', '01001G', 'QDBH-003', 5, '010401003', '实心砖墙[m3]', 86, 420, 36120);

