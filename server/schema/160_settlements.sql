-- Labour-team and subcontract settlement bills.
-- Labour settlement bills (kinds 0, 2, 5) keep their headers in oper001 and lines in Oper0011 (made
-- thin elsewhere: only the missing columns are added here); measurement and provisional bills of
-- labour teams (kinds 1, 6, 7, 8, 9) in oper009 / oper0091; subcontract settlements (kinds 1, 5)
-- in Oper008 / Oper0081. A bill generated from another one names it in SourceID.

ALTER TABLE oper001 ADD COLUMN AID INTEGER IDENTITY;
ALTER TABLE oper001 ADD COLUMN ProjName VARCHAR(255) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN JSType VARCHAR(20) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN CostID VARCHAR(20) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN ContractID VARCHAR(100) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN sMemo VARCHAR(500) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN ProjMgr VARCHAR(50) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN SourceID VARCHAR(100) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN OperaterID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN UpdateTime DATETIME;
ALTER TABLE oper001 ADD COLUMN IsAudi BIT DEFAULT 0;
ALTER TABLE oper001 ADD COLUMN AssessorID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN AuditingTime DATETIME;
ALTER TABLE oper001 ADD COLUMN AudiClerk VARCHAR(50) COLLATE NOCASE;
ALTER TABLE oper001 ADD COLUMN AudiFlag INTEGER DEFAULT 0;
ALTER TABLE oper001 ADD COLUMN isLock BIT DEFAULT 0;
ALTER TABLE oper001 ADD COLUMN isDelete BIT DEFAULT 0;
CREATE INDEX oper001_settle ON oper001 (ComID, ProjID, OperType, JSDate);

ALTER TABLE Oper0011 ADD COLUMN AID INTEGER IDENTITY;
ALTER TABLE Oper0011 ADD COLUMN SubProjID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0011 ADD COLUMN TheType VARCHAR(100) COLLATE NOCASE;
ALTER TABLE Oper0011 ADD COLUMN sjl DECIMAL(18,5);
ALTER TABLE Oper0011 ADD COLUMN zjl DECIMAL(18,5);
ALTER TABLE Oper0011 ADD COLUMN kzl DECIMAL(18,5);
ALTER TABLE Oper0011 ADD COLUMN DisCount DECIMAL(18,2);
ALTER TABLE Oper0011 ADD COLUMN JSType VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper0011 ADD COLUMN yjje DECIMAL(18,2);
ALTER TABLE Oper0011 ADD COLUMN kkje DECIMAL(18,2);
ALTER TABLE Oper0011 ADD COLUMN havepay DECIMAL(18,2);
ALTER TABLE Oper0011 ADD COLUMN TaxMoney DECIMAL(18,2);
ALTER TABLE Oper0011 ADD COLUMN RealyPay DECIMAL(18,2);
ALTER TABLE Oper0011 ADD COLUMN sMemo VARCHAR(500) COLLATE NOCASE;
ALTER TABLE Oper0011 ADD COLUMN IsAudi BIT DEFAULT 0;
ALTER TABLE Oper0011 ADD COLUMN OperaterID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0011 ADD COLUMN UpdateTime DATETIME;
CREATE INDEX Oper0011_bill ON Oper0011 (MachID);

CREATE TABLE oper009 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ProjName       VARCHAR(255) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  GroupMgr       VARCHAR(50) COLLATE NOCASE,
  ProjMgr        VARCHAR(50) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  JSType         VARCHAR(20) COLLATE NOCASE,
  OperType       INTEGER,
  CostID         VARCHAR(20) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  sMemo          VARCHAR(500) COLLATE NOCASE,
  SourceID       VARCHAR(100) COLLATE NOCASE,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  IsAudi         BIT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  AudiClerk      VARCHAR(50) COLLATE NOCASE,
  AudiFlag       INTEGER DEFAULT 0,
  isLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX oper009_project ON oper009 (ComID, ProjID, OperType, JSDate);
CREATE INDEX oper009_source ON oper009 (SourceID);

CREATE TABLE oper0091 (
  AID          INTEGER IDENTITY,
  PKID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(100) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  OperType     INTEGER,
  SubProjID    VARCHAR(50) COLLATE NOCASE,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(255) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  Price        DECIMAL(18,5),
  Total        DECIMAL(18,5),
  TotalMoney   DECIMAL(18,2),
  TaxMoney     DECIMAL(18,2),
  sjl          DECIMAL(18,5),
  zjl          DECIMAL(18,5),
  kzl          DECIMAL(18,5),
  DisCount     DECIMAL(18,2),
  JSType       VARCHAR(20) COLLATE NOCASE,
  yjje         DECIMAL(18,2),
  kkje         DECIMAL(18,2),
  havepay      DECIMAL(18,2),
  RealyPay     DECIMAL(18,2),
  sMemo        VARCHAR(500) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX oper0091_bill ON oper0091 (MachID);

CREATE TABLE Oper008 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ProjName       VARCHAR(255) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  GroupMgr       VARCHAR(50) COLLATE NOCASE,
  ProjMgr        VARCHAR(50) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  JSType         VARCHAR(20) COLLATE NOCASE,
  OperType       INTEGER,
  CostID         VARCHAR(20) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  sMemo          VARCHAR(500) COLLATE NOCASE,
  HavePay        FLOAT,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  IsAudi         BIT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  AudiClerk      VARCHAR(50) COLLATE NOCASE,
  AudiFlag       INTEGER DEFAULT 0,
  isLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX Oper008_project ON Oper008 (ComID, ProjID, OperType, JSDate);

CREATE TABLE Oper0081 (
  AID          INTEGER IDENTITY,
  PKID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(100) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  OperType     INTEGER,
  SubProjID    VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(255) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  Price        DECIMAL(18,5),
  Total        DECIMAL(18,5),
  TotalMoney   DECIMAL(18,2),
  TaxMoney     DECIMAL(18,2),
  sjl          DECIMAL(18,5),
  zjl          DECIMAL(18,5),
  kzl          DECIMAL(18,5),
  DisCount     DECIMAL(18,2),
  JSType       VARCHAR(20) COLLATE NOCASE,
  yjje         DECIMAL(18,2),
  kkje         DECIMAL(18,2),
  havepay      DECIMAL(18,2),
  RealyPay     DECIMAL(18,2),
  sMemo        VARCHAR(500) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX Oper0081_bill ON Oper0081 (MachID);

-- What the provisional settlements of a team (Kind 'RG', labour settlements of kind 2) or of a
-- subcontractor (Kind 'FB', subcontract settlements of kind 1) came to per sub-item: recomputed by
-- MoveBZSFToRJFex after each save, offered by the completed-quantity pick.
CREATE TABLE SettleTotals (
  Kind         VARCHAR(2) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE NOT NULL,
  ProjID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  CGComID      VARCHAR(50) COLLATE NOCASE NOT NULL,
  ProjGroupID  VARCHAR(50) COLLATE NOCASE NOT NULL,
  SubProjID    VARCHAR(50) COLLATE NOCASE NOT NULL,
  JSType       VARCHAR(20) COLLATE NOCASE NOT NULL,
  sName        VARCHAR(255) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  Price        DECIMAL(18,5),
  zjl          DECIMAL(18,5),
  yjje         DECIMAL(18,2),
  kkje         DECIMAL(18,2),
  havepay      DECIMAL(18,2),
  PRIMARY KEY (Kind, ComID, ProjID, CGComID, ProjGroupID, SubProjID, JSType)
);

-- The bill lists: headers with the totals of their lines.
CREATE VIEW VIEW_Oper009List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType, a.ProjName, a.JSYear, a.JSMonth, a.JSDate, a.CGComID, a.CGComName,
       a.ProjGroupID, a.ProjGroupName, a.ProjMgr, a.GroupMgr, a.isLock, a.BillNO, a.isDelete, a.AudiClerk, a.IsAudi,
       a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM oper0091 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(ifnull(b.TaxMoney, b.TotalMoney)), 0), 2) FROM oper0091 b WHERE b.MachID = a.MachID) AS taxzje,
       a.OperType, a.UpdateTime, a.OperaterID
  FROM oper009 a;

CREATE VIEW VIEW_Oper001List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType, a.ProjName, a.JSYear, a.JSMonth, a.JSDate, a.CGComID, a.CGComName,
       a.ProjGroupID, a.ProjGroupName, a.ProjMgr, a.GroupMgr, a.isLock, a.BillNO, a.isDelete, a.AudiClerk, a.IsAudi,
       a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0011 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(ifnull(b.TaxMoney, b.TotalMoney)), 0), 2) FROM Oper0011 b WHERE b.MachID = a.MachID) AS taxzje,
       a.OperType, a.UpdateTime, a.OperaterID
  FROM oper001 a;

CREATE VIEW VIEW_Oper008List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType, a.ProjName, a.JSYear, a.JSMonth, a.JSDate, a.CGComID, a.CGComName,
       a.ProjGroupID, a.ProjGroupName, a.ProjMgr, a.GroupMgr, a.isLock, a.BillNO, a.isDelete, a.AudiClerk, a.IsAudi,
       a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0081 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(ifnull(b.TaxMoney, b.TotalMoney)), 0), 2) FROM Oper0081 b WHERE b.MachID = a.MachID) AS taxzje,
       a.OperType, a.UpdateTime, a.HavePay, a.OperaterID
  FROM Oper008 a;
