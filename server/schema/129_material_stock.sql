-- Materials: acceptance bills, store rooms, the monthly stock count and wage submission, the thin
-- other-expense master that the transfer's profit-and-loss bill is looked up in, and the columns
-- the stock-in, issue, transfer and direct bills add to the bill records and plan lines.

-- Acceptance bills: master and lines (lines read by xh).
CREATE TABLE Oper020 (
  AID          INTEGER IDENTITY,
  MachID       VARCHAR(100) COLLATE NOCASE NOT NULL,
  BillNO       VARCHAR(50) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  CGComID      VARCHAR(50) COLLATE NOCASE,
  CGComName    VARCHAR(100) COLLATE NOCASE,
  JSDate       DATETIME,
  sMemo        VARCHAR(255) COLLATE NOCASE,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  IsAudi       BIT DEFAULT 0,
  AssessorID   VARCHAR(50) COLLATE NOCASE,
  AuditingTime DATETIME,
  AudiFlag     INTEGER DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX Oper020_project ON Oper020 (ProjID, JSDate);

CREATE TABLE Oper0201 (
  AID          INTEGER IDENTITY,
  PKID         VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(100) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  xh           INTEGER,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(100) COLLATE NOCASE,
  ResID        VARCHAR(50) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  Total        DECIMAL(18,5),
  zlbzs        VARCHAR(50) COLLATE NOCASE,
  PlanID       VARCHAR(50) COLLATE NOCASE,
  sMemo        VARCHAR(255) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX Oper0201_bill ON Oper0201 (MachID, xh);

-- Store rooms of a company group.
CREATE TABLE base020 (
  AID          INTEGER IDENTITY,
  sID          VARCHAR(50) COLLATE NOCASE NOT NULL,
  sNO          VARCHAR(50) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(50) COLLATE NOCASE,
  gly          VARCHAR(50) COLLATE NOCASE,
  IsDelete     BIT DEFAULT 0,
  IsAudi       BIT DEFAULT 0,
  AssessorID   VARCHAR(50) COLLATE NOCASE,
  AuditingTime DATETIME,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (sID)
);

-- The monthly stock count: one row per material and month; SycTotal is the counted gain or loss.
CREATE TABLE KC001 (
  AID          INTEGER IDENTITY,
  MachID       VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  JSYear       INTEGER,
  JSMonth      INTEGER,
  MaterialID   VARCHAR(50) COLLATE NOCASE,
  sName        VARCHAR(100) COLLATE NOCASE,
  TheType      VARCHAR(100) COLLATE NOCASE,
  TheUnit      VARCHAR(20) COLLATE NOCASE,
  kcl          DECIMAL(18,5),
  SycTotal     DECIMAL(18,5),
  sMemo        VARCHAR(255) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  IsDelete     BIT DEFAULT 0,
  recno        INTEGER,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE UNIQUE INDEX KC001_month ON KC001 (ComID, ProjID, JSYear, JSMonth, MaterialID);

-- The monthly wage submission: one row per worker and month.
CREATE TABLE Base0061 (
  AID          INTEGER IDENTITY,
  MachID       VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  JSYear       INTEGER,
  JSMonth      INTEGER,
  ClerkID      VARCHAR(50) COLLATE NOCASE,
  ClerkName    VARCHAR(50) COLLATE NOCASE,
  ProjGroupName VARCHAR(100) COLLATE NOCASE,
  gzts         DECIMAL(18,2),
  gze          DECIMAL(18,2),
  sMemo        VARCHAR(255) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  IsDelete     BIT DEFAULT 0,
  recno        INTEGER,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE UNIQUE INDEX Base0061_month ON Base0061 (ComID, ProjID, JSYear, JSMonth, ClerkID);

-- Other expenses (oper004, made with the contract area's bills): a transfer's profit-and-loss bill
-- is keyed "<transfer MachID>-DB"; the columns it needs beside those.
ALTER TABLE Oper004 ADD COLUMN AID INTEGER;
ALTER TABLE Oper004 ADD COLUMN TotalMoney DECIMAL(18,2);
ALTER TABLE Oper004 ADD COLUMN OperaterID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper004 ADD COLUMN UpdateTime DATETIME;
ALTER TABLE Oper004 ADD COLUMN IsAudi BIT DEFAULT 0;

-- Columns of the bill sheets that the records did not hold yet.
ALTER TABLE Oper002 ADD COLUMN TotalMoney DECIMAL(18,2);
ALTER TABLE Oper002 ADD COLUMN sMemo VARCHAR(255) COLLATE NOCASE;
ALTER TABLE Oper0021 ADD COLUMN ResID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0021 ADD COLUMN sID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0021 ADD COLUMN zlbzs VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0021 ADD COLUMN sMemo VARCHAR(255) COLLATE NOCASE;
-- A transfer's effect on the receiving project (MaterialMove): the line it was copied from.
ALTER TABLE Oper0021 ADD COLUMN FromPKID VARCHAR(100) COLLATE NOCASE;
ALTER TABLE Plan002 ADD COLUMN IsAudi BIT DEFAULT 0;
