-- Variations and visas: a works variation priced by enterprise quota on each demo project (one
-- audited), variation sheets of each kind, and material variations with and without quantities
-- already received.
INSERT INTO bg002 (MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, JSDate, BillNO, IsAudi, IsRun, OperType, TotalMoney, sMemo, ProjMgr, OperaterID) VALUES
('BGX-A1','01','01001G','A类',2024,5,'2024-05-10','BGX.001',0,0,3,1180,'三层楼板加厚，按设计变更单第3号','王建国','Admin'),
('BGX-A2','01','01001G','B类',2024,5,'2024-05-20','BGX.002',1,0,3,420,'外墙砖墙变更（已审核）','王建国','Admin'),
('BGX-C1','0101C','0101C001G','C类',2024,6,'2024-06-02','BGX.001',0,0,3,590,'路基换填','刘志强','Admin'),
('BGL-S1','01','01001G','A类',2024,5,'2024-05-12','BGL.001',0,0,1,8400,'砖墙工程量调整','王建国','Admin'),
('BGL-S2','01','01001G','A类',2024,5,'2024-05-13','BGL.002',1,1,13,2600,'钢筋材料变更（已审核）','王建国','Admin'),
('BGL-S3','01','01001G','D类',2024,5,'2024-05-14','BGL.003',0,0,15,1500,'临时排水其他变更','王建国','Admin'),
('BGL-S4','0101C','0101C001G','A类',2024,6,'2024-06-03','BGL.001',0,0,2,4200,'路缘石工程量调整','刘志强','Admin');
INSERT INTO bg003 (ID, PKID, MachID, ComID, ProjID, SubProjID, ParentID, iType, SubProjName, StandardNO, MaterialID, TheType, TheUnit,
  yl, ysl, ysj, yse, rgdj, cldj, jxdj, zhdj, declj, dergj, rgf, clf, jxf, zhf, declf, dergf, OrgRGJ, OrgFCJ, OrgJXJ, fbType, IsAdd, IsValid, IsUse, IsAudi, OperType) VALUES
('{BG3-A1-1}','{BG3-A1-1}','BGX-A1','01','01001G','901','',1,'现浇混凝土楼板','010505001','','','m3',0,2,590,1180,120,400,40,30,0,0,240,800,80,60,0,0,0,0,0,0,1,1,1,0,3),
('{BG3-A1-2}','{BG3-A1-2}','BGX-A1','01','01001G','901901','901',2,'C30混凝土板','5-32','','','m3',0,2,590,1180,120,400,40,30,100,120,240,800,80,60,200,240,120,100,40,0,1,1,1,0,3),
('{BG3-A1-3}','{BG3-A1-3}','BGX-A1','01','01001G','901901901','901901',3,'商品混凝土C30','5-32','0201001','C30','m3',1.0,2,300,600,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,1,0,3),
('{BG3-A2-1}','{BG3-A2-1}','BGX-A2','01','01001G','902','a1',2,'M5砂浆砖墙','4-10','','','m3',0,1,420,420,150,220,20,30,220,150,150,220,20,30,220,150,150,220,20,0,1,1,1,1,3),
('{BG3-C1-1}','{BG3-C1-1}','BGX-C1','0101C','0101C001G','901','a1',2,'级配碎石换填','2-15','','','m3',0,1,590,590,90,460,30,10,460,90,90,460,30,10,460,90,90,460,30,0,1,1,1,0,3);
INSERT INTO bg0021 (ID, PKID, MachID, ComID, ProjID, OperType, SubProjID, SubProjName, SName, MaterialID, TheType, TheUnit, Total, SycTotal, Price, TotalMoney, IsAudi) VALUES
('{BGS-1}','{BGS-1}','BGL-S1','01','01001G',1,'A010402001','实心砖墙','实心砖墙','','','m3',100,20,420,8400,0),
('{BGS-2}','{BGS-2}','BGL-S2','01','01001G',13,'','螺纹钢','螺纹钢','0101001','HRB400 Φ20','t',10,0.5,5200,2600,1),
('{BGS-3}','{BGS-3}','BGL-S3','01','01001G',15,'','临时排水沟','临时排水沟','','','项',1,1,1500,1500,0),
('{BGS-4}','{BGS-4}','BGL-S4','0101C','0101C001G',2,'C010401003','路缘石安砌','路缘石安砌','','','m',200,50,84,4200,0);
INSERT INTO BG001 (MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, JSDate, BillNO, IsAudi, IsRun, OperType, TotalMoney, sMemo, OperaterID) VALUES
('BGZ-1','01','01001G','A类',2024,5,'2024-05-15','BGL.004',0,0,1,4200,'总包工程量变更','Admin'),
('BGZ-2','01','01001G','E类',2024,5,'2024-05-16','BGL.005',0,0,12,1800,'返工人工费','Admin');
INSERT INTO BG0011 (PKID, MachID, ComID, ProjID, OperType, SubProjID, SubProjName, SName, TheUnit, Total, SycTotal, Price, TotalMoney) VALUES
('{BGZ-1-1}','BGZ-1','01','01001G',1,'A010401003','实心砖墙','实心砖墙','m3',100,10,420,4200);
INSERT INTO BG0012 (PKID, MachID, ComID, ProjID, OperType, SubProjID, SubProjName, SName, TheUnit, Total, SycTotal, Price, TotalMoney) VALUES
('{BGZ-2-1}','BGZ-2','01','01001G',12,'','返工人工','返工人工','工日',0,12,150,1800);
INSERT INTO BG005 (MachID, BillNO, ComID, ProjID, JSType, JSDate, JSYear, JSMonth, MaterialID, SName, TheType, TheUnit, ysl, ysj, yse,
  BGSName, BGTheType, BGTheUnit, bgl, bgdj, bge, StandardNO, rkl, sMemo, IsAudi, IsRun, OperaterID) VALUES
('{BG5-1}','BGCL.001','01','01001G','A类','2024-05-18',2024,5,'0101001','螺纹钢','HRB400 Φ20','t',10,5000,50000,'螺纹钢','HRB400 Φ20','t',12,5000,60000,'0101001',5,'钢筋用量增加',1,1,'Admin'),
('{BG5-2}','BGCL.002','01','01001G','B类','2024-05-19',2024,5,'0201001','商品混凝土C30','C30','m3',100,300,30000,'商品混凝土C35','C35','m3',100,330,33000,'0201001',0,'混凝土标号提高',0,0,'Admin'),
('{BG5-3}','BGCL.001','0101C','0101C001G','A类','2024-06-05',2024,6,'0301002','水泥','P.O42.5','t',40,450,18000,'水泥','P.O42.5','t',40,480,19200,'0301002',0,'水泥调价',0,0,'Admin');
