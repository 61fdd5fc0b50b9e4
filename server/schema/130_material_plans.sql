-- Material requirement plans, purchase requests and the project's list of main materials.

-- The plan line's further fields (the picks made the table with their columns only; IsAudi came
-- with the stock bills).
ALTER TABLE Plan002 ADD COLUMN SubProjID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Plan002 ADD COLUMN OperType INTEGER;
ALTER TABLE Plan002 ADD COLUMN CostID VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Plan002 ADD COLUMN BeginTime DATETIME;
ALTER TABLE Plan002 ADD COLUMN EndTime DATETIME;
ALTER TABLE Plan002 ADD COLUMN ysl DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN ysj DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN yse DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN kze DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN sjj DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN sje DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN syzxl DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN qyxj DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN ysjhj DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN OtherFee DECIMAL(18,5);
ALTER TABLE Plan002 ADD COLUMN ReqAudi VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Plan002 ADD COLUMN AudiFlag SMALLINT DEFAULT 0;
ALTER TABLE Plan002 ADD COLUMN isLock BIT DEFAULT 0;
ALTER TABLE Plan002 ADD COLUMN isDelete BIT DEFAULT 0;
ALTER TABLE Plan002 ADD COLUMN sMemo TEXT COLLATE NOCASE;

-- What the plans and the monthly reports read of the control targets besides what the cost
-- control made (isfl, IsAudi1, tsl): the class of a classified material and the quantity taken
-- into stock.
ALTER TABLE Ctl0011 ADD COLUMN ParentID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Ctl0011 ADD COLUMN rkl DECIMAL(18,5);

-- Purchase request heads; their lines are st0011 (plain requests) or Plan002 (by category).
CREATE TABLE st001 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(20) COLLATE NOCASE,
  ProjName      VARCHAR(255) COLLATE NOCASE,
  JSYear        INTEGER,
  JSMonth       INTEGER,
  isLock        BIT DEFAULT 0,
  JSDate        DATETIME,
  BillNO        VARCHAR(50) COLLATE NOCASE,
  isDelete      BIT DEFAULT 0,
  IsAudi        BIT DEFAULT 0,
  AudiFlag      SMALLINT DEFAULT 0,
  OperaterID    VARCHAR(20) COLLATE NOCASE,
  UpdateTime    DATETIME,
  sMemo         TEXT COLLATE NOCASE,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  ProjMgr       VARCHAR(20) COLLATE NOCASE,
  SubProjID     VARCHAR(50) COLLATE NOCASE,
  UseAddr       VARCHAR(250) COLLATE NOCASE,
  RequestMan    VARCHAR(20) COLLATE NOCASE,
  cllb          VARCHAR(20) COLLATE NOCASE,
  PRIMARY KEY (MachID)
);
CREATE INDEX st001_project ON st001 (ComID, ProjID);

CREATE TABLE st0011 (
  AID          INTEGER PRIMARY KEY AUTOINCREMENT,
  MachID       VARCHAR(50) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(20) COLLATE NOCASE,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  ResID        VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(100) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  zldj         VARCHAR(50) COLLATE NOCASE,
  price        DECIMAL(18,5),
  Total        DECIMAL(18,5),
  TotalMoney   DECIMAL(18,2),
  kzl          DECIMAL(18,5),
  UseAddr      VARCHAR(250) COLLATE NOCASE,
  sMemo        VARCHAR(250) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  OperaterID   VARCHAR(20) COLLATE NOCASE,
  UpdateTime   DATETIME
);
CREATE INDEX st0011_request ON st0011 (MachID);

-- The project's list of main materials (classified materials refined by child rows).
CREATE TABLE Ctl133 (
  AID           INTEGER PRIMARY KEY AUTOINCREMENT,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(20) COLLATE NOCASE,
  MaterialID    VARCHAR(20) COLLATE NOCASE,
  ParentID      VARCHAR(50) COLLATE NOCASE,
  ResID         VARCHAR(20) COLLATE NOCASE,
  SName         VARCHAR(50) COLLATE NOCASE,
  TheType       VARCHAR(60) COLLATE NOCASE,
  TheUnit       VARCHAR(20) COLLATE NOCASE,
  EasyID        VARCHAR(20) COLLATE NOCASE,
  ysl           DECIMAL(18,5),
  ysj           DECIMAL(18,5),
  yse           DECIMAL(18,5),
  kzl           DECIMAL(18,5),
  kzj           DECIMAL(18,5),
  kze           DECIMAL(18,5),
  rkl           DECIMAL(18,5),
  sjl           DECIMAL(18,5),
  JDID          VARCHAR(20) COLLATE NOCASE,
  IsAudi        BIT DEFAULT 0,
  AudiFlag      SMALLINT DEFAULT 0,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  isLock        BIT DEFAULT 0,
  IsDelete      BIT DEFAULT 0,
  OperaterID    VARCHAR(20) COLLATE NOCASE,
  UpdateTime    DATETIME,
  MachID        VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX Ctl133_project ON Ctl133 (ComID, ProjID, MaterialID);
