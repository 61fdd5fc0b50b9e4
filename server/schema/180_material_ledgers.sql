-- The bill lists of the materials module: one row per material bill (VIEW_Oper002List) and per
-- equipment bill (VIEW_Oper003List) with the project's name and the totals of the bill's lines.
CREATE VIEW VIEW_Oper002List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType AS JSTYPE, p.ProjName, a.JSYear, a.JSMonth, a.CGComID, a.CGComName,
       a.isLock, a.JSDate, a.BillNO, a.isDelete, a.IsAudi, a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0021 b WHERE b.MachID = a.MachID AND b.OperType = a.OperType) AS zje,
       (SELECT round(ifnull(sum(ifnull(b.TotalMoney, 0) + ifnull(b.tax, 0)), 0), 2) FROM Oper0021 b
         WHERE b.MachID = a.MachID AND b.OperType = a.OperType) AS taxzje,
       0 AS HavePay, a.OperaterID, a.UpdateTime, a.AssessorID, a.AuditingTime, a.OperType,
       (SELECT round(ifnull(sum(b.SycTotal), 0), 5) FROM Oper0021 b WHERE b.MachID = a.MachID AND b.OperType = a.OperType) AS SycTotal,
       a.SubProjID, a.SubProjName AS UseAddr, a.GroupMgr AS ProjMgr, a.OperaterID AS MaterialMgr, a.StoreRoomID, a.StoreRoomName,
       a.itype, a.ProjGroupName, a.GroupMgr
  FROM Oper002 a LEFT JOIN base002 p ON p.ProjID = a.ProjID;

CREATE VIEW VIEW_Oper003List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType AS JSTYPE, p.ProjName, a.JSYear, a.JSMonth, a.CGComID, a.CGComName,
       a.isLock, a.JSDate, a.BillNO, a.isDelete, a.IsAudi, a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0031 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0031 b WHERE b.MachID = a.MachID) AS taxzje,
       0 AS HavePay, a.OperaterID, a.UpdateTime, a.AssessorID, a.AuditingTime, a.OperType, '' AS ProjMgr
  FROM Oper003 a LEFT JOIN base002 p ON p.ProjID = a.ProjID;

-- The material lines of the monthly measured items: cost133 those of the quota-priced items
-- (Cost001), cost233 those of the enterprise-quota items (Cost020), keyed by the item's MachID
-- and its sub-project and month. ysl/ysj/yse the consumption the quota allows, zysl the quota's
-- quantity per unit, isth a line replaced by another (left out of every sum).
CREATE TABLE cost133 (
  AID          INTEGER PRIMARY KEY AUTOINCREMENT,
  MachID       VARCHAR(50) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  subprojid    VARCHAR(50) COLLATE NOCASE,
  jsyear       INTEGER,
  jsmonth      INTEGER,
  jstype       VARCHAR(10) COLLATE NOCASE,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(100) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  zysl         DECIMAL(18,5),
  CurTotal     DECIMAL(18,5),
  ysl          DECIMAL(18,5),
  ysj          DECIMAL(18,5),
  yse          DECIMAL(18,2),
  isth         BIT DEFAULT 0
);
CREATE INDEX cost133_item ON cost133 (MachID);
CREATE INDEX cost133_project ON cost133 (ComID, ProjID, jsyear, jsmonth);
CREATE TABLE cost233 (
  AID          INTEGER PRIMARY KEY AUTOINCREMENT,
  MachID       VARCHAR(50) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  subprojid    VARCHAR(50) COLLATE NOCASE,
  jsyear       INTEGER,
  jsmonth      INTEGER,
  jstype       VARCHAR(10) COLLATE NOCASE,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(100) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  zysl         DECIMAL(18,5),
  CurTotal     DECIMAL(18,5),
  ysl          DECIMAL(18,5),
  ysj          DECIMAL(18,5),
  yse          DECIMAL(18,2),
  isth         BIT DEFAULT 0
);
CREATE INDEX cost233_item ON cost233 (MachID);
CREATE INDEX cost233_project ON cost233 (ComID, ProjID, jsyear, jsmonth);
-- The columns the material reports read that the measured output and targets lack.
ALTER TABLE Cost001 ADD COLUMN declj FLOAT;
ALTER TABLE Cost020 ADD COLUMN declj DECIMAL(18,5);
ALTER TABLE Ctl0011 ADD COLUMN isth BIT DEFAULT 0;
ALTER TABLE Ctl0011 ADD COLUMN sje DECIMAL(18,2);
