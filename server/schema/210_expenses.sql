-- Other expenses, invoices and cheques of a project: the expense bills (Oper004/Oper0041, made thin
-- with the contract bills; the columns below complete them), the invoice bills (FP001/FP0011) and the
-- cheque bills (ZP001/ZP0011, the tables the cheque template names). The three share one shape, as
-- one window edits them. TheType is the record type: "费用", "发票" or "支票".

ALTER TABLE Oper004 ADD COLUMN JSTYPE VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN JSDay INTEGER;
ALTER TABLE Oper004 ADD COLUMN ContractID VARCHAR(100) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN IsHZ BIT DEFAULT 0;
ALTER TABLE Oper004 ADD COLUMN isLock BIT DEFAULT 0;
ALTER TABLE Oper004 ADD COLUMN isDelete BIT DEFAULT 0;
ALTER TABLE Oper004 ADD COLUMN AssessorID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN AuditingTime DATETIME;
ALTER TABLE Oper004 ADD COLUMN ProjMgr VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN FinaMgr VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN SubProjID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN UseAddr VARCHAR(200) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN sMemo TEXT COLLATE NOCASE;

ALTER TABLE Oper0041 ADD COLUMN isLock BIT DEFAULT 0;
ALTER TABLE Oper0041 ADD COLUMN isDelete BIT DEFAULT 0;
ALTER TABLE Oper0041 ADD COLUMN Quote VARCHAR(250) COLLATE NOCASE;
ALTER TABLE Oper0041 ADD COLUMN taxje DECIMAL(18,2);
ALTER TABLE Oper0041 ADD COLUMN tax DECIMAL(18,2);
ALTER TABLE Oper0041 ADD COLUMN NTPrice FLOAT;
ALTER TABLE Oper0041 ADD COLUMN sMemo TEXT COLLATE NOCASE;
ALTER TABLE Oper0041 ADD COLUMN IsAudi BIT DEFAULT 0;
ALTER TABLE Oper0041 ADD COLUMN HavePay DECIMAL(18,5);
ALTER TABLE Oper0041 ADD COLUMN JSType VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper0041 ADD COLUMN UpdateTime DATETIME;
ALTER TABLE Oper0041 ADD COLUMN ContractID VARCHAR(100) COLLATE NOCASE;
ALTER TABLE Oper0041 ADD COLUMN SycTotal DECIMAL(18,5);

-- Oper004.AID (added as a plain number with the stock bills) numbers new bills as an identity does;
-- the expense list sorts by it.
CREATE INDEX Oper004_AID_idx ON Oper004 (AID);
CREATE TRIGGER Oper004_AID_number AFTER INSERT ON Oper004 WHEN NEW.AID IS NULL
BEGIN
  UPDATE Oper004 SET AID = (SELECT ifnull(max(AID), 0) + 1 FROM Oper004) WHERE rowid = NEW.rowid;
END;

CREATE INDEX Oper0041_cost ON Oper0041 (ComID, CostID, ProjID);
CREATE INDEX Oper0041_bill ON Oper0041 (MachID);

-- Invoices.
CREATE TABLE FP001 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  OperType      INTEGER DEFAULT 0,
  TheType       VARCHAR(20) COLLATE NOCASE,
  JSTYPE        VARCHAR(20) COLLATE NOCASE,
  BillNO        VARCHAR(50) COLLATE NOCASE,
  JSYear        INTEGER,
  JSMonth       INTEGER,
  JSDay         INTEGER,
  JSDate        DATETIME,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(255) COLLATE NOCASE,
  ContractID    VARCHAR(100) COLLATE NOCASE,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  TotalMoney    DECIMAL(18,2),
  IsHZ          BIT DEFAULT 0,
  IsAudi        BIT DEFAULT 0,
  isLock        BIT DEFAULT 0,
  isDelete      BIT DEFAULT 0,
  OperaterID    VARCHAR(50) COLLATE NOCASE,
  UpdateTime    DATETIME,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  ProjMgr       VARCHAR(50) COLLATE NOCASE,
  FinaMgr       VARCHAR(50) COLLATE NOCASE,
  SubProjID     VARCHAR(50) COLLATE NOCASE,
  UseAddr       VARCHAR(200) COLLATE NOCASE,
  FPNO          VARCHAR(50) COLLATE NOCASE,
  sMemo         TEXT COLLATE NOCASE,
  PRIMARY KEY (MachID)
);

CREATE TABLE FP0011 (
  AID           INTEGER IDENTITY,
  PKID          VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID        VARCHAR(100) COLLATE NOCASE,
  isLock        BIT DEFAULT 0,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  isDelete      BIT DEFAULT 0,
  CostID        VARCHAR(20) COLLATE NOCASE,
  sName         VARCHAR(100) COLLATE NOCASE,
  Quote         VARCHAR(250) COLLATE NOCASE,
  Total         DECIMAL(18,5),
  Price         DECIMAL(18,5),
  taxje         DECIMAL(18,2),
  tax           DECIMAL(18,2),
  NTPrice       FLOAT,
  TotalMoney    DECIMAL(18,5),
  sMemo         TEXT COLLATE NOCASE,
  IsAudi        BIT DEFAULT 0,
  HavePay       DECIMAL(18,5),
  JSType        VARCHAR(20) COLLATE NOCASE,
  OperType      INTEGER DEFAULT 0,
  UpdateTime    DATETIME,
  ContractID    VARCHAR(100) COLLATE NOCASE,
  SycTotal      DECIMAL(18,5),
  Notes         TEXT COLLATE NOCASE,
  PRIMARY KEY (PKID)
);
CREATE INDEX FP0011_bill ON FP0011 (MachID);

-- Cheques (the cheque template's sys_MasterTableName / sys_DetailTableName).
CREATE TABLE ZP001 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  OperType      INTEGER DEFAULT 0,
  TheType       VARCHAR(20) COLLATE NOCASE,
  JSTYPE        VARCHAR(20) COLLATE NOCASE,
  BillNO        VARCHAR(50) COLLATE NOCASE,
  JSYear        INTEGER,
  JSMonth       INTEGER,
  JSDay         INTEGER,
  JSDate        DATETIME,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(255) COLLATE NOCASE,
  ContractID    VARCHAR(100) COLLATE NOCASE,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  TotalMoney    DECIMAL(18,2),
  IsHZ          BIT DEFAULT 0,
  IsAudi        BIT DEFAULT 0,
  isLock        BIT DEFAULT 0,
  isDelete      BIT DEFAULT 0,
  OperaterID    VARCHAR(50) COLLATE NOCASE,
  UpdateTime    DATETIME,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  ProjMgr       VARCHAR(50) COLLATE NOCASE,
  FinaMgr       VARCHAR(50) COLLATE NOCASE,
  SubProjID     VARCHAR(50) COLLATE NOCASE,
  UseAddr       VARCHAR(200) COLLATE NOCASE,
  BankName      VARCHAR(100) COLLATE NOCASE,
  BankID        VARCHAR(50) COLLATE NOCASE,
  ZPNO          VARCHAR(50) COLLATE NOCASE,
  sMemo         TEXT COLLATE NOCASE,
  PRIMARY KEY (MachID)
);

CREATE TABLE ZP0011 (
  AID           INTEGER IDENTITY,
  PKID          VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID        VARCHAR(100) COLLATE NOCASE,
  isLock        BIT DEFAULT 0,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  isDelete      BIT DEFAULT 0,
  CostID        VARCHAR(20) COLLATE NOCASE,
  sName         VARCHAR(100) COLLATE NOCASE,
  Quote         VARCHAR(250) COLLATE NOCASE,
  Total         DECIMAL(18,5),
  Price         DECIMAL(18,5),
  taxje         DECIMAL(18,2),
  tax           DECIMAL(18,2),
  NTPrice       FLOAT,
  TotalMoney    DECIMAL(18,5),
  sMemo         TEXT COLLATE NOCASE,
  IsAudi        BIT DEFAULT 0,
  HavePay       DECIMAL(18,5),
  JSType        VARCHAR(20) COLLATE NOCASE,
  OperType      INTEGER DEFAULT 0,
  UpdateTime    DATETIME,
  ContractID    VARCHAR(100) COLLATE NOCASE,
  SycTotal      DECIMAL(18,5),
  Notes         TEXT COLLATE NOCASE,
  PRIMARY KEY (PKID)
);
CREATE INDEX ZP0011_bill ON ZP0011 (MachID);

-- The expense bill list: one row per expense bill (Oper004) and invoice (FP001) with the project's
-- name and the totals of the bill's lines: zje the amounts without tax, taxzje the amounts with tax,
-- HavePay what was paid (MoveDJToZJ).
CREATE VIEW VIEW_Oper004List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSTYPE, p.ProjName, a.JSYear, a.CGComID, a.JSMonth, a.CGComName,
       a.ProjMgr, a.isLock, a.JSDate, a.BillNO, a.isDelete, a.IsAudi,
       (SELECT round(ifnull(sum(ifnull(b.TotalMoney, 0) - ifnull(b.taxje, 0)), 0), 2) FROM Oper0041 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0041 b WHERE b.MachID = a.MachID) AS taxzje,
       a.ContractNO, a.sMemo, a.OperaterID, a.UpdateTime, a.AssessorID, a.AuditingTime,
       (SELECT round(ifnull(sum(b.SycTotal), 0), 5) FROM Oper0041 b WHERE b.MachID = a.MachID) AS SycTotal,
       a.SubProjID, a.UseAddr, a.FinaMgr,
       (SELECT round(ifnull(sum(b.HavePay), 0), 2) FROM Oper0041 b WHERE b.MachID = a.MachID) AS HavePay,
       ifnull(a.TheType, '费用') AS TheType, a.IsHZ, a.ContractID, a.TotalMoney
  FROM Oper004 a LEFT JOIN base002 p ON p.ProjID = a.ProjID
UNION ALL
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSTYPE, p.ProjName, a.JSYear, a.CGComID, a.JSMonth, a.CGComName,
       a.ProjMgr, a.isLock, a.JSDate, a.BillNO, a.isDelete, a.IsAudi,
       (SELECT round(ifnull(sum(ifnull(b.TotalMoney, 0) - ifnull(b.taxje, 0)), 0), 2) FROM FP0011 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM FP0011 b WHERE b.MachID = a.MachID) AS taxzje,
       a.ContractNO, a.sMemo, a.OperaterID, a.UpdateTime, a.AssessorID, a.AuditingTime,
       (SELECT round(ifnull(sum(b.SycTotal), 0), 5) FROM FP0011 b WHERE b.MachID = a.MachID) AS SycTotal,
       a.SubProjID, a.UseAddr, a.FinaMgr,
       (SELECT round(ifnull(sum(b.HavePay), 0), 2) FROM FP0011 b WHERE b.MachID = a.MachID) AS HavePay,
       ifnull(a.TheType, '发票') AS TheType, a.IsHZ, a.ContractID, a.TotalMoney
  FROM FP001 a LEFT JOIN base002 p ON p.ProjID = a.ProjID;
