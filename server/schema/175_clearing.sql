-- Monthly measured output: one row per bill item (or enterprise-quota item), cost kind and
-- accounting month of a company and (unit) project.
-- - Cost001: measured output by quota (the works and the owner's measurement), keyed by MachID,
--   the bill item's MachID shared by its rows of every month; sID is kept by the server as
--   ProjID + SubProjID + StandardNO, the key of the bill quantity (trigger below);
-- - Cost020: measured quantities of the enterprise-quota items (copied from base033);
-- - Cost010: the owner's bill measurement (tab 5 rows feed the income report).
-- The key is AID (MachID repeats over the months of an item).
-- JSType is the sheet tab ("1".."5") a row was saved on; IsAudi rows survive "全删".
CREATE TABLE Cost001 (
  AID            INTEGER PRIMARY KEY AUTOINCREMENT,
  MachID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  GProjID        VARCHAR(50) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  JSType         VARCHAR(10) COLLATE NOCASE,
  SName          VARCHAR(50) COLLATE NOCASE,
  TheType        VARCHAR(50) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  StandardNO     VARCHAR(20) COLLATE NOCASE,
  sID            VARCHAR(60) COLLATE NOCASE,
  HaveFinish     FLOAT,
  rgj            FLOAT,
  clj            FLOAT,
  jxj            FLOAT,
  zhj            FLOAT,
  dergj          FLOAT,
  dergf          FLOAT,
  Price          FLOAT,
  Total          FLOAT,
  TotalMoney     FLOAT,
  CurTotal       FLOAT,
  CurTotalMoney  FLOAT,
  AccuTotal      FLOAT,
  AllTotal       FLOAT,
  rgdj           FLOAT,
  rgf            FLOAT,
  cldj           FLOAT,
  clf            FLOAT,
  jxdj           FLOAT,
  jxf            FLOAT,
  ZHDJ           FLOAT,
  zhf            FLOAT,
  CostID         VARCHAR(20) COLLATE NOCASE,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  EasyID         VARCHAR(20) COLLATE NOCASE,
  IsOwner        BIT DEFAULT 0,
  BeginTime      DATETIME,
  EndTime        DATETIME,
  ProjMgr        VARCHAR(50) COLLATE NOCASE,
  FinaMgr        VARCHAR(50) COLLATE NOCASE,
  ProjDept       VARCHAR(100) COLLATE NOCASE,
  BudgetDept     VARCHAR(100) COLLATE NOCASE,
  sMemo          TEXT COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       SMALLINT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  isLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME
);
CREATE INDEX Cost001_month ON Cost001 (ComID, ProjID, JSYear, JSMonth);
CREATE INDEX Cost001_item ON Cost001 (MachID);
CREATE TRIGGER Cost001_sid_insert AFTER INSERT ON Cost001
BEGIN
  UPDATE Cost001 SET sID = ifnull(NEW.ProjID, '') || ifnull(NEW.SubProjID, '') || ifnull(NEW.StandardNO, '')
  WHERE AID = NEW.AID;
END;
CREATE TRIGGER Cost001_sid_update AFTER UPDATE OF ProjID, SubProjID, StandardNO ON Cost001
BEGIN
  UPDATE Cost001 SET sID = ifnull(NEW.ProjID, '') || ifnull(NEW.SubProjID, '') || ifnull(NEW.StandardNO, '')
  WHERE AID = NEW.AID;
END;

CREATE TABLE Cost020 (
  AID            INTEGER PRIMARY KEY AUTOINCREMENT,
  MachID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  GProjID        VARCHAR(50) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  JSType         VARCHAR(10) COLLATE NOCASE,
  SName          VARCHAR(150) COLLATE NOCASE,
  TheType        VARCHAR(50) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  StandardNO     VARCHAR(20) COLLATE NOCASE,
  iscs           BIT DEFAULT 0,
  M_sName        VARCHAR(100) COLLATE NOCASE,
  M_TheUnit      VARCHAR(20) COLLATE NOCASE,
  Price          DECIMAL(18,5),
  Total          DECIMAL(18,5),
  TotalMoney     DECIMAL(18,5),
  CurTotal       DECIMAL(18,5),
  CurTotalMoney  DECIMAL(18,5),
  AccuTotal      DECIMAL(18,5),
  AllTotal       DECIMAL(18,5),
  rgdj           DECIMAL(18,5),
  rgf            DECIMAL(18,5),
  cldj           DECIMAL(18,5),
  clf            DECIMAL(18,5),
  jxdj           DECIMAL(18,5),
  jxf            DECIMAL(18,5),
  ZHDJ           DECIMAL(18,5),
  zhf            DECIMAL(18,5),
  CostID         VARCHAR(20) COLLATE NOCASE,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  EasyID         VARCHAR(20) COLLATE NOCASE,
  IsOwner        BIT DEFAULT 0,
  BeginTime      DATETIME,
  EndTime        DATETIME,
  ProjMgr        VARCHAR(50) COLLATE NOCASE,
  FinaMgr        VARCHAR(50) COLLATE NOCASE,
  ProjDept       VARCHAR(100) COLLATE NOCASE,
  BudgetDept     VARCHAR(100) COLLATE NOCASE,
  sMemo          TEXT COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       SMALLINT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  isLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME
);
CREATE INDEX Cost020_month ON Cost020 (ComID, ProjID, JSYear, JSMonth);

CREATE TABLE Cost010 (
  AID            INTEGER PRIMARY KEY AUTOINCREMENT,
  MachID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  GProjID        VARCHAR(50) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  JSType         VARCHAR(10) COLLATE NOCASE,
  SName          VARCHAR(150) COLLATE NOCASE,
  TheType        VARCHAR(50) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  StandardNO     VARCHAR(20) COLLATE NOCASE,
  HaveFinish     FLOAT,
  rgj            FLOAT,
  clj            FLOAT,
  jxj            FLOAT,
  zhj            FLOAT,
  dergj          FLOAT,
  dergf          FLOAT,
  Price          FLOAT,
  Total          FLOAT,
  TotalMoney     FLOAT,
  CurTotal       FLOAT,
  CurTotalMoney  FLOAT,
  AccuTotal      FLOAT,
  AllTotal       FLOAT,
  rgdj           FLOAT,
  rgf            FLOAT,
  cldj           FLOAT,
  clf            FLOAT,
  jxdj           FLOAT,
  jxf            FLOAT,
  ZHDJ           FLOAT,
  zhf            FLOAT,
  CostID         VARCHAR(20) COLLATE NOCASE,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  EasyID         VARCHAR(20) COLLATE NOCASE,
  IsOwner        BIT DEFAULT 0,
  BeginTime      DATETIME,
  EndTime        DATETIME,
  ProjMgr        VARCHAR(50) COLLATE NOCASE,
  FinaMgr        VARCHAR(50) COLLATE NOCASE,
  ProjDept       VARCHAR(100) COLLATE NOCASE,
  BudgetDept     VARCHAR(100) COLLATE NOCASE,
  sMemo          TEXT COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       SMALLINT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  isLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME
);
CREATE INDEX Cost010_month ON Cost010 (ComID, ProjID, JSYear, JSMonth);
CREATE INDEX Cost010_item ON Cost010 (MachID);

-- Links of a control target (ctlID: its SubProjID, or MaterialID for materials) to the items of
-- the actual-cost bills: iType 1 labour lines, 2 material lines, 5 subcontract lines; sID the
-- item's code, sName its name and unit.
CREATE TABLE Link001 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ctlID          VARCHAR(50) COLLATE NOCASE,
  iType          INTEGER,
  sID            VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(200) COLLATE NOCASE,
  OperaterID     VARCHAR(100) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX Link001_target ON Link001 (ProjID, ctlID, iType);

-- The bill links keep the item's name and its quantity, unit price and amount of the moment of
-- linking.
ALTER TABLE Link002 ADD COLUMN sName VARCHAR(200) COLLATE NOCASE;
ALTER TABLE Link002 ADD COLUMN ysl FLOAT;
ALTER TABLE Link002 ADD COLUMN ysj FLOAT;
ALTER TABLE Link002 ADD COLUMN yse FLOAT;
