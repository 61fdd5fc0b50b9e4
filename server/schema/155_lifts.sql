-- Lift maintenance and installation: the monthly maintenance plan and its execution (plan005), the
-- fund receipt and payment plan (plan004), the workers' monthly performance (HR001), the three kinds
-- of maintenance record with their lines (WB001 urgent repairs, WB002 reports, WB003 maintenance
-- records), the workers of a record with their shares (WbPerson) and the installation settlement
-- bills (oper108 / oper1081). Contract lines gain the soft-delete flag the settlement reads.

-- Fund receipt and payment plan rows (the plan columns too, as the three month tables share them).
CREATE TABLE plan004 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  OperType      INTEGER,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(255) COLLATE NOCASE,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  PlanYear      INTEGER,
  PlanMonth     INTEGER,
  PlanDate      DATETIME,
  zxUserName    VARCHAR(200) COLLATE NOCASE,
  deptid        VARCHAR(50) COLLATE NOCASE,
  ProjGroupName VARCHAR(100) COLLATE NOCASE,
  JSDate        DATETIME,
  JSYear        INTEGER,
  JSMonth       INTEGER,
  sType         VARCHAR(20) COLLATE NOCASE,
  PlanMoney     DECIMAL(18,2),
  RealMoney     DECIMAL(18,2),
  sMemo         VARCHAR(500) COLLATE NOCASE,
  IsAudi        BIT DEFAULT 0,
  AssessorID    VARCHAR(20) COLLATE NOCASE,
  AuditingTime  DATETIME,
  OperaterID    VARCHAR(20) COLLATE NOCASE,
  UpdateTime    DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX plan004_month ON plan004 (ComID, JSYear, JSMonth);

-- Maintenance plan rows: one planned visit each; endTime is the visit's deadline and overdue the
-- number of days it is late (1 or more marks the row).
CREATE TABLE plan005 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  PlanYear       INTEGER,
  PlanMonth      INTEGER,
  PlanDate       DATETIME,
  zxUserName     VARCHAR(200) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  deptid         VARCHAR(50) COLLATE NOCASE,
  DTName         VARCHAR(100) COLLATE NOCASE,
  sAddr          VARCHAR(250) COLLATE NOCASE,
  endTime        DATETIME,
  overdue        INTEGER DEFAULT 0,
  JSDate         DATETIME,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  zxState        VARCHAR(20) COLLATE NOCASE,
  sMemo          VARCHAR(500) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AssessorID     VARCHAR(20) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX plan005_month ON plan005 (ComID, PlanYear, PlanMonth);

-- Monthly performance of the maintenance workers (prepared by CreateWBPlan).
CREATE TABLE HR001 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  UserID         VARCHAR(50) COLLATE NOCASE,
  UserName       VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  PlanYear       INTEGER,
  PlanMonth      INTEGER,
  PlanDate       DATETIME,
  zxUserName     VARCHAR(200) COLLATE NOCASE,
  deptid         VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  JSDate         DATETIME,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  WBCount        DECIMAL(18,4),
  JXScore        DECIMAL(18,4),
  sMemo          VARCHAR(500) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AssessorID     VARCHAR(20) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX HR001_month ON HR001 (ComID, ProjID, JSYear, JSMonth);

-- The maintenance records: WB001 urgent repairs, WB002 reports, WB003 maintenance records, each
-- with its lines (the lifts visited).
CREATE TABLE WB001 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractName   VARCHAR(255) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  JSDate         DATETIME,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  ZYDate         DATETIME,
  isjx           BIT DEFAULT 1,
  WBUserID       VARCHAR(500) COLLATE NOCASE,
  WBUserName     VARCHAR(500) COLLATE NOCASE,
  sMemo          VARCHAR(500) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       INTEGER DEFAULT 0,
  AssessorID     VARCHAR(20) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX WB001_company ON WB001 (ComID, OperType);
CREATE TABLE WB0011 (
  PKID           VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID         VARCHAR(100) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  OperType       INTEGER,
  pxno           INTEGER,
  sID            VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  TheType        VARCHAR(100) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  Price          DECIMAL(18,4),
  Total          DECIMAL(18,4),
  TotalMoney     DECIMAL(18,2),
  WBContent      VARCHAR(500) COLLATE NOCASE,
  SMemo          VARCHAR(250) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX WB0011_bill ON WB0011 (MachID);

CREATE TABLE WB002 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractName   VARCHAR(255) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  JSDate         DATETIME,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  ZYDate         DATETIME,
  isjx           BIT DEFAULT 1,
  WBUserID       VARCHAR(500) COLLATE NOCASE,
  WBUserName     VARCHAR(500) COLLATE NOCASE,
  sMemo          VARCHAR(500) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       INTEGER DEFAULT 0,
  AssessorID     VARCHAR(20) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX WB002_company ON WB002 (ComID, OperType);
CREATE TABLE WB0021 (
  PKID           VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID         VARCHAR(100) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  OperType       INTEGER,
  pxno           INTEGER,
  sID            VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  TheType        VARCHAR(100) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  Price          DECIMAL(18,4),
  Total          DECIMAL(18,4),
  TotalMoney     DECIMAL(18,2),
  WBContent      VARCHAR(500) COLLATE NOCASE,
  SMemo          VARCHAR(250) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX WB0021_bill ON WB0021 (MachID);

CREATE TABLE WB003 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractName   VARCHAR(255) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  JSDate         DATETIME,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  ZYDate         DATETIME,
  isjx           BIT DEFAULT 1,
  WBUserID       VARCHAR(500) COLLATE NOCASE,
  WBUserName     VARCHAR(500) COLLATE NOCASE,
  sMemo          VARCHAR(500) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       INTEGER DEFAULT 0,
  AssessorID     VARCHAR(20) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX WB003_company ON WB003 (ComID, OperType);
CREATE TABLE WB0031 (
  PKID           VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID         VARCHAR(100) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  OperType       INTEGER,
  pxno           INTEGER,
  sID            VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  TheType        VARCHAR(100) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  Price          DECIMAL(18,4),
  Total          DECIMAL(18,4),
  TotalMoney     DECIMAL(18,2),
  WBContent      VARCHAR(500) COLLATE NOCASE,
  SMemo          VARCHAR(250) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX WB0031_bill ON WB0031 (MachID);

-- The workers of a record and their shares of its performance.
CREATE TABLE WbPerson (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  comid          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  BillMachID     VARCHAR(100) COLLATE NOCASE,
  UserID         VARCHAR(50) COLLATE NOCASE,
  UserName       VARCHAR(50) COLLATE NOCASE,
  DisCount       FLOAT,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX WbPerson_bill ON WbPerson (BillMachID);

-- Lift installation settlement bills (OperType 1 interim, 5 acceptance) and their lines.
CREATE TABLE oper108 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  CostID         VARCHAR(20) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractName   VARCHAR(255) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  JSType         VARCHAR(50) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  TotalMoney     DECIMAL(18,2),
  RealyPay       DECIMAL(18,2),
  sMemo          VARCHAR(500) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  AudiFlag       INTEGER DEFAULT 0,
  AssessorID     VARCHAR(20) COLLATE NOCASE,
  AuditingTime   DATETIME,
  isdelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX oper108_contract ON oper108 (ContractID);

CREATE TABLE oper1081 (
  PKID           VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID         VARCHAR(100) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(100) COLLATE NOCASE,
  OperType       INTEGER,
  pxno           INTEGER,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  SName          VARCHAR(255) COLLATE NOCASE,
  JSType         VARCHAR(50) COLLATE NOCASE,
  TheUnit        VARCHAR(20) COLLATE NOCASE,
  price          DECIMAL(18,4),
  Total          DECIMAL(18,4),
  TotalMoney     DECIMAL(18,2),
  RealyPay       DECIMAL(18,2),
  sMemo          VARCHAR(250) COLLATE NOCASE,
  IsAudi         BIT DEFAULT 0,
  isdelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(20) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX oper1081_bill ON oper1081 (MachID);
CREATE INDEX oper1081_contract ON oper1081 (ContractID);

-- Contract lines deleted softly are left out of the settlement.
ALTER TABLE doc0011 ADD COLUMN isdelete BIT DEFAULT 0;

-- The lines of a contract in the columns of the maintenance record's lines (the lifts under it).
CREATE VIEW VIEW_HTDetail AS
SELECT ContractID, ComID, ProjID, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney, SMemo
FROM doc0011 WHERE ifnull(isdelete, 0) <> 1;
