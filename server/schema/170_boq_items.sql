-- Bills of quantities: the variation bills the enterprise-quota quantity window lists behind an
-- item that came from a variation. bg002 is the bill header; bg003 and bg0021 hold its lines of
-- bill items and of materials, each naming the item's SubProjID. The variation windows keep them;
-- they may be created there first, hence IF NOT EXISTS.
CREATE TABLE IF NOT EXISTS bg002 (
  AID          INTEGER IDENTITY,
  MachID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  JSTYPE       VARCHAR(20) COLLATE NOCASE,
  JSYear       INTEGER,
  JSMonth      INTEGER,
  CGComID      VARCHAR(20) COLLATE NOCASE,
  CGComName    VARCHAR(100) COLLATE NOCASE,
  ProjMgr      VARCHAR(20) COLLATE NOCASE,
  isLock       BIT DEFAULT 0,
  JSDate       DATETIME,
  BillNO       VARCHAR(50) COLLATE NOCASE,
  isDelete     BIT DEFAULT 0,
  AudiClerk    VARCHAR(20) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  CostID       VARCHAR(20) COLLATE NOCASE,
  ContractNO   VARCHAR(50) COLLATE NOCASE,
  OperType     SMALLINT DEFAULT 0,
  TotalMoney   DECIMAL(18,2),
  OperaterID   VARCHAR(20) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE TABLE IF NOT EXISTS bg003 (
  AID          INTEGER IDENTITY,
  ID           VARCHAR(50) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  SubProjID    VARCHAR(50) COLLATE NOCASE,
  SubProjName  VARCHAR(150) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  gcl          DECIMAL(18,5),
  Price        DECIMAL(18,5),
  TotalMoney   DECIMAL(18,2),
  PRIMARY KEY (ID)
);
CREATE TABLE IF NOT EXISTS bg0021 (
  AID          INTEGER IDENTITY,
  ID           VARCHAR(50) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  SubProjID    VARCHAR(50) COLLATE NOCASE,
  SubProjName  VARCHAR(150) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  gcl          DECIMAL(18,5),
  Price        DECIMAL(18,5),
  TotalMoney   DECIMAL(18,2),
  PRIMARY KEY (ID)
);
CREATE INDEX IF NOT EXISTS bg003_item ON bg003 (ComID, ProjID, SubProjID);
CREATE INDEX IF NOT EXISTS bg0021_item ON bg0021 (ComID, ProjID, SubProjID);
