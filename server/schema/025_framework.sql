-- Tables the framework's grids, picks and import wizard read: the grid menu's data dictionary, the
-- import wizard's saved column mappings, and the tables behind the contract, control-material and
-- plan-material picks. The contract, cost-control and materials areas own the last three and add
-- the columns their windows need.

-- Data dictionary of the grid menu: the values (mc) offered for the columns of a label (lb).
CREATE TABLE xtzdk (
  lb   VARCHAR(60) COLLATE NOCASE NOT NULL,
  mc   VARCHAR(100) COLLATE NOCASE NOT NULL,
  sNO  INTEGER,
  PRIMARY KEY (lb, mc)
);

-- Saved column mappings of the spreadsheet import wizard (provider DSP_BudFieldMapping).
CREATE TABLE BudFieldMapping (
  FldMapID      INTEGER PRIMARY KEY AUTOINCREMENT,
  FldMapName    VARCHAR(128) COLLATE NOCASE,
  FldMapAttr    INTEGER,
  FldMapValues  TEXT COLLATE NOCASE,
  iBeginRow     SMALLINT,
  iEndRow       SMALLINT
);

-- Contracts with owners, subcontractors and suppliers.
CREATE TABLE Doc001 (
  AID           INTEGER IDENTITY,
  ContractID    VARCHAR(50) COLLATE NOCASE NOT NULL,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  ContractName  VARCHAR(255) COLLATE NOCASE,
  ContractType  VARCHAR(50) COLLATE NOCASE,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  ProjName      VARCHAR(255) COLLATE NOCASE,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(255) COLLATE NOCASE,
  SignDate      DATETIME,
  TotalMoney    DECIMAL(18,2),
  MachID        VARCHAR(100) COLLATE NOCASE,
  IsAudi        BIT DEFAULT 0,
  OperaterID    VARCHAR(20) COLLATE NOCASE,
  UpdateTime    DATETIME,
  PRIMARY KEY (ContractID)
);
CREATE INDEX Doc001_project ON Doc001 (ComID, ProjID);

-- Control targets of the budget.
CREATE TABLE Ctl0011 (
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
  PRIMARY KEY (MachID)
);
CREATE INDEX Ctl0011_project ON Ctl0011 (ComID, ProjID);

-- Material plan lines, in plan versions (PlanID) per company, project and category.
CREATE TABLE Plan002 (
  AID          INTEGER PRIMARY KEY AUTOINCREMENT,
  RecNO        INTEGER,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  GProjID      VARCHAR(50) COLLATE NOCASE,
  JSYear       INTEGER,
  JSMonth      INTEGER,
  JSDate       DATETIME,
  MachID       VARCHAR(50) COLLATE NOCASE,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  ResID        VARCHAR(50) COLLATE NOCASE,
  SName        VARCHAR(50) COLLATE NOCASE,
  theType      VARCHAR(20) COLLATE NOCASE,
  theUnit      VARCHAR(20) COLLATE NOCASE,
  ZLDJ         VARCHAR(50) COLLATE NOCASE,
  cllb         VARCHAR(50) COLLATE NOCASE,
  PlanID       INTEGER,
  JDID         VARCHAR(50) COLLATE NOCASE,
  AllTotal     DECIMAL(18,5),
  HaveTotal    DECIMAL(18,5),
  kzl          DECIMAL(18,5),
  kzj          DECIMAL(18,5),
  sjl          DECIMAL(18,5),
  xyl          DECIMAL(18,5),
  zjxyl        DECIMAL(18,5),
  cgxj         DECIMAL(18,5),
  jhj          DECIMAL(18,5),
  UseAddr      VARCHAR(250) COLLATE NOCASE,
  DataLevel    INTEGER,
  OperaterID   VARCHAR(20) COLLATE NOCASE,
  UpdateTime   DATETIME
);
CREATE INDEX Plan002_project ON Plan002 (ComID, ProjID, cllb, PlanID);
