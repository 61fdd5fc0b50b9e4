-- Materials: the resource catalogue with its directories (also the document directories and trade
-- categories of other modules), and the material bill records.

-- The catalogue: resources of classes 1-4 and directories (IsDir = 1) of every class, each row in
-- the system library ("def", "def"), a company library (company id twice) or a project library.
CREATE TABLE base008 (
  AID          INTEGER PRIMARY KEY AUTOINCREMENT,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sNO          VARCHAR(50) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  EasyID       VARCHAR(20) COLLATE NOCASE,
  ParentID     VARCHAR(20) COLLATE NOCASE,
  SName        VARCHAR(50) COLLATE NOCASE,
  TheType      VARCHAR(60) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  Price        DECIMAL(18,5),
  Total        DECIMAL(18,5),
  UpdateVer    INTEGER,
  OperaterID   VARCHAR(20) COLLATE NOCASE,
  UpdateTime   DATETIME,
  MachID       VARCHAR(50) COLLATE NOCASE,
  isDelete     BIT DEFAULT 0,
  IsDir        BIT DEFAULT 0,
  IsAudi       BIT DEFAULT 0,
  AssessorID   VARCHAR(50) COLLATE NOCASE,
  AuditingTime DATETIME,
  TheClass     INTEGER,
  IsMajor      INTEGER,
  PHBH         VARCHAR(20) COLLATE NOCASE,
  ResID        VARCHAR(50) COLLATE NOCASE,
  IsUse        BIT,
  ZLDJ         VARCHAR(20) COLLATE NOCASE
);
-- A resource code names one resource in every bill: unique over the table. A directory code is
-- unique within its library. Two users saving the same new code at once: the second save fails.
CREATE UNIQUE INDEX base008_resource_code ON base008 (MaterialID) WHERE ifnull(IsDir, 0) = 0;
CREATE UNIQUE INDEX base008_directory_code ON base008 (ComID, ProjID, MaterialID) WHERE ifnull(IsDir, 0) <> 0;
CREATE INDEX base008_library ON base008 (ComID, ProjID, TheClass, ParentID);

-- Material bills: one master per bill, told apart by OperType (0 receipt, 1 issue, 2 direct
-- in-and-out, 3 transfer, 4 hire, 5 return of hire, 6 monthly hire settlement, 7 amortisation).
CREATE TABLE Oper002 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO         VARCHAR(50) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  OperType       INTEGER,
  itype          INTEGER,
  JSType         VARCHAR(20) COLLATE NOCASE,
  JSYear         INTEGER,
  JSMonth        INTEGER,
  JSDate         DATETIME,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(100) COLLATE NOCASE,
  CostID         VARCHAR(20) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  ContractID     VARCHAR(50) COLLATE NOCASE,
  SubProjID      VARCHAR(50) COLLATE NOCASE,
  SubProjName    VARCHAR(255) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  GroupMgr       VARCHAR(50) COLLATE NOCASE,
  StoreRoomID    VARCHAR(50) COLLATE NOCASE,
  StoreRoomName  VARCHAR(100) COLLATE NOCASE,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  IsAudi         BIT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  AudiFlag       INTEGER DEFAULT 0,
  IsLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX Oper002_project ON Oper002 (ComID, ProjID, OperType, JSDate);

-- Material bill lines; SycTotal is the signed stock quantity of the line.
CREATE TABLE Oper0021 (
  AID          INTEGER IDENTITY,
  PKID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(100) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  OperType     INTEGER,
  CGComID      VARCHAR(50) COLLATE NOCASE,
  CostID       VARCHAR(20) COLLATE NOCASE,
  SubProjID    VARCHAR(50) COLLATE NOCASE,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(100) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  Price        DECIMAL(18,5),
  NTPrice      DECIMAL(18,5),
  tax          DECIMAL(18,5),
  Total        DECIMAL(18,5),
  TotalMoney   DECIMAL(18,2),
  SycTotal     DECIMAL(18,5),
  JSType       VARCHAR(20) COLLATE NOCASE,
  PlanID       VARCHAR(50) COLLATE NOCASE,
  wxje         DECIMAL(18,2),
  IsAudi       BIT DEFAULT 0,
  BeginTime    DATETIME,
  EndTime      DATETIME,
  LossTotal    DECIMAL(18,5),
  TotalTime    DECIMAL(18,5),
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX Oper0021_bill ON Oper0021 (MachID, OperType);
CREATE INDEX Oper0021_material ON Oper0021 (MaterialID, CGComID);
