-- Organisation: regions, counterparties with their project lists, labour teams with their project
-- links, and the bills the team renumbering touches (labour bills, wage sheets, staff), each with
-- the columns this area reads and writes; their own areas add the rest.

-- Regions: provinces (sType "省") and their cities ("市", ParentID = the province's CityID).
CREATE TABLE sys008 (
  CityID    VARCHAR(20) COLLATE NOCASE NOT NULL,
  CityName  VARCHAR(50) COLLATE NOCASE,
  ParentID  VARCHAR(20) COLLATE NOCASE,
  sType     VARCHAR(10) COLLATE NOCASE,
  PRIMARY KEY (CityID)
);
CREATE INDEX sys008_parent ON sys008 (ParentID);

-- Counterparties, shared by every project of the companies; a row may carry several category
-- flags (IsJF owner, IsCL material supplier, ISZZC material lessor, IsRG labour firm, IsSB
-- equipment lessor, IsHZF subcontract partner, IsZF government, IsYH bank, IsQT other).
CREATE TABLE base004 (
  AID          INTEGER IDENTITY,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  CGComID      VARCHAR(50) COLLATE NOCASE NOT NULL,
  CGComName    VARCHAR(150) COLLATE NOCASE,
  tel          VARCHAR(50) COLLATE NOCASE,
  fax          VARCHAR(50) COLLATE NOCASE,
  fzr          VARCHAR(50) COLLATE NOCASE,
  lxr          VARCHAR(50) COLLATE NOCASE,
  zch          VARCHAR(50) COLLATE NOCASE,
  addr         VARCHAR(150) COLLATE NOCASE,
  sType        VARCHAR(50) COLLATE NOCASE,
  isDelete     BIT DEFAULT 0,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  IsAudi       BIT DEFAULT 0,
  AssessorID   VARCHAR(50) COLLATE NOCASE,
  AuditingTime DATETIME,
  AudiDept     VARCHAR(50) COLLATE NOCASE,
  HaveInstall  BIT DEFAULT 0,
  jyfw         TEXT COLLATE NOCASE,
  zip          VARCHAR(10) COLLATE NOCASE,
  xydj         VARCHAR(20) COLLATE NOCASE,
  IsRG         BIT DEFAULT 0,
  IsCL         BIT DEFAULT 0,
  IsSB         BIT DEFAULT 0,
  IsJF         BIT DEFAULT 0,
  IsYH         BIT DEFAULT 0,
  IsHZF        BIT DEFAULT 0,
  IsQT         BIT DEFAULT 0,
  IsZF         BIT DEFAULT 0,
  ISZZC        BIT DEFAULT 0,
  EasyID       VARCHAR(50) COLLATE NOCASE,
  BankID       VARCHAR(50) COLLATE NOCASE,
  BankName     VARCHAR(100) COLLATE NOCASE,
  PRIMARY KEY (CGComID)
);
CREATE INDEX base004_company ON base004 (ComID, CGComName);
CREATE INDEX base004_project ON base004 (ProjID);

-- The common counterparties of a project group (orgid = the group prefix of project ids).
CREATE TABLE base004R (
  cgcomid  VARCHAR(50) COLLATE NOCASE NOT NULL,
  orgid    VARCHAR(50) COLLATE NOCASE NOT NULL,
  PRIMARY KEY (cgcomid, orgid)
);
CREATE INDEX base004R_group ON base004R (orgid);

-- Labour teams of labour firms (CGCOMID a counterparty) and of the company itself (CGCOMID =
-- ComID); ProjID holds the construction project the team belongs to.
CREATE TABLE base005 (
  AID            INTEGER IDENTITY,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  CGCOMID        VARCHAR(50) COLLATE NOCASE,
  CGcomName      VARCHAR(150) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE NOT NULL,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  GroupMgr       VARCHAR(50) COLLATE NOCASE,
  zz             VARCHAR(6) COLLATE NOCASE,
  manCount       INTEGER,
  sType          VARCHAR(50) COLLATE NOCASE,
  sMemo          TEXT COLLATE NOCASE,
  isDelete       BIT DEFAULT 0,
  CredLevel      VARCHAR(10) COLLATE NOCASE,
  UpdateTime     DATETIME,
  IsAudi         BIT DEFAULT 0,
  MachID         VARCHAR(50) COLLATE NOCASE,
  SFID           VARCHAR(30) COLLATE NOCASE,
  Tel            VARCHAR(50) COLLATE NOCASE,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  PRIMARY KEY (ProjGroupID)
);
CREATE INDEX base005_project ON base005 (ComID, ProjID);

-- Public teams linked to a construction project (orgid); one link per team and project.
CREATE TABLE base005R (
  cgcomid      VARCHAR(50) COLLATE NOCASE NOT NULL,
  ProjGroupid  VARCHAR(50) COLLATE NOCASE NOT NULL,
  orgid        VARCHAR(50) COLLATE NOCASE NOT NULL,
  PRIMARY KEY (cgcomid, ProjGroupid, orgid)
);

-- Labour bills, wage sheets and staff: the columns of a team's name and leader.
CREATE TABLE oper001 (
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  GroupMgr       VARCHAR(50) COLLATE NOCASE,
  PRIMARY KEY (MachID)
);
CREATE TABLE gz001 (
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName  VARCHAR(100) COLLATE NOCASE,
  GroupMgr       VARCHAR(50) COLLATE NOCASE,
  PRIMARY KEY (MachID)
);
CREATE TABLE base006 (
  AID            INTEGER IDENTITY,
  MachID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  ClerkID        VARCHAR(50) COLLATE NOCASE,
  ClerkName      VARCHAR(50) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  deptName       VARCHAR(100) COLLATE NOCASE,
  IsDelete       BIT DEFAULT 0,
  PRIMARY KEY (MachID)
);
