-- Demo rows of the bills of quantities: the bid and cost budgets of the unit work 01001G001P
-- (the cost budget with one material under two codes), a cost budget of 0101C001G for the company
-- 0101C, which works in control mode, and the libraries of the browsers.

-- Bid budget of the main building.
INSERT INTO Base130 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}','01','01001G001P',0,'010101001','010101001','平整场地','m2','','010101001',1,1200,3.5,4200.0,1.05,1.93,0.18,0.35,1260.0,2310.0,210.0,420.0,1200,3.5,0,'');
INSERT INTO Base131 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{20BFDF5C-FF1A-55A4-B340-E7C9ECFBD405}','01','01001G001P',0,'010101001','A1-1','人工平整场地','100m2','{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}','{8E5EE9A9-54B1-5EE5-8FEF-D3845DC12F12}010101001',1,12,350,4200,105.0,192.5,17.5,35.0,12,350,0,0.01);
INSERT INTO Base130 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}','01','01001G001P',0,'010401003','010401003','实心砖墙','m3','','010401003',2,86,420,36120,126.0,231.0,21.0,42.0,10836.0,19866.0,1806.0,3612.0,86,420,0,'');
INSERT INTO Base131 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{6B82287D-B2D0-527E-AE67-CBEA0CBCDBF6}','01','01001G001P',0,'010401003','A3-8','M5混合砂浆砖墙','10m3','{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}','{8CE3C3B6-2D0B-561D-A307-89E139F83E9C}010401003',1,8.6,4200,36120.0,1260.0,2310.0,210.0,420.0,8.6,4200,0,0.1);
INSERT INTO Base133 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{B866671C-762E-5C61-8298-3CD72204846C}','01','01001G001P',0,'{6B82287D-B2D0-527E-AE67-CBEA0CBCDBF6}','010401003','A3-8','0101001','0101001','标准砖','240*115*53','千块',5.30233,45.6,380,17328.0,45.6,380,1,1);
INSERT INTO Base133 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{A589F4A3-96A7-515D-8884-811C45284EB4}','01','01001G001P',0,'{6B82287D-B2D0-527E-AE67-CBEA0CBCDBF6}','010401003','A3-8','0301002','0301002','水泥砂浆','M5','m3',2.37209,20.4,210,4284.0,20.4,210,0,2);
INSERT INTO Base130 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{45E2F90A-914F-5124-887D-17AB36398818}','01','01001G001P',0,'010515001','010515001','现浇构件钢筋','t','','010515001',3,32,5200,166400,1560.0,2860.0,260.0,520.0,49920.0,91520.0,8320.0,16640.0,32,5200,0,'');
INSERT INTO Base131 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{6415483F-26CE-51F8-872F-E64368C48B0B}','01','01001G001P',0,'010515001','A4-330','钢筋制安 φ10以内','t','{45E2F90A-914F-5124-887D-17AB36398818}','{45E2F90A-914F-5124-887D-17AB36398818}010515001',1,20,5100,102000,1530.0,2805.0,255.0,510.0,20,5100,0,0.625);
INSERT INTO Base133 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{838B631E-D0D8-5BA4-AE57-D6C8DA1C52A0}','01','01001G001P',0,'{6415483F-26CE-51F8-872F-E64368C48B0B}','010515001','A4-330','0501001','0501001','圆钢','φ8','t',1.02,20.4,4300,87720.0,20.4,4300,1,1);
INSERT INTO Base131 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{40054719-CD4C-5FBA-A01A-AF084B849F44}','01','01001G001P',0,'010515001','A4-331','钢筋制安 φ10以上','t','{45E2F90A-914F-5124-887D-17AB36398818}','{45E2F90A-914F-5124-887D-17AB36398818}010515001',2,12,5366,64392,1609.8,2951.3,268.3,536.6,12,5366,1,0.375);
INSERT INTO Base133 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{1D06B632-30FB-510A-86F6-B66643DD50CE}','01','01001G001P',0,'{40054719-CD4C-5FBA-A01A-AF084B849F44}','010515001','A4-331','0501002','0501002','螺纹钢','φ20','t',1.025,12.3,4200,51660.0,12.3,4200,1,1);
INSERT INTO Base101 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,JSGS,dw,je,CostID,IsCS) VALUES ('{BFAF7E88-B140-5FAE-951A-AA136BE36866}','01','01001G001P',1,'主楼','1','安全文明施工费','分部分项人工费*10%','项',36000,'',1);
INSERT INTO Base101 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,JSGS,dw,je,CostID,IsCS) VALUES ('{969DCFCD-DE6B-57C8-A522-05BDD28F01DF}','01','01001G001P',2,'主楼','2','临时设施费','分部分项人工费*5%','项',18000,'',1);
INSERT INTO Base100 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{E51D996D-AFBC-5D87-8988-1F4AF35DE0B5}','01','01001G001P',1,'主楼','1','规费',3.5,21000,'','');
INSERT INTO Base100 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{A6EB9F31-AAFE-5117-98E5-75ED4440D74B}','01','01001G001P',2,'主楼','2','税金',9,78000,'','&&015');
INSERT INTO Base100 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{321E1B41-6C39-5B54-B62D-052040E7207A}','01','01001G001P',3,'主楼','3','工程总价',NULL,980000,'','');

-- Cost budget of the main building (its first bill item audited; 0501002 and 0501099 are one material).
INSERT INTO Base330 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{1C82B7A4-8B33-5A4A-9212-261B629874D7}','01','01001G001P',1,'010101001','010101001','平整场地','m2','','010101001',1,1200,3.5,4200.0,1.05,1.93,0.18,0.35,1260.0,2310.0,210.0,420.0,1200,3.5,0,'');
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{3817BEE9-84BF-58FE-A2E5-D99190C43A75}','01','01001G001P',1,'010101001','A1-1','人工平整场地','100m2','{1C82B7A4-8B33-5A4A-9212-261B629874D7}','{1C82B7A4-8B33-5A4A-9212-261B629874D7}010101001',1,12,350,4200,105.0,192.5,17.5,35.0,12,350,0,0.01);
INSERT INTO Base330 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{788CC609-D00D-5D53-AF6E-9F6B908828BB}','01','01001G001P',0,'010401003','010401003','实心砖墙','m3','','010401003',2,86,420,36120,126.0,231.0,21.0,42.0,10836.0,19866.0,1806.0,3612.0,86,420,0,'');
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{9378A010-57DE-51D8-8402-ECADCA7EFAC7}','01','01001G001P',0,'010401003','A3-8','M5混合砂浆砖墙','10m3','{788CC609-D00D-5D53-AF6E-9F6B908828BB}','{788CC609-D00D-5D53-AF6E-9F6B908828BB}010401003',1,8.6,4200,36120.0,1260.0,2310.0,210.0,420.0,8.6,4200,0,0.1);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{0B884989-5721-5B12-9672-73DABC0C8D62}','01','01001G001P',0,'{9378A010-57DE-51D8-8402-ECADCA7EFAC7}','010401003','A3-8','0101001','0101001','标准砖','240*115*53','千块',5.30233,45.6,380,17328.0,45.6,380,1,1);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{7183A583-C485-5094-96AA-3F986B9DA2F7}','01','01001G001P',0,'{9378A010-57DE-51D8-8402-ECADCA7EFAC7}','010401003','A3-8','0301002','0301002','水泥砂浆','M5','m3',2.37209,20.4,210,4284.0,20.4,210,0,2);
INSERT INTO Base330 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{90A5A4AF-66DC-5B29-B9DE-1D183622DA41}','01','01001G001P',0,'010515001','010515001','现浇构件钢筋','t','','010515001',3,32,5200,166400,1560.0,2860.0,260.0,520.0,49920.0,91520.0,8320.0,16640.0,32,5200,0,'');
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{21C75840-5FF7-504E-B81D-F16C90F7E988}','01','01001G001P',0,'010515001','A4-330','钢筋制安 φ10以内','t','{90A5A4AF-66DC-5B29-B9DE-1D183622DA41}','{90A5A4AF-66DC-5B29-B9DE-1D183622DA41}010515001',1,20,5100,102000,1530.0,2805.0,255.0,510.0,20,5100,0,0.625);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{7F7880EA-92F0-52B3-AB37-4BE0B3C76669}','01','01001G001P',0,'{21C75840-5FF7-504E-B81D-F16C90F7E988}','010515001','A4-330','0501001','0501001','圆钢','φ8','t',1.02,20.4,4300,87720.0,20.4,4300,1,1);
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{ADCC3609-5F95-5948-A190-BDC059B464E3}','01','01001G001P',0,'010515001','A4-331','钢筋制安 φ10以上','t','{90A5A4AF-66DC-5B29-B9DE-1D183622DA41}','{90A5A4AF-66DC-5B29-B9DE-1D183622DA41}010515001',2,12,5366,64392,1609.8,2951.3,268.3,536.6,12,5366,1,0.375);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{03366329-038F-5BEF-A810-C1E62182D5B7}','01','01001G001P',0,'{ADCC3609-5F95-5948-A190-BDC059B464E3}','010515001','A4-331','0501002','0501002','螺纹钢','φ20','t',1.025,12.3,4200,51660.0,12.3,4200,1,1);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{3B84ACA9-7708-5A2F-B3BF-6976518E4BCC}','01','01001G001P',0,'{ADCC3609-5F95-5948-A190-BDC059B464E3}','010515001','A4-331','0501099','0501099','螺纹钢','φ20','t',0.01667,0.2,4200,840.0,0.2,4200,0,2);
INSERT INTO Base301 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,JSGS,dw,je,CostID,IsCS) VALUES ('{61C65338-1096-5CD1-AFD2-4167D7447C70}','01','01001G001P',1,'主楼','1','安全文明施工费','分部分项人工费*10%','项',36000,'',1);
INSERT INTO Base301 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,JSGS,dw,je,CostID,IsCS) VALUES ('{E3CDBC7F-D71D-59F2-853E-4C015070E6AE}','01','01001G001P',2,'主楼','2','临时设施费','分部分项人工费*5%','项',18000,'',1);
INSERT INTO Base300 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{577EB4F9-4D70-5AA6-80B7-BEA5B01CFF61}','01','01001G001P',1,'主楼','1','规费',3.5,21000,'','');
INSERT INTO Base300 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{851B2B77-B3D7-520B-B619-BE742F2A138C}','01','01001G001P',2,'主楼','2','税金',9,78000,'','&&015');
INSERT INTO Base300 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{7D89A9C2-8163-5EF2-AB5C-48A3F7DB1835}','01','01001G001P',3,'主楼','3','工程总价',NULL,980000,'','');

-- Cost budget of the road works of the company 0101C, which works in control mode.
INSERT INTO Base330 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{B3434D4C-84C1-5BDF-A6C9-56896D18E846}','0101C','0101C001G',0,'010101001','010101001','平整场地','m2','','010101001',1,1200,3.5,4200.0,1.05,1.93,0.18,0.35,1260.0,2310.0,210.0,420.0,1200,3.5,0,'');
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{6CC034A1-F27C-58B9-8464-1C9B79E09DAB}','0101C','0101C001G',0,'010101001','A1-1','人工平整场地','100m2','{B3434D4C-84C1-5BDF-A6C9-56896D18E846}','{B3434D4C-84C1-5BDF-A6C9-56896D18E846}010101001',1,12,350,4200,105.0,192.5,17.5,35.0,12,350,0,0.01);
INSERT INTO Base330 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{B851A2B7-0F6B-5C25-913F-58CD296EC4B3}','0101C','0101C001G',0,'010401003','010401003','实心砖墙','m3','','010401003',2,86,420,36120,126.0,231.0,21.0,42.0,10836.0,19866.0,1806.0,3612.0,86,420,0,'');
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{2F01CB30-79C1-5367-B153-647273506BBB}','0101C','0101C001G',0,'010401003','A3-8','M5混合砂浆砖墙','10m3','{B851A2B7-0F6B-5C25-913F-58CD296EC4B3}','{B851A2B7-0F6B-5C25-913F-58CD296EC4B3}010401003',1,8.6,4200,36120.0,1260.0,2310.0,210.0,420.0,8.6,4200,0,0.1);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{41851E8F-98BB-560E-A429-2B7D76B38E6F}','0101C','0101C001G',0,'{2F01CB30-79C1-5367-B153-647273506BBB}','010401003','A3-8','0101001','0101001','标准砖','240*115*53','千块',5.30233,45.6,380,17328.0,45.6,380,1,1);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{4B2FB1BE-8C45-51A6-A568-0FF1E3BAFDBC}','0101C','0101C001G',0,'{2F01CB30-79C1-5367-B153-647273506BBB}','010401003','A3-8','0301002','0301002','水泥砂浆','M5','m3',2.37209,20.4,210,4284.0,20.4,210,0,2);
INSERT INTO Base330 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,rgf,clf,jxf,zhf,oldysl,oldysj,iType,CostID) VALUES ('{9DD6141C-F44B-5539-B5FB-8CADB7AD863F}','0101C','0101C001G',0,'010515001','010515001','现浇构件钢筋','t','','010515001',3,32,5200,166400,1560.0,2860.0,260.0,520.0,49920.0,91520.0,8320.0,16640.0,32,5200,0,'');
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{933AF2BF-4FFC-51C6-BA51-1D5B54D4DD6E}','0101C','0101C001G',0,'010515001','A4-330','钢筋制安 φ10以内','t','{9DD6141C-F44B-5539-B5FB-8CADB7AD863F}','{9DD6141C-F44B-5539-B5FB-8CADB7AD863F}010515001',1,20,5100,102000,1530.0,2805.0,255.0,510.0,20,5100,0,0.625);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{0B590F99-65B3-5C36-89BB-9EA3BA031EE4}','0101C','0101C001G',0,'{933AF2BF-4FFC-51C6-BA51-1D5B54D4DD6E}','010515001','A4-330','0501001','0501001','圆钢','φ8','t',1.02,20.4,4300,87720.0,20.4,4300,1,1);
INSERT INTO Base331 (MachID,ComID,ProjID,IsAudi,SubProjID,StandardNO,SubProjName,TheUnit,ParentID,sLayer,xh,ysl,ysj,yse,rgdj,cldj,jxdj,zhdj,oldysl,oldysj,iType,yl) VALUES ('{BD1BEDF5-54A2-5EC2-B63B-739206A726D4}','0101C','0101C001G',0,'010515001','A4-331','钢筋制安 φ10以上','t','{9DD6141C-F44B-5539-B5FB-8CADB7AD863F}','{9DD6141C-F44B-5539-B5FB-8CADB7AD863F}010515001',2,12,5366,64392,1609.8,2951.3,268.3,536.6,12,5366,1,0.375);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{16C2434D-CB08-559F-B4FA-29F7203ADE20}','0101C','0101C001G',0,'{BD1BEDF5-54A2-5EC2-B63B-739206A726D4}','010515001','A4-331','0501002','0501002','螺纹钢','φ20','t',1.025,12.3,4200,51660.0,12.3,4200,1,1);
INSERT INTO Base333 (MachID,ComID,ProjID,IsAudi,ParentID,SubProjID,StandardNO,MaterialID,ResID,SName,TheType,TheUnit,yl,ysl,ysj,yse,oldysl,oldysj,IsZC,xh) VALUES ('{55C1B882-6E55-50DE-A398-53DD6CE0BE2A}','0101C','0101C001G',0,'{BD1BEDF5-54A2-5EC2-B63B-739206A726D4}','010515001','A4-331','0501099','0501099','螺纹钢','φ20','t',0.01667,0.2,4200,840.0,0.2,4200,0,2);
INSERT INTO Base301 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,JSGS,dw,je,CostID,IsCS) VALUES ('{23D552ED-E987-5747-B0BB-105236F625BA}','0101C','0101C001G',1,'主楼','1','安全文明施工费','分部分项人工费*10%','项',36000,'',1);
INSERT INTO Base301 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,JSGS,dw,je,CostID,IsCS) VALUES ('{0BF323BD-A2F6-55E4-A7B7-52BC775FCB66}','0101C','0101C001G',2,'主楼','2','临时设施费','分部分项人工费*5%','项',18000,'',1);
INSERT INTO Base300 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{8266D191-1F70-5B0B-BCBD-0DE0DDE51016}','0101C','0101C001G',1,'主楼','1','规费',3.5,21000,'','');
INSERT INTO Base300 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{DA127B83-9008-541A-8652-263AD03DF252}','0101C','0101C001G',2,'主楼','2','税金',9,78000,'','&&015');
INSERT INTO Base300 (MachID,ComID,ProjID,xh,dwgc,fybh,mc,fl,je,tag,CostID) VALUES ('{48B38251-2C9E-5C4A-81F5-49070069B6D2}','0101C','0101C001G',3,'主楼','3','工程总价',NULL,980000,'','');
UPDATE Sys090 SET sVale = '1' WHERE ComID = '0101C' AND sName = 'chkIsAZNot';
UPDATE base002 SET DekName = 'de_sc04_tj_de' WHERE ProjID IN ('01001G', '01001G001P', '01001G002P');

-- Libraries. The quota library of the demo is the seventh of the list.
INSERT INTO Sys_DekList (dekname, dektable) VALUES ('全国统一建筑工程基础定额', 'de_xx00_tj_de'),
  ('北京2012房屋建筑定额', 'de_xx01_tj_de'),
  ('上海2016建筑定额', 'de_xx02_tj_de'),
  ('广东2018建筑定额', 'de_xx03_tj_de'),
  ('重庆2018建筑定额', 'de_xx04_tj_de'),
  ('四川2009建筑定额', 'de_xx05_tj_de'),
  ('四川2004建筑定额', 'de_sc04_tj_de');
INSERT INTO Sys_QDKList (dekname, dektable) VALUES ('国标2003清单', 'XM_N0QD_xx_de'),
  ('国标2008清单', 'XM_N1QD_xx_de'),
  ('四川2009清单', 'XM_N2QD_xx_de'),
  ('北京2013清单', 'XM_N3QD_xx_de'),
  ('国标2013清单', 'XM_N8QD_tj_de');
INSERT INTO de_sc04_tj_fb (fbid, fbmc) VALUES ('A', '建筑工程');
INSERT INTO de_sc04_tj_ml (zjbh, jb, mc, ksdebh, jsdebh, zjsm) VALUES
  ('A1', 1, '土石方工程', '', '', '人工土石方、机械土石方'),
  ('A101', 2, '人工土石方', 'A1-1', 'A1-9', ''),
  ('A3', 1, '砌筑工程', '', '', ''),
  ('A301', 2, '砖砌体', 'A3-1', 'A3-9', ''),
  ('A4', 1, '混凝土及钢筋混凝土工程', '', '', ''),
  ('A401', 2, '钢筋', '', '', '按设计图示钢筋长度乘单位理论质量计算');
INSERT INTO de_sc04_tj_de (debh, xmmc, dw, jj, rgf, clf, jxf, fl, zhf) VALUES
  ('A1-1', '人工平整场地', '100m2', 320.5, 300, 0, 20.5, 9, 28.8),
  ('A1-2', '人工挖土方 一二类土', '100m3', 1850, 1800, 0, 50, 9, 166.5),
  ('A3-8', 'M5混合砂浆砖墙', '10m3', 3950, 1100, 2700, 150, 9, 355.5),
  ('A4010330', '钢筋制安 φ10以内', 't', 4820, 800, 3900, 120, 9, 433.8),
  ('A4010331', '钢筋制安 φ10以上', 't', 4990, 650, 4200, 140, 9, 449.1);
INSERT INTO de_sc04_tj_yl (debh, clbh, clyl, xh) VALUES
  ('A3-8', '0101001', 5.3, 1), ('A3-8', '0301002', 2.36, 2), ('A3-8', '9901001', 1.06, 3),
  ('A4010330', '0501001', 1.02, 1), ('A4010331', '0501002', 1.025, 1);
INSERT INTO de_sc04_zh_cl (clbh, clmc, cldw, clxh, cldj, phbh) VALUES
  ('0101001', '标准砖', '千块', '240*115*53', 380, ''),
  ('0301002', '水泥砂浆', 'm3', 'M5', 210, 'P0502'),
  ('9901001', '水', 'm3', '', 4.2, ''),
  ('0501001', '圆钢', 't', 'φ8', 4300, ''),
  ('0501002', '螺纹钢', 't', 'φ20', 4200, '');
INSERT INTO xmsm (dekName, debh, gcnr, xmtz, jsgz, qtsm) VALUES
  ('de_sc04_tj_de', 'A3-8', '调、运、铺砂浆，运砖，砌砖', '砖品种、规格、强度等级', '按设计图示尺寸以体积计算', ''),
  ('XM_N8QD_tj_de', '010401003', '砂浆制作、运输；砌砖；勾缝', '砖品种、规格；墙体类型', '按设计图示尺寸以体积计算', '');
INSERT INTO XM_N8QD_tj_fb (fbid, fbmc) VALUES ('01', '房屋建筑与装饰工程');
INSERT INTO XM_N8QD_tj_ml (zjbh, jb, mc, ksdebh, jsdebh, zjsm) VALUES
  ('0101', 1, '土石方工程', '', '', ''),
  ('010101', 2, '土方工程', '', '', ''),
  ('0104', 1, '砌筑工程', '', '', ''),
  ('010401', 2, '砖砌体', '', '', '');
INSERT INTO XM_N8QD_tj_de (debh, xmmc, dw, jj, rgf, clf, jxf, fl, zhf) VALUES
  ('010101001', '平整场地', 'm2', 0, 0, 0, 0, 0, 0),
  ('010101002', '挖一般土方', 'm3', 0, 0, 0, 0, 0, 0),
  ('010101003', '挖沟槽土方', 'm3', 0, 0, 0, 0, 0, 0),
  ('010401001', '砖基础', 'm3', 0, 0, 0, 0, 0, 0),
  ('010401003', '实心砖墙', 'm3', 0, 0, 0, 0, 0, 0);
