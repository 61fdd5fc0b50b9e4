-- Cost control: cost accounts, stage nodes and the control target records.

-- Cost accounts of a company and project (ProjID the project group prefix, or a unit work after
-- "同步科目"), three levels of 3 characters a level; Fina002def holds the defaults ("00", "00001G")
-- that InitProj copies into a project.
CREATE TABLE Fina002 (
  AID            INTEGER IDENTITY,
  ComID          VARCHAR(20) COLLATE NOCASE NOT NULL,
  ProjID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  CostID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  sLevel         VARCHAR(10) COLLATE NOCASE,
  isLast         BIT DEFAULT 0,
  CostName       VARCHAR(100) COLLATE NOCASE,
  OperName       VARCHAR(20) COLLATE NOCASE,
  sType          VARCHAR(10) COLLATE NOCASE,
  ACType         SMALLINT,
  sNO            VARCHAR(10) COLLATE NOCASE,
  OperLogic      VARCHAR(120) COLLATE NOCASE,
  scale          DECIMAL(18,2),
  JSGS           VARCHAR(250) COLLATE NOCASE,
  DefVar         VARCHAR(10) COLLATE NOCASE,
  RepSet         VARCHAR(10) COLLATE NOCASE,
  XH             INTEGER,
  SubSum         DECIMAL(18,2),
  tssr           DECIMAL(18,2),
  tszc           DECIMAL(18,2),
  CtlDiscount    DECIMAL(18,4),
  CtlMoney       DECIMAL(18,2),
  CtlTotal       DECIMAL(18,4),
  BudGetMoney    DECIMAL(18,2),
  BudPayMoney    DECIMAL(18,2),
  hbsrkm         VARCHAR(50) COLLATE NOCASE,
  hbzckm         VARCHAR(50) COLLATE NOCASE,
  sLayer         VARCHAR(50) COLLATE NOCASE,
  StdFinance     VARCHAR(50) COLLATE NOCASE,
  IsSys          BIT DEFAULT 0,
  IsDelete       BIT DEFAULT 0,
  MachID         VARCHAR(50) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  IsAudi1        BIT DEFAULT 0,
  IsAudi2        BIT DEFAULT 0,
  AudiFlag       INTEGER DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(100) COLLATE NOCASE,
  UpdateTime     DATETIME,
  sMemo          VARCHAR(50) COLLATE NOCASE,
  csh_Je         DECIMAL(18,2),
  addje          DECIMAL(18,2),
  sje            DECIMAL(18,2),
  PRIMARY KEY (ComID, ProjID, CostID)
);
CREATE INDEX Fina002_class ON Fina002 (ComID, ProjID, ACType);

CREATE TABLE Fina002def (
  AID            INTEGER IDENTITY,
  ComID          VARCHAR(20) COLLATE NOCASE NOT NULL,
  ProjID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  CostID         VARCHAR(50) COLLATE NOCASE NOT NULL,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  sLevel         VARCHAR(10) COLLATE NOCASE,
  isLast         BIT DEFAULT 0,
  CostName       VARCHAR(100) COLLATE NOCASE,
  OperName       VARCHAR(20) COLLATE NOCASE,
  sType          VARCHAR(10) COLLATE NOCASE,
  ACType         SMALLINT,
  sNO            VARCHAR(10) COLLATE NOCASE,
  OperLogic      VARCHAR(120) COLLATE NOCASE,
  scale          DECIMAL(18,2),
  JSGS           VARCHAR(250) COLLATE NOCASE,
  DefVar         VARCHAR(10) COLLATE NOCASE,
  RepSet         VARCHAR(10) COLLATE NOCASE,
  XH             INTEGER,
  SubSum         DECIMAL(18,2),
  tssr           DECIMAL(18,2),
  tszc           DECIMAL(18,2),
  CtlDiscount    DECIMAL(18,4),
  CtlMoney       DECIMAL(18,2),
  CtlTotal       DECIMAL(18,4),
  BudGetMoney    DECIMAL(18,2),
  BudPayMoney    DECIMAL(18,2),
  hbsrkm         VARCHAR(50) COLLATE NOCASE,
  hbzckm         VARCHAR(50) COLLATE NOCASE,
  sLayer         VARCHAR(50) COLLATE NOCASE,
  StdFinance     VARCHAR(50) COLLATE NOCASE,
  IsSys          BIT DEFAULT 0,
  IsDelete       BIT DEFAULT 0,
  MachID         VARCHAR(50) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  IsAudi1        BIT DEFAULT 0,
  IsAudi2        BIT DEFAULT 0,
  AudiFlag       INTEGER DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(100) COLLATE NOCASE,
  UpdateTime     DATETIME,
  sMemo          VARCHAR(50) COLLATE NOCASE,
  csh_Je         DECIMAL(18,2),
  addje          DECIMAL(18,2),
  sje            DECIMAL(18,2),
  PRIMARY KEY (ComID, ProjID, CostID)
);

-- Stage and part nodes of a project (codes of 3 characters a level).
CREATE TABLE base011 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  JDID           VARCHAR(50) COLLATE NOCASE,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  KSLC           INTEGER,
  JSLC           INTEGER,
  iHeight        DECIMAL(18,2),
  XH             INTEGER,
  OperaterID     VARCHAR(100) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX base011_project ON base011 (ComID, ProjID, JDID);

-- The columns of the control target record that the budget targets (Ctl0011) lacked (IsAudi2 comes with
-- the contracts, 034_contracts.sql).
ALTER TABLE Ctl0011 ADD COLUMN Total DECIMAL(18,5);
ALTER TABLE Ctl0011 ADD COLUMN Price DECIMAL(18,5);
ALTER TABLE Ctl0011 ADD COLUMN TotalMoney DECIMAL(18,2);
ALTER TABLE Ctl0011 ADD COLUMN tsl DECIMAL(18,5);
ALTER TABLE Ctl0011 ADD COLUMN yzrj DECIMAL(18,5);
ALTER TABLE Ctl0011 ADD COLUMN IsJK BIT DEFAULT 0;
ALTER TABLE Ctl0011 ADD COLUMN isfl BIT DEFAULT 0;
ALTER TABLE Ctl0011 ADD COLUMN jdid VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Ctl0011 ADD COLUMN jdxz VARCHAR(250) COLLATE NOCASE;
ALTER TABLE Ctl0011 ADD COLUMN TencDate DATETIME;
ALTER TABLE Ctl0011 ADD COLUMN IsAudi1 BIT DEFAULT 0;
ALTER TABLE Ctl0011 ADD COLUMN IsAudi3 BIT DEFAULT 0;
ALTER TABLE Ctl0011 ADD COLUMN isAudi4 BIT DEFAULT 0;
ALTER TABLE Ctl0011 ADD COLUMN ReqAudi VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Ctl0011 ADD COLUMN AssessorID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Ctl0011 ADD COLUMN AuditingTime DATETIME;
ALTER TABLE Ctl0011 ADD COLUMN AudiFlag INTEGER DEFAULT 0;

-- Targets of variations: the fields of the control target record.
CREATE TABLE Ctl011 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  CostID         VARCHAR(20) COLLATE NOCASE,
  JSType         VARCHAR(20) COLLATE NOCASE,
  MaterialID     VARCHAR(50) COLLATE NOCASE,
  ResID          VARCHAR(50) COLLATE NOCASE,
  EasyID         VARCHAR(50) COLLATE NOCASE,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  SubProjName    VARCHAR(255) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  TheType        VARCHAR(100) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  zldj           VARCHAR(50) COLLATE NOCASE,
  ysl            DECIMAL(18,5),
  ysj            DECIMAL(18,5),
  yse            DECIMAL(18,2),
  kzl            DECIMAL(18,5),
  kzj            DECIMAL(18,5),
  kze            DECIMAL(18,2),
  sjl            DECIMAL(18,5),
  qyxj           DECIMAL(18,5),
  cgxj           DECIMAL(18,5),
  cllb           VARCHAR(50) COLLATE NOCASE,
  mlbh           VARCHAR(50) COLLATE NOCASE,
  mlmc           VARCHAR(100) COLLATE NOCASE,
  IsKZ           BIT DEFAULT 0,
  DataLevel      INTEGER,
  UseAddr        VARCHAR(250) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  isdelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  Total          DECIMAL(18,5),
  Price          DECIMAL(18,5),
  TotalMoney     DECIMAL(18,2),
  tsl            DECIMAL(18,5),
  yzrj           DECIMAL(18,5),
  IsJK           BIT DEFAULT 0,
  isfl           BIT DEFAULT 0,
  jdid           VARCHAR(50) COLLATE NOCASE,
  jdxz           VARCHAR(250) COLLATE NOCASE,
  TencDate       DATETIME,
  IsAudi1        BIT DEFAULT 0,
  IsAudi2        BIT DEFAULT 0,
  IsAudi3        BIT DEFAULT 0,
  isAudi4        BIT DEFAULT 0,
  ReqAudi        VARCHAR(20) COLLATE NOCASE,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  AudiFlag       INTEGER DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX Ctl011_project ON Ctl011 (ComID, ProjID);

-- Targets per stage node (jdID: the node's code, or the project id for the project itself).
CREATE TABLE ctl911jd (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  CostID         VARCHAR(20) COLLATE NOCASE,
  JSType         VARCHAR(20) COLLATE NOCASE,
  MaterialID     VARCHAR(50) COLLATE NOCASE,
  ResID          VARCHAR(50) COLLATE NOCASE,
  EasyID         VARCHAR(50) COLLATE NOCASE,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  SubProjName    VARCHAR(255) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  TheType        VARCHAR(100) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  zldj           VARCHAR(50) COLLATE NOCASE,
  ysl            DECIMAL(18,5),
  ysj            DECIMAL(18,5),
  yse            DECIMAL(18,2),
  kzl            DECIMAL(18,5),
  kzj            DECIMAL(18,5),
  kze            DECIMAL(18,2),
  sjl            DECIMAL(18,5),
  qyxj           DECIMAL(18,5),
  cgxj           DECIMAL(18,5),
  cllb           VARCHAR(50) COLLATE NOCASE,
  mlbh           VARCHAR(50) COLLATE NOCASE,
  mlmc           VARCHAR(100) COLLATE NOCASE,
  IsKZ           BIT DEFAULT 0,
  DataLevel      INTEGER,
  UseAddr        VARCHAR(250) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  isdelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  Total          DECIMAL(18,5),
  Price          DECIMAL(18,5),
  TotalMoney     DECIMAL(18,2),
  tsl            DECIMAL(18,5),
  yzrj           DECIMAL(18,5),
  IsJK           BIT DEFAULT 0,
  isfl           BIT DEFAULT 0,
  jdid           VARCHAR(50) COLLATE NOCASE,
  jdxz           VARCHAR(250) COLLATE NOCASE,
  TencDate       DATETIME,
  IsAudi1        BIT DEFAULT 0,
  IsAudi2        BIT DEFAULT 0,
  IsAudi3        BIT DEFAULT 0,
  isAudi4        BIT DEFAULT 0,
  ReqAudi        VARCHAR(20) COLLATE NOCASE,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  AudiFlag       INTEGER DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX ctl911jd_project ON ctl911jd (ComID, ProjID);

-- The cost budget's quota lines (Base331, the labour and subcontract targets per bill item) are the
-- bill tables' (039_boq.sql).

-- Links of a target (ctlid: SubProjID or MaterialID) to bill items (itype 1, 2, 5) or to
-- drawing-based items (11, 12, 15); sid the item's code.
CREATE TABLE Link002 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ctlid          VARCHAR(50) COLLATE NOCASE,
  itype          INTEGER,
  sid            VARCHAR(50) COLLATE NOCASE,
  OperaterID     VARCHAR(100) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX Link002_target ON Link002 (ProjID, ctlid, itype);
